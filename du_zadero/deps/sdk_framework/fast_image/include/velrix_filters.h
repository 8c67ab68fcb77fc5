// Neighbourhood filters of the fast image library: Gaussian blur, box filter,
// erode and dilate, histogram equalisation and the guided filter. Every entry
// point checks its headers and returns an mvr_status; a call that fails a check
// writes nothing.
#ifndef VELRIX_FILTERS_H
#define VELRIX_FILTERS_H

#include <stdint.h>

#include "mvr_status.h"
#include "velrix_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Gaussian blur with a separable kernel and mirrored (reflect-101) borders.
// ksize < 1 with a positive sigma picks the default size (7 for bytes, 9 for
// floats); sigma is used truncated to a whole number, below 1 meaning "derive
// it from the size". Kernel sizes larger than the image are refused (7).
// Source and destination may be the same image.
mvr_status velrix_gaussian_blur_u8_c1(const FastImageMat* src, const FastImageMat* dst,
                                      int32_t ksize, float sigma);
mvr_status velrix_gaussian_blur_u8_c3(const FastImageMat* src, const FastImageMat* dst,
                                      int32_t ksize, float sigma);
mvr_status velrix_gaussian_blur_u8_c4(const FastImageMat* src, const FastImageMat* dst,
                                      int32_t ksize, float sigma);
mvr_status velrix_gaussian_blur_f32_c1(const FastImageMat* src, const FastImageMat* dst,
                                       int32_t ksize, float sigma);
mvr_status velrix_gaussian_blur_f32_c3(const FastImageMat* src, const FastImageMat* dst,
                                       int32_t ksize, float sigma);
mvr_status velrix_gaussian_blur_f32_c4(const FastImageMat* src, const FastImageMat* dst,
                                       int32_t ksize, float sigma);

// Box filter: window sums (normalize 0) or means (normalize != 0) over a
// ksize[0] x ksize[1] window (width, height), reflect-101 borders. The only
// anchor accepted is (-1, -1), the centre (anything else returns 1). Windows
// below 1 or whose half-size reaches past the image are refused (7); a
// one-row or one-column image repeats its only row or column instead.
mvr_status velrix_box_filter_u8(const FastImageMat* src, const int32_t* ksize,
                                const int32_t* anchor, const FastImageMat* dst, int32_t normalize);
mvr_status velrix_box_filter_u8_c3(const FastImageMat* src, const int32_t* ksize,
                                   const int32_t* anchor, const FastImageMat* dst,
                                   int32_t normalize);
mvr_status velrix_box_filter_u8_c4(const FastImageMat* src, const int32_t* ksize,
                                   const int32_t* anchor, const FastImageMat* dst,
                                   int32_t normalize);
mvr_status velrix_box_filter_f32(const FastImageMat* src, const int32_t* ksize,
                                 const int32_t* anchor, const FastImageMat* dst, int32_t normalize);
mvr_status velrix_box_filter_f32_c3(const FastImageMat* src, const int32_t* ksize,
                                    const int32_t* anchor, const FastImageMat* dst,
                                    int32_t normalize);
mvr_status velrix_box_filter_f32_c4(const FastImageMat* src, const int32_t* ksize,
                                    const int32_t* anchor, const FastImageMat* dst,
                                    int32_t normalize);

// Erosion (minimum) and dilation (maximum) over a structuring element given as
// a header whose rows x cols bytes (packed) mark members with non-zero bytes.
// The anchor is the element's centre (rows / 2, cols / 2); element positions
// outside the image are ignored. An element without rows or columns is
// refused (7).
#define VELRIX_MORPHOLOGY_ENTRY(op, type)                                               \
  mvr_status velrix_##op##_##type(const FastImageMat* src, const FastImageMat* element, \
                                  const FastImageMat* dst);
VELRIX_MORPHOLOGY_ENTRY(erode, u8_c1)
VELRIX_MORPHOLOGY_ENTRY(erode, u8_c3)
VELRIX_MORPHOLOGY_ENTRY(erode, u8_c4)
VELRIX_MORPHOLOGY_ENTRY(erode, f32_c1)
VELRIX_MORPHOLOGY_ENTRY(erode, f32_c3)
VELRIX_MORPHOLOGY_ENTRY(erode, f32_c4)
VELRIX_MORPHOLOGY_ENTRY(dilate, u8_c1)
VELRIX_MORPHOLOGY_ENTRY(dilate, u8_c3)
VELRIX_MORPHOLOGY_ENTRY(dilate, u8_c4)
VELRIX_MORPHOLOGY_ENTRY(dilate, f32_c1)
VELRIX_MORPHOLOGY_ENTRY(dilate, f32_c3)
VELRIX_MORPHOLOGY_ENTRY(dilate, f32_c4)
#undef VELRIX_MORPHOLOGY_ENTRY

// Histogram equalisation of a GRAY8 image: the darkest level present becomes
// 0, the brightest 255. The destination needs at least the source's size.
mvr_status velrix_equalize_hist_u8_c1(const FastImageMat* src, const FastImageMat* dst);

// Guided filter: smooths `input` while keeping the edges of `guide`; in every
// (2 radius + 1)^2 window the output is a x guide + b fitted by least squares,
// with eps added to the guide's variance. Guide, input and output have the
// same size; grey forms take one channel, colour forms three (each input
// channel filtered with the three-channel guide). Byte forms work in floats
// on the 0 ... 255 scale (eps too) and saturate the result. Radius >= 0 with
// a window that fits the image, and eps > 0, are required (7 otherwise); a
// scratch plane that cannot be allocated returns 11. The first failing step
// ends the call with its status.
mvr_status GuidedFilter(const FastImageMat* guide, const FastImageMat* input,
                        const FastImageMat* output, int32_t radius, float eps);
mvr_status velrix_guided_filter_f32_c3(const FastImageMat* guide, const FastImageMat* input,
                                       const FastImageMat* output, int32_t radius, float eps);
mvr_status velrix_guided_filter_u8_c1(const FastImageMat* guide, const FastImageMat* input,
                                      const FastImageMat* output, int32_t radius, float eps);
mvr_status velrix_guided_filter_u8_c3(const FastImageMat* guide, const FastImageMat* input,
                                      const FastImageMat* output, int32_t radius, float eps);

// Fast guided filter: a and b are computed on guide and input reduced by
// `factor` (1 <= factor <= the guide's cols and rows) with the reduced radius
// max(radius, factor) / factor, then enlarged bilinearly and applied to the
// full-size guide. The reduced window must fit the reduced image.
#define VELRIX_FAST_GUIDED(name)                                        \
  mvr_status name(const FastImageMat* guide, const FastImageMat* input, \
                  const FastImageMat* output, int32_t radius, int32_t factor, float eps)
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_f32_c1);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_f32_c3);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_u8_c1);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_u8_c3);
// The routines behind them, without the argument checks.
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_f32_c1_impl);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_f32_c3_impl);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_u8_c1_impl);
VELRIX_FAST_GUIDED(velrix_fast_guided_filter_u8_c3_impl);
#undef VELRIX_FAST_GUIDED
// The colour routine after the reduction: reduced three-channel guide and
// input, the output, the reduced radius and the full-size guide.
mvr_status velrix_fast_guided_filter_c3_core(const FastImageMat* small_guide,
                                             const FastImageMat* small_input,
                                             const FastImageMat* output, int32_t small_radius,
                                             const FastImageMat* guide, float eps);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VELRIX_FILTERS_H
