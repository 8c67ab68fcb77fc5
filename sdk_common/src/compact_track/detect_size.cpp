/*
 * Turns detection-size codes into longer-side pixel lengths and reduces a set of flags to one such
 * code.
 */
#include "vizov/compact_track/detect_size.h"

namespace vizov {

int DetectSizeLongerSide(int code) {
  switch (code) {
    case 2: return 320;
    case 4: return 480;
    case 8: return 640;
    case 16: return 720;
    case 32: return 960;
    case 64: return 1080;
    case 128: return 1280;
    default: return 0;
  }
}

int DetectSizeFromFlags(unsigned flags) {
  // The order is priority, not magnitude: flags 0x0C give 8, not 4.
  static const unsigned kOrder[] = {0x80u, 0x08u, 0x02u, 0x04u, 0x10u, 0x20u, 0x40u};
  for (unsigned bit : kOrder) {
    if (flags & bit) return static_cast<int>(bit);
  }
  return 0;
}

}  // namespace vizov
