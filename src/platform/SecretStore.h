#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kovela {

// A per-user store of small secret items, one per account name, with update-or-add semantics.
// Items belong to this application only (the backend scopes them by the application id).
//
// Every call is synchronous and made on the main thread. No call throws: failures are results,
// with the backend's numeric code for the log.
class SecretStore {
 public:
  enum class Status { Ok, NoSuchItem, Failed };
  struct Result {
    Status status = Status::Failed;
    int code = 0;  // backend error code, 0 on success
  };

  virtual ~SecretStore() = default;

  // Replaces the value of an existing item; NoSuchItem when the account has none.
  virtual Result update(const QString& account, const QByteArray& value) = 0;
  // Creates a new item carrying the given label.
  virtual Result add(const QString& account, const QString& label, const QByteArray& value) = 0;
  // The item's value, or nothing when there is no item or it cannot be read.
  virtual std::optional<QByteArray> find(const QString& account) = 0;
};

}  // namespace kovela
