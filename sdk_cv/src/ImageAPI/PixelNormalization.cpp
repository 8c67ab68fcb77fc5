// Mean/divisor and z-score normalisation, and the whole-tensor float helpers
// the portable engine runs for PIX_FMT_NONE tensors.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ConversionTables.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

// Checks 2 and 4 of both forms; returns the output format.
PixelFormat CheckNormalizeInput(const IMat& in) {
  auto found = normalize_format_table().find(in.Format());
  // found is dereferenced right after, so a failed lookup has to stop here.
  if (found == normalize_format_table().end()) DZ_CHECK(!"in.Format() is not planar");
  return found->second;
}

void CheckNoneIsFloat(const IMat& in) {
  if (in.Format() == PIX_FMT_NONE && in.ElemType() != ELEM_F32) {
    DZ_CHECK(!"NONE in.Format() only supports FLOAT in.ElemType()");
  }
}

// The engine lookup uses the element type and device but not the format or size, so a mismatched
// output has to be caught here.
void CheckNormalizeInto(const IMat& in, const IMat& out) {
  DZ_CHECK(in.Number() == out.Number() && in.Rows() == out.Rows() && in.Cols() == out.Cols());
  const PixelFormat expected = CheckNormalizeInput(in);
  if (out.Format() != expected) DZ_CHECK(!"out.Format() does not match in.Format()");
  CheckNoneIsFloat(in);
}

IMat NewNormalizeOutput(IMatDevice device, const IMat& in) {
  const PixelFormat format = CheckNormalizeInput(in);
  CheckNoneIsFloat(in);
  // A tensor has no pixel format to convert, so its output takes over the dims and element type;
  // an image gets the format the table maps it to.
  if (format == PIX_FMT_NONE) return NewTensor(device, in, in.Dims(), in.ElemType());
  return NewImage(device, in, in.Rows(), in.Cols(), format);
}

// The tensor helpers read each tensor as one run of floats in its first
// buffer, so both must be packed float tensors of the same dims in one buffer.
size_t CheckedFloatCount(const IMat& in, const IMat& out) {
  DZ_CHECK(in.Format() == PixelFormat::PIX_FMT_NONE);
  DZ_CHECK(in.ElemType() == ELEM_F32 && out.ElemType() == ELEM_F32 && in.Dims() == out.Dims());
  DZ_CHECK(in.Contiguous() && out.Contiguous() && !in.PerImageBuffers() &&
           !out.PerImageBuffers() && !in.Empty() && !out.Empty());
  // Bytes are turned into a count of floats: a 1 x 3 x 2 x 2 tensor has 48 bytes and gives 12.
  return in.TotalBytes() / ElementSize(in.ElemType());
}

// Four single-precision lanes; lane totals are added in lane order.
struct Lanes4 {
  float v[4] = {0.f, 0.f, 0.f, 0.f};
  // Float addition is not associative, so regrouping the lanes could change the last bits of a
  // result.
  float Total() const { return ((v[0] + v[1]) + v[2]) + v[3]; }
};

// Head up to the first 16-byte boundary and the tail are added one by one,
// the aligned middle in four lanes.
float SumAligned(const float* x, size_t n) {
  // Counts floats, not bytes: an address 4 past a boundary gives (16 - 4) / 4 = 3, and an aligned
  // one gives 0 through the outer % 16.
  size_t head = (16 - reinterpret_cast<uintptr_t>(x) % 16) % 16 / sizeof(float);
  // A short run can end before the boundary: with n = 2 and a head of 3, both floats are added
  // here and the later loops do nothing.
  if (head > n) head = n;
  float sum = 0.f;
  for (size_t i = 0; i < head; ++i) sum += x[i];
  Lanes4 lanes;
  size_t i = head;
  // The test adds to i because n - 4 would wrap round for an unsigned n below 4.
  for (; i + 4 <= n; i += 4) {
    for (int l = 0; l < 4; ++l) lanes.v[l] += x[i + l];
  }
  sum += lanes.Total();
  for (; i < n; ++i) sum += x[i];
  return sum;
}

// Groups of four from the first element, the tail one by one.
float SumSquares(const float* x, size_t n) {
  // ZScoreTensor calls this after subtracting the mean, so the total is then the sum of squared
  // deviations.
  Lanes4 lanes;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int l = 0; l < 4; ++l) lanes.v[l] += x[i + l] * x[i + l];
  }
  float sum = lanes.Total();
  for (; i < n; ++i) sum += x[i] * x[i];
  return sum;
}

}  // namespace

void Normalize(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor,
               IMatDevice device) {
  CheckNormalizeInto(in, out);
  const ImageEngine* engine = nullptr;
  const NormalizeFunc& fn = FindImageFunc(normalize_funcs(), GetDefaultContext().engine_normalize,
                                          in.ElemType(), device, "normalize", &engine);
  RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
    fn(src, dst, mean, divisor, GetDefaultContext());
  });
}

IMat Normalize(const IMat& in, const Vec4d& mean, const Vec4d& divisor, IMatDevice device,
               int* async) {
  // The format is no part of the lookup key, so it is checked on its own before an engine is
  // picked.
  CheckNormalizeInput(in);
  CheckNoneIsFloat(in);
  const ImageEngine* engine = nullptr;
  const NormalizeFunc& fn = FindImageFunc(normalize_funcs(), GetDefaultContext().engine_normalize,
                                          in.ElemType(), device, "normalize", &engine);
  IMat out = NewNormalizeOutput(device, in);
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, dst, mean, divisor, GetDefaultContext()); },
      async);
}

void ZScoreNormalize(const IMat& in, IMat& out, IMatDevice device) {
  CheckNormalizeInto(in, out);
  const ImageEngine* engine = nullptr;
  const ZScoreNormalizeFunc& fn =
      FindImageFunc(zscore_normalize_funcs(), GetDefaultContext().engine_zscore_normalize,
                    in.ElemType(), device, "zscore_normalize", &engine);
  RunImageFunc(engine, device, in, out,
                [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); });
}

IMat ZScoreNormalize(const IMat& in, IMatDevice device, int* async) {
  CheckNormalizeInput(in);
  CheckNoneIsFloat(in);
  const ImageEngine* engine = nullptr;
  const ZScoreNormalizeFunc& fn =
      FindImageFunc(zscore_normalize_funcs(), GetDefaultContext().engine_zscore_normalize,
                    in.ElemType(), device, "zscore_normalize", &engine);
  IMat out = NewNormalizeOutput(device, in);
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); }, async);
}

void NormalizeTensor(const IMat& in, IMat& out, const Vec4d& mean, const Vec4d& divisor) {
  const size_t n = CheckedFloatCount(in, out);
  const float* src = reinterpret_cast<const float*>(in.Data(0));
  float* dst = reinterpret_cast<float*>(out.Data(0));
  // Only the first component of mean and divisor is used, for the whole tensor: with mean 10 and
  // divisor 4, an element of 30 becomes 5.
  const float m = static_cast<float>(mean[0]);
  const float d = static_cast<float>(divisor[0]);
  for (size_t i = 0; i < n; ++i) dst[i] = (src[i] - m) / d;
}

// One mean and one sample deviation cover all n floats, whatever the dims. Values 1, 2, 3 have
// mean 2 and deviation 1, giving about -1, 0, 1.
void ZScoreTensor(const IMat& in, IMat& out) {
  const size_t n = CheckedFloatCount(in, out);
  // With one element the sample deviation divides by n - 1 = 0.
  DZ_CHECK(n > 1);
  float* dst = reinterpret_cast<float*>(out.Data(0));
  // The later steps work on dst alone, which lets in and out share a buffer; memcpy must not be
  // given overlapping ranges, so the copy is skipped then.
  if (&in != &out && in.Data(0) != out.Data(0)) std::memcpy(dst, in.Data(0), n * sizeof(float));
  const float mean = SumAligned(dst, n) / static_cast<float>(n);
  for (size_t i = 0; i < n; ++i) dst[i] -= mean;
  // The small term keeps a constant tensor from dividing by zero: 5, 5, 5, 5 has deviations of 0
  // and comes out as zeros.
  const float s = std::sqrt(SumSquares(dst, n) / static_cast<float>(n - 1)) + 1e-6f;
  for (size_t i = 0; i < n; ++i) dst[i] /= s;
}

}  // namespace sdk_cv
