#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QSize>

#include <functional>
#include <optional>

namespace kovela {

// Where the panel and the balloon go, in screen coordinates with the origin at the top left.
// `anchor` is the tray icon's rectangle (or a small one at the pointer where the tray gives no
// geometry); `visible` is the screen's area without panels and docks.
//
// They hang below a tray at the top of the screen, centred on the anchor and kept inside the
// screen; a tray in the lower half of the screen (a bottom taskbar) has them rise above it instead.

// The panel: at least 340 wide, at most the visible height minus 16 high, 8 from the side edges,
// 6 from the tray's edge of the screen and 6 clear of the anchor (a tray that reserves no screen
// space must not be covered); without an anchor under the right end of the top edge.
QRect panelGeometry(QSize natural, const std::optional<QRect>& anchor, const QRect& visible);

// The balloon: centred on the anchor, at most 8 from the right edge, 8 from the tray's edge and 8
// clear of the anchor; without an anchor 12 from the right edge. No clamp at the left edge.
QPoint toastPosition(QSize size, const std::optional<QRect>& anchor, const std::optional<QRect>& visible);

// `text` as it fits in `room` pixels of height, measured by `height` (the wrapped text's height):
// the whole text, or its longest start (cut at a space where one is near) followed by "…".
QString fitToLines(const QString& text, int room, const std::function<int(const QString&)>& height);

}  // namespace kovela
