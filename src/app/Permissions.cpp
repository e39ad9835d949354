#include "app/Permissions.h"

namespace kovela::Permissions {

QList<Step> steps(const Inputs& in) {
  QList<Step> out;

  Step apps{QStringLiteral("apps"), QStringLiteral("folder"), QStringLiteral("Uygulamalar klasöründe"), {}, State::ok, {}, Fix::None};
  if (in.inApplications) {
    apps.detail = QStringLiteral("Otomatik güncelleme ve girişte başlatma çalışır.");
  } else {
    apps.state = State::action;
    apps.detail = QStringLiteral("Güncelleme ve girişte başlatma için Uygulamalar'a taşınmalı.");
    apps.button = QStringLiteral("Taşı");
    apps.fix = Fix::MoveToApplications;
  }
  out.append(apps);

  Step net{QStringLiteral("net"), QStringLiteral("network"), QStringLiteral("Yerel ağ"), {}, State::ok, {}, Fix::None};
  if (in.anyActivePeer) {
    net.detail = QStringLiteral("Aynı ağdaki cihazlar bulundu.");
  } else {
    net.state = State::waiting;
    net.detail = QStringLiteral("Ağdaki cihazları bulmak için izin gerekir. Sorulursa İzin Ver de.");
    net.button = QStringLiteral("Ayarları aç");
    net.fix = Fix::NetworkSettings;
  }
  out.append(net);

  Step bt{QStringLiteral("bt"), QStringLiteral("radiowaves"), QStringLiteral("Bluetooth"), {}, State::ok, {}, Fix::None};
  switch (in.bluetoothAuthorization) {
    case BluetoothAuthorization::NotDetermined:
      bt.state = State::waiting;
      bt.detail = QStringLiteral("Yakındaki bilgisayarlarla eşleşmek için izin ver.");
      bt.button = QStringLiteral("Ayarları aç");
      bt.fix = Fix::BluetoothSettings;
      break;
    case BluetoothAuthorization::Allowed:
      if (in.bluetoothState == BluetoothState::on) {
        bt.detail = QStringLiteral("Yakındaki cihazlar bulunabilir ve eşleşebilir.");
      } else {
        bt.state = State::action;
        bt.detail = bluetoothStateText(in.bluetoothState.value_or(BluetoothState::off));
        bt.button = QStringLiteral("Ayarları aç");
        bt.fix = Fix::BluetoothSettings;
      }
      break;
    case BluetoothAuthorization::Restricted:
    case BluetoothAuthorization::Denied:
      bt.state = State::action;
      bt.detail = QStringLiteral("İzin verilmedi. Ayarlar › Gizlilik › Bluetooth'tan Kovela Sync'i aç.");
      bt.button = QStringLiteral("Ayarları aç");
      bt.fix = Fix::BluetoothSettings;
      break;
  }
  out.append(bt);

  Step ax{QStringLiteral("ax"), QStringLiteral("cursor-click"), QStringLiteral("Fare ve klavye paylaşımı"), {}, State::ok, {}, Fix::None};
  if (in.inputExists && in.shareInput && in.trusted) {
    ax.detail = QStringLiteral("Erişilebilirlik izni verildi; imleç diğer cihaza geçebilir.");
  } else if (in.inputExists && in.shareInput) {
    ax.state = State::action;
    ax.detail = QStringLiteral("Erişilebilirlik'te Kovela Sync'i aç. Açıkken burada hâlâ izin istiyorsa Düzelt'e bas, sonra bir kez daha aç.");
    ax.button = QStringLiteral("Düzelt");
    ax.fix = Fix::AccessibilitySettings;
  } else {
    ax.detail = QStringLiteral("İsteğe bağlı. Paneldeki \"Fare ve klavyeyi paylaş\" ile açılır.");
  }
  out.append(ax);

  Step notif{QStringLiteral("notif"), QStringLiteral("bell"), QStringLiteral("Bildirimler"), {}, State::ok, {}, Fix::None};
  if (in.systemNotifications) {
    notif.detail = QStringLiteral("Sistem bildirimleri açık.");
  } else {
    notif.detail = QStringLiteral("Menü çubuğunun altında Kovela balonu gösteriliyor. Sistem bildirimleri imzalı sürümle gelecek.");
    notif.button = QStringLiteral("Ayarlar");
    notif.fix = Fix::NotificationSettings;
  }
  out.append(notif);

  Step login{QStringLiteral("login"), QStringLiteral("power"), QStringLiteral("Girişte otomatik başlat"), {}, State::ok, {}, Fix::None};
  if (in.loginEnabled) {
    login.detail = QStringLiteral("Mac açılınca Kovela Sync de başlar.");
  } else {
    login.state = State::action;
    login.detail = QStringLiteral("Mac her açıldığında arka planda hazır olsun.");
    login.button = QStringLiteral("Aç");
    login.fix = Fix::ToggleLogin;
  }
  out.append(login);

  Step pair{QStringLiteral("pair"), QStringLiteral("link"), QStringLiteral("Diğer cihazla eşleşme"), {}, State::ok, {}, Fix::None};
  if (in.anyActivePeer || in.blePeersKnown) {
    pair.detail = QStringLiteral("En az bir cihazla eşleşmiş durumdasın.");
  } else {
    pair.state = State::action;
    pair.detail = QStringLiteral("Bluetooth ile eşleştir ya da diğer cihaza şu anahtarı gir: ") + in.key;
    pair.button = QStringLiteral("Eşleştir");
    pair.fix = Fix::PairNearby;
  }
  out.append(pair);
  return out;
}

Summary summary(const QList<Step>& all) {
  Summary s;
  s.total = static_cast<int>(all.size());
  for (const Step& step : all) s.ok += step.state == State::ok ? 1 : 0;
  return s;
}

}  // namespace kovela::Permissions
