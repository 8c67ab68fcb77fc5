// Pieces shared by the two pixel normalisations.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "internal_common.h"

namespace sdk_cv {
namespace internal_cpu {

// Formats the normalisations treat as planes of Rows() x Cols() elements.
inline const std::vector<int>& planar_formats() {
  static const std::vector<int> formats = {PIX_FMT_GRAY8,  PIX_FMT_GRAY16, PIX_FMT_GRAYF32,
                                           PIX_FMT_BGRP24, PIX_FMT_RGBP24, PIX_FMT_BGRPF,
                                           PIX_FMT_RGBPF,  PIX_FMT_NONE};
  return formats;
}

inline bool IsNormalizablePlanar(PixelFormat format) {
  const std::vector<int>& f = planar_formats();
  return std::find(f.begin(), f.end(), static_cast<int>(format)) != f.end();
}

// Puts plane c of image i of `in` into the same plane of the float output:
// bytes are widened, floats copied unless they already are the output.
template <typename S>
float* LoadPlane(const IMat& in, IMat& out, int i, int c) {
  const size_t n = PixelCount(in);
  const S* src = reinterpret_cast<const S*>(in.ImageData(i)) + static_cast<size_t>(c) * n;
  float* dst = reinterpret_cast<float*>(out.ImageData(i)) + static_cast<size_t>(c) * n;
  if constexpr (std::is_same_v<S, float>) {
    if (src != dst) std::memmove(dst, src, n * sizeof(float));
  } else {
    for (size_t k = 0; k < n; ++k) dst[k] = static_cast<float>(src[k]);
  }
  return dst;
}

// Visits every element of `in` (last dimension fastest) with its byte
// offsets into `in` and `out`, each through its own steps.
template <typename Fn>
void WalkElements(const IMat& in, const IMat& out, Fn fn) {
  const IMatDims& dims = in.Dims();
  const int count = dims.size();
  size_t total = 1;
  for (int d : dims) total *= static_cast<size_t>(d);
  int index[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t n = 0; n < total; ++n) {
    ptrdiff_t si = 0, di = 0;
    for (int j = 1; j < count; ++j) {
      si += static_cast<ptrdiff_t>(index[j]) * in.Steps()[j];
      di += static_cast<ptrdiff_t>(index[j]) * out.Steps()[j];
    }
    fn(in.ImageData(index[0]) + si, out.ImageData(index[0]) + di);
    for (int j = count - 1; j >= 0; --j) {
      if (++index[j] < dims[j]) break;
      index[j] = 0;
    }
  }
}

template <typename S>
inline float ReadAsFloat(const uint8_t* p) {
  S v;
  std::memcpy(&v, p, sizeof(S));
  return static_cast<float>(v);
}

}  // namespace internal_cpu
}  // namespace sdk_cv
