// The CIE Lab lookup tables and the cubic spline routines. The tables are
// shared by every Lab conversion in the process; they are filled once, under
// std::call_once, and only read afterwards, so concurrent conversions never
// see a table being rewritten.
#include <cmath>
#include <cstring>
#include <mutex>

#include "dz/saturate.h"
#include "velrix_colorspace_kernels.h"

namespace velrix_lab {

namespace {

// Adds half to round to nearest, then limits the result to what 16 bits hold.
uint16_t table_entry(double scaled) {
  const int32_t v = dz::saturate_f64_to_i32(scaled + 0.5);
  return static_cast<uint16_t>(v > 65535 ? 65535 : (v < 0 ? 0 : v));
}

// 0.07739938 is 1 / 12.92 and 0.9478672985781991 is 1 / 1.055. Byte 10 lies on the linear part and
// gives 6; byte 255 gives 2040, the largest index encode_byte can form.
void fill_gamma(uint16_t* tab) {
  for (int i = 0; i < 256; ++i) {
    const float x = static_cast<float>(i) * 0.003921569f;
    float y;
    if (x > 0.04045f) {
      y = static_cast<float>(std::pow((static_cast<double>(x) + 0.055) * 0.9478672985781991, 2.4));
    } else {
      y = x * 0.07739938f;
    }
    tab[i] = table_entry(static_cast<double>(y * 2040.0f));
  }
}

// Entries 0 to 18 fall on the linear part, so cbrt_newton is never asked for the root of zero
// here.
void fill_cbrt(uint16_t* tab) {
  for (int i = 0; i < 3072; ++i) {
    const float x = static_cast<float>(i) * 0.0004901961f;
    const float y = x < 0.008856f ? x * 7.787f + 0.13793103f : cbrt_newton(x);
    tab[i] = table_entry(static_cast<double>(y * 32768.0f));
  }
}

// Samples of the sRGB-to-linear curve (encoding) and its inverse (decoding)
// at i / 1024, with f[1024] = 1.
void encode_samples(float* f) {
  for (int i = 0; i < 1024; ++i) {
    const float x = static_cast<float>(i) / 1024.0f;
    f[i] = x > 0.04045f ? static_cast<float>(std::pow(
                              (static_cast<double>(x) + 0.055) * 0.9478672985781991, 2.4))
                        : x * 0.07739938f;
  }
  // The last piece, 1023, needs a right-hand end, hence 1025 samples for 1024 pieces.
  f[1024] = 1.0f;
}

void decode_samples(float* f) {
  for (int i = 0; i < 1024; ++i) {
    const float x = static_cast<float>(i) / 1024.0f;
    const double xd = x;
    f[i] = xd > 0.0031308 ? static_cast<float>(std::pow(xd, 0.4166666666666667) * 1.055 - 0.055)
                          : x * 12.92f;
  }
  f[1024] = 1.0f;
}

Tables* build() {
  static Tables t;
  fill_gamma(t.gamma);
  fill_cbrt(t.cbrt);
  float f[1025];
  encode_samples(f);
  build_cubic_spline(f, t.srgb_gamma);
  // The sample buffer is reused, so the first spline has to be built before this overwrites it.
  decode_samples(f);
  build_cubic_spline(f, t.srgb_inv_gamma);
  return &t;
}

}  // namespace

const Tables& tables() {
  static std::once_flag once;
  static const Tables* t = nullptr;
  std::call_once(once, [] { t = build(); });
  return *t;
}

float cbrt_newton(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const int32_t u = static_cast<int32_t>(bits & 0x7FFFFFFFu);
  // A first guess from the exponent: a third of the distance from 1.0.
  const int32_t e = ((u - 1065353216) >> 10) * 341 + 1065353216;
  const uint32_t guess = (static_cast<uint32_t>(e) & 0x7FFFFFFFu) | (bits & 0x80000000u);
  float r;
  std::memcpy(&r, &guess, 4);
  // Newton's step for r * r * r = x. The correction is applied in double and rounded back to float
  // each time; changing that precision could change table entries.
  for (int i = 0; i < 3; ++i) {
    const float q = r - x / (r * r);
    r = static_cast<float>(static_cast<double>(r) - static_cast<double>(q) * 0.333333333333);
  }
  return r;
}

// Solves c[i-1] + 4c[i] + c[i+1] = t for the quadratic coefficients: elimination forwards into l
// and z, then substitution backwards.
void build_cubic_spline(const float* f, SplinePiece* table) {
  float l[1024], z[1024];
  l[0] = 0.0f;
  z[0] = 0.0f;
  for (int i = 1; i < 1024; ++i) {
    const float t = (f[i - 1] + (f[i + 1] - (f[i] + f[i]))) * 3.0f;
    l[i] = 1.0f / (4.0f - l[i - 1]);
    z[i] = l[i] * (t - z[i - 1]);
  }
  float cn = 0.0f;
  // Runs downwards because each piece needs cn, the c of the piece to its right. It starts at 0,
  // and c[0] also comes out as 0, which makes the spline natural.
  for (int i = 1023; i >= 0; --i) {
    const float c = z[i] - cn * l[i];
    const float b = (f[i + 1] - f[i]) - (cn + (c + c)) * 0.33333334f;
    const float d = (cn - c) * 0.33333334f;
    table[i] = SplinePiece{f[i], b, c, d};
    cn = c;
  }
}

float eval_cubic_spline(const SplinePiece* table, float x, bool clip) {
  float u;
  if (clip) {
    u = x < 0.0f ? 0.0f : std::min(x, 1.0f) * 1024.0f;
  } else {
    u = x * 1024.0f;
  }
  int32_t k = dz::saturate_f32_to_i32(u);
  // x = 1 gives u = 1024, which is held to piece 1023 with t = 1, its right end. Without clip, t
  // may leave 0..1 and the end piece is extended.
  k = k < 0 ? 0 : (k > 1023 ? 1023 : k);
  const float t = u - static_cast<float>(k);
  const SplinePiece& p = table[k];
  return p.a + t * (p.b + t * (p.c + p.d * t));
}

}  // namespace velrix_lab
