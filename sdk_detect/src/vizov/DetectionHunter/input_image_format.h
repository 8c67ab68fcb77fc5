// The pixel format a package's networks were trained on, named by its
// configuration text ("inputimage_format"). One reader for the detectors,
// aligners and trackers that share the key.
#pragma once

#include <string>

// "gray", "yuv420p", "nv12", "nv21", "bgra", "bgr", "rgba", "rgb" (exact,
// case-sensitive) set *format to the cv_pixel_format 0 to 7 and return true;
// any other text returns false and leaves *format as it was (callers preset
// BGR888).
bool parse_input_image_format(const std::string& text, int* format);
