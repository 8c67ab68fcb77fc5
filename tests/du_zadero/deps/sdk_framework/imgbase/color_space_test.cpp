#include <gtest/gtest.h>

#include "ColorSpace.h"

using namespace imgbase;

TEST(ColorSpace, HsvHueSectorsAndWrap) {
  struct Case {
    int r, g, b, h, s, v;
  } cases[] = {{255, 0, 0, 0, 255, 255},   {0, 255, 0, 85, 255, 255}, {255, 0, 1, 0, 255, 255},
               {255, 0, 12, 254, 255, 255}, {0, 0, 0, 0, 0, 0},       {9, 9, 9, 0, 0, 9}};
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
