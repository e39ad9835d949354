#pragma once

#include "platform/SecretStore.h"

#include <QHash>

namespace kovela {

// In-memory secret store. `available = false` behaves like a session without a Secret Service:
// nothing is found and every write fails.
class FakeSecretStore final : public SecretStore {
 public:
  struct Item {
    QString label;
    QByteArray value;
  };

  Result update(const QString& account, const QByteArray& value) override {
    if (!available) return {Status::Failed, 2};
    auto it = items.find(account);
    if (it == items.end()) return {Status::NoSuchItem, 0};
    it->value = value;
    return {Status::Ok, 0};
  }
  Result add(const QString& account, const QString& label, const QByteArray& value) override {
    if (!available || refuseAdd) return {Status::Failed, 3};
    items.insert(account, Item{label, value});
    return {Status::Ok, 0};
  }
  std::optional<QByteArray> find(const QString& account) override {
    if (!available) return std::nullopt;
    auto it = items.constFind(account);
    if (it == items.constEnd()) return std::nullopt;
    return it->value;
  }

  QHash<QString, Item> items;
  bool available = true;
  bool refuseAdd = false;
};

}  // namespace kovela
