#pragma once

#include "app/RowsModel.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace kovela {

class AppActions;
class AppState;

// The model behind the panel and the permissions window. What the views show is taken from the
// program's state by refresh() (called on every change anywhere) and kept: each section that
// differs from what was kept tells its own change, lists tell only the rows that changed
// (RowsModel), and a refresh that changes nothing tells nothing, so an open window draws nothing
// while nothing changes. Three values belong to the views: whether the nearby list and the
// settings are open, and the search text. What the controls do goes to the actions.
//
// Main thread only.
class PanelModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
  Q_PROPERTY(QVariantMap devices READ devices NOTIFY devicesChanged)
  Q_PROPERTY(QVariantMap sharing READ sharing NOTIFY sharingChanged)
  Q_PROPERTY(QVariantMap history READ history NOTIFY historyChanged)
  Q_PROPERTY(QVariantMap footer READ footer NOTIFY footerChanged)
  Q_PROPERTY(QVariantMap permissions READ permissions NOTIFY permissionsChanged)
  Q_PROPERTY(kovela::RowsModel* deviceRows READ deviceRows CONSTANT)
  Q_PROPERTY(kovela::RowsModel* historyRows READ historyRows CONSTANT)
  Q_PROPERTY(kovela::RowsModel* transferRows READ transferRows CONSTANT)
  Q_PROPERTY(kovela::RowsModel* settingsRows READ settingsRows CONSTANT)
  Q_PROPERTY(kovela::RowsModel* lateSettingsRows READ lateSettingsRows CONSTANT)
  Q_PROPERTY(kovela::RowsModel* permissionSteps READ permissionSteps CONSTANT)
  Q_PROPERTY(bool showNearby READ showNearby WRITE setShowNearby NOTIFY showNearbyChanged)
  Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

 public:
  PanelModel(const AppState& state, AppActions& actions);

  // Takes everything shown from the state again; tells the views what differs.
  void refresh();
  bool showNearby() const { return showNearby_; }
  void setShowNearby(bool on);
  bool showSettings() const { return showSettings_; }
  void setShowSettings(bool on);
  QString query() const { return query_; }
  void setQuery(const QString& text);

  std::function<void()> onResize;
  std::function<void()> onClose;  // the panel should close

  // What the sections show: captions and switches (header, devices' captions and the nearby
  // names, sharing, history's captions, footer, the checklist's count) ...
  QVariantMap header() const { return header_; }
  QVariantMap devices() const { return devices_; }
  QVariantMap sharing() const { return sharing_; }
  QVariantMap history() const { return history_; }
  QVariantMap footer() const { return footer_; }
  QVariantMap permissions() const { return permissions_; }
  // ... and the lists. The settings rows shown after the approvals' reset button are the late ones.
  RowsModel* deviceRows() { return &deviceRows_; }
  RowsModel* historyRows() { return &historyRows_; }
  RowsModel* transferRows() { return &transferRows_; }
  RowsModel* settingsRows() { return &settingsRows_; }
  RowsModel* lateSettingsRows() { return &lateSettingsRows_; }
  RowsModel* permissionSteps() { return &permissionSteps_; }

  // What the controls do.
  Q_INVOKABLE void setEnabled(bool on);
  Q_INVOKABLE void pairNearby(int index);
  Q_INVOKABLE void setSharing(bool on);
  Q_INVOKABLE void setShareSide(const QString& side);
  Q_INVOKABLE void setShareTarget(const QString& deviceId);
  Q_INVOKABLE void recheckInput();
  Q_INVOKABLE void copyRow(int index);
  // Ctrl+digit: the row showing that digit's hint (only without a search).
  void copyShortcut(int digit);
  Q_INVOKABLE void togglePinRow(int index);
  Q_INVOKABLE void sendFiles();
  Q_INVOKABLE void cancelTransfer(const QString& id);
  Q_INVOKABLE void openInbox();
  Q_INVOKABLE void showPhone();
  Q_INVOKABLE void copyKey();
  Q_INVOKABLE void setFlag(int flag, bool on);  // a settings row's "flag"
  Q_INVOKABLE void resetInputApprovals();
  Q_INVOKABLE void openPermissions();
  Q_INVOKABLE void openClassicMenu();
  Q_INVOKABLE void quit();
  Q_INVOKABLE void runFix(int fix);  // a permissions step's button (the step's "fix")
  Q_INVOKABLE void closePermissions();
  Q_INVOKABLE void requestResize();

 Q_SIGNALS:
  void headerChanged();
  void devicesChanged();
  void sharingChanged();
  void historyChanged();
  void footerChanged();
  void permissionsChanged();
  void showNearbyChanged();
  void showSettingsChanged();
  void queryChanged();

 private:
  void close() const;
  // Each section as the state shows it now.
  QVariantMap headerNow() const;
  QVariantMap devicesNow(QList<QVariantMap>& rows) const;
  QVariantMap sharingNow() const;
  QVariantMap historyNow(QList<QVariantMap>& rows) const;
  QList<QVariantMap> transfersNow() const;
  QList<QVariantMap> settingsNow() const;
  QVariantMap footerNow() const;
  QVariantMap permissionsNow(QList<QVariantMap>& steps) const;
  void refreshHistory();

  const AppState& state_;
  AppActions& actions_;
  QVariantMap header_, devices_, sharing_, history_, footer_, permissions_;
  RowsModel deviceRows_{{"icon", "title", "subtitle", "tint"}};
  RowsModel historyRows_{{"icon", "preview", "from", "hint", "isText", "pinned"}};
  RowsModel transferRows_{{"id", "icon", "title", "subtitle", "fraction"}};
  RowsModel settingsRows_{{"flag", "icon", "title", "on", "locked"}};
  RowsModel lateSettingsRows_{{"flag", "icon", "title", "on", "locked"}};
  RowsModel permissionSteps_{{"id", "icon", "title", "detail", "state", "button", "fix"}};
  bool showNearby_ = false;
  bool showSettings_ = false;
  QString query_;
};

}  // namespace kovela
