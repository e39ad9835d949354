#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace kovela {

// Files handed over by the share program, gathered per share action in a folder of their own under
// the private temporary folder until the action's last file arrives. The table owns those folders:
// a finished group's folder is removed once its files have been read for sending (release()), and a
// group that stops growing is dropped with its folder kExpireMs after its last file. At most
// kMaxGroups are gathered at once (the one that grew longest ago makes room).
//
// Main thread only (it touches the file system, with small files).
class ShareGroups {
 public:
  static constexpr int kMaxGroups = 16;
  static constexpr double kExpireMs = 600'000;

  explicit ShareGroups(QString tempDir) : tempDir_(std::move(tempDir)) {}
  ~ShareGroups();
  ShareGroups(const ShareGroups&) = delete;
  ShareGroups& operator=(const ShareGroups&) = delete;

  struct Group {
    QString dir;
    QMap<int, QString> files;  // index -> saved path
    int count = 1;
    double touched = 0;
  };

  // The folder for the next file of a group (the group is made, with the announced count, on its
  // first file); nothing when the folder cannot be created.
  std::optional<QString> folderFor(const QString& groupId, int count, double now);
  // Records a saved file. A group with all its files leaves the table and is returned; its folder
  // stays until release().
  std::optional<Group> add(const QString& groupId, int index, const QString& path, double now);
  // Removes a finished group's folder.
  static void release(const QString& dir);
  void prune(double now);

  const Group* find(const QString& groupId) const;
  int size() const { return static_cast<int>(groups_.size()); }
  QList<QString> ids() const { return groups_.keys(); }

 private:
  void drop(const QString& groupId);

  QString tempDir_;
  QHash<QString, Group> groups_;
};

}  // namespace kovela
