// Uncompressed 24-bit BMP dumps for diagnostics. Every writer returns 1 when the
// whole file was written and 0 otherwise (with an error line).
#pragma once

#include "du_zadero_image.h"

namespace dovoradad {

// Packed rows, top row first; the file stores them bottom-up, each padded to a
// multiple of four bytes.
int save_bgr_to_bmp(int width, int height, const unsigned char* bgr, const char* path);
int save_bgra_to_bmp(int width, int height, const unsigned char* bgra, const char* path);
int save_rgba_to_bmp(int width, int height, const unsigned char* rgba, const char* path);
int save_rgb_to_bmp(int width, int height, const unsigned char* rgb, const char* path);

// Grey, BGRA, BGR, RGBA and RGB records; other formats are refused.
int save_image_to_bmp(const gx_image_t* image, const char* path);

}  // namespace dovoradad
