// Layout conversion between (images, channels, rows, columns) and (images,
// rows, columns, channels), element by element through both tensors' steps.
#include <cstring>

#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// perm[k]: which input dimension output dimension k takes.
void ConvertLayout(const IMat& in, IMat& out, const int (&perm)[4]) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  const IMatDims& d = in.Dims();
  const IMatDims& o = out.Dims();
  // Writes follow the input's extents through the output's steps, so the
  // output must have exactly the permuted dims and the same element type.
  const bool out_dims_are_permuted_in_dims =
      o.size() == 4 && d.size() == 4 && o[0] == d[0] && o[1] == d[perm[1]] &&
      o[2] == d[perm[2]] && o[3] == d[perm[3]] && in.ElemType() == out.ElemType();
  DZ_ASSERT(out_dims_are_permuted_in_dims);
  const size_t e = ElementSize(in.ElemType());
  const IMatSteps& is = in.Steps();
  const IMatSteps& os = out.Steps();
  // Output step for each input dimension.
  ptrdiff_t ostep[4] = {0, 0, 0, 0};
  for (int k = 1; k < 4; ++k) ostep[perm[k]] = os[k];
  for (int n = 0; n < d[0]; ++n) {
    const uint8_t* src = in.ImageData(n);
    uint8_t* dst = out.ImageData(n);
    for (int a = 0; a < d[1]; ++a) {
      for (int b = 0; b < d[2]; ++b) {
        const uint8_t* s = src + a * static_cast<ptrdiff_t>(is[1]) + b * static_cast<ptrdiff_t>(is[2]);
        uint8_t* t = dst + a * ostep[1] + b * ostep[2];
        for (int c = 0; c < d[3]; ++c) {
          std::memcpy(t + c * ostep[3], s + c * static_cast<ptrdiff_t>(is[3]), e);
        }
      }
    }
  }
}

}  // namespace

void internal_cpu_convert_layout_0_to_1(const IMat& in, DataLayout, DataLayout, IMat& out,
                                        const Context&) {
  // (n, a, b, c) -> (n, b, c, a)
  ConvertLayout(in, out, {0, 2, 3, 1});
}

void internal_cpu_convert_layout_1_to_0(const IMat& in, DataLayout, DataLayout, IMat& out,
                                        const Context&) {
  // (n, a, b, c) -> (n, c, a, b)
  ConvertLayout(in, out, {0, 3, 1, 2});
}

}  // namespace sdk_cv
