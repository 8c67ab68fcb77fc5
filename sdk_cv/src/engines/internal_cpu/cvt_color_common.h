// The frame every colour conversion shares: both images contiguous, then one
// conversion per image of the batch from its own start.
#pragma once

#include "internal_common.h"

namespace sdk_cv {
namespace internal_cpu {

template <typename Fn>
void ForEachImage(const IMat& in, IMat& out, Fn fn) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  for (int i = 0; i < in.Number(); ++i) fn(in.ImageData(i), out.ImageData(i));
}

// Conversions that lay out 4:2:0 chroma need whole 2 x 2 blocks: an odd
// column count has no chroma layout inside the image's bytes.
inline void RequireEvenSizes(const IMat& in, const IMat& out) {
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
            out.Cols() % 2 == 0);
}

}  // namespace internal_cpu
}  // namespace sdk_cv
