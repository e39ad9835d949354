/*
 * Keeps rows of named values and turns each new list into the smallest set of change signals by
 * comparing row for row by position. Moves are not recognised: a row put in at the front shows as
 * changes to the rows after it plus one added at the end.
 */
#include "app/RowsModel.h"

namespace kovela {

RowsModel::RowsModel(const QList<QByteArray>& names, QObject* parent) : QAbstractListModel(parent), names_(names) {}

void RowsModel::set(const QList<QVariantMap>& rows) {
  const qsizetype old = rows_.size();
  const qsizetype kept = std::min(old, rows.size());
  // Rows present before and after: each one that differs is told as changed, in runs.
  qsizetype first = -1;
  // Runs one step past the kept rows, where differs is false, to close a run that reaches the end.
  // With rows 1, 2 and 4 of five changed, it signals 1 to 2, then 4 to 4.
  for (qsizetype i = 0; i <= kept; ++i) {
    const bool differs = i < kept && rows_[i] != rows[i];
    if (differs) {
      rows_[i] = rows[i];
      if (first < 0) first = i;
    } else if (first >= 0) {
      Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i - 1)));
      first = -1;
    }
  }
  if (rows.size() > old) {
    beginInsertRows({}, static_cast<int>(old), static_cast<int>(rows.size() - 1));
    rows_.append(rows.mid(old));
    endInsertRows();
  } else if (rows.size() < old) {
    beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(old - 1));
    rows_.resize(rows.size());
    endRemoveRows();
  }
  // Told last, when rows_ already has its new size.
  if (rows.size() != old) Q_EMIT countChanged();
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

// Roles count up from Qt::UserRole in the order of names_, matching roleNames().
QVariant RowsModel::data(const QModelIndex& index, int role) const {
  const int name = role - Qt::UserRole;
  if (!index.isValid() || index.row() >= rows_.size() || name < 0 || name >= names_.size()) return {};
  return rows_[index.row()].value(QString::fromLatin1(names_[name]));
}

QHash<int, QByteArray> RowsModel::roleNames() const {
  QHash<int, QByteArray> out;
  for (int i = 0; i < names_.size(); ++i) out.insert(Qt::UserRole + i, names_[i]);
  return out;
}

}  // namespace kovela
