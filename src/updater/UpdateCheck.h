#pragma once

#include "updater/Manifest.h"
#include "updater/UpdateError.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kovela {

// What one check found out.
struct CheckOutcome {
  enum class Kind {
    failed,    // `failure` says why; nothing was installed
    current,   // the manifest's version is not newer than ours
    noTarget,  // newer, but this program may not replace itself where it is
    ready,     // newer, downloaded, verified and unpacked: `newBundle` replaces `target`
  };
  Kind kind = Kind::failed;
  UpdateFailure failure;
  Manifest manifest;
  QString newBundle;
  QString target;
};

// The parts of a check that wait on the network or the disk: fetch the manifest and its
// signature, verify them, compare versions, find the install target, download the archive into
// the private temporary folder, check its SHA-256 and unpack the bundle into a working folder.
//
// Lives on the updater's worker thread (it owns a QNetworkAccessManager there); `run()` is called
// once on that thread and `done` is called exactly once, on that thread, at the end.
class UpdateCheck final : public QObject {
 public:
  struct Params {
    QUrl manifestUrl;
    QString publicKey;
    QString currentVersion;
    QString executablePath;
    QString tempDir;
    QProcessEnvironment environment;
    std::chrono::milliseconds idleTimeout{60'000};
    qint64 maxManifestBytes = 64 * 1024;
    qint64 maxSignatureBytes = 4 * 1024;
    qint64 maxDownloadBytes = 512LL << 20;
  };

  UpdateCheck(Params params, std::function<void(const CheckOutcome&)> done);
  ~UpdateCheck() override;

  void run();

  // The signature file's address: the manifest's address with ".sig" appended to its path.
  static QUrl signatureUrl(const QUrl& manifestUrl);
  // Download, checksum and unpack: the Linux form of the disk-image steps. Public for the tests.
  struct Unpacked {
    std::optional<UpdateFailure> failure;
    QString bundle;
  };
  static Unpacked unpack(const QString& archive, const QString& tempDir);

 private:
  using Sink = std::function<std::optional<UpdateFailure>(QByteArrayView chunk)>;
  using Done = std::function<void(std::optional<UpdateFailure> failure)>;
  void fetch(const QUrl& url, qint64 limit, UpdateFailure tooLarge, Sink sink, Done done);
  void verified(const QByteArray& manifest, const QByteArray& signature);
  void download(const Manifest& manifest, const QString& target);
  void finish(CheckOutcome outcome);

  Params params_;
  std::function<void(const CheckOutcome&)> done_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace kovela
