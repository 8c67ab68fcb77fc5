// Exact Euclidean distance transform: a column pass gives each pixel its
// squared vertical distance to the nearest 0 of its column, a row pass takes
// the lower envelope of the parabolas q -> (q - v)^2 + f(v) over the row
// (Felzenszwalb and Huttenlocher's method for sampled functions).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "velrix_distance.h"
#include "velrix_image.h"

namespace {

// Stands for "no 0 in this column": large enough to lose to any real square,
// small enough that sums with squares stay finite.
constexpr float kFar = 1e15f;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;
template <class T>
Buffer<T> take(uint64_t count) {
  if (count == 0) count = 1;
  if (count > SIZE_MAX / sizeof(T)) return Buffer<T>();
  return Buffer<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// Needs rows, cols >= 1, a destination of the source's size and steps that
// hold a row. Returns false, having written nothing, when scratch is missing.
bool distance_l2_kernel(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src,
                        int32_t dst_step, float* dst) {
  const int64_t width = cols;
  const int32_t span = rows > cols ? rows : cols;
  Buffer<int32_t> down = take<int32_t>(static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols));
  Buffer<int32_t> d = take<int32_t>(static_cast<uint64_t>(cols));
  Buffer<float> sq = take<float>(static_cast<uint64_t>(span));
  Buffer<float> h = take<float>(static_cast<uint64_t>(cols));
  Buffer<float> f = take<float>(static_cast<uint64_t>(cols));
  Buffer<float> z = take<float>(static_cast<uint64_t>(cols) + 1);
  Buffer<int32_t> v = take<int32_t>(static_cast<uint64_t>(cols));
  if (!down || !d || !sq || !h || !f || !z || !v) return false;

  for (int32_t i = 0; i < span; ++i) sq[i] = static_cast<float>(static_cast<int64_t>(i) * i);
  for (int32_t i = 1; i < cols; ++i) h[i] = static_cast<float>(0.5 / i);

  // Column pass, all columns of a row at a time. down(y): distance to the
  // nearest 0 at or below row y (rows or more when there is none).
  for (int64_t x = 0; x < width; ++x) d[x] = rows - 1;
  for (int32_t y = rows - 1; y >= 0; --y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * src_step;
    int32_t* dn = down.get() + y * width;
    for (int64_t x = 0; x < width; ++x) dn[x] = d[x] = s[x] == 0 ? 0 : d[x] + 1;
  }
  for (int64_t x = 0; x < width; ++x) d[x] = rows - 1;
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t* dn = down.get() + y * width;
    float* o = dst + static_cast<int64_t>(y) * dst_step;
    for (int64_t x = 0; x < width; ++x) {
      const int32_t up = d[x] + 1;
      d[x] = up < dn[x] ? up : dn[x];
      o[x] = d[x] < rows ? sq[d[x]] : kFar;
    }
  }

  // Row pass.
  for (int32_t y = 0; y < rows; ++y) {
    float* o = dst + static_cast<int64_t>(y) * dst_step;
    for (int32_t q = 0; q < cols; ++q) f[q] = o[q];
    int32_t k = 0;
    v[0] = 0;
    z[0] = -kFar;
    z[1] = kFar;
    for (int32_t q = 1; q < cols; ++q) {
      float s;
      for (;;) {
        const int32_t p = v[k];
        s = (((f[q] + sq[q]) - f[p]) - sq[p]) * h[q - p];
        // z[0] = -kFar is never reached (s > -kFar), the k > 0 test only
        // makes that explicit.
        if (s > z[k] || k == 0) break;
        --k;
      }
      ++k;
      v[k] = q;
      z[k] = s;
      z[k + 1] = kFar;
    }
    k = 0;
    for (int32_t q = 0; q < cols; ++q) {
      while (z[k + 1] < static_cast<float>(q)) ++k;
      const int32_t p = v[k];
      const int32_t dq = q > p ? q - p : p - q;
      o[q] = std::sqrt(sq[dq] + f[p]);
    }
  }
  return true;
}

mvr_status check_headers(const FastImageMat* src, const FastImageMat* dst) {
  const velrix::Use s[] = {velrix::u8(src, 1)};
  const velrix::Use d[] = {velrix::f32(dst, 1)};
  return velrix::check_d(s, d);
}

mvr_status run_l2(const FastImageMat* src, const FastImageMat* dst) {
  if (velrix::empty(src)) return MVR_SUCCESS;
  if (!distance_l2_kernel(src->rows, src->cols, velrix::step_elems(src, 1),
                          static_cast<const uint8_t*>(src->data), velrix::step_elems(dst, 4),
                          static_cast<float*>(dst->data)))
    return MVR_FAILED_ALLOCATION;
  return MVR_SUCCESS;
}

}  // namespace

mvr_status velrix_distance_transform_l2_precise(const FastImageMat* src, const FastImageMat* dst,
                                                int32_t /*dist_type*/, int32_t mask_size) {
  const mvr_status st = check_headers(src, dst);
  if (st != MVR_SUCCESS) return st;
  if (mask_size != VELRIX_DIST_MASK_PRECISE) return MVR_INVALID_ARGUMENTS;
  return run_l2(src, dst);
}

mvr_status velrix_distance_transform_u8_c1(const FastImageMat* src, const FastImageMat* dst,
                                           int32_t dist_type, int32_t mask_size) {
  const mvr_status st = check_headers(src, dst);
  if (st != MVR_SUCCESS) return st;
  if (dist_type != VELRIX_DIST_L2 || mask_size != VELRIX_DIST_MASK_PRECISE)
    return MVR_INVALID_ARGUMENTS;
  return run_l2(src, dst);
}
