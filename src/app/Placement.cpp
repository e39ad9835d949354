#include "app/Placement.h"

#include <algorithm>

namespace kovela {
namespace {

// The middle of a rectangle as x + width / 2 (QRect::center() is half a pixel to the left).
int middleX(const QRect& r) { return r.x() + r.width() / 2; }
int middleY(const QRect& r) { return r.y() + r.height() / 2; }

bool fromBelow(const std::optional<QRect>& anchor, const QRect& visible) {
  return anchor && middleY(*anchor) > middleY(visible);
}

}  // namespace

QRect panelGeometry(QSize natural, const std::optional<QRect>& anchor, const QRect& visible) {
  const int w = std::max(340, natural.width());
  int x = visible.right() + 1 - w - 10;
  if (anchor && anchor->width() > 0 && visible.contains(QPoint(middleX(*anchor), middleY(visible)))) {
    x = middleX(*anchor) - w / 2;
  }
  x = std::max(x, visible.left() + 8);
  x = std::min(x, visible.right() + 1 - w - 8);
  // The panel hangs 6 below the tray (or rises 6 above a bottom one), never over the icon itself
  // (a tray that reserves no space leaves the icon inside the visible area), and takes at most
  // the room left on that side of it; what does not fit scrolls.
  if (fromBelow(anchor, visible)) {
    const int bottom = std::min(visible.bottom() + 1 - 6, anchor->top() - 6);
    const int h = std::min({natural.height(), visible.height() - 16, bottom - (visible.top() + 8)});
    return {x, bottom - h, w, h};
  }
  const int y = anchor ? std::max(visible.top() + 6, anchor->bottom() + 1 + 6) : visible.top() + 6;
  const int h = std::min({natural.height(), visible.height() - 16, visible.bottom() + 1 - 8 - y});
  return {x, y, w, h};
}

QPoint toastPosition(QSize size, const std::optional<QRect>& anchor, const std::optional<QRect>& visible) {
  if (!visible) return {0, 0};
  const QRect& v = *visible;
  // Just below the icon (above it for a bottom tray), never over it.
  int y = v.top() + 8;
  if (fromBelow(anchor, v)) {
    y = std::min(v.bottom() + 1 - 8, anchor->top() - 8) - size.height();
  } else if (anchor) {
    y = std::max(v.top() + 8, anchor->bottom() + 1 + 8);
  }
  if (anchor) {
    const int x = std::min(middleX(*anchor) - size.width() / 2, v.right() + 1 - size.width() - 8);
    return {x, y};
  }
  return {v.right() + 1 - size.width() - 12, y};
}

QString fitToLines(const QString& text, int room, const std::function<int(const QString&)>& height) {
  if (height(text) <= room) return text;
  qsizetype low = 0;
  qsizetype high = text.size();
  while (low < high) {
    const qsizetype middle = (low + high + 1) / 2;
    if (height(text.left(middle).trimmed() + u'…') <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  qsizetype cut = low;
  const qsizetype space = text.left(low + 1).lastIndexOf(u' ');
  if (space > low / 2) cut = space;
  return text.left(cut).trimmed() + u'…';
}

}  // namespace kovela
