// The panel's row lists tell views only what differs between one list and the next.
#include "app/RowsModel.h"

#include <gtest/gtest.h>

namespace kovela {
namespace {

// The on value is present even when false, so row("b") and row("b", true) differ in one value and
// not in their set of keys.
QVariantMap row(const QString& title, bool on = false) { return {{QStringLiteral("title"), title}, {QStringLiteral("on"), on}}; }

// What a view hears from the model, one line per signal.
QStringList heard(RowsModel& model, const QList<QVariantMap>& next) {
  // Entries appear in the order the signals fire, so the expected lists below fix that order too.
  // The connections belong to scope, which is destroyed before out, so no lambda outlives the
  // locals it captures.
  QStringList out;
  const auto range = [](const char* what, int first, int last) { return QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last); };
  QObject scope;
  QObject::connect(&model, &QAbstractItemModel::dataChanged, &scope,
                   [&](const QModelIndex& a, const QModelIndex& b) { out.append(range("changed", a.row(), b.row())); });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, &scope,
                   [&](const QModelIndex&, int a, int b) { out.append(range("inserted", a, b)); });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &scope,
                   [&](const QModelIndex&, int a, int b) { out.append(range("removed", a, b)); });
  QObject::connect(&model, &QAbstractItemModel::modelReset, &scope, [&] { out.append(QStringLiteral("reset")); });
  // The count is read while the signal is being handled, so the model must already have its new
  // size by then.
  QObject::connect(&model, &RowsModel::countChanged, &scope, [&] { out.append(QStringLiteral("count %1").arg(model.count())); });
  model.set(next);
  return out;
}

TEST(RowsModel, TellsOnlyWhatDiffers) {
  const QList<QVariantMap> start{row("a"), row("b"), row("c"), row("d")};
  struct Case {
    const char* name;
    QList<QVariantMap> next;
    QStringList expected;
  };
  // Changed rows come before added or removed ones, and the count comes last. From a, b, c, d to
  // x, b, row 0 differs, rows 2 and 3 go and the count falls to 2. A list that keeps its length
  // sends no count.
  const QList<Case> cases{
      {"the same rows", start, {}},
      {"one value of one row", {row("a"), row("b", true), row("c"), row("d")}, {"changed 1-1"}},
      {"two rows apart", {row("x"), row("b"), row("y"), row("d")}, {"changed 0-0", "changed 2-2"}},
      {"a run of rows, the last one included", {row("a"), row("b"), row("x"), row("y")}, {"changed 2-3"}},
      {"rows added at the end", start + QList<QVariantMap>{row("e"), row("f")}, {"inserted 4-5", "count 6"}},
      {"shorter, and the first changed", {row("x"), row("b")}, {"changed 0-0", "removed 2-3", "count 2"}},
      {"emptied", {}, {"removed 0-3", "count 0"}},
  };
  for (const Case& c : cases) {
    // The start list goes in before heard connects, so its own insertion is not recorded.
    RowsModel model({"title", "on"});
    model.set(start);
    EXPECT_EQ(heard(model, c.next), c.expected) << c.name;
    EXPECT_EQ(model.rows(), c.next) << c.name;
  }
}

TEST(RowsModel, FromEmptyAndRolesByName) {
  RowsModel model({"title", "on", "locked"});
  EXPECT_EQ(heard(model, {row("a", true)}), QStringList({"inserted 0-0", "count 1"}));
  const QHash<int, QByteArray> roles = model.roleNames();
  // Roles are looked up by name, so the test does not depend on their numbers. A name missing from
  // the table would come back as 0, which is Qt::DisplayRole.
  const int title = roles.key("title"), on = roles.key("on"), locked = roles.key("locked");
  EXPECT_EQ(model.data(model.index(0), title).toString(), QStringLiteral("a"));
  EXPECT_TRUE(model.data(model.index(0), on).toBool());
  EXPECT_FALSE(model.data(model.index(0), locked).isValid()) << "a name the row lacks reads as undefined";
  EXPECT_FALSE(model.data(model.index(1), title).isValid()) << "past the last row";
  EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

}  // namespace
}  // namespace kovela
