#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kovela {

// The verified content of the update manifest ("latest.json"):
//   {"version": "1.2.0", "notes": "...", "expires": 1767225600,
//    "linux": {"url": "https://...", "sha256": "<hex>"}}
// Other members (the "mac" build, for one) are ignored, so older programs read manifests with
// "expires" as before. "expires" (whole seconds since 1970, UTC) is signed with the rest: a
// manifest past it is stale, so that an old signed manifest cannot be served again for ever.
struct Manifest {
  QString version;
  QString notes;    // empty when absent or not a string
  QUrl url;         // the update archive; always https
  QString sha256;   // lower case, as the manifest gave it otherwise
  qint64 expires = 0;  // seconds since 1970
};

// The manifest's object for the builds of this platform.
inline constexpr char kManifestPlatform[] = "linux";

// Parses manifest bytes (already verified against their signature). Nothing when they are not a
// JSON object, a required member is missing or of the wrong type ("expires" must be a whole
// number), or the archive's address is not an absolute address whose scheme is exactly "https".
std::optional<Manifest> parseManifest(const QByteArray& body);

// Whether dotted version `a` is newer than `b`. Pieces are compared as decimal integers (a piece
// that is not a whole number counts as 0, a missing piece as 0, empty pieces are dropped), so
// 1.10 is newer than 1.9 and 1.2 equals 1.2.0.
bool isNewer(const QString& a, const QString& b);

// Whether the manifest may still be acted on at `nowSeconds` (seconds since 1970).
inline bool isFresh(const Manifest& manifest, qint64 nowSeconds) { return nowSeconds < manifest.expires; }

}  // namespace kovela
