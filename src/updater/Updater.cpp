/*
 * Runs update checks on a worker thread and acts on their outcomes on the main thread. start()
 * arms the timers, check() hands a job to the worker, and the outcome returns through a queued
 * call to finished(), which notifies, logs a failure or launches the install script. busy_ is set
 * before the job is made and cleared at the end of finished(), so a second check cannot start in
 * between. onNotice and onQuit are also reached through calls queued on context_.
 */
#include "updater/Updater.h"

#include "core/AppLog.h"
#include "core/Settings.h"
#include "platform/SystemLog.h"
#include "updater/InstallScript.h"
#include "updater/UpdateSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace kovela {

Updater::Updater(Settings& settings, SystemLog& systemLog, AppLog& appLog, UpdaterOptions options)
    : settings_(settings), systemLog_(systemLog), appLog_(appLog), options_(std::move(options)), context_(std::make_unique<QObject>()) {
  if (options_.currentVersion.isEmpty()) options_.currentVersion = QStringLiteral("0.0.0");
  // Asked once; start() and check() rely on the stored answer for the life of this object.
  packaged_ = kovela::installedByPackage(options_.executablePath, options_.dpkgInfoDir, options_.package);
}

Updater::~Updater() {
  // The check's objects live on the worker thread; they are deleted there as it ends, and no
  // result can be queued to context_ after this.
  if (worker_) {
    // quit() only asks the event loop to return. wait() makes sure the thread has ended before
    // worker_ is destroyed, since destroying a QThread that still runs aborts the program.
    worker_->quit();
    worker_->wait();
  }
}

bool Updater::enabled() const { return settings_.get(setting::autoUpdate); }

std::optional<QString> Updater::installTarget() const {
  return kovela::installTarget(probeInstallPlace(options_.executablePath, QProcessEnvironment::systemEnvironment()));
}

void Updater::start() {
  if (packaged_) {
    appLog_(QStringLiteral("güncelleme: sürüm ") + options_.currentVersion + QStringLiteral(", paket yöneticisi günceller"));
    return;
  }
  // This target is only logged. An installation uses the one in its own check's outcome.
  const std::optional<QString> target = installTarget();
  appLog_(QStringLiteral("güncelleme: sürüm ") + options_.currentVersion + QStringLiteral(", kurulum yeri: ") +
          target.value_or(QStringLiteral("yok")));
  // The setting is read at each firing, so switching it off or on takes effect without touching
  // the timers.
  const auto automatic = [this] {
    if (enabled() && !busy_) check(false);
  };
  QTimer::singleShot(options_.firstCheck, context_.get(), automatic);
  // The interval counts from here, not from the first check: with the defaults the checks fall at
  // 15 s, 6 h, 12 h and so on. context_ owns the timer, so no delete is needed.
  timer_ = new QTimer(context_.get());
  timer_->setInterval(options_.interval);
  QObject::connect(timer_, &QTimer::timeout, context_.get(), automatic);
  timer_->start();
}

void Updater::check(bool manual) {
  // A manual request is dropped here without a notice, too.
  if (busy_ || packaged_) return;
  if (!manual && !enabled()) return;
  busy_ = true;
  // The thread is created by the first check that gets this far and kept for later ones.
  if (!worker_) {
    worker_ = std::make_unique<QThread>();
    worker_->setObjectName(QStringLiteral("KovelaSync.update"));
    worker_->start();
  }
  UpdateCheck::Params params;
  params.manifestUrl = options_.manifestUrl;
  params.publicKey = options_.publicKey;
  params.currentVersion = options_.currentVersion;
  params.executablePath = options_.executablePath;
  params.tempDir = options_.tempDir;
  params.environment = QProcessEnvironment::systemEnvironment();
  params.idleTimeout = options_.idleTimeout;
  params.checkTimeout = options_.checkTimeout;
  params.downloadTimeout = options_.downloadTimeout;
  params.maxDownloadBytes = options_.maxDownloadBytes;

  // The outcome is made on the worker thread and crosses back to the main thread queued.
  QObject* context = context_.get();
  // The job has no parent, as moveToThread requires. The inner lambda copies `outcome`, because
  // the reference need not outlive this callback while the queued call runs later.
  auto* job = new UpdateCheck(std::move(params), [this, context, manual](const CheckOutcome& outcome) {
    QMetaObject::invokeMethod(context, [this, manual, outcome] { finished(manual, outcome); }, Qt::QueuedConnection);
  });
  // The move comes before the queued call, so that run() is delivered in the worker's event loop
  // and not on the main thread.
  job->moveToThread(worker_.get());
  // Qt still carries out deferred deletions after a thread's `finished` signal, so the job is
  // deleted although the event loop has stopped.
  QObject::connect(worker_.get(), &QThread::finished, job, &QObject::deleteLater);
  QMetaObject::invokeMethod(job, &UpdateCheck::run, Qt::QueuedConnection);
}

void Updater::finished(bool manual, const CheckOutcome& outcome) {
  switch (outcome.kind) {
    case CheckOutcome::Kind::failed: fail(manual, outcome.failure); break;
    case CheckOutcome::Kind::current:
      if (manual) {
        notice(QCoreApplication::translate("Updater", "Kovela Sync güncel"),
               QCoreApplication::translate("Updater", "Kullandığın sürüm (%1) en son sürüm.").arg(options_.currentVersion));
      }
      break;
    // Told after automatic checks as well, unlike the up-to-date and failure notices.
    case CheckOutcome::Kind::noTarget:
      notice(QCoreApplication::translate("Updater", "Güncelleme hazır: %1").arg(outcome.manifest.version),
             QCoreApplication::translate("Updater", "Otomatik kurulum için Kovela Sync'i Uygulamalar klasörüne taşı ve yeniden aç. Ya da "
                                                "%1 adresinden yeni sürümü indir.")
                 .arg(outcome.manifest.url.host()));
      break;
    case CheckOutcome::Kind::ready:
      if (const std::optional<UpdateFailure> failure = installAndRelaunch(outcome.newBundle, outcome.target, outcome.manifest.version)) {
        QDir(QFileInfo(outcome.newBundle).absolutePath()).removeRecursively();
        fail(manual, *failure);
      }
      break;
  }
  busy_ = false;
}

std::optional<UpdateFailure> Updater::installAndRelaunch(const QString& newBundle, const QString& target, const QString& version) {
  const qint64 pid = options_.waitForPid > 0 ? options_.waitForPid : QCoreApplication::applicationPid();
  QProcess script;
  script.setProgram(QStringLiteral("/bin/sh"));
  // With `sh -c`, the argument after the script text becomes $0 and the following ones $1 and $2,
  // so the script receives the target as $1 and the new bundle as $2.
  script.setArguments({QStringLiteral("-c"), installScript(pid, processStartTime(pid)), QStringLiteral("kovelasync-update"), target, newBundle});
  // Detached, because the script has to outlive this process.
  if (!script.startDetached()) {
    QDir(stagedBundle(target)).removeRecursively();
    return UpdateFailure::platform(script.errorString());
  }
  // The new bundle is in place beside the target and the script that renames it in has started.
  // The update is not recorded here: the script starts the new program with --updated once the
  // swap is done, and that program announces it.
  appLog_(QStringLiteral("güncelleme: ") + version + QStringLiteral(" kuruluyor, program kapanıyor"));
  // Queued so that finished() can complete before the program begins to quit.
  QMetaObject::invokeMethod(context_.get(), [this] {
    if (onQuit) onQuit();
  }, Qt::QueuedConnection);
  return std::nullopt;
}

void Updater::fail(bool manual, const UpdateFailure& failure) {
  systemLog_.write(QStringLiteral("Kovela Sync güncelleme: ") + failure.logText());
  if (manual) notice(QCoreApplication::translate("Updater", "Güncelleme denetlenemedi"), failure.description());
}

void Updater::notice(const QString& title, const QString& body) {
  // The texts are copied into the call, and onNotice is looked up at delivery, so a handler set in
  // the meantime is used. Destroying context_ drops calls still waiting.
  QMetaObject::invokeMethod(context_.get(), [this, title, body] {
    if (onNotice) onNotice(title, body);
  }, Qt::QueuedConnection);
}

}  // namespace kovela
