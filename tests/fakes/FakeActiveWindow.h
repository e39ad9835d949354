/*
 * Reports as frontmost whatever application ids the test has set.
 */
#pragma once

#include "platform/ActiveWindow.h"

namespace kovela {

class FakeActiveWindow final : public ActiveWindow {
 public:
  QStringList applicationIds() const override { return ids; }
  QStringList ids;
};

}  // namespace kovela
