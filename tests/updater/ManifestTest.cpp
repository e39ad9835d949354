/*
 * Checks on fixed texts, with no files or network, how versions are ordered and which manifest
 * bodies are accepted. Parsing gives an optional, and the tests assert that it holds a value
 * before they read its fields. Freshness is a separate step: an expired manifest still parses, and
 * isFresh then judges it against a time the caller passes in.
 */
#include "updater/Manifest.h"

#include <gtest/gtest.h>

namespace kovela {
namespace {

// Parts are compared from the left as numbers, and a missing part counts as 0. For "1.10" and
// "1.9" the first parts tie and 10 > 9 decides, where a text comparison would say the opposite.
// Equal versions are not newer in either direction, as "1.2" and "1.2.0" show.
TEST(IsNewer, ComparesDottedVersionsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // "1..3" reads as 1.3 and so beats 1.2; with the empty part kept as 0 it would be 1.0.3 and
  // lose. "010" is decimal 10, above 9, and not octal 8.
  const Case cases[] = {
      {"1.10", "1.9", true},          {"1.9", "1.10", false},      {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},        {"1.2.1", "1.2", true},      {"2.0-beta", "2.0", false},  // "0-beta" counts as 0
      {"2.0", "2.0-beta", false},     {"1.0", "0.0.0", true},      {"1..3", "1.2", true},        // ".." is one separator
      {"+2", "1", true},              {"-1", "0", false},          {"1.x", "1.0", false},
      {"", "0", false},               {"0.0.1", "", true},         {"99999999999999999999", "1", false},  // beyond 64 bits: 0
      {"1.2.3", "1.2.3", false},      {"010", "9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(isNewer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer);
  }
}

TEST(ParseManifest, TakesTheLinuxBuildAndLowerCasesTheChecksum) {
  const std::optional<Manifest> manifest = parseManifest(
      R"({"version": "1.4.0", "notes": "Hızlı", "expires": 1767225600, "mac": {"url": "https://x/mac.dmg", "sha256": "00"},
          "linux": {"url": "https://indir.example/Kovela%20Sync-1.4.0.tar.gz", "sha256": "ABCDEF0123"}, "extra": 1})");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->version, QStringLiteral("1.4.0"));
  EXPECT_EQ(manifest->notes, QStringLiteral("Hızlı"));
  EXPECT_EQ(manifest->url.host(), QStringLiteral("indir.example"));
  // QUrl::path() decodes the %20 of the manifest to a space.
  EXPECT_EQ(manifest->url.path(), QStringLiteral("/Kovela Sync-1.4.0.tar.gz"));
  // QByteArray::toHex writes lower-case digits, so a computed checksum can be compared with this
  // one as plain text.
  EXPECT_EQ(manifest->sha256, QStringLiteral("abcdef0123"));
  EXPECT_EQ(manifest->expires, 1767225600);
  EXPECT_TRUE(isFresh(*manifest, 1767225599));
  EXPECT_FALSE(isFresh(*manifest, 1767225600)) << "stale from its expiry on";

  // An expiry of 9 is long past and "x" is no real checksum, yet this parses: the parser checks
  // neither the time nor the form of the checksum.
  const std::optional<Manifest> noNotes = parseManifest(R"({"version": "1", "expires": 9, "linux": {"url": "https://h/a", "sha256": "x"}})");
  ASSERT_TRUE(noNotes) << "notes are optional";
  EXPECT_TRUE(noNotes->notes.isEmpty());
  const std::optional<Manifest> oddNotes = parseManifest(R"({"version": "1", "notes": 5, "expires": 9, "linux": {"url": "https://h/a", "sha256": "x"}})");
  ASSERT_TRUE(oddNotes) << "notes of another type count as absent";
  EXPECT_TRUE(oddNotes->notes.isEmpty());
}

TEST(ParseManifest, RefusesWhatIsNotASignedManifestOfThisShape) {
  const char* cases[] = {
      "",
      "not json",
      R"(["version"])",
      R"({"version": "1"})",
      R"({"linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": 1, "linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "mac": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": "https://h/a"})",
      R"({"version": "1", "expires": 9, "linux": {"sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "https://h/a"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "https://h/a", "sha256": 7}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "http://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "HTTPS://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "ftp://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "/relative/a.tar.gz", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "https:no-host", "sha256": "x"}})",
      R"({"version": "1", "expires": 9, "linux": {"url": "https://h/a b%zz", "sha256": "x"}})",
      // Without a whole-number expiry: an old manifest (before expiries) or a broken one.
      R"({"version": "1", "linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": "1767225600", "linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 1.5, "linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": -1, "linux": {"url": "https://h/a", "sha256": "x"}})",
      R"({"version": "1", "expires": 1e300, "linux": {"url": "https://h/a", "sha256": "x"}})",
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(parseManifest(QByteArray(body)));
  }
}

}  // namespace
}  // namespace kovela
