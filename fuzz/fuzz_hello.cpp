// Hellos (LAN and Bluetooth) and text messages: the fuzzer's bytes are the sealed JSON, as a
// machine with our key could send it; the raw bytes are also offered as they are.
#include "EngineFixture.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEngine& f = fuzzEngine();
  kovela::Engine& engine = *f.engine;
  const QByteArray bytes = bytesOf(data, size);
  engine.onDiscovery(bytes, QStringLiteral("10.0.0.9"));

  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (doc.isObject()) {
    QJsonObject message = doc.object();
    if (const std::optional<QByteArray> sealed = engine.box()->seal(message)) {
      engine.onDiscovery(*sealed, QStringLiteral("10.0.0.9"));
      engine.onBLEHello(*sealed);
      engine.receiveBLE(*sealed);
      kovela::HttpRequest push;
      push.method = QStringLiteral("POST");
      push.path = QStringLiteral("/push");
      push.body = *sealed;
      engine.handle(push);
    }
  }
  return 0;
}
