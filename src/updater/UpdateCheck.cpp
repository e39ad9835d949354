#include "updater/UpdateCheck.h"

#include "updater/InstallPlace.h"
#include "updater/InstallScript.h"
#include "updater/ProcessRun.h"
#include "updater/UpdateKey.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QUuid>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kovela {
namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// SHA-256 over the bytes as they arrive, written out as 64 lower-case hexadecimal digits.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(QByteArrayView bytes) { EVP_DigestUpdate(ctx_, bytes.data(), size_t(bytes.size())); }
  QString hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
  }

 private:
  EVP_MD_CTX* ctx_;
};

// Entries of a folder in the order the file system lists them; nothing when it cannot be read.
std::optional<QStringList> listFolder(const QString& folder, int* error) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    *error = errno;
    return std::nullopt;
  }
  QStringList names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (name != QStringLiteral(".") && name != QStringLiteral("..")) names.append(name);
  }
  *error = errno;
  ::closedir(dir);
  if (*error != 0) return std::nullopt;
  return names;
}

// A sink that keeps a small body in memory.
std::function<std::optional<UpdateFailure>(QByteArrayView)> collectInto(std::shared_ptr<QByteArray> body) {
  return [body](QByteArrayView chunk) {
    body->append(chunk);
    return std::optional<UpdateFailure>();
  };
}

// An error that only reports the server's HTTP status (404, 500 ...): the body still came. The
// status is not examined: a body that is not the signed manifest, or the archive it names, fails
// the checks that follow.
bool onlyHttpStatus(const QNetworkReply& reply) {
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return false;
  const QNetworkReply::NetworkError error = reply.error();
  return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         error == QNetworkReply::ProtocolInvalidOperationError ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

bool isRealFolder(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

UpdateCheck::UpdateCheck(Params params, std::function<void(const CheckOutcome&)> done)
    : params_(std::move(params)), done_(std::move(done)) {}

UpdateCheck::~UpdateCheck() = default;

QUrl UpdateCheck::signatureUrl(const QUrl& manifestUrl) {
  QUrl url = manifestUrl;
  url.setPath(manifestUrl.path() + QStringLiteral(".sig"));
  return url;
}

void UpdateCheck::run() {
  // Without a valid key nothing could be verified: fail before any request is made.
  if (!UpdateKey::fromBase64(params_.publicKey)) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::of(UpdateError::badSignature), {}, {}, {}});
    return;
  }
  if (params_.manifestUrl.scheme() != QStringLiteral("https")) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::of(UpdateError::badManifest), {}, {}, {}});
    return;
  }
  network_ = std::make_unique<QNetworkAccessManager>();
  network_->setCookieJar(nullptr);
  checkDeadline_ = QDeadlineTimer(params_.checkTimeout);
  // A body larger than a manifest or a signature cannot verify: it counts as a bad signature.
  const UpdateFailure tooLarge = UpdateFailure::of(UpdateError::badSignature);
  auto manifest = std::make_shared<QByteArray>();
  fetch(params_.manifestUrl, params_.maxManifestBytes, tooLarge, checkDeadline_, collectInto(manifest),
        [this, manifest, tooLarge](std::optional<UpdateFailure> failure) {
          if (failure) {
            finish({CheckOutcome::Kind::failed, *failure, {}, {}, {}});
            return;
          }
          auto signature = std::make_shared<QByteArray>();
          fetch(signatureUrl(params_.manifestUrl), params_.maxSignatureBytes, tooLarge, checkDeadline_, collectInto(signature),
                [this, manifest, signature](std::optional<UpdateFailure> signatureFailure) {
                  if (signatureFailure) {
                    finish({CheckOutcome::Kind::failed, *signatureFailure, {}, {}, {}});
                    return;
                  }
                  verified(*manifest, *signature);
                });
        });
}

void UpdateCheck::fetch(const QUrl& url, qint64 limit, UpdateFailure tooLarge, const QDeadlineTimer& deadline, Sink sink, Done done) {
  QNetworkRequest request(url);
  // https only, also after redirects (from https, the policy follows only https), a few hops.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(int(params_.idleTimeout.count()));
  QNetworkReply* reply = network_->get(request);
  auto received = std::make_shared<qint64>(0);
  auto failure = std::make_shared<std::optional<UpdateFailure>>();
  // The overall deadline ends the transfer wherever it is (the timer goes with the reply).
  QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), reply, [reply, failure] {
    if (*failure) return;
    *failure = UpdateFailure::of(UpdateError::timedOut);
    reply->abort();
  });

  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, tooLarge, failure] {
    // An announced length over the limit ends the transfer before its body is read.
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > limit && !*failure) {
      *failure = tooLarge;
      reply->abort();
    }
  });
  // Every byte goes through `consume`, which stops at the first byte beyond the limit.
  const auto consume = [reply, limit, tooLarge, failure, received, sink] {
    while (!*failure && reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), limit - *received + 1));
      *received += chunk.size();
      *failure = *received > limit ? std::optional<UpdateFailure>(tooLarge) : sink(chunk);
      if (*failure) reply->abort();
    }
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, consume);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, failure, done, consume] {
    reply->deleteLater();
    const bool transferred = reply->error() == QNetworkReply::NoError || onlyHttpStatus(*reply);
    if (transferred) consume();
    if (*failure) {
      done(*failure);
    } else if (!transferred) {
      done(UpdateFailure::platform(reply->errorString()));
    } else {
      done(std::nullopt);
    }
  });
}

void UpdateCheck::verified(const QByteArray& manifestBytes, const QByteArray& signature) {
  const std::optional<UpdateKey> key = UpdateKey::fromBase64(params_.publicKey);
  if (!key || !key->verify(manifestBytes, signature)) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::of(UpdateError::badSignature), {}, {}, {}});
    return;
  }
  const std::optional<Manifest> manifest = parseManifest(manifestBytes);
  if (!manifest) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::of(UpdateError::badManifest), {}, {}, {}});
    return;
  }
  if (!isFresh(*manifest, QDateTime::currentSecsSinceEpoch())) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::of(UpdateError::staleManifest), {}, {}, {}});
    return;
  }
  if (!isNewer(manifest->version, params_.currentVersion)) {
    finish({CheckOutcome::Kind::current, {}, *manifest, {}, {}});
    return;
  }
  const std::optional<QString> target = installTarget(probeInstallPlace(params_.executablePath, params_.environment));
  if (!target) {
    finish({CheckOutcome::Kind::noTarget, {}, *manifest, {}, {}});
    return;
  }
  download(*manifest, *target);
}

void UpdateCheck::download(const Manifest& manifest, const QString& target) {
  auto file = std::make_shared<QTemporaryFile>(params_.tempDir + QStringLiteral("/kovelasync-download-XXXXXX"));
  if (!file->open()) {
    finish({CheckOutcome::Kind::failed, UpdateFailure::platform(file->errorString()), {}, {}, {}});
    return;
  }
  auto digest = std::make_shared<Sha256>();
  // An archive beyond the limit is not the one the manifest describes.
  fetch(manifest.url, params_.maxDownloadBytes, UpdateFailure::of(UpdateError::badChecksum), QDeadlineTimer(params_.downloadTimeout),
        [file, digest](QByteArrayView chunk) -> std::optional<UpdateFailure> {
          digest->add(chunk);
          if (file->write(chunk.data(), chunk.size()) != chunk.size()) return UpdateFailure::platform(file->errorString());
          return std::nullopt;
        },
        [this, file, digest, manifest, target](std::optional<UpdateFailure> failure) {
          if (!failure && !file->flush()) failure = UpdateFailure::platform(file->errorString());
          if (!failure && digest->hex() != manifest.sha256) failure = UpdateFailure::of(UpdateError::badChecksum);
          if (failure) {
            finish({CheckOutcome::Kind::failed, *failure, manifest, {}, {}});
            return;
          }
          file->close();
          const Unpacked unpacked = unpack(file->fileName(), params_.tempDir);
          if (unpacked.failure) {
            finish({CheckOutcome::Kind::failed, *unpacked.failure, manifest, {}, {}});
            return;
          }
          if (const std::optional<UpdateFailure> staging = stage(unpacked.bundle, target)) {
            QDir(QFileInfo(unpacked.bundle).absolutePath()).removeRecursively();
            finish({CheckOutcome::Kind::failed, *staging, manifest, {}, {}});
            return;
          }
          finish({CheckOutcome::Kind::ready, {}, manifest, unpacked.bundle, target});
        });
}

UpdateCheck::Unpacked UpdateCheck::unpack(const QString& archive, const QString& tempDir) {
  const QString work = tempDir + QStringLiteral("/kovelasync-update-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString archiveCopy = work + QStringLiteral("/update.tar.gz");
  const QString unpacked = work + QStringLiteral("/unpacked");
  // A failed update leaves nothing behind: a check that fails every six hours would otherwise
  // pile up one archive per attempt.
  const auto fail = [&](UpdateFailure failure) {
    QDir(work).removeRecursively();
    QFile::remove(archive);
    return Unpacked{std::move(failure), {}};
  };
  const auto dropUnpacked = [&] { kovela::run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), unpacked}); };

  if (::mkdir(QFile::encodeName(work).constData(), 0700) != 0) {
    const int error = errno;
    QFile::remove(archive);
    return {UpdateFailure::platform(systemError(error)), {}};
  }
  QFile downloaded(archive);
  if (!downloaded.rename(archiveCopy)) return fail(UpdateFailure::platform(downloaded.errorString()));
  if (::mkdir(QFile::encodeName(unpacked).constData(), 0700) != 0) return fail(UpdateFailure::platform(systemError(errno)));

  // The archive, unpacked as it is, owners not taken from it; the bundle found in it is copied out.
  if (kovela::run(QStringLiteral("/bin/tar"), {QStringLiteral("-xzf"), archiveCopy, QStringLiteral("-C"), unpacked, QStringLiteral("--no-same-owner")}) != 0) {
    return fail(UpdateFailure::of(UpdateError::unpackFailed));
  }
  int error = 0;
  const std::optional<QStringList> entries = listFolder(unpacked, &error);
  if (!entries) {
    dropUnpacked();
    return fail(UpdateFailure::platform(systemError(error)));
  }
  for (const QString& name : *entries) {
    // Names of the working folder's own entries cannot be copied beside them.
    if (name == QStringLiteral("unpacked") || name == QStringLiteral("update.tar.gz")) continue;
    const QString candidate = unpacked + u'/' + name;
    if (!isRealFolder(candidate) || !isBundle(candidate)) continue;
    const QString copy = work + u'/' + name;
    const int status = kovela::run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), candidate, copy});
    dropUnpacked();
    if (status != 0) return fail(UpdateFailure::of(UpdateError::noBundleInArchive));
    return {std::nullopt, copy};
  }
  dropUnpacked();
  return fail(UpdateFailure::of(UpdateError::noBundleInArchive));
}

std::optional<UpdateFailure> UpdateCheck::stage(const QString& bundle, const QString& target) {
  // What an interrupted earlier update left there goes first; a copy that fails leaves nothing.
  const QString staged = stagedBundle(target);
  kovela::run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), staged});
  if (kovela::run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), bundle, staged}) == 0) return std::nullopt;
  kovela::run(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), staged});
  return UpdateFailure::platform(QCoreApplication::translate("Updater", "yeni sürüm %1 yerine kopyalanamadı").arg(staged));
}

void UpdateCheck::finish(CheckOutcome outcome) {
  if (!done_) return;
  const auto done = std::move(done_);
  done_ = nullptr;
  done(outcome);
  deleteLater();
}

}  // namespace kovela
