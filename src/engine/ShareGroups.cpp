/*
 * Gives each group of shared files a temporary folder and collects their paths until the announced
 * count is reached. folderFor() must come before add(), which ignores unknown groups. Groups
 * dropped for age or space lose their folder as well.
 */
#include "engine/ShareGroups.h"

#include <QDir>

#include <algorithm>

namespace kovela {

ShareGroups::~ShareGroups() {
  for (const Group& group : std::as_const(groups_)) release(group.dir);
}

std::optional<QString> ShareGroups::folderFor(const QString& groupId, int count, double now) {
  prune(now);
  auto group = groups_.find(groupId);
  if (group == groups_.end()) {
    if (groups_.size() >= kMaxGroups) {
      const auto oldest = std::min_element(groups_.cbegin(), groups_.cend(),
                                           [](const Group& a, const Group& b) { return a.touched < b.touched; });
      drop(oldest.key());
    }
    // The count is fixed here; later calls for the same group do not change it.
    group = groups_.insert(groupId, Group{tempDir_ + QStringLiteral("/kovelasync-share-") + groupId, {}, count, now});
  }
  group->touched = now;
  if (!QDir().mkpath(group->dir)) return std::nullopt;
  return group->dir;
}

std::optional<ShareGroups::Group> ShareGroups::add(const QString& groupId, int index, const QString& path, double now) {
  const auto group = groups_.find(groupId);
  if (group == groups_.end()) return std::nullopt;
  group->files.insert(index, path);
  group->touched = now;
  if (group->files.size() < group->count) return std::nullopt;
  // Taking the group out ends its cleanup by prune() and the destructor, so the caller must
  // release() the folder.
  return groups_.take(groupId);
}

void ShareGroups::release(const QString& dir) {
  // QDir takes an empty path as the current directory, which must not be deleted.
  if (!dir.isEmpty()) QDir(dir).removeRecursively();
}

void ShareGroups::prune(double now) {
  // Ids are gathered first because drop() changes the map being walked.
  QStringList expired;
  for (auto it = groups_.cbegin(); it != groups_.cend(); ++it) {
    if (now - it->touched >= kExpireMs) expired.append(it.key());
  }
  for (const QString& id : expired) drop(id);
}

const ShareGroups::Group* ShareGroups::find(const QString& groupId) const {
  const auto found = groups_.constFind(groupId);
  return found == groups_.constEnd() ? nullptr : &*found;
}

void ShareGroups::drop(const QString& groupId) {
  release(groups_.value(groupId).dir);
  groups_.remove(groupId);
}

}  // namespace kovela
