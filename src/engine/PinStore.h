#pragma once

#include "core/Lifetime.h"
#include "platform/SecretStore.h"

#include <functional>

namespace kovela {

class ClipHistory;
class Keyring;

// The pins kept in the keyring ("pins"): read once at start into the history, written after every
// change once they were read (or there were none). Pins made before the keyring answered stay, newest
// first. Pins that could not be read stay unread for the run and are never overwritten with less.
//
// Main thread only; nothing here waits.
class PinStore {
 public:
  // `history` must outlive the store; `onLoaded` runs when stored pins came into the history.
  PinStore(Keyring& keyring, ClipHistory& history, std::function<void()> onLoaded);
  ~PinStore() { lifetime_.end(); }
  PinStore(const PinStore&) = delete;
  PinStore& operator=(const PinStore&) = delete;

  void load();
  void save();
  bool readable() const { return readable_; }

 private:
  void onStored(const SecretStore::Result& result);

  Keyring& keyring_;
  ClipHistory& history_;
  std::function<void()> onLoaded_;
  bool readable_ = false;  // the stored pins were read (or there are none): they may be written
  Lifetime lifetime_;
};

}  // namespace kovela
