// "normalize": (v - mean) / divisor into float outputs. Contiguous planar
// images use one mean and divisor per channel plane in single precision;
// data with gaps takes the element walk with the first mean and divisor.
#include "ImageAPI/ImageAPI.h"
#include "internal_cpu/internal_funcs.h"
#include "normalize_common.h"

namespace sdk_cv {

namespace {

// Both entry points sort their input in the same order: data with gaps goes to Strided, data
// without a pixel format is handled next, packed formats are refused by an assertion, and what
// remains goes to Planar. Planar first loads each channel plane into the output and then works
// there, while Strided computes one element at a time from input to output.
template <typename S>
void Strided(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor) {
  internal_cpu::WalkElements(in, out, [&](const uint8_t* s, uint8_t* d) {
    const double v = internal_cpu::ReadAsFloat<S>(s);
    // The arithmetic runs in double and is rounded once, so the last bits can differ from Planar,
    // which works in float.
    const float r = static_cast<float>((v - mean[0]) / divisor[0]);
    // Copied as bytes because an address built from arbitrary steps need not be aligned for a
    // float.
    std::memcpy(d, &r, sizeof(float));
  });
}

template <typename S>
void Planar(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor) {
  const size_t n = internal_cpu::PixelCount(in);
  // Vec4d holds four values, so the channel index must stay below 4.
  const int channels = std::min(in.Channels(), 4);
  for (int i = 0; i < in.Number(); ++i) {
    for (int c = 0; c < channels; ++c) {
      // From here on p is the output plane, so float input that shares its buffer with the output
      // also works.
      float* p = internal_cpu::LoadPlane<S>(in, out, i, c);
      const float m = static_cast<float>(mean[c]);
      const float d = static_cast<float>(divisor[c]);
      // The mean must go first: 200 with mean 100 and divisor 50 gives 2. A zero divisor yields
      // infinity or NaN instead of stopping.
      for (size_t k = 0; k < n; ++k) p[k] -= m;
      for (size_t k = 0; k < n; ++k) p[k] /= d;
    }
  }
}

}  // namespace

void internal_cpu_normalize_u8(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor,
                               const Context&) {
  if (!(in.Contiguous() && out.Contiguous())) return Strided<uint8_t>(in, out, mean, divisor);
  // A negated string literal is always false, so the assertion fails and shows the text.
  if (in.Format() == PIX_FMT_NONE) DZ_ASSERT(!"pixel_norm_uchar_general NotImplemented");
  if (!internal_cpu::IsNormalizablePlanar(in.Format())) {
    DZ_ASSERT(!"normalizing packed-format image is not implemented by ENGINE_INTERNAL");
  }
  Planar<uint8_t>(in, out, mean, divisor);
}

void internal_cpu_normalize_f32(const IMat& in, IMat& out, const Vec4d& mean,
                                const Vec4d& divisor, const Context&) {
  if (!(in.Contiguous() && out.Contiguous())) return Strided<float>(in, out, mean, divisor);
  // Must come before the planar test, because PIX_FMT_NONE is in that list and would otherwise be
  // handled as an image.
  if (in.Format() == PIX_FMT_NONE) return NormalizeTensor(in, out, mean, divisor);
  if (!internal_cpu::IsNormalizablePlanar(in.Format())) {
    DZ_ASSERT(!"normalizing packed-format image is not implemented by ENGINE_INTERNAL");
  }
  Planar<float>(in, out, mean, divisor);
}

}  // namespace sdk_cv
