#pragma once

#include "core/Box.h"
#include "core/Lifetime.h"
#include "platform/SecretStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kovela {

class AppLog;
class Keyring;
class Settings;

// The pairing key and the cipher made from it: where the key comes from at start, where it is kept
// (the session's keyring, or the private key file the user chose), and what the user is told when
// a key this program had could be read from nowhere. A stored key is never replaced because the
// store failed: the run then keeps its key in memory only.
//
// At start the key is the private file's (when chosen), else an older installation's settings
// entry, else the old key file in the home folder, else a new one; the keyring's answer, once it
// comes, wins over all but the file and the user's own choice.
//
// Main thread only; nothing here waits (the keyring answers later, or at once from stores that can).
class PairingKey {
 public:
  struct Paths {
    QString homeDir;  // the old key file ".kovelasync.json" is read from here
    QString keyFile;  // the private key file (0600); empty: none
  };
  struct Callbacks {
    std::function<void()> onCipher;  // another key (and cipher) is in use
    std::function<void()> onShown;   // something the interface shows about the key changed
    std::function<void(const QString& title, const QString& body)> onNotice;
  };

  // `returning`: this program ran here before (it had a device id), so a key it had is expected.
  PairingKey(Settings& settings, Keyring& keyring, const AppLog& log, Paths paths, bool returning);
  PairingKey(const PairingKey&) = delete;
  PairingKey& operator=(const PairingKey&) = delete;
  ~PairingKey() { lifetime_.end(); }

  // Asks the keyring for its key (unless the private file is chosen) and makes the first cipher.
  // Once, after the callbacks are set.
  void load(Callbacks callbacks);

  const QString& key() const { return key_; }
  std::shared_ptr<const Box> box() const { return box_; }  // replaced as a whole on every key change
  bool inMemoryOnly() const { return state_ == State::memoryOnly; }
  bool inFile() const { return state_ == State::inFile; }
  bool stored() const { return state_ == State::stored; }
  bool replaced() const { return replaced_; }

  // The user's key: in use at once, then kept where keys are kept.
  void set(const QString& newKey);
  // Keeps the key in the private key file instead of the keyring, from now on and at every start;
  // false when the file cannot be written (nothing changes then).
  bool keepInFile();

 private:
  enum class State { pending, stored, memoryOnly, inFile };

  void onStored(const SecretStore::Result& result);
  void store();
  void setState(State state);
  void newThisRun();
  void forgetLegacyKey();
  void useKey(const QString& key);

  Settings& settings_;
  Keyring& keyring_;
  const AppLog& log_;
  const Paths paths_;
  const bool returning_;
  Callbacks callbacks_;

  QString key_;
  std::shared_ptr<const Box> box_;
  State state_ = State::pending;
  std::optional<QString> storedKey_;  // what the keyring holds, once known
  bool chosen_ = false;               // the user set a key before the keyring answered
  bool madeNow_ = false;              // key_ was made by this run, not read from anywhere
  bool replaced_ = false;
  Lifetime lifetime_;
};

}  // namespace kovela
