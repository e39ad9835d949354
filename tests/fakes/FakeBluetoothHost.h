#pragma once

#include "bluetooth/BluetoothHost.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kovela {

// An engine as Bluetooth sees it. Its hello names its key in the clear, so two hosts recognise
// each other exactly when they hold the same key.
class FakeBluetoothHost final : public BluetoothHost {
 public:
  FakeBluetoothHost(QString id, QString name, QString key) : id_(std::move(id)), name_(std::move(name)), key_(std::move(key)) {}

  QString id() const override { return id_; }
  QString name() const override { return name_; }
  QString key() const override { return key_; }
  std::optional<QByteArray> bleHello() const override {
    ++hellos;
    if (!hasHello) return std::nullopt;
    return (QStringLiteral("hello|") + key_ + u'|' + id_ + u'|' + name_ + u'|' + QString::number(hellos)).toUtf8();
  }
  std::optional<std::pair<QString, QString>> onBLEHello(const QByteArray& hello) override {
    const QStringList parts = QString::fromUtf8(hello).split(u'|');
    if (parts.size() != 5 || parts[0] != QStringLiteral("hello") || parts[1] != key_ || parts[2] == id_) return std::nullopt;
    return std::make_pair(parts[2], parts[3]);
  }
  void receiveBLE(const QByteArray& message) override { received.append(message); }
  void setKey(const QString& key) override {
    keysSet.append(key);
    key_ = key.trimmed().toUpper();
  }

  bool hasHello = true;
  mutable int hellos = 0;
  QList<QByteArray> received;
  QStringList keysSet;

 private:
  QString id_;
  QString name_;
  QString key_;
};

}  // namespace kovela
