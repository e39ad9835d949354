#pragma once

#include <QString>

#include <cstdint>

namespace kovela {

// File-style byte count in decimal units, written the Turkish way: "512 bayt", "15 KB",
// "2,5 MB", "1,25 GB". Used in the captions of image and file items and in size notices.
QString formatByteCount(std::int64_t bytes);

}  // namespace kovela
