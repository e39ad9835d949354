#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

namespace kovela {

// One list of the panel or the checklist (devices, history, transfers, settings, steps): rows of
// named values, each name a role the views read as `model.<name>`. set() takes the whole new list
// and tells the views only what differs: rows whose values changed, rows added or taken at the
// end; an unchanged list tells nothing, so nothing is drawn again.
//
// Main thread only.
class RowsModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // The names the rows may hold; a name a row lacks reads as undefined.
  RowsModel(const QList<QByteArray>& names, QObject* parent = nullptr);

  void set(const QList<QVariantMap>& rows);
  int count() const { return static_cast<int>(rows_.size()); }
  const QList<QVariantMap>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();

 private:
  QList<QByteArray> names_;
  QList<QVariantMap> rows_;
};

}  // namespace kovela
