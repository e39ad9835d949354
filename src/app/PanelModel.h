#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace kovela {

class AppActions;
class AppState;

// The model behind the panel and the permissions window. Everything shown is read live from the
// program's state each time the views ask; `tick` only makes them ask again (every change anywhere
// increments it). Three values belong to the views: whether the nearby list and the settings are
// open, and the search text. What the controls do goes to the actions.
//
// Main thread only.
class PanelModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
  Q_PROPERTY(bool showNearby READ showNearby WRITE setShowNearby NOTIFY showNearbyChanged)
  Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

 public:
  PanelModel(const AppState& state, AppActions& actions);

  int tick() const { return tick_; }
  void bump();
  bool showNearby() const { return showNearby_; }
  void setShowNearby(bool on);
  bool showSettings() const { return showSettings_; }
  void setShowSettings(bool on);
  QString query() const { return query_; }
  void setQuery(const QString& text);

  std::function<void()> onResize;
  std::function<void()> onClose;  // the panel should close

  // What the sections show.
  Q_INVOKABLE QVariantMap header() const;
  Q_INVOKABLE QVariantMap devices() const;
  Q_INVOKABLE QVariantMap sharing() const;
  Q_INVOKABLE QVariantMap history() const;
  Q_INVOKABLE QVariantList transfers() const;
  Q_INVOKABLE QVariantList settingsRows() const;
  Q_INVOKABLE QVariantMap footer() const;
  Q_INVOKABLE QVariantMap permissions() const;

  // What the controls do.
  Q_INVOKABLE void setEnabled(bool on);
  Q_INVOKABLE void pairNearby(int index);
  Q_INVOKABLE void setSharing(bool on);
  Q_INVOKABLE void setShareSide(const QString& side);
  Q_INVOKABLE void setShareTarget(const QString& deviceId);
  Q_INVOKABLE void requestTrust();
  Q_INVOKABLE void resetInputPermission();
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
  void tickChanged();
  void showNearbyChanged();
  void showSettingsChanged();
  void queryChanged();

 private:
  void close() const;

  const AppState& state_;
  AppActions& actions_;
  int tick_ = 0;
  bool showNearby_ = false;
  bool showSettings_ = false;
  QString query_;
};

}  // namespace kovela
