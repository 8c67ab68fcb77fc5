// Size rules shared by the 4:2:0 entry points.
#pragma once

#include <cstdint>

#include "velrix_image.h"

namespace velrix_yuv {

inline int64_t step_of(const FastImageMat* m) { return velrix::step_elems(m, 1); }
inline int32_t step32(const FastImageMat* m) { return velrix::step_elems(m, 1); }
inline const uint8_t* in(const FastImageMat* m) { return static_cast<const uint8_t*>(m->data); }
inline uint8_t* out(const FastImageMat* m) { return static_cast<uint8_t*>(m->data); }

// A one-header NV12/NV21 frame of width cols and luma height h: it must hold
// h + ceil(h/2) rows, and for an odd width its chroma rows are cols + 1 bytes.
inline bool nv_frame_holds(const FastImageMat* frame, int64_t h) {
  if (h <= 0 || frame->cols <= 0) return true;
  if (frame->rows < h + (h + 1) / 2) return false;
  return (frame->cols & 1) == 0 || step_of(frame) >= int64_t{frame->cols} + 1;
}

inline bool even(int32_t v) { return (v & 1) == 0; }

// One plane of an I420 frame: exactly cols x rows.
inline bool plane_is(const FastImageMat* m, int32_t cols, int32_t rows) {
  return m->cols == cols && m->rows == rows;
}

// Separate I420 planes of an even w x h frame: full-size luma, half-size U and V.
inline bool i420_planes_fit(const FastImageMat* y, const FastImageMat* u, const FastImageMat* v,
                            int32_t w, int32_t h) {
  return even(w) && even(h) && plane_is(y, w, h) && plane_is(u, w / 2, h / 2) &&
         plane_is(v, w / 2, h / 2);
}

// Separate NV luma and interleaved chroma planes are walked with one step.
inline bool nv_planes_pair(const FastImageMat* luma, const FastImageMat* chroma) {
  return luma->cols == chroma->cols && step_of(luma) == step_of(chroma);
}

}  // namespace velrix_yuv
