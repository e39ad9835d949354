/*
 * Merges the stored pins into the history when the keyring answers, and holds back every save()
 * until then.
 */
#include "engine/PinStore.h"

#include "engine/ClipHistory.h"
#include "engine/Keyring.h"

namespace kovela {
namespace {

const QString kAccount = QStringLiteral("pins");

}  // namespace

PinStore::PinStore(Keyring& keyring, ClipHistory& history, std::function<void()> onLoaded)
    : keyring_(keyring), history_(history), onLoaded_(std::move(onLoaded)) {}

void PinStore::load() {
  keyring_.get(kAccount, lifetime_.guard([this](const SecretStore::Result& r) { onStored(r); }));
}

void PinStore::onStored(const SecretStore::Result& result) {
  if (result.status == SecretStore::Status::Ok) {
    // Copied before loadPins changes the list.
    const QList<ClipItem> pinnedMeanwhile = history_.pins();
    history_.loadPins(result.value);
    readable_ = true;
    for (auto it = pinnedMeanwhile.crbegin(); it != pinnedMeanwhile.crend(); ++it) {
      // The check matters because toggling an item the stored list already holds would unpin it.
      if (!history_.isPinned(*it)) history_.togglePin(*it);
    }
    if (!pinnedMeanwhile.isEmpty()) save();
    if (onLoaded_) onLoaded_();
  } else if (result.status == SecretStore::Status::NoSuchItem) {
    // Must precede save(), which does nothing while this is false. Any other status leaves it
    // false.
    readable_ = true;
    if (!history_.pins().isEmpty()) save();
  }
}

void PinStore::save() {
  if (!readable_) return;
  keyring_.set(kAccount, history_.pinsJson());
}

}  // namespace kovela
