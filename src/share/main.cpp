// kovela-share: sends files, links and text to the running Kovela Sync on this computer, which
// passes them on to the user's other computers. File managers call it with the selected files.
//
//   kovela-share [--no-window] [--text TEXT] [--clipboard-image] [-] [FILE | URL]...
//
// Inputs are taken in the order given: files and folders (paths or file:// URLs), web links (sent
// as text), --text, the image on the clipboard, standard input ("-", or on its own when nothing
// else is given and it is not a terminal; image bytes there are sent as "Görsel.png"). With a
// display a small window shows the progress and the outcome; without one (or with --no-window)
// the same texts go to standard output (success) or standard error. Exit status 0 on success.
//
// It reaches the program over its Unix socket ($XDG_RUNTIME_DIR/kovela-sync/share.sock), where
// readable files are handed over by their paths; when that socket is missing, over loopback TCP
// with the files' bytes.
#include "share/LoopbackPoster.h"
#include "share/Payload.h"
#include "share/ShareRun.h"
#include "share/Sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QThread>

#include <unistd.h>

#include <cstdio>

using namespace kovela::share;

namespace {

struct Request {
  bool window = true;
  bool help = false;
  QList<std::function<std::optional<Payload>()>> inputs;  // read in order, once the app exists
};

QByteArray readStandardInput() {
  QFile input;
  input.open(stdin, QIODevice::ReadOnly);
  return input.readAll();
}

std::optional<Payload> clipboardImage() {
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
      any = true;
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
  return outcome.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = parse(argc, argv);
  if (request.help) {
    std::puts("kovela-share [--no-window] [--text METİN] [--clipboard-image] [-] [DOSYA | ADRES]...");
    return 0;
  }
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  const QString group = newGroup();
  // The program's Unix socket when it answers (files then go as their paths), else loopback TCP.
  const Channel channel = openChannel();

  if (!request.window || !display) {
    QCoreApplication app(argc, argv);
    return report(sendAll(collect(request), channel.post, group, channel.handOverPaths));
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kovela Sync"));
  Sheet sheet;
  sheet.show();
  int status = 1;
  // The items are gathered here (the clipboard belongs to this thread) and sent from a worker,
  // so the window keeps drawing while a large file goes out.
  const QList<Payload> payloads = collect(request);
  QThread* worker = QThread::create([&sheet, payloads, group, channel, &status] {
    const Outcome outcome = sendAll(payloads, channel.post, group, channel.handOverPaths);
    QMetaObject::invokeMethod(&sheet, [&sheet, outcome, &status] {
      report(outcome);
      sheet.finish(outcome.text, outcome.ok, [&status](bool ok) {
        status = ok ? 0 : 1;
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
