// kovela-share: sends files, links and text to the running Kovela Sync on this computer, which
// passes them on to the user's other computers. File managers call it with the selected files.
//
//   kovela-share [--no-window] [--no-wait] [--text TEXT] [--clipboard-image] [-] [FILE | URL]...
//
// Inputs are taken in the order given: files and folders (paths or file:// URLs), web links (sent
// as text), --text, the image on the clipboard, standard input ("-", or on its own when nothing
// else is given and it is not a terminal; image bytes there are sent as "Görsel.png"). With a
// display a small window shows the progress and the outcome; without one (or with --no-window)
// the same texts go to standard output (progress and success) or standard error.
//
// By default it waits until every receiver has confirmed that it has everything whole ("Gönderildi",
// exit status 0), showing "Gönderiliyor…" with the percentage meanwhile; a receiver's refusal or
// cancel ends it with the failure text (status 1). With --no-wait it hands the items to Kovela Sync
// and exits 0 at once; Kovela Sync's notices then tell the outcome. Status 2: nothing was sent
// because the way to Kovela Sync may belong to another user (see LoopbackPoster.h).
//
// It reaches the program over its Unix socket ($XDG_RUNTIME_DIR/kovela-sync/share.sock), where
// readable files are handed over by their paths; when that socket is missing, over loopback TCP
// with the files' bytes.
#include "share/LoopbackPoster.h"
#include "share/ProgressWatch.h"
#include "share/Payload.h"
#include "share/ShareRun.h"
#include "share/Sheet.h"
#include "language/Language.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

using namespace kovela::share;

namespace {

struct Request {
  bool window = true;
  bool wait = true;
  bool help = false;
  bool clipboard = false;  // an input reads the clipboard: it needs the display
  QString unknown;         // an option this program does not know
  QList<std::function<std::optional<Payload>()>> inputs;  // read in order, once the app exists
};

QByteArray readStandardInput() {
  QFile input;
  input.open(stdin, QIODevice::ReadOnly);
  return input.readAll();
}

std::optional<Payload> clipboardImage() {
  // Without a display there is no clipboard to read (and no GUI application to read it with).
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    std::fputs(qUtf8Printable(QCoreApplication::translate("kovela-share", "Pano okunamadı: ekran yok.\n")), stderr);
    return std::nullopt;
  }
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return DataPayload{png, QStringLiteral("Görsel.png")};
}

Request parse(int argc, char** argv) {
  Request request;
  bool any = false;
  for (int i = 1; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (argument == QStringLiteral("--no-window")) {
      request.window = false;
    } else if (argument == QStringLiteral("--no-wait")) {
      request.wait = false;
    } else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
      request.help = true;
    } else if (argument == QStringLiteral("--text") && i + 1 < argc) {
      const QString value = QString::fromLocal8Bit(argv[++i]);
      request.inputs.append([value]() -> std::optional<Payload> {
        if (value.isEmpty()) return std::nullopt;
        return TextPayload{value};
      });
      any = true;
    } else if (argument == QStringLiteral("--clipboard-image")) {
      request.inputs.append(&clipboardImage);
      request.clipboard = true;
      any = true;
    } else if (argument.startsWith(QStringLiteral("--")) && argument.size() > 2) {
      request.unknown = argument;
    } else if (argument == QStringLiteral("-")) {
      request.inputs.append([] { return payloadForInput(readStandardInput()); });
      any = true;
    } else {
      request.inputs.append([argument] { return payloadForArgument(argument); });
      any = true;
    }
  }
  if (!any && !isatty(STDIN_FILENO)) request.inputs.append([] { return payloadForInput(readStandardInput()); });
  return request;
}

QList<Payload> collect(const Request& request) {
  QList<Payload> payloads;
  for (const auto& input : request.inputs) {
    if (std::optional<Payload> payload = input()) payloads.append(std::move(*payload));
  }
  return payloads;
}

int report(const Outcome& outcome) {
  const QByteArray line = (outcome.ok ? QStringLiteral("✓ ") + outcome.text : outcome.text).toUtf8() + '\n';
  std::fputs(line.constData(), outcome.ok ? stdout : stderr);
  std::fflush(outcome.ok ? stdout : stderr);
  return exitStatus(outcome);
}

QString help() {
  return QCoreApplication::translate(
      "kovela-share",
      "Kullanım: kovela-share [--no-window] [--no-wait] [--text METİN] [--clipboard-image] [-] [DOSYA | ADRES]...\n"
      "\n"
      "Dosyaları, bağlantıları ve metinleri bu bilgisayarda açık olan Kovela Sync ile diğer\n"
      "bilgisayarlarına gönderir.\n"
      "\n"
      "  --no-window        pencere açma; ilerleme ve sonuç terminale yazılır\n"
      "  --no-wait          alıcıların onayını bekleme: Kovela Sync'e ver ve çık\n"
      "  --text METİN       metni gönder\n"
      "  --clipboard-image  panodaki görseli gönder\n"
      "  -                  standart girdiyi gönder (görselse Görsel.png olarak)\n"
      "\n"
      "Dosyalar bir seferde en fazla 100 MB olabilir; metinler en fazla 1 MB.\n"
      "\n"
      "Çıkış durumu:\n"
      "  0  her alıcı her şeyi eksiksiz aldığını onayladı (--no-wait ile: Kovela Sync hepsini aldı)\n"
      "  1  gönderilemedi ya da onaylanmadı (alıcı reddetti ya da iptal etti, bağlı cihaz yok,\n"
      "     Kovela Sync açık değil...)\n"
      "  2  hiçbir şey gönderilmedi: çalışma klasörü, soket ya da karşıdaki program başka bir\n"
      "     kullanıcıya ait olabilir\n"
      "  64 bilinmeyen seçenek\n");
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = parse(argc, argv);
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  // The application object comes first: the texts, from --help on, are in the chosen language.
  // The sheet needs a widget application; reading the clipboard a GUI one, even without a window.
  const bool window = request.window && display && !request.help && request.unknown.isEmpty();
  std::unique_ptr<QCoreApplication> app;
  if (window) {
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kovela Sync"));
  } else if (request.clipboard && display && !request.help && request.unknown.isEmpty()) {
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  kovela::language::install(*app);
  if (request.help) {
    std::fputs(help().toUtf8().constData(), stdout);
    return 0;
  }
  if (!request.unknown.isEmpty()) {
    std::fputs(QCoreApplication::translate("kovela-share", "Bilinmeyen seçenek: %1\n\n%2").arg(request.unknown, help())
                   .toUtf8().constData(),
               stderr);
    return kExitUsage;
  }
  const QString group = newGroup();
  // The program's Unix socket when it answers (files then go as their paths), else loopback TCP;
  // nothing at all when either may be another user's.
  const Channel channel = openChannel();
  if (!channel.unsafe.isEmpty()) return report(Outcome{channel.unsafe, false, true});

  if (!window) {
    const QList<Payload> payloads = collect(request);
    std::optional<ProgressWatch> watch;
    if (request.wait && !payloads.isEmpty()) {
      watch.emplace(channel, group, [](int percent) {
        std::fputs((text::kSendingPercent.arg(percent) + u'\n').toUtf8().constData(), stdout);
        std::fflush(stdout);
      });
    }
    const Outcome outcome = sendAll(payloads, channel.post, group, channel.handOverPaths, request.wait);
    watch.reset();
    return report(outcome);
  }

  Sheet sheet;
  sheet.show();
  int status = kExitFailed;
  // The items are gathered here (the clipboard belongs to this thread) and sent from a worker,
  // so the window keeps drawing while a large file goes out.
  const QList<Payload> payloads = collect(request);
  const bool wait = request.wait;
  QThread* worker = QThread::create([&sheet, payloads, group, channel, wait, &status] {
    std::optional<ProgressWatch> watch;
    if (wait && !payloads.isEmpty()) {
      watch.emplace(channel, group, [&sheet](int percent) {
        QMetaObject::invokeMethod(&sheet, [&sheet, percent] { sheet.progress(percent); });
      });
    }
    const Outcome outcome = sendAll(payloads, channel.post, group, channel.handOverPaths, wait);
    watch.reset();
    QMetaObject::invokeMethod(&sheet, [&sheet, outcome, &status] {
      report(outcome);
      sheet.finish(outcome.text, outcome.ok, [&status, outcome](bool) {
        status = exitStatus(outcome);
        QCoreApplication::quit();
      });
    });
  });
  worker->start();
  QApplication::exec();
  worker->wait();
  delete worker;
  return status;
}
