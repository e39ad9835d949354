// What other programs put on the clipboard and peers send as images: file lists (text/uri-list and
// GNOME's list), target names, texts, and the PNG check of received images. The first byte picks
// the reader; nothing may crash, and what comes out keeps its promises.
#include "FuzzSupport.h"

#include "core/Png.h"
#include "platform/linux/X11Targets.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ensureApplication();
  if (size == 0) return 0;
  const QByteArray bytes = bytesOf(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      const QByteArray target = data[0] % 4 == 0 ? "text/uri-list" : "x-special/gnome-copied-files";
      for (const QUrl& url : kovela::x11targets::parseFileList(target, bytes)) {
        if (!url.isValid()) __builtin_trap();
      }
      break;
    }
    case 2: {
      QStringList offered;
      for (const QByteArray& line : bytes.split('\n')) offered.append(QString::fromUtf8(line));
      const std::optional<QByteArray> image = kovela::x11targets::pickImage(offered);
      if (image && (!image->startsWith("image/") || !offered.contains(QString::fromLatin1(*image)))) __builtin_trap();
      kovela::x11targets::decodeText(bytes, data[0] & 0x10);
      break;
    }
    default:
      if (kovela::isPng(bytes) && (bytes.size() < 33 || !bytes.startsWith("\x89PNG\r\n\x1a\n"))) __builtin_trap();
      break;
  }
  return 0;
}
