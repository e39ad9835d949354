#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The selection targets the clipboard reads and serves, and their encodings.
namespace kovela::x11targets {

inline constexpr char kTargets[] = "TARGETS";
inline constexpr char kTimestamp[] = "TIMESTAMP";
inline constexpr char kUtf8[] = "UTF8_STRING";
inline constexpr char kPasswordHint[] = "x-kde-passwordManagerHint";
inline constexpr char kUriList[] = "text/uri-list";
inline constexpr char kGnomeFiles[] = "x-special/gnome-copied-files";
inline constexpr char kPng[] = "image/png";

// Names looked up once when the clipboard starts, so that most target lists need no lookup.
QList<QByteArray> wellKnown();

// Targets that carry plain text.
bool isText(const QByteArray& target);
// Text targets other than UTF8_STRING, in the order they are tried.
const QList<QByteArray>& fallbackTexts();
// The image target to read: PNG first, then other common formats, then any image type.
std::optional<QByteArray> pickImage(const QStringList& offered);

QString decodeText(const QByteArray& bytes, bool latin1);
// A text/uri-list (comments and blank lines skipped) or GNOME's list ("copy" or "cut", then URLs).
QList<QUrl> parseFileList(const QByteArray& target, const QByteArray& bytes);

QByteArray uriList(const QList<QUrl>& files);
QByteArray gnomeFiles(const QList<QUrl>& files);
// The local paths, one a line, for programs that paste a file copy as text.
QByteArray pathsText(const QList<QUrl>& files);

}  // namespace kovela::x11targets
