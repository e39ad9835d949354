/*
 * Turns an update failure into two texts: a translated one for the user and the bare case name for
 * the system log. Both switches have no default label, so a compiler that warns about unhandled
 * enumerators can point here when UpdateError grows. UpdateFailure uses these texts when `error`
 * is set and its platform text otherwise.
 */
#include "updater/UpdateError.h"

#include <QCoreApplication>

namespace kovela {

QString description(UpdateError error) {
  switch (error) {
    case UpdateError::badSignature: return QCoreApplication::translate("Updater", "Güncelleme imzası doğrulanamadı; kurulmadı.");
    case UpdateError::badManifest: return QCoreApplication::translate("Updater", "Güncelleme bilgisi okunamadı.");
    case UpdateError::badChecksum: return QCoreApplication::translate("Updater", "İndirilen dosya bozuk; kurulmadı.");
    case UpdateError::unpackFailed: return QCoreApplication::translate("Updater", "Güncelleme dosyası açılamadı.");
    case UpdateError::noBundleInArchive: return QCoreApplication::translate("Updater", "Güncelleme dosyasında uygulama bulunamadı.");
    case UpdateError::staleManifest: return QCoreApplication::translate("Updater", "Güncelleme bilgisinin süresi geçmiş; kurulmadı.");
    case UpdateError::timedOut: return QCoreApplication::translate("Updater", "Güncelleme sunucusu zamanında yanıt vermedi.");
  }
  // Reached only for a value outside the enumerators; the caller then gets a null QString.
  return {};
}

QString name(UpdateError error) {
  switch (error) {
    case UpdateError::badSignature: return QStringLiteral("badSignature");
    case UpdateError::badManifest: return QStringLiteral("badManifest");
    case UpdateError::badChecksum: return QStringLiteral("badChecksum");
    case UpdateError::unpackFailed: return QStringLiteral("unpackFailed");
    case UpdateError::noBundleInArchive: return QStringLiteral("noBundleInArchive");
    case UpdateError::staleManifest: return QStringLiteral("staleManifest");
    case UpdateError::timedOut: return QStringLiteral("timedOut");
  }
  return {};
}

// The qualified name is needed: inside this member a plain `description` would find the member
// itself, which takes no argument.
QString UpdateFailure::description() const { return error ? kovela::description(*error) : platformText; }

QString UpdateFailure::logText() const { return error ? name(*error) : platformText; }

}  // namespace kovela
