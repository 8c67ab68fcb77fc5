// Split and merge between packed images and one plane per channel. Values are
// moved, never computed, so floats keep their bits.
#include "velrix_convert.h"
#include "velrix_lanes.h"

using namespace velrix;

namespace {

// Interleaves separate channel planes into packed pixels and takes them apart again. The run_
// functions check the headers and collect one data pointer per channel, then a kernel walks the
// rows, whole vectors first and single pixels for the rest. Steps reach the kernels in elements of
// T, and one step serves all planes, so a single row offset is valid for each of them. Split also
// accepts its planes stacked in one tall image, which it reduces to the same pointer array.
template <class T, int CN>
void merge_kernel(int rows, int cols, int pstep, const T* const* planes, int dstep, T* dst) {
  using L = Lanes<T>;
  for (int r = 0; r < rows; ++r) {
    // Widened before multiplying, since a row offset can pass the int range: row 50000 at step
    // 50000 is 2,500,000,000.
    const int64_t po = static_cast<int64_t>(r) * pstep;
    T* d = dst + static_cast<int64_t>(r) * dstep;
    int c = 0;
    // Runs only while a full vector fits in the row, so nothing past cols is touched. With 4 lanes
    // and cols 10, vectors start at 0 and 4, and columns 8 and 9 go to the scalar loop.
    for (; c + L::N <= cols; c += L::N) {
      typename L::V v[CN];
      for (int k = 0; k < CN; ++k) L::template load<1>(planes[k] + po + c, &v[k]);
      // The packed position is c * CN because a pixel takes CN values; the store interleaves the
      // CN vectors, filling CN * N values in one go.
      L::template store<CN>(d + static_cast<int64_t>(c) * CN, v);
    }
    for (; c < cols; ++c)
      for (int k = 0; k < CN; ++k) d[static_cast<int64_t>(c) * CN + k] = planes[k][po + c];
  }
}

// The mirror of merge_kernel: the load separates the channels, then one vector goes to each plane
// at the same offset.
template <class T, int CN>
void split_kernel(int rows, int cols, int sstep, const T* src, int pstep, T* const* planes) {
  using L = Lanes<T>;
  for (int r = 0; r < rows; ++r) {
    const T* s = src + static_cast<int64_t>(r) * sstep;
    const int64_t po = static_cast<int64_t>(r) * pstep;
    int c = 0;
    for (; c + L::N <= cols; c += L::N) {
      typename L::V v[CN];
      L::template load<CN>(s + static_cast<int64_t>(c) * CN, v);
      for (int k = 0; k < CN; ++k) L::template store<1>(planes[k] + po + c, &v[k]);
    }
    // Also handles the whole row when cols is smaller than one vector.
    for (; c < cols; ++c)
      for (int k = 0; k < CN; ++k) planes[k][po + c] = s[static_cast<int64_t>(c) * CN + k];
  }
}

// Every plane's data is read through the first plane's step, so each data
// pointer is tested and that step must hold a row.
template <class T, int CN>
mvr_status run_merge(const FastImageMat* planes, const FastImageMat* dst) {
  // Has to come first, because the loop below indexes the array. Plane 0 and dst are left to
  // check_d, which sees no other plane; that is why planes 1 and up are tested by hand here and
  // again for size further down.
  if (!planes) return MVR_NULL_POINTER;
  for (int k = 1; k < CN; ++k)
    if (!planes[k].data) return MVR_NULL_POINTER;
  mvr_status st = check_d({Use{&planes[0], 1, sizeof(T)}}, {Use{dst, CN, sizeof(T)}});
  if (st != MVR_SUCCESS) return st;
  for (int k = 1; k < CN; ++k)
    if (!same_size(&planes[k], &planes[0])) return MVR_INVALID_ARGUMENTS;
  const T* ptrs[CN];
  for (int k = 0; k < CN; ++k) ptrs[k] = static_cast<const T*>(planes[k].data);
  merge_kernel<T, CN>(dst->rows, dst->cols, step_elems(&planes[0], sizeof(T)), ptrs,
                      step_elems(dst, sizeof(T)), static_cast<T*>(dst->data));
  return MVR_SUCCESS;
}

// The first header's height picks the layout. For CN 3 and a source of 480 rows, planes[0].rows of
// 480 means three headers, 1440 means one header with the planes stacked, and other heights are
// MVR_INVALID_ARGUMENTS. A source of 0 rows with a first plane of 0 rows counts as separate.
template <class T, int CN>
mvr_status run_split(const FastImageMat* src, const FastImageMat* planes) {
  if (!planes || !src || !src->data) return MVR_NULL_POINTER;
  const int32_t R = src->rows;
  const bool separate = planes[0].rows == R;
  // In the stacked layout only planes[0] may be read, as the caller need not supply further
  // headers.
  const int nplanes = separate ? CN : 1;
  for (int k = 0; k < nplanes; ++k)
    if (!planes[k].data) return MVR_NULL_POINTER;
  // The height product is taken in 64 bits: with CN 4 and R of 2^30, a 32-bit one would overflow.
  if (separate) {
    for (int k = 0; k < CN; ++k)
      if (planes[k].cols != src->cols || planes[k].rows != R) return MVR_INVALID_ARGUMENTS;
  } else if (static_cast<int64_t>(planes[0].rows) != static_cast<int64_t>(CN) * R) {
    return MVR_INVALID_ARGUMENTS;
  }
  // The planes are written src->cols wide at the first plane's step.
  if (!fits(Use{src, CN, sizeof(T)})) return MVR_INVALID_ARGUMENTS;
  const int32_t pstep = step_elems(&planes[0], sizeof(T));
  // With no rows nothing is written through the step, so a short one is accepted then.
  if (R > 0 && pstep < src->cols) return MVR_INVALID_ARGUMENTS;
  T* ptrs[CN];
  // Stacked plane k starts k * R rows down: with R 480 and a step of 640 elements, the planes
  // begin at elements 0, 307200 and 614400.
  for (int k = 0; k < CN; ++k)
    ptrs[k] = separate ? static_cast<T*>(planes[k].data)
                       : static_cast<T*>(planes[0].data) + static_cast<int64_t>(k) * R * pstep;
  split_kernel<T, CN>(R, src->cols, step_elems(src, sizeof(T)), static_cast<const T*>(src->data),
                      pstep, ptrs);
  return MVR_SUCCESS;
}

}  // namespace

// These kernels check nothing: the array must hold as many valid pointers as the name has
// channels, and the planes must share pstep.
void velrix_merge_u8_c3_kernel(int rows, int cols, int pstep, const uint8_t* const* planes,
                               int dstep, uint8_t* dst) {
  merge_kernel<uint8_t, 3>(rows, cols, pstep, planes, dstep, dst);
}
void velrix_merge_u8_c4_kernel(int rows, int cols, int pstep, const uint8_t* const* planes,
                               int dstep, uint8_t* dst) {
  merge_kernel<uint8_t, 4>(rows, cols, pstep, planes, dstep, dst);
}
void velrix_merge_f32_c3_kernel(int rows, int cols, int pstep, const float* const* planes,
                                int dstep, float* dst) {
  merge_kernel<float, 3>(rows, cols, pstep, planes, dstep, dst);
}
void velrix_merge_f32_c4_kernel(int rows, int cols, int pstep, const float* const* planes,
                                int dstep, float* dst) {
  merge_kernel<float, 4>(rows, cols, pstep, planes, dstep, dst);
}
void velrix_split_u8_c3_kernel(int rows, int cols, int sstep, const uint8_t* src, int pstep,
                               uint8_t* const* planes) {
  split_kernel<uint8_t, 3>(rows, cols, sstep, src, pstep, planes);
}
void velrix_split_u8_c4_kernel(int rows, int cols, int sstep, const uint8_t* src, int pstep,
                               uint8_t* const* planes) {
  split_kernel<uint8_t, 4>(rows, cols, sstep, src, pstep, planes);
}
void velrix_split_f32_c3_kernel(int rows, int cols, int sstep, const float* src, int pstep,
                                float* const* planes) {
  split_kernel<float, 3>(rows, cols, sstep, src, pstep, planes);
}
void velrix_split_f32_c4_kernel(int rows, int cols, int sstep, const float* src, int pstep,
                                float* const* planes) {
  split_kernel<float, 4>(rows, cols, sstep, src, pstep, planes);
}

// T and CN are named once here and drive both the header checks and the kernel, so the two cannot
// disagree.
mvr_status velrix_merge_u8_c3(const FastImageMat* planes, const FastImageMat* dst) {
  return run_merge<uint8_t, 3>(planes, dst);
}
mvr_status velrix_merge_f32_c3(const FastImageMat* planes, const FastImageMat* dst) {
  return run_merge<float, 3>(planes, dst);
}
mvr_status velrix_merge_f32_c4(const FastImageMat* planes, const FastImageMat* dst) {
  return run_merge<float, 4>(planes, dst);
}
// The plane headers are const, but the pixels they point to are the output.
mvr_status velrix_split_u8_c3(const FastImageMat* src, const FastImageMat* planes) {
  return run_split<uint8_t, 3>(src, planes);
}
mvr_status velrix_split_f32_c3(const FastImageMat* src, const FastImageMat* planes) {
  return run_split<float, 3>(src, planes);
}
mvr_status velrix_split_f32_c4(const FastImageMat* src, const FastImageMat* planes) {
  return run_split<float, 4>(src, planes);
}
