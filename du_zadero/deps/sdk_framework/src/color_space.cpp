// Single-pixel HSV, YCrCb and Lab conversions.
#include <algorithm>
#include <cmath>

#include "ColorSpace.h"
#include "dz/saturate.h"

namespace imgbase {

namespace {
inline unsigned char clamp_u8(int v) { return dz::saturate_i32_to_u8(v); }
inline unsigned char trunc_u8(float v) { return clamp_u8(dz::saturate_f32_to_i32(v)); }

inline float lab_f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

inline float srgb_decode(float c) {
  return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}
inline float srgb_encode(float c) {
  return c <= 0.0031308f
             ? 12.92f * c
             : static_cast<float>(1.055 * std::pow(static_cast<double>(c), 1.0 / 2.4) - 0.055);
}

// sRGB-encoded RGB in 0..1 -> L (0..100), a, b.
void srgb_to_lab(float r, float g, float b, float& L, float& A, float& B) {
  r = srgb_decode(r);
  g = srgb_decode(g);
  b = srgb_decode(b);
  float X = 0.412453f * r + 0.357580f * g + 0.180423f * b;
  float Y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
  float Z = 0.019334f * r + 0.119193f * g + 0.950227f * b;
  Y = std::min(std::max(Y, 0.0f), 1.0f);
  X = std::min(std::max(X, 0.0f), 0.9505f) / 0.950456f;
  Z = std::min(std::max(Z, 0.0f), 1.089f) / 1.088754f;
  const float fx = lab_f(X), fy = lab_f(Y), fz = lab_f(Z);
  L = 116.0f * fy - 16.0f;
  A = 500.0f * (fx - fy);
  B = 200.0f * (fy - fz);
}

// L (0..100), a, b -> sRGB-encoded RGB in 0..1.
void lab_to_srgb(float L100, float a, float bb, float& r, float& g, float& b) {
  float Y, fy;
  if (L100 <= 7.999625f) {
    Y = L100 / 903.3f;
    fy = 7.787f * Y + 16.0f / 116.0f;
  } else {
    fy = (L100 + 16.0f) / 116.0f;
    Y = fy * fy * fy;
  }
  const float fx = fy + a / 500.0f, fz = fy - bb / 200.0f;
  auto inv = [](float f) { return f > 0.20689271f ? f * f * f : (f - 16.0f / 116.0f) / 7.787f; };
  const float X = inv(fx), Z = inv(fz);
  auto clamp01 = [](float v) { return std::min(std::max(v, 0.0f), 1.0f); };
  r = srgb_encode(clamp01(3.0800753f * X - 1.53715f * Y - 0.5429046f * Z));
  g = srgb_encode(clamp01(-0.9212778f * X + 1.875991f * Y + 0.045254484f * Z));
  b = srgb_encode(clamp01(0.052893423f * X - 0.204043f * Y + 1.1514118f * Z));
}
}  // namespace

void rgbToHsv(unsigned char r, unsigned char g, unsigned char b, unsigned char& h,
              unsigned char& s, unsigned char& v) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  v = static_cast<unsigned char>(mx);
  if (mx == 0) {
    h = s = 0;
    return;
  }
  const int delta = mx - mn;
  s = static_cast<unsigned char>(255 * delta / mx);
  if (s == 0) {
    h = 0;
    return;
  }
  int hue;
  if (mx == r) hue = 43 * (g - b) / delta;
  else if (mx == g) hue = 85 + 43 * (b - r) / delta;
  else hue = 171 + 43 * (r - g) / delta;
  h = static_cast<unsigned char>(hue & 0xFF);
}

void hsvToRgb(unsigned char h, unsigned char s, unsigned char v, unsigned char& r,
              unsigned char& g, unsigned char& b) {
  if (s == 0) {
    r = g = b = v;
    return;
  }
  const int k = h / 43;
  const int rem = (h - 43 * k) * 6;
  const unsigned char p = static_cast<unsigned char>((v * (255 - s)) >> 8);
  const unsigned char q = static_cast<unsigned char>((v * (255 - ((s * rem) >> 8))) >> 8);
  const unsigned char t = static_cast<unsigned char>((v * (255 - ((s * (255 - rem)) >> 8))) >> 8);
  switch (k) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

void rgbToYCrCbF(float& y, float& cr, float& cb, float r, float g, float b) {
  const double Y = 0.299 * r + 0.587 * g + 0.114 * b;
  y = static_cast<float>(Y);
  cr = static_cast<float>((r - Y) * 0.713 + 0.5);
  cb = static_cast<float>((b - Y) * 0.564 + 0.5);
}

void yCrCbToRgbF(float& r, float& g, float& b, float y, float cr, float cb) {
  const double dcr = cr - 0.5, dcb = cb - 0.5;
  r = static_cast<float>(y + 1.403 * dcr);
  g = static_cast<float>(y - 0.714 * dcr - 0.344 * dcb);
  b = static_cast<float>(y + 1.773 * dcb);
}

void rgbToLabStretched(unsigned char r8, unsigned char g8, unsigned char b8, unsigned char& L8,
                       unsigned char& a8, unsigned char& bb8) {
  const float r = r8 / 255.0f, g = g8 / 255.0f, b = b8 / 255.0f;
  const float X = (0.412453f * r + 0.357580f * g + 0.180423f * b) * 1.0521265f;
  const float Y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
  const float Z = (0.019334f * r + 0.119193f * g + 0.950227f * b) * 0.91848105f;
  const float fy = lab_f(Y);
  const float L = Y > 0.008856f ? 116.0f * fy - 16.0f : 903.3f * Y;
  L8 = trunc_u8(2.55f * L + 0.5f);
  a8 = trunc_u8((lab_f(X) - fy) * 685.0f + 119.5f);
  bb8 = trunc_u8((fy - lab_f(Z)) * 250.0f + 136.5f);
}

void labStretchedToRgb(unsigned char L8, unsigned char a8, unsigned char bb8, unsigned char& r,
                       unsigned char& g, unsigned char& b) {
  const float L = L8 * 100.0f / 255.0f;
  float fy = (L + 16.0f) / 116.0f;
  float Y = fy * fy * fy;
  if (Y <= 0.008856f) {
    Y = L / 903.3f;
    fy = 7.787f * Y + 16.0f / 116.0f;
  }
  const float fx = fy + (a8 - 119) / 685.0f, fz = fy - (bb8 - 136) / 250.0f;
  auto inv = [](float f) { return f > 0.206893f ? f * f * f : (f - 16.0f / 116.0f) / 7.787f; };
  const float X = inv(fx) * 0.950456f, Z = inv(fz) * 1.088754f;
  auto out = [](float v) { return trunc_u8(255.0f * v + 0.5f); };
  r = out(3.240479f * X - 1.537150f * Y - 0.498535f * Z);
  g = out(-0.969256f * X + 1.875992f * Y + 0.041556f * Z);
  b = out(0.055648f * X - 0.204043f * Y + 1.057311f * Z);
}

void rgbToLabF(float& L, float& a, float& bb, float r, float g, float b) {
  float l, A, B;
  srgb_to_lab(r, g, b, l, A, B);
  L = l / 100.0f;
  a = (A + 128.0f) / 255.0f;
  bb = (B + 128.0f) / 255.0f;
}

void labFToRgb(float& r, float& g, float& b, float L, float a, float bb) {
  lab_to_srgb(L * 100.0f, a * 255.0f - 128.0f, bb * 255.0f - 128.0f, r, g, b);
}

void srgbToLab(unsigned char r, unsigned char g, unsigned char b, unsigned char& L,
               unsigned char& a, unsigned char& bb) {
  float l, A, B;
  srgb_to_lab(r / 255.0f, g / 255.0f, b / 255.0f, l, A, B);
  L = trunc_u8(l * 255.0f / 100.0f);
  a = trunc_u8(A + 128.0f);
  bb = trunc_u8(B + 128.0f);
}

void labToSrgb(unsigned char L, unsigned char a, unsigned char bb, unsigned char& r,
               unsigned char& g, unsigned char& b) {
  float fr, fg, fb;
  lab_to_srgb(L * 100.0f / 255.0f, a - 128.0f, bb - 128.0f, fr, fg, fb);
  r = trunc_u8(255.0f * fr);
  g = trunc_u8(255.0f * fg);
  b = trunc_u8(255.0f * fb);
}

}  // namespace imgbase
