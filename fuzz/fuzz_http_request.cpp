// The request head parser and the target parser, as the server runs them on received bytes.
#include "net/HttpParser.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = bytesOf(data, size);
  const kovela::HeadResult result = kovela::parseHead(bytes, 125'829'120);
  if (result.status == kovela::HeadStatus::Ready) {
    QString path;
    QMap<QString, QString> query;
    kovela::parseTarget(result.head.target, path, query);
    if (result.head.headerBytes > bytes.size() || result.head.contentLength < 0) __builtin_trap();
  }
  kovela::percentDecode(QString::fromUtf8(bytes));
  return 0;
}
