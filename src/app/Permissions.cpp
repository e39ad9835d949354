/*
 * Turns one snapshot of the system's state into the checklist the user sees, and counts how much
 * of it is done. steps() starts each entry as done with nothing to press, then changes its state,
 * text and button where the Inputs call for it; needs() does this for entries that offer or ask
 * for an action. Nothing is kept between calls and texts are translated while the list is built,
 * so a changed input or language shows only after steps() runs again. A Fix is just a tag on the
 * entry here, and summary() works from the finished list alone.
 */
#include "app/Permissions.h"

#include <QCoreApplication>

namespace kovela::Permissions {
namespace {

// A step that is not done yet: its state, what to do, and the button that does it.
void needs(Step& step, State state, const QString& detail, const QString& button, Fix fix) {
  // Id, icon and title stay as the caller set them; an empty button together with Fix::None gives
  // an entry that asks for action but has nothing to press.
  step.state = state;
  step.detail = detail;
  step.button = button;
  step.fix = fix;
}

}  // namespace

// The list has the same nine entries in the same order whatever the inputs are: a case may change
// an entry but never drops it, so the total stays steady while the done count moves.
QList<Step> steps(const Inputs& in) {
  QList<Step> out;

  // On Linux only a bundle folder has a place to be moved to; a package belongs to the package
  // manager and a plain program file runs where it is.
  Step apps{QStringLiteral("apps"), QStringLiteral("folder"), QCoreApplication::translate("Permissions", "Uygulamalar klasöründe"), {}, State::ok, {}, Fix::None};
  // There is no default case: a new Install value needs its own case, or its entry would count as
  // done with an empty detail.
  switch (in.install) {
    case Install::applications:
      apps.detail = QCoreApplication::translate("Permissions", "Otomatik güncelleme ve girişte başlatma çalışır.");
      break;
    case Install::bundleElsewhere:
      // The only install case that lowers the done count; the other three keep State::ok and
      // differ in their wording.
      needs(apps, State::action, QCoreApplication::translate("Permissions", "Güncelleme için Uygulamalar klasörüne (~/Applications) taşınmalı."),
            QCoreApplication::translate("Permissions", "Taşı"), Fix::MoveToApplications);
      break;
    case Install::package:
      // The starting title says the program is in the applications folder, which is untrue for a
      // package, so a neutral title replaces it.
      apps.title = QCoreApplication::translate("Permissions", "Kurulum yeri");
      apps.detail = QCoreApplication::translate("Permissions", "Paket yöneticisiyle kuruldu; güncellemeler de oradan gelir.");
      break;
    case Install::other:
      apps.title = QCoreApplication::translate("Permissions", "Kurulum yeri");
      apps.detail = QCoreApplication::translate("Permissions", "Bulunduğu yerden çalışır; taşınacak bir uygulama klasörü yok.");
      break;
  }
  out.append(apps);

  // Linux asks no permission for the local network; what can stop it is a taken port or a firewall.
  Step net{QStringLiteral("net"), QStringLiteral("network"), QCoreApplication::translate("Permissions", "Yerel ağ"), {}, State::ok, {}, Fix::None};
  // The error is tested before the peers: with both set, the entry must show the port problem and
  // not that devices were found. It is waiting rather than action because the retry needs nothing
  // from the user, so no button is set.
  if (in.serverError) {
    net.state = State::waiting;
    net.detail = QCoreApplication::translate("Permissions", "Bağlantı noktası açılamadı: %1. 10 saniyede bir yeniden deneniyor.").arg(*in.serverError);
  } else if (in.anyActivePeer) {
    net.detail = QCoreApplication::translate("Permissions", "Aynı ağdaki cihazlar bulundu.");
  } else {
    // Having found no device is not a failure: the entry stays ok, and the text only names the
    // ports a firewall must let through.
    net.detail = QCoreApplication::translate("Permissions", "Linux'ta izin gerekmez. Cihaz bulunamıyorsa güvenlik duvarında UDP 47821 ve TCP 47820'ye izin ver.");
  }
  out.append(net);

  Step bt{QStringLiteral("bt"), QStringLiteral("radiowaves"), QStringLiteral("Bluetooth"), {}, State::ok, {}, Fix::None};
  // Linux asks no one for a per-program Bluetooth permission; what can refuse is BlueZ's D-Bus
  // policy, which the state text names.
  if (in.bluetoothState == BluetoothState::on) {
    bt.detail = QCoreApplication::translate("Permissions", "Yakındaki cihazlar bulunabilir ve eşleşebilir.");
  } else if (in.bluetoothState == BluetoothState::unavailable) {
    // No settings page can help here: what is missing is the system's Bluetooth service.
    needs(bt, State::action,
          QCoreApplication::translate("Permissions", "Bluetooth kullanılamıyor: BlueZ çalışmıyor ya da Bluetooth aygıtı yok. bluez paketini kur, "
                         "bluetooth hizmetini başlat (sudo systemctl enable --now bluetooth) ve Kovela Sync'i yeniden başlat. "
                         "İsteğe bağlıdır; aynı ağdaki cihazlar Bluetooth olmadan da eşitlenir."),
          QString(), Fix::None);
  } else {
    // An empty bluetoothState equals neither value tested above, so it also lands here, and
    // value_or() words it as off.
    needs(bt, State::action, bluetoothStateText(in.bluetoothState.value_or(BluetoothState::off)), QCoreApplication::translate("Permissions", "Ayarları aç"),
          Fix::BluetoothSettings);
  }
  out.append(bt);

  Step ax{QStringLiteral("ax"), QStringLiteral("cursor-click"), QCoreApplication::translate("Permissions", "Fare ve klavye paylaşımı"), {}, State::ok, {}, Fix::None};
  // The order of the tests decides the text. With sharing on, trusted wins over drivable when both
  // are set, and only when neither is set does the entry ask for action. For example inputExists,
  // shareInput and drivable without trusted gives ok with the "can only be driven" text.
  if (in.inputExists && in.shareInput && in.trusted) {
    ax.detail = QCoreApplication::translate("Permissions", "Erişilebilirlik izni verildi; imleç diğer cihaza geçebilir.");
  } else if (in.inputExists && in.shareInput && in.drivable) {
    ax.detail = QCoreApplication::translate("Permissions", "Diğer cihazlar bu bilgisayarı Wayland'in sanal fare ve klavyesiyle yönetebilir; bu masaüstünde bu "
                               "makine yalnızca yönetilebilir.");
  } else if (in.inputExists && in.shareInput) {
    // The button only has the input looked at again; it cannot turn a Wayland session into an X11
    // one, which is why the text names the session first.
    needs(ax, State::action,
          QCoreApplication::translate("Permissions", "Bir X11 oturumu (XTEST ve XInput2) gerekir; Wayland oturumunda çalışmaz. Oturum uygunsa Düzelt'e bas, yeniden denensin."),
          QCoreApplication::translate("Permissions", "Düzelt"), Fix::RecheckInput);
  } else {
    // Reached when inputExists or shareInput is false. Sharing is optional, so leaving it off
    // counts as done.
    ax.detail = QCoreApplication::translate("Permissions", "İsteğe bağlı. Paneldeki \"Fare ve klavyeyi paylaş\" ile açılır.");
  }
  out.append(ax);

  Step notif{QStringLiteral("notif"), QStringLiteral("bell"), QCoreApplication::translate("Permissions", "Bildirimler"), {}, State::ok, {}, Fix::None};
  // Both branches stay ok: without a notification service the notices still appear in the balloon,
  // so only the text differs.
  if (in.systemNotifications) {
    notif.detail = QCoreApplication::translate("Permissions", "Sistem bildirimleri açık.");
  } else {
    notif.detail = QCoreApplication::translate("Permissions", "Bildirim hizmeti bulunamadı; notlar sistem tepsisinin yanında Kovela balonuyla gösteriliyor.");
  }
  out.append(notif);

  Step login{QStringLiteral("login"), QStringLiteral("power"), QCoreApplication::translate("Permissions", "Girişte otomatik başlat"), {}, State::ok, {}, Fix::None};
  if (in.loginEnabled) {
    login.detail = QCoreApplication::translate("Permissions", "Oturum açılınca Kovela Sync de başlar.");
  } else {
    // Starting at login is a convenience, yet while it is off the entry is an action and keeps the
    // checklist from being complete.
    needs(login, State::action, QCoreApplication::translate("Permissions", "Her oturum açılışında arka planda hazır olsun."), QCoreApplication::translate("Permissions", "Aç"), Fix::ToggleLogin);
  }
  out.append(login);

  // The key must outlive the run, or pairing breaks at every login.
  Step key{QStringLiteral("keyring"), QStringLiteral("key"), QCoreApplication::translate("Permissions", "Eşleştirme anahtarının saklanması"), {}, State::ok, {}, Fix::None};
  // Put in front of the storage text for the three settled cases, hence the space at its end. The
  // pending case leaves it out. It changes the wording only, so a replaced key in the keyring
  // still counts as done.
  const QString replaced = in.keyReplaced ? QCoreApplication::translate("Permissions", "Önceki anahtar okunamadı; bu oturum yeni bir anahtar kullanıyor. ")
                                          : QString();
  switch (in.keyStorage) {
    case KeyStorage::keyring:
      key.detail = replaced + QCoreApplication::translate("Permissions", "Anahtar, oturumun anahtarlığında (Secret Service) saklanıyor.");
      break;
    case KeyStorage::file:
      // arg() binds before the +, so it fills the %1 of the storage sentence alone and never
      // touches the text in front.
      key.detail = replaced + QCoreApplication::translate("Permissions", "Anahtar, yalnızca senin okuyabildiğin bir dosyada saklanıyor: %1").arg(in.keyFile);
      break;
    case KeyStorage::pending:
      // Waiting, not action: the keyring has yet to answer, and offering the file before it does
      // would be too early.
      key.state = State::waiting;
      key.detail = QCoreApplication::translate("Permissions", "Anahtarlık yanıt bekliyor.");
      break;
    case KeyStorage::memoryOnly:
      // The key works for this run but is lost at exit, so this is the one storage case that asks
      // for action. The text gives two ways out, repairing the keyring or the button, and shows
      // the file's path so that the user knows where the key would go.
      needs(key, State::action,
            replaced +
                QCoreApplication::translate("Permissions", "Anahtarlık (Secret Service) yok ya da kilitli: anahtar yalnızca bellekte, Kovela Sync kapanınca "
                               "unutulur ve eşleşme bozulur. Düzeltmek için gnome-keyring ya da KWallet'i çalıştır, anahtarlığın "
                               "kilidini aç (ilk açılışta bir parola seç) ve Kovela Sync'i yeniden başlat. Ya da “Dosyada "
                               "sakla”: anahtar yalnızca senin okuyabildiğin bir dosyada durur (%1).")
                    .arg(in.keyFile),
            QCoreApplication::translate("Permissions", "Dosyada sakla"), Fix::KeepKeyInFile);
      break;
  }
  out.append(key);

  Step pair{QStringLiteral("pair"), QStringLiteral("link"), QCoreApplication::translate("Permissions", "Diğer cihazla eşleşme"), {}, State::ok, {}, Fix::None};
  // Either sign is enough: an active peer, or peers known over Bluetooth even when none is active
  // now.
  if (in.anyActivePeer || in.blePeersKnown) {
    pair.detail = QCoreApplication::translate("Permissions", "En az bir cihazla eşleşmiş durumdasın.");
  } else {
    // The detail holds the key itself so that it can be typed on the other device; whatever copies
    // or logs this text copies the key too.
    needs(pair, State::action, QCoreApplication::translate("Permissions", "Bluetooth ile eşleştir ya da diğer cihaza şu anahtarı gir: %1").arg(in.key),
          QCoreApplication::translate("Permissions", "Eşleştir"), Fix::PairNearby);
  }
  out.append(pair);

  // The clipboard backend picked at start: nothing to press when none can work in this session.
  Step clip{QStringLiteral("clip"), QStringLiteral("clipboard"), QCoreApplication::translate("Permissions", "Pano"), in.clipboardRoute, State::ok, {}, Fix::None};
  // The state is set directly because needs() would overwrite the detail, which already holds the
  // route or the reason there is none. Button and fix stay empty.
  if (!in.clipboardFollows) clip.state = State::action;
  out.append(clip);
  return out;
}

// Only ok counts as done; waiting and action are both left out. With nine entries of which the
// network is waiting and pairing asks for action, the result is ok 7 of total 9. An empty list
// gives 0 of 0.
Summary summary(const QList<Step>& all) {
  Summary s;
  s.total = static_cast<int>(all.size());
  for (const Step& step : all) s.ok += step.state == State::ok ? 1 : 0;
  return s;
}

}  // namespace kovela::Permissions
