// The password-manager filter on its own, for what the clipboard read leaves open: a hint that could
// not be read, a hint with line ends, and no knowledge of the application in front.
#include "engine/SecretFilter.h"
#include "fakes/FakeActiveWindow.h"
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

namespace kovela {
namespace {

TEST(SecretFilter, HintsAsReadAndAnUnknownFrontApplication) {
  const QString hint = QStringLiteral("x-kde-passwordManagerHint");
  const QString plain = QStringLiteral("text/plain");
  struct Case {
    const char* what;
    QStringList types;
    std::optional<QByteArray> hintValue;
    bool knowFront;  // an active-window source exists (it names an ordinary program)
    bool secret;
  };
  const Case cases[] = {
      {"a hint offered but not read counts as secret", {plain, hint}, std::nullopt, true, true},
      {"a hint with a line end still says secret", {plain, hint}, QByteArray("secret\n"), true, true},
      {"a read hint that says something else", {plain, hint}, QByteArray("public"), true, false},
      {"a hint value without the hint type offered means nothing", {plain}, QByteArray("secret"), true, false},
      {"plain text with no active-window source", {plain}, std::nullopt, false, false},
  };
  FakeActiveWindow front;
  front.ids = {QStringLiteral("kate")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SecretFilter filter(c.knowFront ? &front : nullptr);
    ClipboardSnapshot content;
    content.types = c.types;
    content.text = QStringLiteral("hunter2");
    content.passwordHint = c.hintValue;
    EXPECT_EQ(filter.secret(content), c.secret);
  }
}

}  // namespace
}  // namespace kovela
