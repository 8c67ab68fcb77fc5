// Element-type conversion between 8-bit unsigned and 32-bit float. Contiguous
// data converts image by image in one linear pass; anything else walks every
// element through both tensors' steps, leaving row padding untouched.
#include <cmath>

#include "dz/saturate.h"
#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

inline float Convert(uint8_t v, float*) { return static_cast<float>(v); }

// Truncation toward zero, saturated to 0..255 (NaN gives 0): 256 stays 255
// and -1 stays 0 instead of wrapping.
inline uint8_t Convert(float v, uint8_t*) {
  return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(v));
}

template <typename S, typename D>
void ConvertType(const IMat& in, IMat& out) {
  const int dimsCount = in.Dims().size();
  const size_t total = in.TotalBytes() / sizeof(S);
  if (in.Contiguous() && out.Contiguous()) {
    // One run per image: also right when the batch comes as separate planes.
    const int number = in.Number();
    const size_t perImage = number > 0 ? total / static_cast<size_t>(number) : 0;
    for (int i = 0; i < number; ++i) {
      const S* s = reinterpret_cast<const S*>(in.ImageData(i));
      D* d = reinterpret_cast<D*>(out.ImageData(i));
      for (size_t k = 0; k < perImage; ++k) d[k] = Convert(s[k], static_cast<D*>(nullptr));
    }
    return;
  }
  const IMatDims& dims = in.Dims();
  const IMatSteps& is = in.Steps();
  const IMatSteps& os = out.Steps();
  int index[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (size_t n = 0; n < total; ++n) {
    ptrdiff_t si = 0, di = 0;
    for (int j = 1; j < dimsCount; ++j) {
      si += static_cast<ptrdiff_t>(index[j]) * is[j];
      di += static_cast<ptrdiff_t>(index[j]) * os[j];
    }
    const S* s = reinterpret_cast<const S*>(in.ImageData(index[0]) + si);
    D* d = reinterpret_cast<D*>(out.ImageData(index[0]) + di);
    *d = Convert(*s, static_cast<D*>(nullptr));
    for (int j = dimsCount - 1; j >= 0; --j) {
      if (++index[j] < dims[j]) break;
      index[j] = 0;
    }
  }
}

}  // namespace

void internal_cpu_convert_type_u8_to_f32(const IMat& in, IMat& out, const Context&) {
  ConvertType<uint8_t, float>(in, out);
}

void internal_cpu_convert_type_f32_to_u8(const IMat& in, IMat& out, const Context&) {
  ConvertType<float, uint8_t>(in, out);
}

}  // namespace sdk_cv
