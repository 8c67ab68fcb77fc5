// Single-pixel conversions between RGB and HSV, YCrCb and CIE Lab (sRGB
// primaries, D65 white), in 8-bit and single-precision forms.
#pragma once

namespace imgbase {

// 8-bit HSV with the hue in 0..255 (43 steps per sector).
void rgbToHsv(unsigned char r, unsigned char g, unsigned char b, unsigned char& h,
              unsigned char& s, unsigned char& v);
void hsvToRgb(unsigned char h, unsigned char s, unsigned char v, unsigned char& r,
              unsigned char& g, unsigned char& b);

// Floating YCrCb with the chroma centred on 0.5.
void rgbToYCrCbF(float& y, float& cr, float& cb, float r, float g, float b);
void yCrCbToRgbF(float& r, float& g, float& b, float y, float cr, float cb);

// 8-bit Lab of linear RGB, a and b stretched to fill 0..255.
void rgbToLabStretched(unsigned char r, unsigned char g, unsigned char b, unsigned char& L,
                       unsigned char& a, unsigned char& bb);
void labStretchedToRgb(unsigned char L, unsigned char a, unsigned char bb, unsigned char& r,
                       unsigned char& g, unsigned char& b);

// Lab of sRGB-encoded colour: floating (each 0..1) and 8-bit (L*255/100,
// a + 128, b + 128).
void rgbToLabF(float& L, float& a, float& bb, float r, float g, float b);
void labFToRgb(float& r, float& g, float& b, float L, float a, float bb);
void srgbToLab(unsigned char r, unsigned char g, unsigned char b, unsigned char& L,
               unsigned char& a, unsigned char& bb);
void labToSrgb(unsigned char L, unsigned char a, unsigned char bb, unsigned char& r,
               unsigned char& g, unsigned char& b);

}  // namespace imgbase
