#include "engine/PairingKey.h"

#include "core/AppLog.h"
#include "core/Settings.h"
#include "engine/Keyring.h"
#include "engine/SyncSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace kovela {
namespace {

const QString kAccount = QStringLiteral("pairing-key");

// The optional key file in the home folder: only its text member "key" is used.
std::optional<QString> keyFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
  const QJsonValue value = doc.isObject() ? doc.object().value(QStringLiteral("key")) : QJsonValue();
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

// The private key file: the key alone, at most a line; widened permissions are narrowed again.
std::optional<QString> readKeyFile(const QString& path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > 256) return std::nullopt;
  const QString key = Box::normalizeKey(QString::fromUtf8(file.readAll()).trimmed());
  if (key.isEmpty()) return std::nullopt;
  const QFileDevice::Permissions mine = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if ((file.permissions() & ~(mine | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0) file.setPermissions(mine);
  return key;
}

// Written beside its final name, created 0600 (never readable by others, not even for a moment),
// then renamed over it: a crash leaves the old key or the new one, never half of one.
bool writeKeyFile(const QString& path, const QString& key) {
  if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path())) return false;
  const QString part = path + QStringLiteral(".part");
  QFile::remove(part);
  QFile file(part);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
  const QByteArray bytes = key.toUtf8() + '\n';
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(part);
    return false;
  }
  return true;
}

}  // namespace

PairingKey::PairingKey(Settings& settings, Keyring& keyring, const AppLog& log, Paths paths, bool returning)
    : settings_(settings), keyring_(keyring), log_(log), paths_(std::move(paths)), returning_(returning) {
  if (settings_.get(setting::keyInFile)) {
    if (std::optional<QString> kept = readKeyFile(paths_.keyFile)) {
      key_ = *kept;
      state_ = State::inFile;
    } else {
      log_(QStringLiteral("anahtar dosyası okunamadı: ") + paths_.keyFile);
    }
  }
  if (state_ != State::inFile) {
    if (const std::optional<QString> legacy = settings_.get(setting::legacyKey)) {
      key_ = Box::normalizeKey(*legacy);
    } else if (const std::optional<QString> old = keyFromFile(paths_.homeDir + QStringLiteral("/.kovelasync.json"))) {
      key_ = Box::normalizeKey(*old);
    } else {
      key_ = Box::normalizeKey(Box::generateKey());
      madeNow_ = true;
    }
  }
}

void PairingKey::load(Callbacks callbacks) {
  callbacks_ = std::move(callbacks);
  // A store that can answer at once spares deriving a cipher for a key that is replaced right away.
  if (state_ != State::inFile) keyring_.get(kAccount, lifetime_.guard([this](const SecretStore::Result& r) { onStored(r); }));
  if (!box_) box_ = std::make_shared<const Box>(key_);
}

void PairingKey::useKey(const QString& key) {
  key_ = key;
  box_ = std::make_shared<const Box>(key_);
}

void PairingKey::setState(State state) {
  const bool wasMemoryOnly = inMemoryOnly();
  state_ = state;
  if (wasMemoryOnly != inMemoryOnly() && callbacks_.onShown) callbacks_.onShown();
}

void PairingKey::forgetLegacyKey() {
  // The store holds a key now: an older installation's settings entry goes.
  if (!settings_.has(setting::legacyKey)) return;
  settings_.remove(setting::legacyKey.name);
  log_(QStringLiteral("anahtar anahtarlığa taşındı"));
}

void PairingKey::onStored(const SecretStore::Result& result) {
  switch (result.status) {
    case SecretStore::Status::Ok: {
      const QString stored = Box::normalizeKey(QString::fromUtf8(result.value.value_or(QByteArray())));
      storedKey_ = stored;
      if (chosen_) {
        if (stored != key_) store();  // the user's newer choice replaces it
        return;
      }
      setState(State::stored);
      forgetLegacyKey();
      if (stored != key_ || !box_) {
        useKey(stored);
        if (callbacks_.onCipher) callbacks_.onCipher();
      }
      return;
    }
    case SecretStore::Status::NoSuchItem:
      if (chosen_) return;
      newThisRun();
      store();
      return;
    default:
      // The store could not be looked at (locked, absent, silent): whatever it holds stays as it is,
      // and this run uses the key it has.
      if (chosen_) return;
      newThisRun();
      setState(State::memoryOnly);
      return;
  }
}

void PairingKey::newThisRun() {
  // A program that ran here before had a key; a new one is never made without saying so.
  if (!returning_ || !madeNow_ || replaced_) return;
  replaced_ = true;
  log_(QStringLiteral("önceki anahtar hiçbir yerde bulunamadı; bu oturumda yeni bir anahtar kullanılıyor"));
  if (callbacks_.onNotice) {
    callbacks_.onNotice(QCoreApplication::translate("Engine", "Eşleştirme anahtarı değişti"),
                        QCoreApplication::translate("Engine", "Önceki anahtar saklanmamıştı ya da okunamadı; bu bilgisayar şimdi yeni bir anahtar kullanıyor. Diğer "
                                       "bilgisayarlarla yeniden eşleşmek için onların anahtarını menüdeki “Eşleştirme anahtarı” altından “Başka cihazın anahtarını gir…” ile bu bilgisayara gir."));
  }
  if (callbacks_.onShown) callbacks_.onShown();
}

bool PairingKey::keepInFile() {
  if (paths_.keyFile.isEmpty() || !writeKeyFile(paths_.keyFile, key_)) {
    log_(QStringLiteral("anahtar dosyası yazılamadı: ") + paths_.keyFile);
    return false;
  }
  settings_.set(setting::keyInFile, true);
  state_ = State::inFile;
  log_(QStringLiteral("anahtar dosyada saklanıyor: ") + paths_.keyFile);
  if (callbacks_.onShown) callbacks_.onShown();
  return true;
}

void PairingKey::store() {
  const QString value = key_;
  keyring_.set(kAccount, value.toUtf8(), lifetime_.guard([this, value](const SecretStore::Result& r) {
    if (r.status == SecretStore::Status::Ok) storedKey_ = value;
    if (value != key_) return;  // a newer key is on its way
    if (r.status == SecretStore::Status::Ok) {
      setState(State::stored);
      forgetLegacyKey();
      if (chosen_) log_(QStringLiteral("anahtar anahtarlığa kaydedildi"));
    } else {
      setState(State::memoryOnly);
      log_(QStringLiteral("anahtar anahtarlığa yazılamadı; yalnızca bu oturumda bellekte"));
    }
  }));
}

void PairingKey::set(const QString& newKey) {
  chosen_ = true;
  log_(QStringLiteral("anahtar değişti"));  // the key itself never reaches the log
  useKey(Box::normalizeKey(newKey));
  // Written only when it differs from what the store holds.
  if (state_ == State::inFile) {
    if (!writeKeyFile(paths_.keyFile, key_)) {
      log_(QStringLiteral("anahtar dosyası yazılamadı: ") + paths_.keyFile);
      if (callbacks_.onNotice) {
        callbacks_.onNotice(QCoreApplication::translate("Engine", "Anahtar kaydedilemedi"),
                            QCoreApplication::translate("Engine", "Yeni anahtar dosyaya yazılamadı; Kovela Sync kapanınca önceki anahtar geri gelir: %1").arg(paths_.keyFile));
      }
    }
  } else if (storedKey_ != key_) {
    state_ = State::pending;
    store();
  } else {
    state_ = State::stored;
  }
}

}  // namespace kovela
