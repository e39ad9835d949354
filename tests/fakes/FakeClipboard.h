#pragma once

#include "platform/Clipboard.h"

#include <QHash>

#include <algorithm>

namespace kovela {

// In-memory clipboard with the same counter rules as the real one. Tests act as the user
// through the user*() calls, which also raise the counter and announce the change.
class FakeClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() const override { return count; }
  // Types named in `omitted` are listed but their content is missing, as after a read that left them.
  ClipboardSnapshot snapshot() const override {
    const auto read = [this](const QString& type) {
      const bool left = std::any_of(omitted.cbegin(), omitted.cend(), [&](const auto& o) { return o.first == type; });
      return left ? std::nullopt : data(type);
    };
    ClipboardSnapshot out;
    out.types = types();
    for (const auto& [type, why] : omitted) {
      if (!out.types.contains(type)) out.types.append(type);
    }
    if (const std::optional<QByteArray> plain = read(QStringLiteral("text/plain"))) out.text = QString::fromUtf8(*plain);
    out.passwordHint = read(QStringLiteral("x-kde-passwordManagerHint"));
    out.files = urls;
    const QString png = QStringLiteral("image/png");
    for (const QString& type : out.types) {
      if (type.startsWith(QStringLiteral("image/")) && read(type) && (!out.image || type == png)) {
        out.image = content.value(type);
        out.imageType = type;
      }
    }
    out.omitted = omitted;
    return out;
  }
  bool announcesChanges() const override { return announces; }

  void writeText(const QString& text, TextHint hint) override {
    replace({{QStringLiteral("text/plain"), text.toUtf8()}});
    if (hint == TextHint::Secret) content.insert(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  }
  void writeImage(const QByteArray& png) override { replace({{QStringLiteral("image/png"), png}}); }
  void writeFiles(const QList<QUrl>& files) override {
    replace({});
    urls = files;
  }
  void clear() override { replace({}); }

  // The user copies something (another program becomes the owner); `left` are offered types the
  // read left out.
  void userCopy(QHash<QString, QByteArray> offered, QList<QUrl> files = {},
                QList<std::pair<QString, ClipboardOmission>> left = {}) {
    replace(std::move(offered));
    urls = std::move(files);
    omitted = std::move(left);
    if (onChanged) onChanged();
  }
  void userCopyText(const QString& text) { userCopy({{QStringLiteral("text/plain"), text.toUtf8()}}); }

  // What the clipboard holds now, as another program would paste it.
  QStringList types() const {
    QStringList out = content.keys();
    std::sort(out.begin(), out.end());
    return out;
  }
  std::optional<QString> text() const {
    auto it = content.constFind(QStringLiteral("text/plain"));
    if (it == content.constEnd()) return std::nullopt;
    return QString::fromUtf8(*it);
  }
  std::optional<QByteArray> data(const QString& type) const {
    auto it = content.constFind(type);
    if (it == content.constEnd()) return std::nullopt;
    return *it;
  }
  QList<QUrl> fileUrls() const { return urls; }

  QHash<QString, QByteArray> content;
  QList<QUrl> urls;
  QList<std::pair<QString, ClipboardOmission>> omitted;
  std::int64_t count = 0;
  bool announces = true;

 private:
  void replace(QHash<QString, QByteArray> offered) {
    content = std::move(offered);
    urls.clear();
    omitted.clear();
    ++count;
  }
};

}  // namespace kovela
