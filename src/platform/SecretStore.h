#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kovela {

// A per-user store of small secret items, one per account name, with update-or-add semantics.
// Items belong to this application only (the backend scopes them by the application id).
//
// Every call returns at once and answers exactly once, later, on the main thread, within the
// store's deadline (a service that does not answer, or a prompt nobody answers, ends as TimedOut).
// Failures are results with the backend's numeric code for the log; a read that could not look
// (Locked, NoService, TimedOut, Failed) is never reported as NoSuchItem, so that a caller never
// mistakes an unreadable item for a missing one.
class SecretStore {
 public:
  enum class Status {
    Ok,
    NoSuchItem,  // the store answered: there is no item for the account
    Locked,      // the item (or the collection it goes in) stays locked, e.g. an unlock prompt was dismissed
    NoService,   // no Secret Service on the session bus
    TimedOut,    // no answer within the deadline
    Failed,      // any other error
  };
  struct Result {
    Status status = Status::Failed;
    int code = 0;                    // backend error code, 0 on success
    std::optional<QByteArray> value;  // reads: the item's value when status is Ok
  };
  using Done = std::function<void(const Result& result)>;

  virtual ~SecretStore() = default;

  // The item's value.
  virtual void find(const QString& account, Done done) = 0;
  // Replaces the value of an existing item; NoSuchItem when the account has none.
  virtual void update(const QString& account, const QByteArray& value, Done done) = 0;
  // Creates a new item carrying the given label.
  virtual void add(const QString& account, const QString& label, const QByteArray& value, Done done) = 0;
};

}  // namespace kovela
