// du_zadero_color_convert and the dispatcher that runs a conversion type's
// kernel over tightly packed rows.
#include "du_zadero_color_convert.h"

#include <cstring>
#include <vector>

#include "color_convert.h"
#include "color_convert/export_guard.h"
#include "dz/bytes_overlap.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// A header over packed rows of one side of a conversion.
FastImageMat LayoutHeader(ColorLayout layout, int width, int height, const unsigned char* data) {
  void* p = const_cast<unsigned char*>(data);
  switch (layout) {
    case ColorLayout::kYuv420:
      return velrix_mat_u8(1, width, height / 2 * 3, static_cast<uint64_t>(width), p);
    case ColorLayout::kC3:
      return velrix_mat_u8(3, width, height, 0, p);
    case ColorLayout::kC4:
      return velrix_mat_u8(4, width, height, 0, p);
    default:
      return velrix_mat_u8(1, width, height, 0, p);
  }
}

size_t LayoutBytes(ColorLayout layout, int width, int height) {
  const int64_t pixels = static_cast<int64_t>(width) * height;
  switch (layout) {
    case ColorLayout::kYuv420: return static_cast<size_t>(pixels / 2 * 3);
    case ColorLayout::kC3: return static_cast<size_t>(pixels * 3);
    case ColorLayout::kC4: return static_cast<size_t>(pixels * 4);
    default: return static_cast<size_t>(pixels);
  }
}

}  // namespace

int RunColorConvertKernel(const unsigned char* src, unsigned char* dst, int width, int height,
                          int type) {
  const ColorConvertEntry* entry = FindColorConvertEntry(type);
  if (entry == nullptr) return -4;
  if (entry->needs_even_size && (width % 2 != 0 || height % 2 != 0)) return -1;
  const int64_t luma = static_cast<int64_t>(width) * height;
  switch (entry->work) {
    case ColorWork::kKernel: {
      // The kernels read and write in separate passes over a row, so a
      // conversion in place (the RGBA helpers swap red and blue that way)
      // works from a copy of the source.
      std::vector<unsigned char> copy;
      if (src == dst) {
        copy.assign(src, src + LayoutBytes(entry->src, width, height));
        src = copy.data();
      }
      const FastImageMat in = LayoutHeader(entry->src, width, height, src);
      const FastImageMat out = LayoutHeader(entry->dst, width, height, dst);
      entry->kernel(&in, &out);
      return 0;
    }
    case ColorWork::kCopyLuma:
      if (src != dst) std::memcpy(dst, src, static_cast<size_t>(luma));
      return 0;
    case ColorWork::kFillChroma: {
      if (src != dst) std::memcpy(dst, src, static_cast<size_t>(luma));
      const int64_t chroma = static_cast<int64_t>((width + 1) / 2) * ((height + 1) / 2) * 2;
      std::memset(dst + luma, 128, static_cast<size_t>(chroma));
      return -4;
    }
    case ColorWork::kSplitChroma:
      return -4;
  }
  return -4;
}

}  // namespace dovoradad

int du_zadero_color_convert(const unsigned char* src, unsigned char* dst, int width, int height,
                            int type) {
  using namespace dovoradad;
  using dovoradad::LayoutBytes;
  if (src == nullptr || dst == nullptr) {
    return RefuseMissing("du_zadero_color_convert", "source or destination");
  }
  const ColorConvertEntry* entry = FindColorConvertEntry(type);
  // Both sides within the frame limit, so every size below fits its int. A
  // negative size would turn into a huge copy length or a header the kernels
  // cannot walk.
  if (width < 0 || height < 0 || width > kMaxFrameSide || height > kMaxFrameSide ||
      (entry != nullptr && (LayoutBytes(entry->src, width, height) > size_t{kMaxFrameBytes} ||
                            LayoutBytes(entry->dst, width, height) > size_t{kMaxFrameBytes}))) {
    DZ_LOGE("du_zadero_color_convert: size is invalid, width: %d, height: %d", width, height);
    return -1;
  }
  if (entry != nullptr && entry->needs_even_size && (width % 2 != 0 || height % 2 != 0)) {
    DZ_LOGE("du_zadero_color_convert: "
            "do not support odd width or odd height NV21/NV12/YUV cvtcolor");
    return -1;
  }
  if (entry == nullptr) {
    DZ_LOGE("du_zadero_color_convert: conversion type %d refused, not a known type", type);
    return -4;
  }
  return RunExportGuarded("du_zadero_color_convert", [&] {
    // A destination a few rows off the source would overwrite pixels not yet
    // read by every kind of work below: those run from a copy of the source.
    // One buffer on both sides each kind handles itself.
    std::vector<unsigned char> copy;
    const size_t src_bytes = LayoutBytes(entry->src, width, height);
    if (src != dst &&
        dz::BytesOverlap(src, src_bytes, dst, LayoutBytes(entry->dst, width, height))) {
      copy.assign(src, src + src_bytes);
      src = copy.data();
    }
    const int result = RunColorConvertKernel(src, dst, width, height, type);
    if (result != -4) return result;
    switch (entry->work) {
      case ColorWork::kSplitChroma:
        return SplitChromaToPlanar(src, dst, width, height, type);
      case ColorWork::kFillChroma:
        return 0;
      default:
        return -4;
    }
  });
}
