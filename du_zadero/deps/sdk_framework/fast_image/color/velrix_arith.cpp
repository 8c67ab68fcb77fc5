// Float image arithmetic: checks, then one kernel-library vector routine per
// row. Each image keeps its own step, so padded and packed images mix.
#include "velrix_arith.h"

#include "mvr_vec_math.h"

using namespace velrix;

namespace {

using Vec2 = void (*)(size_t, const float*, const float*, float*);
using Vec1 = void (*)(size_t, const float*, float*, float);

// The kernel library's division counts in a signed int.
void div_rows(size_t n, const float* a, const float* b, float* c) {
  mvr_vec_div_f32(static_cast<int>(n), a, b, c);
}

// Every header, data pointer and step the rows are read or written through is
// tested, the second source's included: a null one is 6, a short step 7. No
// rows (0 or fewer) is nothing to do.
mvr_status run2(const FastImageMat* a, const FastImageMat* b, const FastImageMat* dst, int cn,
                Vec2 vec) {
  const mvr_status st = check_n({f32(a, cn), f32(b, cn)}, {f32(dst, cn)}, kSameSize);
  if (st != MVR_SUCCESS || a->rows <= 0) return st;
  if (!fits(f32(a, cn)) || !fits(f32(b, cn)) || !fits(f32(dst, cn))) return MVR_INVALID_ARGUMENTS;
  const size_t n = static_cast<size_t>(a->cols) * cn;
  for (int r = 0; r < a->rows; ++r)
    vec(n, row_ptr<const float>(a, r), row_ptr<const float>(b, r), row_ptr<float>(dst, r));
  return MVR_SUCCESS;
}

mvr_status run1(const FastImageMat* src, const FastImageMat* dst, float x, int cn, Vec1 vec) {
  const mvr_status st = check_n({f32(src, cn)}, {f32(dst, cn)}, kSameSize);
  if (st != MVR_SUCCESS || src->rows <= 0) return st;
  if (!fits(f32(src, cn)) || !fits(f32(dst, cn))) return MVR_INVALID_ARGUMENTS;
  const size_t n = static_cast<size_t>(src->cols) * cn;
  for (int r = 0; r < src->rows; ++r) vec(n, row_ptr<const float>(src, r), row_ptr<float>(dst, r), x);
  return MVR_SUCCESS;
}

}  // namespace

#define VELRIX_ARITH2_DEF(name, cn, vec) \
  VELRIX_ARITH2(name) { return run2(a, b, dst, cn, vec); }
#define VELRIX_ARITH1_DEF(name, cn, vec) \
  VELRIX_ARITH1(name) { return run1(src, dst, x, cn, vec); }

VELRIX_ARITH2_DEF(velrix_add_f32_c1, 1, mvr_vec_add_f32)
VELRIX_ARITH2_DEF(velrix_add_f32_c3, 3, mvr_vec_add_f32)
VELRIX_ARITH2_DEF(velrix_add_f32_c4, 4, mvr_vec_add_f32)
VELRIX_ARITH2_DEF(velrix_mul_f32, 1, mvr_vec_mul_f32)
VELRIX_ARITH2_DEF(velrix_mul_f32_c3, 3, mvr_vec_mul_f32)
VELRIX_ARITH2_DEF(velrix_mul_f32_c4, 4, mvr_vec_mul_f32)
VELRIX_ARITH2_DEF(velrix_div_f32, 1, div_rows)
VELRIX_ARITH2_DEF(velrix_div_f32_c3, 3, div_rows)
VELRIX_ARITH2_DEF(velrix_div_f32_c4, 4, div_rows)
VELRIX_ARITH2_DEF(velrix_mla_f32, 1, mvr_vec_mla_f32)
VELRIX_ARITH2_DEF(velrix_mla_f32_c3, 3, mvr_vec_mla_f32)
VELRIX_ARITH2_DEF(velrix_mla_f32_c4, 4, mvr_vec_mla_f32)
VELRIX_ARITH2_DEF(velrix_mls_f32, 1, mvr_vec_mls_f32)
VELRIX_ARITH2_DEF(velrix_mls_f32_c3, 3, mvr_vec_mls_f32)
VELRIX_ARITH2_DEF(velrix_mls_f32_c4, 4, mvr_vec_mls_f32)
VELRIX_ARITH1_DEF(velrix_add_scalar_f32, 1, mvr_vec_add_scalar_f32)
VELRIX_ARITH1_DEF(velrix_add_scalar_f32_c3, 3, mvr_vec_add_scalar_f32)
VELRIX_ARITH1_DEF(velrix_add_scalar_f32_c4, 4, mvr_vec_add_scalar_f32)
VELRIX_ARITH1_DEF(velrix_scale_f32, 1, mvr_vec_scale_f32)
VELRIX_ARITH1_DEF(velrix_scale_f32_c3, 3, mvr_vec_scale_f32)
VELRIX_ARITH1_DEF(velrix_scale_f32_c4, 4, mvr_vec_scale_f32)
