#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ColorSpace.h"

using namespace imgbase;

TEST(ColorSpace, HsvHueSectorsAndWrap) {
  struct Case {
    int r, g, b, h, s, v;
  } cases[] = {{255, 0, 0, 0, 255, 255},   {0, 255, 0, 85, 255, 255}, {255, 0, 1, 0, 255, 255},
               {255, 0, 12, 254, 255, 255}, {0, 0, 0, 0, 0, 0},       {9, 9, 9, 0, 0, 9},
               // A whole delta of difference: each sector's base plus all of 43.
               {255, 255, 0, 43, 255, 255}, {0, 255, 255, 128, 255, 255}, {200, 0, 255, 204, 255, 255}};
  for (const Case& c : cases) {
    unsigned char h, s, v;
    rgbToHsv(c.r, c.g, c.b, h, s, v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s);
    EXPECT_EQ(v, c.v);
  }
  for (int hue = 0; hue < 256; hue += 17) {
    unsigned char r, g, b;
    hsvToRgb(hue, 0, 77, r, g, b);
    EXPECT_EQ(r, 77);
    EXPECT_EQ(g, 77);
    EXPECT_EQ(b, 77);
  }
  unsigned char r, g, b;
  hsvToRgb(0, 255, 255, r, g, b);  // sector 0: (V, t, p)
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 0);
}

TEST(ColorSpace, LabWhiteAndBlack) {
  unsigned char L, a, b;
  srgbToLab(255, 255, 255, L, a, b);
  EXPECT_EQ(L, 255);
  EXPECT_EQ(a, 128);
  EXPECT_EQ(b, 128);
  srgbToLab(0, 0, 0, L, a, b);
  EXPECT_EQ(L, 0);
  EXPECT_EQ(a, 128);
  EXPECT_EQ(b, 128);
  rgbToLabStretched(0, 0, 0, L, a, b);
  EXPECT_EQ(L, 0);
  rgbToLabStretched(255, 255, 255, L, a, b);
  EXPECT_EQ(L, 255);
}

TEST(ColorSpace, RoundTripsStayClose) {
  // 8-bit Lab steps are coarse in the dark, so the check starts at mid tones.
  for (int c = 90; c < 256; c += 15) {
    unsigned char L, a, b, r, g, bb;
    srgbToLab(c, 255 - c, c / 2, L, a, b);
    labToSrgb(L, a, b, r, g, bb);
    EXPECT_NEAR(r, c, 4);
    EXPECT_NEAR(g, 255 - c, 4);
    EXPECT_NEAR(bb, c / 2, 4);
    rgbToLabStretched(c, 255 - c, c / 2, L, a, b);
    labStretchedToRgb(L, a, b, r, g, bb);
    EXPECT_NEAR(r, c, 6);
    EXPECT_NEAR(g, 255 - c, 6);
  }
  float y, cr, cb, r, g, b;
  rgbToYCrCbF(y, cr, cb, 0.2f, 0.5f, 0.9f);
  yCrCbToRgbF(r, g, b, y, cr, cb);
  EXPECT_NEAR(r, 0.2f, 2e-3);
  EXPECT_NEAR(g, 0.5f, 2e-3);
  EXPECT_NEAR(b, 0.9f, 2e-3);
  float L, A, B;
  rgbToLabF(L, A, B, 1.0f, 1.0f, 1.0f);
  EXPECT_NEAR(L, 1.0f, 1e-5);
  labFToRgb(r, g, b, L, A, B);
  EXPECT_NEAR(r, 1.0f, 1e-3);
}

TEST(ColorSpace, HsvEverySectorHandWorked) {
  // rgb -> hsv: s = 255 delta / max, hue = sector base + 43 (difference) / delta, truncated.
  unsigned char h, s, v;
  rgbToHsv(100, 200, 50, h, s, v);  // green max: 85 + 43 * -50 / 150
  EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{71, 191, 200}));
  rgbToHsv(10, 20, 200, h, s, v);  // blue max: 171 + 43 * -10 / 190
  EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{169, 242, 200}));
  rgbToHsv(200, 120, 40, h, s, v);  // red max: 43 * 80 / 160
  EXPECT_EQ((std::vector<int>{h, s, v}), (std::vector<int>{21, 204, 200}));
  // hsv -> rgb with s = 200, v = 180: p = 38 and q, t from the remainder (h - 43k) * 6.
  struct Case {
    int h, r, g, b;
  } cases[] = {{20, 180, 105, 38}, {50, 156, 180, 38}, {100, 38, 180, 85},
               {150, 38, 110, 180}, {200, 132, 38, 180}, {230, 180, 38, 130}};
  for (const Case& c : cases) {
    unsigned char r, g, b;
    hsvToRgb(static_cast<unsigned char>(c.h), 200, 180, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{c.r, c.g, c.b})) << c.h;
  }
}

TEST(ColorSpace, LabOfPrimariesMatchesPublishedValues) {
  // CIE L*a*b* (D65) of the sRGB primaries and a mid grey.
  struct Case {
    float r, g, b, L, a, bb;
  } cases[] = {{1, 0, 0, 53.24f, 80.09f, 67.20f},
               {0, 1, 0, 87.73f, -86.18f, 83.18f},
               {0, 0, 1, 32.30f, 79.19f, -107.86f},
               {0.5f, 0.5f, 0.5f, 53.39f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    float L, a, b;
    rgbToLabF(L, a, b, c.r, c.g, c.b);
    EXPECT_NEAR(L * 100.0f, c.L, 0.15f) << c.r << c.g << c.b;
    EXPECT_NEAR(a * 255.0f - 128.0f, c.a, 0.3f) << c.r << c.g << c.b;
    EXPECT_NEAR(b * 255.0f - 128.0f, c.bb, 0.3f) << c.r << c.g << c.b;
    float r, g, bl;
    labFToRgb(r, g, bl, c.L / 100.0f, (c.a + 128.0f) / 255.0f, (c.bb + 128.0f) / 255.0f);
    EXPECT_NEAR(r, c.r, 4e-3f) << c.r << c.g << c.b;
    EXPECT_NEAR(g, c.g, 4e-3f) << c.r << c.g << c.b;
    EXPECT_NEAR(bl, c.b, 4e-3f) << c.r << c.g << c.b;
    unsigned char L8, a8, b8;
    srgbToLab(static_cast<unsigned char>(c.r * 255), static_cast<unsigned char>(c.g * 255),
              static_cast<unsigned char>(c.b * 255), L8, a8, b8);
    // Bytes truncate, and 0.5 becomes 127 / 255.
    EXPECT_NEAR(L8, c.L * 2.55f, 1.5f);
    EXPECT_NEAR(a8, c.a + 128.0f, 1.5f);
    EXPECT_NEAR(b8, c.bb + 128.0f, 1.5f);
  }
  // Dark sRGB values decode linearly (c / 12.92) and give L* = 903.3 Y.
  float L, a, bb;
  rgbToLabF(L, a, bb, 0.02f, 0.02f, 0.02f);
  EXPECT_NEAR(L * 100.0f, 903.3f * 0.02f / 12.92f, 0.01f);
  // The dark end: L* 5 lies on the linear segment, Y = L / 903.3.
  float r, g, b;
  labFToRgb(r, g, b, 0.05f, 128.0f / 255.0f, 128.0f / 255.0f);
  const float Y = 5.0f / 903.3f, e = 1.055f * std::pow(Y, 1.0f / 2.4f) - 0.055f;
  EXPECT_NEAR(r, e, 2e-3f);
  EXPECT_NEAR(g, e, 2e-3f);
  EXPECT_NEAR(b, e, 2e-3f);
}

TEST(ColorSpace, YCrCbOfKnownColours) {
  // Y = 0.299 R + 0.587 G + 0.114 B, Cr = 0.713 (R - Y) + 0.5, Cb = 0.564 (B - Y) + 0.5.
  float y, cr, cb;
  rgbToYCrCbF(y, cr, cb, 1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(y, 0.299f, 1e-6f);
  EXPECT_NEAR(cr, 0.5f + 0.713f * 0.701f, 1e-6f);
  EXPECT_NEAR(cb, 0.5f - 0.564f * 0.299f, 1e-6f);
  rgbToYCrCbF(y, cr, cb, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(y, 0.114f, 1e-6f);
  EXPECT_NEAR(cb, 0.5f + 0.564f * 0.886f, 1e-6f);
  float r, g, b;
  yCrCbToRgbF(r, g, b, 0.5f, 0.6f, 0.3f);  // r = y + 1.403 dcr, g = y - 0.714 dcr - 0.344 dcb, b = y + 1.773 dcb
  EXPECT_NEAR(r, 0.5f + 0.1403f, 1e-6f);
  EXPECT_NEAR(g, 0.5f - 0.0714f + 0.0688f, 1e-6f);
  EXPECT_NEAR(b, 0.5f - 0.3546f, 1e-6f);
}

TEST(ColorSpace, StretchedLabKeepsGreysNeutral) {
  // The stretched Lab works on linear values: a grey g has Y = g / 255 and
  // X / Xn = Z / Zn = Y, so a and b sit on their offsets 119 and 136, and L8 is
  // 2.55 L*(Y). Back from (L8, 119, 136) comes the grey of L*: r = g = b.
  auto lstar = [](double Y) { return Y > 0.008856 ? 116.0 * std::cbrt(Y) - 16.0 : 903.3 * Y; };
  for (int g = 0; g < 256; g += 5) {
    unsigned char L, a, b;
    rgbToLabStretched(g, g, g, L, a, b);
    EXPECT_EQ(a, 119) << g;
    EXPECT_EQ(b, 136) << g;
    EXPECT_NEAR(L, 2.55 * lstar(g / 255.0) + 0.5, 1.0) << g;
  }
  for (int L8 = 0; L8 < 256; L8 += 5) {
    const double L = L8 * 100.0 / 255.0, fy = (L + 16.0) / 116.0;
    const double Y = fy * fy * fy > 0.008856 ? fy * fy * fy : L / 903.3;
    unsigned char r, g, b;
    labStretchedToRgb(L8, 119, 136, r, g, b);
    EXPECT_NEAR(r, 255.0 * Y, 1.0) << L8;
    EXPECT_NEAR(g, 255.0 * Y, 1.0) << L8;
    EXPECT_NEAR(b, 255.0 * Y, 1.0) << L8;
  }
}
