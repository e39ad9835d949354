// Applying what peers and the phone send: freshness, the clipboard, the history, received files.
#include "engine/Engine.h"

#include "core/ByteFormat.h"
#include "core/JsonText.h"
#include "core/Png.h"
#include "core/RandomHex.h"
#include "core/Text.h"
#include "engine/IncomingFile.h"
#include "platform/Clipboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cmath>

namespace kovela {
namespace {

// Longest file name, in UTF-8 bytes, that every Linux file system takes with room for " (n)".
constexpr qsizetype kMaxNameBytes = 240;

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole string; "a/b.txt" gives
// "b.txt", and a path ending in a slash gives an empty name.
QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QStringList paths(const QList<QUrl>& files) {
  QStringList out;
  for (const QUrl& file : files) out.append(file.toLocalFile());
  return out;
}

}  // namespace

// Nothing comes back both when the envelope does not open and when its content is not a text
// message; handlePush answers 403 to either.
std::optional<wire::TextMessage> Engine::openText(QByteArrayView envelope) const {
  const std::optional<QByteArray> plain = box_->openJson(envelope);
  if (!plain) return std::nullopt;
  return wire::TextMessage::decode(*plain, plain->capacity());
}

// Own messages are turned away before the replay guard is asked. A message without an id is
// refused, and a missing time stamp is judged as 0. The push handlers still answer ok when this is
// false, so the sender sees no error.
bool Engine::fresh(const wire::Stamp& message) {
  if (message.from && *message.from == id_) return false;
  if (!message.id) return false;
  return replay_.admit(*message.id, message.ts.value_or(0.0), now());
}

// True only when the text was new and taken. The phone handlers pass a text on with sendText only
// then, so a repeat is not sent round again. The limit counts UTF-8 bytes, not characters.
bool Engine::applyRemoteText(const wire::TextMessage& message) {
  if (!enabled_) return false;
  const QString& text = message.text;
  const QByteArray& utf8 = message.textUtf8;
  const QString from = message.name.value_or(QStringLiteral("?"));
  if (text.isEmpty() || utf8.size() > kMaxText) return false;
  QString hash = sha256Hex(utf8);
  if (lastHash_ == hash) return false;  // the clipboard already holds it
  putText(text, std::move(hash), false);  // first: the paste is served while the rest catches up
  ClipItem item{ClipKind::text, text, from, now(), std::nullopt, {}};
  remember(item);
  if (callbacks_.onReceive) callbacks_.onReceive(item);
  return true;
}

// checkedHash is a digest the caller has already verified against the content; it spares hashing a
// large image again. Without it the hash is computed here.
void Engine::applyRemoteBlob(const wire::BlobMeta& meta, const QByteArray& content, std::optional<QString> checkedHash) {
  if (!enabled_) return;
  const QString sender = meta.name.value_or(QStringLiteral("?"));

  if (meta.kind == wire::BlobMeta::Kind::image) {
    QString hash = checkedHash ? std::move(*checkedHash) : sha256Hex(content);
    if (lastHash_ == hash) return;
    // Offered as the very bytes received, never decoded: a PNG of any size reaches the clipboard.
    if (!isPng(content)) {
      notice(QCoreApplication::translate("Engine", "Görsel kullanılamadı"),
             QCoreApplication::translate("Engine", "%1 cihazından gelen görsel PNG değil; panoya konmadı.").arg(sender));
      return;
    }
    putImage(content, std::move(hash));
    ClipItem item{ClipKind::image, QStringLiteral("Görsel · ") + formatByteCount(content.size()), sender, now(),
                  content, {}};
    remember(item);
    if (callbacks_.onReceive) callbacks_.onReceive(item);
    return;
  }

  // This switch holds back files only; images have been dealt with above.
  if (!syncFiles_) return;
  // Bytes already in memory (not through the server's sink) take the same road: written nameless
  // in the inbox's folder, named when complete.
  QDir().mkpath(inbox());
  int error = 0;
  std::unique_ptr<IncomingFile> file = IncomingFile::create(inbox(), error);
  if (!file || !file->write(content.constData(), content.size())) {
    notice(QCoreApplication::translate("Engine", "Dosya kaydedilemedi"), safeFileName(meta.fileName.value_or(QStringLiteral("dosya"))));
    return;
  }
  // The result can be ignored here: applyReceivedFile shows its own notice when saving fails.
  applyReceivedFile(meta, *file);
}

// Returns 0 or an error number, which handlePushBlob turns into a 500 with its reason. EIO stands
// in when the file reports no error of its own, since 0 would read as success.
int Engine::applyReceivedFile(const wire::BlobMeta& meta, IncomingFile& file) {
  if (!enabled_ || !syncFiles_) return 0;  // not kept, as the switches say: no failure
  const QString sender = meta.name.value_or(QStringLiteral("?"));
  const QString name = safeFileName(meta.fileName.value_or(QStringLiteral("dosya")));
  const std::optional<QString> saved = file.keep(inbox(), name);
  if (!saved) {
    notice(QCoreApplication::translate("Engine", "Dosya kaydedilemedi"), name);
    return file.error() ? file.error() : EIO;
  }
  const QString groupId = meta.group.value_or(randomHex(6));
  const IncomingGroups::Progress group = incoming_.add(groupId, QUrl::fromLocalFile(*saved), meta.count, now());
  // Runs for each file, before the completeness check, while the history entry and onReceive wait
  // for the whole group: three files mean three clipboard writes but one entry.
  writeLocalFiles(group.files);  // the clipboard grows as the files arrive
  if (!group.complete) return 0;

  const QList<QUrl>& files = group.files;
  qint64 total = 0;
  for (const QUrl& url : files) total += std::max<qint64>(0, QFileInfo(url.toLocalFile()).size());
  const QString label = files.size() == 1 ? lastComponent(files.front().toLocalFile())
                                          : QString::number(files.size()) + QStringLiteral(" dosya");
  ClipItem item{ClipKind::files, label + QStringLiteral(" · ") + formatByteCount(total), sender, now(),
                std::nullopt, files};
  remember(item);
  if (callbacks_.onReceive) callbacks_.onReceive(item);
  return 0;
}

void Engine::writeLocal(const QString& text) { putText(text, fingerprint(text), false); }

void Engine::writeLocalSecret(const QString& text) { putText(text, fingerprint(text), true); }

// Each clipboard write must also set lastHash_, because applyRemoteText and copyAndSend compare
// against it to spot text already there. The change count is read after the write, so that it
// includes this one.
void Engine::putText(const QString& text, QString hash, bool secret) {
  lastHash_ = std::move(hash);
  services_.clipboard.writeText(text, secret ? Clipboard::TextHint::Secret : Clipboard::TextHint::None);
  lastClipboardChange_ = services_.clipboard.changeCount();
}

// Text already on the clipboard is not written again, but it is still remembered and sent.
bool Engine::copyAndSend(const QString& text) {
  if (!enabled_ || text.isEmpty()) return false;
  const QByteArray utf8 = text.toUtf8();
  if (utf8.size() > kMaxText) return false;
  QString hash = sha256Hex(utf8);
  if (lastHash_ != hash) putText(text, std::move(hash), false);
  remember(ClipItem{ClipKind::text, text, name_, now(), std::nullopt, {}});
  sendText(text, name_);
  return true;
}

void Engine::writeLocalImage(const QByteArray& png) { putImage(png, sha256Hex(png)); }

void Engine::putImage(const QByteArray& png, QString hash) {
  lastHash_ = std::move(hash);
  services_.clipboard.writeImage(png);
  lastClipboardChange_ = services_.clipboard.changeCount();
}

void Engine::writeLocalFiles(const QList<QUrl>& files) {
  // Files are marked by their paths, not their contents, as in "files:/a/x|/a/y"; the prefix keeps
  // this from ever equalling a hex digest.
  lastHash_ = QStringLiteral("files:") + paths(files).join(u'|');
  services_.clipboard.writeFiles(files);
  lastClipboardChange_ = services_.clipboard.changeCount();
}

QString safeFileName(const QString& proposed) {
  QString name = lastComponent(proposed);
  static const QString kUnsafe = QStringLiteral("/\\:<>\"|?*");
  for (QChar& c : name) {
    if (c.isNull() || kUnsafe.contains(c)) c = u'_';
  }
  // Dots and spaces go from both ends, so ".bashrc" becomes "bashrc", and ".." becomes empty and
  // then "dosya".
  const auto trimmable = [](QChar c) { return c == u'.' || c.isSpace(); };
  qsizetype start = 0;
  qsizetype end = name.size();
  while (start < end && trimmable(name[start])) ++start;
  while (end > start && trimmable(name[end - 1])) --end;
  name = name.mid(start, end - start);
  if (name.isEmpty()) name = QStringLiteral("dosya");
  name = graphemePrefix(name, 180);
  // Linux file systems take at most 255 bytes per name: shorten the part before the extension.
  if (name.toUtf8().size() > kMaxNameBytes) {
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An ending of more than 32 bytes, dot included, is treated as part of the name and shortened
    // with it.
    if (extension.toUtf8().size() > 32) extension.clear();
    QString base = dot > 0 && !extension.isEmpty() ? name.left(dot) : name;
    // 150 times "ş" plus ".pdf" is 304 bytes; the base shrinks to 118 letters, 236 bytes, and with
    // the extension makes exactly 240.
    while (!base.isEmpty() && (base + extension).toUtf8().size() > kMaxNameBytes) {
      // Whole graphemes are dropped, so no surrogate pair or combined character is split. The
      // finder is rebuilt each turn because base has changed.
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);  // drop the last character
      finder.toEnd();
      base.truncate(std::max<qsizetype>(0, finder.toPreviousBoundary()));
    }
    name = base + extension;
  }
  return name;
}

// Returns a plain path and creates nothing. If "a.txt" is taken it tries "a (2).txt", then "a
// (3).txt"; only the last dot counts, so "x.tar.gz" becomes "x.tar (2).gz".
QString uniqueURL(const QString& folder, const QString& name) {
  const QString directory = folder.endsWith(u'/') ? folder : folder + u'/';
  QString candidate = directory + name;
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot >= 0 ? name.left(dot) : name;
  const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
  // exists() follows links and is false for a dangling one, so the link test is needed to count
  // that name as taken.
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
    candidate = directory + base + QStringLiteral(" (%1)").arg(n) + (extension.isEmpty() ? QString() : u'.' + extension);
  }
  return candidate;
}

}  // namespace kovela
