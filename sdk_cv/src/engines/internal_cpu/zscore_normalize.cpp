// "zscore_normalize": subtract the data's own mean and divide by its own
// sample standard deviation (+1e-6), in single precision. Contiguous planar
// images take one mean and deviation per channel plane; data with gaps pools
// every element of the batch. Fewer than two elements have no sample
// deviation and are refused.
#include <cmath>

#include "ImageAPI/ImageAPI.h"
#include "internal_cpu/internal_funcs.h"
#include "normalize_common.h"

namespace sdk_cv {

namespace {

// Added to each deviation so that a zero deviation does not lead to a division by zero.
constexpr float kEps = 1e-6f;

// Walks the data twice: the first pass gathers the sums and leaves the output alone, the second
// writes the results. All images and channels share one mean and deviation.
template <typename S>
void Pooled(const IMat& in, IMat& out) {
  float sum = 0.f, squares = 0.f;
  size_t count = 0;
  internal_cpu::WalkElements(in, out, [&](const uint8_t* s, uint8_t*) {
    const float v = internal_cpu::ReadAsFloat<S>(s);
    sum += v;
    squares += v * v;
    ++count;
  });
  // An empty batch returns before the divisions by n and n - 1.
  if (count == 0) return;
  if (count < 2) DZ_ASSERT(!"zscore of a single element has no standard deviation");
  const float n = static_cast<float>(count);
  const float mean = sum / n;
  // Uses the identity that squared distances from the mean add up to the sum of squares minus n
  // times the mean squared. For 1, 2, 3: mean 2, squares 14, (14 - 2 * 6) / 2 = 1, so the results
  // are about -1, 0 and 1.
  const float sd = std::sqrt((squares - mean * (n * mean)) / (n - 1.f)) + kEps;
  internal_cpu::WalkElements(in, out, [&](const uint8_t* s, uint8_t* d) {
    const float r = (internal_cpu::ReadAsFloat<S>(s) - mean) / sd;
    // Copying the bytes avoids assuming that the destination address is aligned for a float.
    std::memcpy(d, &r, sizeof(float));
  });
}

template <typename S>
void Planar(const IMat& in, IMat& out) {
  const size_t count = internal_cpu::PixelCount(in);
  // The count is per plane and equal for all planes, so one test before the loop refuses the call
  // before any plane is written.
  if (count < 2) DZ_ASSERT(!"zscore of a single element has no standard deviation");
  const float n = static_cast<float>(count);
  for (int i = 0; i < in.Number(); ++i) {
    for (int c = 0; c < in.Channels(); ++c) {
      // The plane is normalized in place through this pointer, with no copy back afterwards.
      float* p = internal_cpu::LoadPlane<S>(in, out, i, c);
      float sum = 0.f;
      for (size_t k = 0; k < count; ++k) sum += p[k];
      const float mean = sum / n;
      // Centring first lets the squares be summed from the differences themselves. For 1, 2, 3 the
      // plane becomes -1, 0, 1, the squares add to 2 and the deviation is 1 plus the epsilon.
      for (size_t k = 0; k < count; ++k) p[k] -= mean;
      float squares = 0.f;
      for (size_t k = 0; k < count; ++k) squares += p[k] * p[k];
      const float sd = std::sqrt(squares / (n - 1.f)) + kEps;
      for (size_t k = 0; k < count; ++k) p[k] /= sd;
    }
  }
}

}  // namespace

void internal_cpu_zscore_normalize_u8(const IMat& in, IMat& out, const Context&) {
  // Comes before the format checks, so those apply to contiguous data only; data with gaps is
  // pooled whatever its format.
  if (!(in.Contiguous() && out.Contiguous())) return Pooled<uint8_t>(in, out);
  if (in.Format() == PIX_FMT_NONE) DZ_ASSERT(!"pixel_zscore_norm_uchar_general NotImplemented");
  if (!internal_cpu::IsNormalizablePlanar(in.Format())) {
    DZ_ASSERT(!"zscore-normalizing packed-format image is not implemented by ENGINE_INTERNAL");
  }
  Planar<uint8_t>(in, out);
}

void internal_cpu_zscore_normalize_f32(const IMat& in, IMat& out, const Context&) {
  if (!(in.Contiguous() && out.Contiguous())) return Pooled<float>(in, out);
  if (in.Format() == PIX_FMT_NONE) {
    // With no pixel format, the element count is derived from the byte size: 4 bytes are one float
    // and are refused, 8 bytes are two and pass.
    if (in.TotalBytes() / sizeof(float) < 2) {
      DZ_ASSERT(!"zscore of a single element has no standard deviation");
    }
    return ZScoreTensor(in, out);
  }
  if (!internal_cpu::IsNormalizablePlanar(in.Format())) {
    DZ_ASSERT(!"zscore-normalizing packed-format image is not implemented by ENGINE_INTERNAL");
  }
  Planar<float>(in, out);
}

}  // namespace sdk_cv
