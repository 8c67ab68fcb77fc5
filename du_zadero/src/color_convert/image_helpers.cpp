// Helpers that turn caller images (any exported format, rows at a stride)
// into tightly packed buffers of one layout for other parts of the library.
#include <cstring>
#include <new>

#include "color_convert.h"
#include "du_zadero_color_convert.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

int64_t PackedRows(int format, int height) {
  return IsYuv420Format(format) ? static_cast<int64_t>(height) * 3 / 2 : height;
}

// The row rule shared by the helpers: -1 or 0 with *packed set.
int PackedInput(const unsigned char* pixels, int format, int width, int height, int stride,
                unsigned char** packed) {
  if (pixels == nullptr || packed == nullptr || width < 1 || height < 0) return -1;
  const int bpp = HelperBytesPerPixel(format);
  // Every packed row is width x bpp bytes read at the stride, so a stride
  // below that would read past each row (and past the buffer on the last).
  if (stride / width < bpp) return -1;
  const int64_t row_bytes = static_cast<int64_t>(width) * bpp;
  if (stride == row_bytes) {
    *packed = const_cast<unsigned char*>(pixels);
    return 0;
  }
  const int64_t rows = PackedRows(format, height);
  unsigned char* copy = new (std::nothrow) unsigned char[static_cast<size_t>(rows * row_bytes)];
  if (copy == nullptr) return -1;
  // I420 keeps its two chroma planes after the luma, rows of half a width
  // half a stride apart: they are not rows of the luma's width and stride.
  const int64_t full_rows = format == GX_PIX_FMT_YUV420P ? height : rows;
  for (int64_t r = 0; r < full_rows; ++r) {
    std::memcpy(copy + r * row_bytes, pixels + r * stride, static_cast<size_t>(row_bytes));
  }
  if (format == GX_PIX_FMT_YUV420P) {
    const int64_t half_row = width / 2, half_stride = stride / 2, chroma_rows = 2 * (height / 2);
    unsigned char* chroma = copy + int64_t{height} * row_bytes;
    const unsigned char* source = pixels + int64_t{height} * stride;
    for (int64_t r = 0; r < chroma_rows; ++r) {
      std::memcpy(chroma + r * half_row, source + r * half_stride, static_cast<size_t>(half_row));
    }
  }
  *packed = copy;
  return 0;
}

void ReleaseUnlessKept(unsigned char* buffer, const unsigned char* input,
                       const unsigned char* kept) {
  if (buffer != nullptr && buffer != input && buffer != kept) delete[] buffer;
}

}  // namespace

int HelperBytesPerPixel(int format) {
  if (format >= 0 && format <= 3) return 1;
  if (format == 5 || format == 7) return 3;
  return 4;
}

int CheckColourCopy(int format, int width, int height, int pixel_bytes) {
  if (!PlanePastFrameLimit(int64_t{width} * pixel_bytes, height)) return 0;
  DZ_LOGE("frame %d x %d (format %d) refused: its colour copy of %d bytes a pixel would pass the "
          "frame limit",
          width, height, format, pixel_bytes);
  return -1;
}

int PackImageRows(const unsigned char* pixels, int format, int width, int height, int stride,
                  unsigned char** out) {
  if (out == nullptr) return -1;
  return PackedInput(pixels, format, width, height, stride, out);
}

int ConvertBufferToBGR(const unsigned char* pixels, int format, int width, int height, int stride,
                       unsigned char** out) {
  if (out == nullptr || CheckColourCopy(format, width, height, 3) != 0) return -1;
  unsigned char* packed = nullptr;
  if (PackedInput(pixels, format, width, height, stride, &packed) != 0) return -1;
  if (format == 5) {
    *out = packed;
    return 0;
  }
  int type = -1;
  switch (format) {
    case 0: type = GX_GRAY_BGR; break;
    case 1: type = GX_YUV420P_BGR; break;
    case 2: type = GX_NV12_BGR; break;
    case 3: type = GX_NV21_BGR; break;
    case 4: type = GX_BGRA_BGR; break;
    case 6: type = GX_RGBA_BGR; break;
    case 7: type = GX_RGB_BGR; break;
    default: break;
  }
  if (type < 0) {
    ReleaseUnlessKept(packed, pixels, nullptr);
    return -1;
  }
  unsigned char* bgr =
      new (std::nothrow) unsigned char[static_cast<size_t>(static_cast<int64_t>(width) * height * 3)];
  if (bgr == nullptr) {
    ReleaseUnlessKept(packed, pixels, nullptr);
    return -3;
  }
  const int result = du_zadero_color_convert(packed, bgr, width, height, type);
  ReleaseUnlessKept(packed, pixels, nullptr);
  if (result != 0) {
    delete[] bgr;
    return result;
  }
  *out = bgr;
  return 0;
}

int ConvertBufferToRGBA(const unsigned char* pixels, int format, int width, int height,
                        int stride, unsigned char** out) {
  if (out == nullptr || CheckColourCopy(format, width, height, 4) != 0) return -1;
  unsigned char* packed = nullptr;
  if (PackedInput(pixels, format, width, height, stride, &packed) != 0) return -1;
  if (format == 6) {
    *out = packed;
    return 0;
  }
  int type = -1;
  switch (format) {
    case 0: type = GX_GRAY_BGRA; break;
    case 1: type = GX_YUV420P_RGBA; break;
    case 2: type = GX_NV12_RGBA; break;
    case 3: type = GX_NV21_RGBA; break;
    case 4: type = GX_BGRA_RGBA; break;
    case 5: type = GX_BGR_RGBA; break;
    case 7: type = GX_BGR_BGRA; break;  // RGB -> RGBA keeps the channel order
    default: break;
  }
  if (type < 0) {
    ReleaseUnlessKept(packed, pixels, nullptr);
    return -1;
  }
  unsigned char* rgba =
      new (std::nothrow) unsigned char[static_cast<size_t>(static_cast<int64_t>(width) * height * 4)];
  if (rgba == nullptr) {
    ReleaseUnlessKept(packed, pixels, nullptr);
    return -3;
  }
  int result = du_zadero_color_convert(packed, rgba, width, height, type);
  // Grey spreads into all three colour channels, so the order fix-up only
  // matters for the record of which conversion ran.
  if (result == 0 && format == 0) {
    result = du_zadero_color_convert(rgba, rgba, width, height, GX_BGRA_RGBA);
  }
  ReleaseUnlessKept(packed, pixels, nullptr);
  if (result != 0) {
    delete[] rgba;
    return result;
  }
  *out = rgba;
  return 0;
}

}  // namespace dovoradad
