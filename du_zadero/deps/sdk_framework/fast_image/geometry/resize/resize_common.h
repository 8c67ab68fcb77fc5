// Shared pieces of the resize family: per-call scratch memory, the checks of
// the whole-image entry points and the byte weight rounding.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "velrix_image.h"
#include "velrix_resize.h"

namespace velrix::resize {

// Per-call scratch from the C heap. Tests may swap the allocator to prove
// that a refused block is reported as 11 and nothing is written.
using AllocFn = void* (*)(size_t);
extern AllocFn g_scratch_alloc;

// Owns one scratch block for the duration of a kernel call.
class Scratch {
 public:
  explicit Scratch(size_t bytes) : p_(bytes ? g_scratch_alloc(bytes) : nullptr), n_(bytes) {}
  ~Scratch() { std::free(p_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool ok() const { return n_ == 0 || p_ != nullptr; }
  template <class T>
  T* as(size_t offset_bytes = 0) const {
    // An empty block has no address to offset (null plus an offset is
    // undefined); its parts are never read.
    if (p_ == nullptr) return nullptr;
    return reinterpret_cast<T*>(static_cast<char*>(p_) + offset_bytes);
  }

 private:
  void* p_;
  size_t n_;
};

// Truncated mean of 2 x 2 byte blocks (the area block mean for factor 2).
void area_halve_u8(uint8_t* dst, int w, int h, int dstep, const uint8_t* src, int sstep, int cn);
void area_halve_u8_reference(uint8_t* dst, int w, int h, int dstep, const uint8_t* src, int sstep,
                             int cn);
// Whole-factor area block means of byte images through the 128-bit and
// scalar paths only (the kernels equal it byte for byte).
mvr_status area_block_u8_reference(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                   const uint8_t* src, int src_cols, int src_rows, int src_step,
                                   int cn);

// Profile D, then what the kernels rely on: both steps hold their rows, the
// destination size is not negative and the source has at least one row and
// one column (an empty source would make the kernels index row or column -1).
inline mvr_status check_resize(const FastImageMat* src, const FastImageMat* dst, int cn,
                               int elem_size) {
  const mvr_status st = check_d({Use{src, cn, elem_size}}, {Use{dst, cn, elem_size}}, kStepFit);
  if (st != MVR_SUCCESS) return st;
  if (src->rows < 1 || src->cols < 1) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

template <class T, class Kernel>
inline mvr_status run_resize(const FastImageMat* src, const FastImageMat* dst, int cn,
                             Kernel kernel) {
  const mvr_status st = check_resize(src, dst, cn, sizeof(T));
  if (st != MVR_SUCCESS) return st;
  return kernel(src->rows, src->cols, step_elems(src, sizeof(T)), static_cast<const T*>(src->data),
                dst->rows, dst->cols, step_elems(dst, sizeof(T)), static_cast<T*>(dst->data));
}

// Weight in 1/2048: the single-precision product rounded to nearest, ties to
// even, saturated to 16 bits.
inline int16_t weight_2048(float w) {
  const float p = w * 2048.0f;
  const float r = std::nearbyint(p);
  if (!(r > -32768.0f)) return -32768;
  if (r > 32767.0f) return 32767;
  return static_cast<int16_t>(r);
}

}  // namespace velrix::resize
