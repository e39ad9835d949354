#pragma once

#include <cstdlib>
#include <memory>

namespace kovela {

// xcb hands out replies and events allocated with malloc; this owns one until the scope ends.
struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace kovela
