#pragma once

#include "updater/Manifest.h"
#include "updater/UpdateError.h"

#include <QDeadlineTimer>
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
    ready,     // newer, downloaded, verified, unpacked and copied beside `target`: `newBundle` replaces it
  };
  Kind kind = Kind::failed;
  UpdateFailure failure;
  Manifest manifest;
  QString newBundle;
  QString target;
};

// The parts of a check that wait on the network or the disk: fetch the manifest and its
// signature, verify them, refuse a stale manifest, compare versions, find the install target,
// download the archive into the private temporary folder, check its SHA-256, unpack the bundle into
// a working folder and copy it beside the target ("<target>.yeni"), where the install script only
// has to rename it into place.
//
// Besides the idle timeout of each transfer, the manifest and signature together must arrive
// within checkTimeout and the archive within downloadTimeout: a server that drips a byte now and
// then cannot keep a check busy for ever.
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
    std::chrono::milliseconds checkTimeout{120'000};
    std::chrono::milliseconds downloadTimeout{3'600'000};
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
  void fetch(const QUrl& url, qint64 limit, UpdateFailure tooLarge, const QDeadlineTimer& deadline, Sink sink, Done done);
  void verified(const QByteArray& manifest, const QByteArray& signature);
  void download(const Manifest& manifest, const QString& target);
  void finish(CheckOutcome outcome);
  // Copies the new bundle beside the target (stagedBundle); a failure when it could not.
  static std::optional<UpdateFailure> stage(const QString& bundle, const QString& target);

  Params params_;
  std::function<void(const CheckOutcome&)> done_;
  std::unique_ptr<QNetworkAccessManager> network_;
  QDeadlineTimer checkDeadline_;  // for the manifest and its signature
};

}  // namespace kovela
