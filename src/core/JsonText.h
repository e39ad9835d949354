#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <simdjson.h>

#include <optional>

namespace kovela {

// A fast road for the JSON of messages, whose text member may be a megabyte: written in one pass
// straight from the text, read in one pass (protocol/TextMessage reads the members it needs). What it
// writes parses to exactly what Qt's writer gives for the same object (keys in the same sorted
// order, the same escapes, numbers in the shortest form that reads back to the same double).
class JsonWriter {
 public:
  explicit JsonWriter(qsizetype expectedSize = 256) { out_.reserve(expectedSize); }

  // Members must be given in sorted key order, as Qt writes them.
  JsonWriter& member(const char* key, QStringView text);
  JsonWriter& member(const char* key, double number);
  JsonWriter& rawMember(const char* key, QByteArrayView json);  // an already written JSON value
  QByteArray finish();

  // A JSON string literal of the text (with its quotes), appended to `out`.
  static void appendString(QByteArray& out, QStringView text);
  static QByteArray number(double value);

 private:
  void key(const char* name);
  QByteArray out_{"{"};
  bool first_ = true;
};

// One JSON object, parsed in one pass; nothing when the bytes are not one valid JSON object. `json`
// may point into a buffer with room for kJsonPadding more bytes after its end (`capacity`), which
// spares a copy; otherwise the bytes are copied into `copy`, which must outlive the result.
std::optional<simdjson::dom::object> parseJsonObject(QByteArrayView json, qsizetype capacity, QByteArray& copy);
constexpr qsizetype kJsonPadding = 64;

// The three members of a sealed envelope, Base64 text as it stands; nothing when the bytes are not
// a JSON object whose "iv", "tag" and "data" are texts.
struct EnvelopeFields {
  QByteArray iv;
  QByteArray tag;
  QByteArray data;
};
std::optional<EnvelopeFields> readEnvelope(QByteArrayView json);

}  // namespace kovela
