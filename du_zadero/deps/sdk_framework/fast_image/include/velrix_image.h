// The header every fast-image entry point takes, the helpers that fill it and
// the five orders of argument checks (profiles D, H, P, S, N) the entry points
// follow. Entry points read only dims, cols, rows, step and data of a header
// and never write into one.
#ifndef VELRIX_IMAGE_H
#define VELRIX_IMAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "mvr_memory.h"
#include "mvr_status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FastImageMat {
  int32_t channels;      // interleaved values per pixel
  uint64_t elem_size;    // bytes per value: 1 (u8) or 4 (f32)
  uint8_t aux_flag;      // cleared by every builder, read by nobody
  void* buffer_begin;    // start of the covered memory
  void* buffer_end;      // buffer_begin + total_bytes
  uint8_t owns_buffer;   // 1: buffer came from uniARMMalloc for this header
  uint32_t dims;         // 2 when initialised, 0 otherwise
  int32_t cols;
  int32_t rows;
  uint64_t step;         // bytes between row starts
  uint64_t total_pixels; // cols * rows
  uint64_t total_bytes;  // step * rows
  void* data;            // first byte of the first row
} FastImageMat;

// A pixel position: column x, row y.
typedef struct VelrixPoint {
  int32_t x;
  int32_t y;
} VelrixPoint;

// Describes an image over memory the caller owns. step 0 means packed rows.
static inline void velrix_mat_wrap(FastImageMat* m, int32_t channels, uint64_t elem_size,
                                   int32_t cols, int32_t rows, uint64_t step, void* data) {
  if (step == 0) step = (uint64_t)(int64_t)cols * (uint64_t)(int64_t)channels * elem_size;
  m->channels = channels;
  m->elem_size = elem_size;
  m->aux_flag = 0;
  m->owns_buffer = 0;
  m->dims = 2;
  m->cols = cols;
  m->rows = rows;
  m->step = step;
  m->total_pixels = (uint64_t)(int64_t)cols * (uint64_t)(int64_t)rows;
  m->total_bytes = step * (uint64_t)(int64_t)rows;
  m->data = data;
  m->buffer_begin = data;
  m->buffer_end = (char*)data + m->total_bytes;
}

static inline FastImageMat velrix_mat_u8(int32_t channels, int32_t cols, int32_t rows,
                                         uint64_t step, void* data) {
  FastImageMat m;
  velrix_mat_wrap(&m, channels, 1, cols, rows, step, data);
  return m;
}

static inline FastImageMat velrix_mat_f32(int32_t channels, int32_t cols, int32_t rows,
                                          uint64_t step, void* data) {
  FastImageMat m;
  velrix_mat_wrap(&m, channels, 4, cols, rows, step, data);
  return m;
}

// Builds a header that owns a packed buffer from uniARMMalloc (64-byte
// aligned). Returns 0, or 11 when the block is refused or its size does not
// fit; the header is then left zero-filled (not initialised).
static inline mvr_status velrix_mat_alloc(FastImageMat* m, int32_t channels, uint64_t elem_size,
                                          int32_t cols, int32_t rows) {
  void* p = NULL;
  memset(m, 0, sizeof *m);
  if (channels < 0 || cols < 0 || rows < 0 || elem_size > 8) return MVR_FAILED_ALLOCATION;
  const uint64_t row_values = (uint64_t)cols * (uint64_t)channels;
  if (row_values > UINT32_MAX) return MVR_FAILED_ALLOCATION;
  const uint64_t step = row_values * elem_size;
  if (rows != 0 && step > SIZE_MAX / (uint64_t)rows) return MVR_FAILED_ALLOCATION;
  const size_t total = (size_t)(step * (uint64_t)rows);
  if (!uniARMMalloc(&p, total) || (!p && total != 0)) return MVR_FAILED_ALLOCATION;
  velrix_mat_wrap(m, channels, elem_size, cols, rows, step, p);
  m->owns_buffer = 1;
  return MVR_SUCCESS;
}

// The release rule of an owning header: its buffer goes back through
// uniARMFree once, and the header no longer points at it.
static inline void velrix_mat_release(FastImageMat* m) {
  if (m->data && m->owns_buffer && m->buffer_begin) {
    uniARMFree(m->buffer_begin);
    m->buffer_begin = NULL;
    m->data = NULL;
  }
}

#ifdef __cplusplus
}  // extern "C"

#include <initializer_list>

namespace velrix {

// Step of a header in elements as kernels receive it: the low 32 bits of step
// for bytes, of step / 4 for floats, read as signed.
inline int32_t step_elems(const FastImageMat* m, int elem_size) {
  const uint64_t s = elem_size == 4 ? (m->step >> 2) : m->step;
  return static_cast<int32_t>(static_cast<uint32_t>(s));
}

// One image an entry point touches: its header, the values per pixel it reads
// or writes (2 for RGB565 bytes, 2 for a chroma pair plane) and bytes per value.
struct Use {
  const FastImageMat* mat;
  int32_t channels;
  int32_t elem_size;
};

inline Use u8(const FastImageMat* m, int32_t channels) { return Use{m, channels, 1}; }
inline Use f32(const FastImageMat* m, int32_t channels) { return Use{m, channels, 4}; }

// Negative sizes and rows shorter than the pixels they hold would make a
// kernel walk outside the image; an image with no rows is never addressed.
inline bool fits(const Use& u) {
  const FastImageMat* m = u.mat;
  if (m->cols < 0 || m->rows < 0) return false;
  if (m->rows == 0) return true;
  return static_cast<int64_t>(step_elems(m, u.elem_size)) >=
         static_cast<int64_t>(m->cols) * u.channels;
}

inline bool empty(const FastImageMat* m) { return m->rows <= 0 || m->cols <= 0; }

inline bool same_size(const FastImageMat* a, const FastImageMat* b) {
  return a->cols == b->cols && a->rows == b->rows;
}

enum class Profile { D, H, P, S, N };

// What check_profile tests after the profile's own steps.
enum ShapeFlags : unsigned {
  kNoShape = 0,
  kStepFit = 1u << 0,   // every image's step holds cols * channels values
  kSameSize = 1u << 1,  // every image has the first source's cols and rows
  kShape = kStepFit | kSameSize,
};

// Runs the pointer, dims and common shape checks of a profile in its order:
//  D: header or data null -> 6; dims 0 -> 14; shape -> 7.
//  H: destination header null -> 7, source header null -> 7; dims 0 -> 14
//     (sources first); data null -> 6; shape -> 7.
//  P: destination header null -> 6, source header null -> 6; dims 0 -> 14;
//     data null -> 6; shape -> 7.
//  S: header null -> 7; dims 0 -> 14; data null -> 6; shape -> 7.
//  N: header or data null -> 6; shape -> 7 (dims not read).
// Every pointer a kernel follows is tested, also where a caller's header
// used to be trusted: a null header or data now costs a status, not a crash.
// A null data pointer is always 6, the status that names it.
// In H, P and S the data test sits after the dims test so an all-zero header
// still reports 14. An empty image (0 rows or cols) is never addressed, so its
// data may be null there. The part-specific checks of an entry point follow
// this call (shape checks -> 7, then option checks).
template <size_t NS, size_t ND>
inline mvr_status check_profile(Profile p, const Use (&srcs)[NS], const Use (&dsts)[ND],
                                unsigned shape = kShape) {
  const mvr_status null_status =
      (p == Profile::H || p == Profile::S) ? MVR_INVALID_ARGUMENTS : MVR_NULL_POINTER;
  for (const Use& u : dsts)
    if (!u.mat) return null_status;
  for (const Use& u : srcs)
    if (!u.mat) return null_status;
  if (p == Profile::D || p == Profile::N) {
    for (const Use& u : srcs)
      if (!u.mat->data) return MVR_NULL_POINTER;
    for (const Use& u : dsts)
      if (!u.mat->data) return MVR_NULL_POINTER;
  }
  if (p != Profile::N) {
    for (const Use& u : srcs)
      if (u.mat->dims == 0) return MVR_NOT_INITIALIZED;
    for (const Use& u : dsts)
      if (u.mat->dims == 0) return MVR_NOT_INITIALIZED;
  }
  if (p != Profile::D && p != Profile::N) {
    for (const Use& u : srcs)
      if (!u.mat->data && !empty(u.mat)) return MVR_NULL_POINTER;
    for (const Use& u : dsts)
      if (!u.mat->data && !empty(u.mat)) return MVR_NULL_POINTER;
  }
  if (shape & kStepFit) {
    for (const Use& u : srcs)
      if (!fits(u)) return MVR_INVALID_ARGUMENTS;
    for (const Use& u : dsts)
      if (!fits(u)) return MVR_INVALID_ARGUMENTS;
  }
  if (shape & kSameSize) {
    const FastImageMat* ref = NS ? srcs[0].mat : dsts[0].mat;
    for (const Use& u : srcs)
      if (!same_size(u.mat, ref)) return MVR_INVALID_ARGUMENTS;
    for (const Use& u : dsts)
      if (!same_size(u.mat, ref)) return MVR_INVALID_ARGUMENTS;
  }
  return MVR_SUCCESS;
}

template <size_t NS, size_t ND>
inline mvr_status check_d(const Use (&s)[NS], const Use (&d)[ND], unsigned shape = kShape) {
  return check_profile(Profile::D, s, d, shape);
}
template <size_t NS, size_t ND>
inline mvr_status check_h(const Use (&s)[NS], const Use (&d)[ND], unsigned shape = kShape) {
  return check_profile(Profile::H, s, d, shape);
}
template <size_t NS, size_t ND>
inline mvr_status check_p(const Use (&s)[NS], const Use (&d)[ND], unsigned shape = kShape) {
  return check_profile(Profile::P, s, d, shape);
}
template <size_t NS, size_t ND>
inline mvr_status check_s(const Use (&s)[NS], const Use (&d)[ND], unsigned shape = kShape) {
  return check_profile(Profile::S, s, d, shape);
}
template <size_t NS, size_t ND>
inline mvr_status check_n(const Use (&s)[NS], const Use (&d)[ND], unsigned shape = kShape) {
  return check_profile(Profile::N, s, d, shape);
}

// Typed row access for kernels and entry points.
template <class T>
inline T* row_ptr(const FastImageMat* m, int64_t r) {
  return reinterpret_cast<T*>(static_cast<char*>(m->data) + r * static_cast<int64_t>(m->step));
}

}  // namespace velrix
#endif  // __cplusplus

#endif  // VELRIX_IMAGE_H
