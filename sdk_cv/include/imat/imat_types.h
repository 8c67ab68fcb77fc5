// Enumerations and small value types shared by IMat, the registries, the
// operations and the engines.
#pragma once

#include <cstddef>

namespace sdk_cv {

enum PixelFormat : int {
  PIX_FMT_NONE = 0,
  PIX_FMT_GRAY8 = 1,
  PIX_FMT_GRAY16 = 2,
  PIX_FMT_GRAYF32 = 3,
  PIX_FMT_BGR24 = 4,
  PIX_FMT_RGB24 = 5,
  PIX_FMT_ARGB = 6,
  PIX_FMT_RGBA = 7,
  PIX_FMT_ABGR = 8,
  PIX_FMT_BGRA = 9,
  PIX_FMT_PACKED16 = 10,
  PIX_FMT_BGRF = 11,
  PIX_FMT_RGBF = 12,
  PIX_FMT_BGRP24 = 13,
  PIX_FMT_RGBP24 = 14,
  PIX_FMT_BGRPF = 15,
  PIX_FMT_RGBPF = 16,
  PIX_FMT_YUV420P = 17,
  PIX_FMT_NV12 = 18,
  PIX_FMT_NV21 = 19,
  PIX_FMT_YUYV = 20,
  PIX_FMT_UYVY = 21,
};
constexpr int kPixelFormatCount = 22;

enum ElementType : int {
  ELEM_NONE = 0,
  ELEM_U8 = 1,
  ELEM_U16 = 2,
  ELEM_U32 = 3,
  ELEM_U64 = 4,
  ELEM_S8 = 5,
  ELEM_S16 = 6,
  ELEM_S32 = 7,
  ELEM_S64 = 8,
  ELEM_F16 = 9,
  ELEM_F32 = 10,
  ELEM_F64 = 11,
};

enum IMatDevice : int {
  DEV_NONE = 0,
  DEV_DEFAULT = 1,
  DEV_CPU = 2,
  DEV_CUDA = 3,
  DEV_OCL = 4,
  DEV_HEXAGON = 5,
  DEV_CEVA = 6,
  DEV_CVFLOW = 7,
  DEV_NNIE = 8,
};
// Slots of the per-device table in Context; room beyond DEV_NNIE is kept for
// devices other builds may add.
constexpr int kDeviceSlots = 11;

enum DataLayout : int {
  LAYOUT_NCHW = 0,
  LAYOUT_NHWC = 1,
};

enum InterpType : int {
  INTERP_BILINEAR = 0,
  INTERP_AREA = 1,
};

enum BorderMode : int {
  BORDER_CONSTANT = 0,
  BORDER_REPLICATE = 1,
  BORDER_REFLECT_101 = 4,
  BORDER_DEFAULT = BORDER_REFLECT_101,
  BORDER_TRANSPARENT = 16,
};

// Bytes of one element, indexed by ElementType; 0 for values outside the table.
inline size_t ElementSize(int type) {
  static constexpr size_t kSizes[] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 2, 4, 8};
  return (type >= 0 && type < 12) ? kSizes[type] : 0;
}

// Row-major M x N matrix handed to the engines unchanged.
template <typename T, int M, int N>
struct Matx {
  T val[M * N] = {};
  T& operator()(int r, int c) { return val[r * N + c]; }
  const T& operator()(int r, int c) const { return val[r * N + c]; }
};

template <typename T, int N>
struct Vec {
  T val[N] = {};
  T& operator[](int i) { return val[i]; }
  const T& operator[](int i) const { return val[i]; }
};

using Matx33f = Matx<float, 3, 3>;
using Vec4d = Vec<double, 4>;

struct Size {
  int width = 0;
  int height = 0;
};

}  // namespace sdk_cv
