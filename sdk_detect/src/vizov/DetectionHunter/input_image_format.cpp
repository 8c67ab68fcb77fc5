/*
 * Finds the text in a table whose order is the format numbering, so "nv21" at index 3 gives 3.
 */
#include "input_image_format.h"

bool parse_input_image_format(const std::string& text, int* format) {
  // At their cv_pixel_format values.
  static const char* const kNames[] = {"gray", "yuv420p", "nv12", "nv21",
                                       "bgra", "bgr",     "rgba", "rgb"};
  for (int i = 0; i < 8; ++i) {
    if (text == kNames[i]) {
      *format = i;
      return true;
    }
  }
  return false;
}
