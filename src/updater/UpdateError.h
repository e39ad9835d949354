#pragma once

#include <QString>

#include <optional>

namespace kovela {

// The updater's own reasons for refusing an update; each has a fixed text shown to the user.
enum class UpdateError { badSignature, badManifest, badChecksum, unpackFailed, noBundleInArchive, staleManifest, timedOut };

// The Turkish text shown to the user ("Güncelleme imzası doğrulanamadı; kurulmadı." ...).
QString description(UpdateError error);
// The case's name, as it appears in the system log ("badSignature" ...).
QString name(UpdateError error);

// Why one check failed: one of the updater's own errors, or an error of the platform (network,
// file system, a program that could not be started) with the platform's own description.
struct UpdateFailure {
  std::optional<UpdateError> error;
  QString platformText;

  static UpdateFailure of(UpdateError e) { return {e, {}}; }
  static UpdateFailure platform(QString text) { return {std::nullopt, std::move(text)}; }

  // The text shown to the user: the error's description, or the platform's own text.
  QString description() const;
  // The error's default textual form, for the system log.
  QString logText() const;
  bool operator==(const UpdateFailure&) const = default;
};

}  // namespace kovela
