#pragma once

#include "platform/Clipboard.h"

#include <QHash>

namespace kovela {

// In-memory clipboard with the same counter rules as the real one. Tests act as the user
// through the user*() calls, which also raise the counter.
class FakeClipboard final : public Clipboard {
 public:
  std::int64_t changeCount() const override { return count; }
  QStringList types() const override { return content.keys(); }
  std::optional<QString> text() const override {
    auto it = content.constFind(QStringLiteral("text/plain"));
    if (it == content.constEnd()) return std::nullopt;
    return QString::fromUtf8(*it);
  }
  std::optional<QByteArray> data(const QString& type) const override {
    auto it = content.constFind(type);
    if (it == content.constEnd()) return std::nullopt;
    return *it;
  }
  QList<QUrl> fileUrls() const override { return urls; }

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

  // The user copies something (another program becomes the owner).
  void userCopy(QHash<QString, QByteArray> offered, QList<QUrl> files = {}) {
    replace(std::move(offered));
    urls = std::move(files);
    if (onChanged) onChanged();
  }
  void userCopyText(const QString& text) { userCopy({{QStringLiteral("text/plain"), text.toUtf8()}}); }

  QHash<QString, QByteArray> content;
  QList<QUrl> urls;
  std::int64_t count = 0;

 private:
  void replace(QHash<QString, QByteArray> offered) {
    content = std::move(offered);
    urls.clear();
    ++count;
  }
};

}  // namespace kovela
