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
  const int h = std::min(natural.height(), visible.height() - 16);
  int x = visible.right() + 1 - w - 10;
  if (anchor && anchor->width() > 0 && visible.contains(QPoint(middleX(*anchor), middleY(visible)))) {
    x = middleX(*anchor) - w / 2;
  }
  x = std::max(x, visible.left() + 8);
  x = std::min(x, visible.right() + 1 - w - 8);
  const int y = fromBelow(anchor, visible) ? visible.bottom() + 1 - h - 6 : visible.top() + 6;
  return {x, y, w, h};
}

QPoint toastPosition(QSize size, const std::optional<QRect>& anchor, const std::optional<QRect>& visible) {
  if (!visible) return {0, 0};
  const QRect& v = *visible;
  const int y = fromBelow(anchor, v) ? v.bottom() + 1 - size.height() - 8 : v.top() + 8;
  if (anchor) {
    const int x = std::min(middleX(*anchor) - size.width() / 2, v.right() + 1 - size.width() - 8);
    return {x, y};
  }
  return {v.right() + 1 - size.width() - 12, y};
}

}  // namespace kovela
