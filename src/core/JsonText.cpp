/*
 * Reads and writes JSON text without Qt's object model. parseJsonObject() parses with one simdjson
 * parser per thread, and readEnvelope() copies the three envelope members out of its result.
 * JsonWriter appends members to a single buffer, with key() placing the commas; finish() closes
 * the object and moves the buffer out, so a writer serves one object.
 */
#include "core/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <simdjson.h>

#include <cmath>

#include <string_view>

namespace kovela {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// One parser per thread: it keeps its buffers between documents.
simdjson::dom::parser& parser() {
  // The next parse on the same thread reuses these buffers, so an object from an earlier parse
  // must not be used after it.
  thread_local simdjson::dom::parser instance;
  return instance;
}

}  // namespace

std::optional<simdjson::dom::object> parseJsonObject(QByteArrayView json, qsizetype capacity, QByteArray& copy) {
  simdjson::dom::element root;
  simdjson::error_code error;
  // simdjson may read beyond the text, so `capacity`, counted from the start of `json`, must
  // include the padding: 100 bytes of JSON need 164. The false below stops the parser from making
  // its own padded copy.
  if (capacity >= json.size() + kJsonPadding) {
    error = parser().parse(reinterpret_cast<const uint8_t*>(json.data()), static_cast<size_t>(json.size()), false).get(root);
  } else {
    // `copy` must arrive empty, because the text is appended and the whole buffer is parsed.
    copy.reserve(json.size() + kJsonPadding);
    copy.append(json.data(), json.size());
    error = parser().parse(reinterpret_cast<const uint8_t*>(copy.constData()), static_cast<size_t>(copy.size()), false)
                .get(root);
  }
  if (error) return std::nullopt;
  simdjson::dom::object object;
  if (root.get_object().get(object)) return std::nullopt;
  return object;
}

void JsonWriter::appendString(QByteArray& out, QStringView value) {
  out.reserve(out.size() + value.size() + 2);
  out.append('"');
  const char16_t* p = value.utf16();
  const char16_t* end = p + value.size();
  while (p < end) {
    // A run of characters that need nothing but their UTF-8 bytes.
    const char16_t* run = p;
    while (p < end && *p >= 0x20 && *p != u'"' && *p != u'\\' && *p < 0x7f) ++p;
    if (p > run) {
      const qsizetype n = p - run;
      const qsizetype at = out.size();
      // Each unit of the run is below 0x7f and so is exactly one UTF-8 byte.
      out.resize(at + n);
      char* dst = out.data() + at;
      for (qsizetype i = 0; i < n; ++i) dst[i] = static_cast<char>(run[i]);
    }
    if (p == end) break;
    const char16_t c = *p;
    if (c >= 0x7f) {
      // Everything beyond ASCII up to the next plain ASCII character or a lone surrogate, converted
      // in one go; a lone surrogate is written as an escape, as Qt's writer does.
      const char16_t* wide = p;
      // Surrogate pairs are taken whole, as half a pair cannot be converted. 0x7f also passes
      // through here and comes out as the same single byte.
      while (p < end && *p >= 0x7f) {
        if (QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
          p += 2;
        } else if (QChar::isSurrogate(*p)) {
          break;
        } else {
          ++p;
        }
      }
      if (p > wide) {
        out.append(QStringView(wide, p - wide).toUtf8());
      } else {
        const char escaped[] = {'\\', 'u', kHex[(c >> 12) & 0xf], kHex[(c >> 8) & 0xf], kHex[(c >> 4) & 0xf], kHex[c & 0xf]};
        out.append(escaped, 6);
        ++p;
      }
      continue;
    }
    ++p;
    switch (c) {
      case u'"': out.append("\\\"", 2); break;
      case u'\\': out.append("\\\\", 2); break;
      case u'\b': out.append("\\b", 2); break;
      case u'\f': out.append("\\f", 2); break;
      case u'\n': out.append("\\n", 2); break;
      case u'\r': out.append("\\r", 2); break;
      case u'\t': out.append("\\t", 2); break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xf], kHex[c & 0xf]};
        out.append(escaped, 6);
      }
    }
  }
  out.append('"');
}

QByteArray JsonWriter::number(double value) {
  // As Qt writes numbers: whole ones up to 2^53 as integers, the rest in the shortest form that
  // reads back to the same double.
  constexpr double kMaxMantissa = 9007199254740992.0;
  // 3.0 gives "3", while 0.5 goes to the line below. The bound also keeps the cast within qint64.
  if (std::isfinite(value) && std::floor(value) == value && std::abs(value) <= kMaxMantissa) {
    return QByteArray::number(static_cast<qint64>(value));
  }
  return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void JsonWriter::key(const char* name) {
  if (!first_) out_.append(',');
  first_ = false;
  // The name is written unescaped, so it must not contain quotes, backslashes or control
  // characters.
  out_.append('"').append(name).append("\":");
}

JsonWriter& JsonWriter::member(const char* name, QStringView value) {
  key(name);
  appendString(out_, value);
  return *this;
}

JsonWriter& JsonWriter::member(const char* name, double value) {
  key(name);
  out_.append(number(value));
  return *this;
}

JsonWriter& JsonWriter::rawMember(const char* name, QByteArrayView json) {
  key(name);
  out_.append(json);
  return *this;
}

QByteArray JsonWriter::finish() {
  out_.append('}');
  return std::move(out_);
}

std::optional<EnvelopeFields> readEnvelope(QByteArrayView json) {
  QByteArray copy;
  // A capacity of 0 always selects the copying branch, so nothing is assumed about the memory
  // after `json`.
  const std::optional<simdjson::dom::object> object = parseJsonObject(json, 0, copy);
  if (!object) return std::nullopt;
  std::optional<QByteArray> iv, tag, data;
  for (const simdjson::dom::key_value_pair member : *object) {
    std::optional<QByteArray>* slot = member.key == "iv" ? &iv : member.key == "tag" ? &tag : member.key == "data" ? &data : nullptr;
    if (!slot) continue;
    // The view points into the parser's buffers, so the text is copied out before another parse
    // can overwrite it.
    std::string_view view;
    if (member.value.get_string().get(view)) {
      // The last member of a name wins, even when it is not text: {"iv":"a","iv":1} leaves iv
      // absent and the envelope is refused.
      slot->reset();
    } else {
      *slot = QByteArray(view.data(), static_cast<qsizetype>(view.size()));
    }
  }
  if (!iv || !tag || !data) return std::nullopt;
  return EnvelopeFields{std::move(*iv), std::move(*tag), std::move(*data)};
}

}  // namespace kovela
