#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QTimer>

namespace kovela {

// In-memory secret store. By default it answers at once; `deferred` answers on the next turn of
// the event loop, as the real store does. `available = false` behaves like a session without a
// Secret Service (NoService); `failWith` makes every call fail with that status (Locked for a
// keyring nobody unlocks, TimedOut for a service that never answers).
class FakeSecretStore final : public SecretStore {
 public:
  struct Item {
    QString label;
    QByteArray value;
  };

  void find(const QString& account, Done done) override {
    Result result = failure(1);
    if (result.status == Status::Ok) {
      auto it = items.constFind(account);
      result = it == items.constEnd() ? Result{Status::NoSuchItem, 0, std::nullopt} : Result{Status::Ok, 0, it->value};
    }
    answer(std::move(done), result);
  }
  void update(const QString& account, const QByteArray& value, Done done) override {
    Result result = failure(2);
    if (result.status == Status::Ok) {
      auto it = items.find(account);
      if (it == items.end()) {
        result = {Status::NoSuchItem, 0, std::nullopt};
      } else {
        it->value = value;
        ++writes;
      }
    }
    answer(std::move(done), result);
  }
  void add(const QString& account, const QString& label, const QByteArray& value, Done done) override {
    Result result = refuseAdd ? Result{Status::Failed, 3, std::nullopt} : failure(3);
    if (result.status == Status::Ok) {
      items.insert(account, Item{label, value});
      ++writes;
    }
    answer(std::move(done), result);
  }

  QHash<QString, Item> items;
  bool available = true;
  bool refuseAdd = false;
  bool deferred = false;
  std::optional<Status> failWith;
  int writes = 0;  // values stored

 private:
  QObject context_;

  Result failure(int code) const {
    if (!available) return {Status::NoService, code, std::nullopt};
    if (failWith) return {*failWith, code, std::nullopt};
    return {Status::Ok, 0, std::nullopt};
  }
  void answer(Done done, const Result& result) {
    if (!done) return;
    if (deferred) {
      // Like the real store, answers still queued when it goes away are dropped.
      QTimer::singleShot(0, &context_, [done = std::move(done), result] { done(result); });
    } else {
      done(result);
    }
  }
};

}  // namespace kovela
