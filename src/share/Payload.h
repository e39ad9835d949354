#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace kovela::share {

// One shared item.
struct FilePayload {
  QString path;
};
struct DataPayload {
  QByteArray bytes;
  QString name;
};
struct TextPayload {
  QString text;
};
using Payload = std::variant<FilePayload, DataPayload, TextPayload>;

// What one command-line argument stands for: a file or folder (a path or a file:// URL), or a
// web link (any other URL with a scheme), which is sent as its text.
std::optional<Payload> payloadForArgument(const QString& argument);

// What bytes on standard input stand for: an image (by its signature) is sent as "Görsel.png"
// data whatever its format; anything else is text (UTF-8, invalid sequences replaced). Empty
// input is nothing.
std::optional<Payload> payloadForInput(const QByteArray& bytes);

// True when the bytes start like an image file (PNG, JPEG, GIF, BMP, WebP, TIFF).
bool looksLikeImage(const QByteArray& bytes);

}  // namespace kovela::share
