// CPU colour conversion internals: the table of conversion types, the kernel
// dispatcher and the helpers that prepare caller images for other parts of
// the library.
#pragma once

#include <cstdint>

#include "velrix_image.h"

namespace dovoradad {

// How a conversion type lays out one side of the conversion.
enum class ColorLayout : uint8_t {
  kNone,  // not a kernel conversion
  kYuv420,  // whole 4:2:0 frame: one channel, width cols, height x 3 / 2 rows
  kGray,
  kC3,
  kC4,
};

// What a conversion type does.
enum class ColorWork : uint8_t {
  kKernel,      // a fast-library entry point between two headers
  kCopyLuma,    // the Y plane is copied out as grey
  kFillChroma,  // grey becomes the Y plane, chroma set to 128
  kSplitChroma, // semi-planar chroma split into two planes
};

using ColorKernel = mvr_status (*)(const FastImageMat* src, const FastImageMat* dst);

struct ColorConvertEntry {
  ColorLayout src;
  ColorLayout dst;
  ColorWork work;
  bool needs_even_size;  // 4:2:0 on either side
  ColorKernel kernel;    // kKernel only
};

constexpr int kColorConvertTypeCount = 43;

// The entry of a type, or null outside 0 ... kColorConvertTypeCount - 1.
const ColorConvertEntry* FindColorConvertEntry(int type);

// Builds the two headers of the type's row and runs its kernel or copy.
// 0 on success (the kernel's own status is not passed on: the headers are
// consistent by construction); -1 for an odd size on a 4:2:0 type; -4 for the
// types it does not finish itself (the grey-to-4:2:0 fills, after filling,
// and the chroma splits) and for unknown types.
int RunColorConvertKernel(const unsigned char* src, unsigned char* dst, int width, int height,
                          int type);

// Semi-planar to planar 4:2:0 (type 22 NV12, 23 NV21): luma and chroma are
// copied, then the chroma pairs are spread into the U and V planes. Any other
// type does nothing. Returns 0.
int SplitChromaToPlanar(const unsigned char* src, unsigned char* dst, int width, int height,
                        int type);

// Bytes per pixel of an exported format as the helpers count it: 1 for grey
// and the 4:2:0 formats, 3 for BGR and RGB, 4 for BGRA, RGBA and above.
int HelperBytesPerPixel(int format);

// A tightly packed view of the caller's rows. 0 with *out = pixels when the
// stride is already width x bytes per pixel, else 0 with *out a new[] copy
// (released by the caller with delete[] when it differs from pixels); -1 for
// null pixels or out, a negative height, a width below 1 or a stride whose
// stride / width is below the format's bytes per pixel.
int PackImageRows(const unsigned char* pixels, int format, int width, int height, int stride,
                  unsigned char** out);

// 0 when a packed copy of a width x height frame at pixel_bytes bytes a
// pixel (the colour copy a frame is converted into) is within the frame
// limit; -1, logged, when it would pass it. A frame within the limit in one
// format can be past it in another (grey or 4:2:0 turned into colour).
int CheckColourCopy(int format, int width, int height, int pixel_bytes);

// BGR24 pixels (width x height x 3) of an image in any exported format.
// *out is the (possibly packed) input for BGR24, else a new[] buffer; the
// caller releases it with delete[] when it differs from pixels. -1 for bad
// input or a copy past the frame limit (refused before anything is
// allocated), else the conversion's result (nothing is handed out on failure).
int ConvertBufferToBGR(const unsigned char* pixels, int format, int width, int height, int stride,
                       unsigned char** out);

// RGBA pixels of an image in any exported format, read as the row rule of
// the helpers reads them (each row's pixels only, so the last row may end at
// its last pixel) and never written. *out is the input itself for tight
// RGBA rows, else a new[] buffer; the caller releases it with delete[] when
// it differs from pixels. -1 for bad input, a copy past the frame limit
// (refused before anything is allocated) or a format no conversion fills
// (above 7), else the conversion's result.
int ConvertBufferToRGBA(const unsigned char* pixels, int format, int width, int height,
                        int stride, unsigned char** out);

}  // namespace dovoradad
