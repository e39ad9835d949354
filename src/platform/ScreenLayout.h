#pragma once

#include <QList>
#include <QRect>

namespace kovela {

// The rectangles of the active displays in global coordinates: origin at the top-left corner of
// the main display, x to the right, y downwards. The order is the system's, the main display
// first; the list is empty only when nothing can be known.
//
// Main thread only.
class ScreenLayout {
 public:
  virtual ~ScreenLayout() = default;
  virtual QList<QRect> screens() const = 0;
};

}  // namespace kovela
