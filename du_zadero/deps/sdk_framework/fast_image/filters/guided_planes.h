// Scratch planes of the guided filter and the few library calls it chains.
// Every plane is an owning header over a uniARMMalloc buffer, released by the
// header release rule when its group goes out of scope, on every path.
#pragma once

#include <cstdint>

#include "mvr_memory.h"
#include "mvr_status.h"
#include "velrix_arith.h"
#include "velrix_filters.h"
#include "velrix_image.h"

// Returns the first failing status of a chain of library calls.
#define VELRIX_TRY(expr)                              \
  do {                                                \
    const mvr_status velrix_st_ = (expr);             \
    if (velrix_st_ != MVR_SUCCESS) return velrix_st_; \
  } while (0)

namespace velrix {

// N packed float planes whose headers lie one after another, as split and
// merge want them.
template <int N>
class PlaneGroup {
 public:
  PlaneGroup() = default;
  ~PlaneGroup() {
    for (FastImageMat& m : m_) {
      if (m.data && m.owns_buffer && m.buffer_begin) uniARMFree(m.buffer_begin);
      m.buffer_begin = nullptr;
      m.data = nullptr;
    }
  }
  PlaneGroup(const PlaneGroup&) = delete;
  PlaneGroup& operator=(const PlaneGroup&) = delete;

  // Allocates every plane with cols x rows pixels of `channels` floats;
  // 11 when a buffer cannot be had.
  mvr_status make(int32_t cols, int32_t rows, int32_t channels = 1) {
    for (FastImageMat& m : m_) {
      const uint64_t step = static_cast<uint64_t>(cols) * static_cast<uint64_t>(channels) * 4u;
      const uint64_t total = step * static_cast<uint64_t>(rows);
      void* p = nullptr;
      if (total > SIZE_MAX || !uniARMMalloc(&p, static_cast<size_t>(total)) || !p)
        return MVR_FAILED_ALLOCATION;
      m.channels = channels;
      m.elem_size = 4;
      m.aux_flag = 0;
      m.owns_buffer = 1;
      m.dims = 2;
      m.cols = cols;
      m.rows = rows;
      m.step = step;
      m.total_pixels = static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows);
      m.total_bytes = total;
      m.data = p;
      m.buffer_begin = p;
      m.buffer_end = static_cast<char*>(p) + total;
    }
    return MVR_SUCCESS;
  }

  FastImageMat* operator[](int i) { return &m_[i]; }
  FastImageMat* all() { return m_; }

 private:
  FastImageMat m_[N] = {};
};

using Plane = PlaneGroup<1>;

// Window mean with a k x k window, centre anchor, reflect-101 borders.
inline mvr_status box_mean(const FastImageMat* src, const FastImageMat* dst, int32_t k) {
  const int32_t ksize[2] = {k, k};
  const int32_t anchor[2] = {-1, -1};
  return velrix_box_filter_f32(src, ksize, anchor, dst, 1);
}

// Radius, eps and sizes the filters accept: a window whose half-size fits the
// planes it runs on (one reflection), and a positive, finite eps (eps 0 divides
// 0 by 0 wherever the guide is flat).
inline bool guided_params_ok(int32_t radius, float eps, int32_t cols, int32_t rows) {
  if (!(eps > 0.0f) || eps > 3.4028235e38f) return false;
  return radius >= 0 && radius <= cols - 1 && radius <= rows - 1;
}

// A guided-filter routine: (guide, input, output, radius, factor, eps).
using GuidedRoutine = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*,
                                     int32_t, int32_t, float);

// Steps shared by the plain and fast forms (guided_filter.cpp).
// Grey: a and b of the windows of size k over guide I and input P; work holds
// II, IP, mI, cIP, vI.
mvr_status guided_grey_core(const FastImageMat* I, const FastImageMat* P, int32_t k, float eps,
                            FastImageMat* a, FastImageMat* b, PlaneGroup<5>& work);
// Colour: window means m of the guide planes I[0..2] and the inverse c of the
// regularised covariance matrix (c00 c01 c02 c11 c12 c22).
mvr_status guided_colour_inverse(FastImageMat* I, int32_t k, float eps, PlaneGroup<3>& m,
                                 PlaneGroup<6>& c);
// Colour: coefficients a0 a1 a2 and b for input plane Pk; work holds four
// scratch planes of the same size.
mvr_status guided_colour_coeffs(FastImageMat* I, const FastImageMat* Pk, int32_t k,
                                PlaneGroup<3>& m, PlaneGroup<6>& c, PlaneGroup<3>& a,
                                FastImageMat* b, PlaneGroup<4>& work);
// Byte forms: guide and input to float (scale 1), the float routine, the
// result back to bytes (scale 1, saturated).
mvr_status guided_bytes_via_float(int32_t channels, const FastImageMat* guide,
                                  const FastImageMat* input, const FastImageMat* output,
                                  int32_t radius, int32_t factor, float eps, GuidedRoutine run);
// Headers of the three images (same size, steps that hold their rows).
mvr_status guided_check_headers(const FastImageMat* guide, const FastImageMat* input,
                                const FastImageMat* output, int32_t channels, int32_t elem_size);

}  // namespace velrix
