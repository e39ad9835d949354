// Input-sharing links: frame reading (lengths 0, 65,537, truncated frames, garbage) and the
// handling of every message an approved controller can send (bad JSON, wrong types, any "t").
//
// The first byte picks the mode:
//   bit 0 set:   the rest goes raw into a listener link handed to InputShare;
//   bit 1 set:   the rest goes raw into a dialing link (the first 16 bytes are the challenge);
//   otherwise:   a correct hello first, then every line of the rest sealed as one frame; with
//                bit 2 set, lines that are JSON objects get a rising "n" so that they get through.
#include "FuzzSupport.h"
#include "core/AppLog.h"
#include "core/Base64.h"
#include "core/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInput.h"
#include "input/InputSettings.h"
#include "input/InputShare.h"
#include "input/Link.h"

#include <QDir>
#include <QJsonDocument>
#include <QtEndian>

namespace {

using namespace kovela;

constexpr char kKey[] = "FUZZ-LINK-KEYA-BCDE";
const QString kController = QStringLiteral("cccccccccccc");

struct Harness {
  FakeClock clock;
  FakeInputHost host{QString::fromLatin1(kKey), QStringLiteral("bbbbbbbbbbbb"), QStringLiteral("Bravo")};
  AppLog log{QDir::temp().filePath(QStringLiteral("kovela-fuzz-link.log"))};
  Settings settings{QDir::temp().filePath(QStringLiteral("kovela-fuzz-link-settings.json"))};
  FakeInputCapture capture;
  FakeInputInjector injector;
  FakeScreenLayout layout;
  FakeScreenLock lock;
  std::unique_ptr<InputShare> share;

  Harness() {
    settings.set(setting::inputApproved, QStringList{kController});
    InputShareOptions options;
    options.port = 0;
    share = std::make_unique<InputShare>(InputShareServices{host, settings, clock, log, capture, injector, layout, lock}, options);
    share->askApproval = [](const QString&, std::function<void(bool)> reply) { reply(false); };
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

QByteArray frame(const QByteArray& plain) {
  const std::optional<QByteArray> sealed = harness().host.cipher->sealBytes(plain);
  QByteArray out(4, Qt::Uninitialized);
  qToBigEndian<quint32>(static_cast<quint32>(sealed->size()), out.data());
  return out + *sealed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ensureApplication();
  Harness& h = harness();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const QByteArray rest = bytesOf(data + 1, size - 1);
  const LinkOptions quick{1, 1};  // deadlines that pass at once, so that their timers go away

  if (mode & 2) {
    const auto dialer = Link::create(nullptr, h.host, true, h.clock, quick);
    dialer->onWrite = [](QByteArrayView) {};
    dialer->start();
    dialer->receive(rest);
    dialer->close();
  } else {
    const auto link = Link::create(nullptr, h.host, false, h.clock, quick);
    link->onWrite = [](QByteArrayView) {};
    h.share->acceptLink(link, QStringLiteral("10.0.0.9"));
    if (mode & 1) {
      link->receive(rest);
    } else {
      link->receive(frame(QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("hello")},
                                                     {QStringLiteral("n"), 0},
                                                     {QStringLiteral("c"), QString::fromLatin1(base64Encode(link->challenge()))},
                                                     {QStringLiteral("from"), kController},
                                                     {QStringLiteral("name"), QStringLiteral("Mac")},
                                                     {QStringLiteral("os"), QStringLiteral("mac")}})
                              .toJson(QJsonDocument::Compact)));
      qint64 n = 1;
      for (const QByteArray& line : rest.split('\n')) {
        if (link->closed()) break;
        QByteArray plain = line;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if ((mode & 4) && doc.isObject()) {
          QJsonObject message = doc.object();
          message.insert(QStringLiteral("n"), n++);
          plain = QJsonDocument(message).toJson(QJsonDocument::Compact);
        }
        link->receive(frame(plain));
      }
    }
    link->close();
  }
  h.injector.posted.clear();
  QCoreApplication::processEvents();
  return 0;
}
