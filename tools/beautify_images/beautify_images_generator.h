// The beautify filters' built-in images.
//
// Square colour tables ("clearTable", "brightFace") are 512 x 512 RGB images
// of 8 x 8 tiles of 64 x 64: tile n (column n mod 8, row n / 8) holds blue
// level n / 63, and texel (i, j) of a tile red i / 63 and green j / 63.
//
// Standard-face masks are 750 x 1334 RGB images over the standard face (the
// 240 points of section 1 of "2DFaceKeyPoints", in pixels of that image).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace beautify_images {

struct Image {
  std::string name;  // built-in record name
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGB, or RGBA when channels is 4
  int channels = 3;
};

constexpr int kTableSide = 512;
constexpr int kStandardWidth = 750;
constexpr int kStandardHeight = 1334;

// The colour a square table stores for (r, g, b) in [0, 1].
using ColourMap = void (*)(const float in[3], float out[3]);
// Clarity: colour differences from the luma pushed out by 1.3; greys kept.
void ClearColour(const float in[3], float out[3]);
// Brightening of skin: log(1 + 0.6 x) / log(1.6) per channel.
void BrightColour(const float in[3], float out[3]);
Image SquareTable(const std::string& name, ColourMap map);

// "standardFaceMask": outside the face (0, 0, 0); skin (1, 1, 1) (blue is
// the smoothing weight); lips (1, 1, 0); the eyes (0, 0, 1), an ellipse
// around each pupil reaching past the eye corners and lids.
// "sharpen_face_mask": red is the sharpening weight: 0.5 on the skin, 1.0 on
// the eyes, brows and lips, 0 outside the face.
// False when the points are fewer than 106.
bool StandardFaceMask(const std::vector<float>& standardPoints, Image& out);
bool SharpenFaceMask(const std::vector<float>& standardPoints, Image& out);

// Eye ellipse of the standard face: centre key point 74 (77), half axes
// 0.75 |P55 - P52| and |P72 - P73| (0.75 |P61 - P58| and |P75 - P76|).
bool InsideStandardEye(const std::vector<float>& points, int eye, float x, float y);

// "beautifyMask" (750 x 1334 RGBA over the standard face), the regions of
// the face reshape's local retouches: red the band under each eye (dark
// circles), green the nasolabial folds (a band from each nose wing to the
// mouth corner), blue the eyes (InsideStandardEye), alpha the mouth opening
// (inner lip points 96-103, the teeth). False when the points are fewer
// than 106.
bool BeautifyMask(const std::vector<float>& standardPoints, Image& out);
// Per-pixel channel values of "beautifyMask" at (x, y) of the standard face.
void BeautifyMaskAt(const std::vector<float>& standardPoints, float x, float y, float rgba[4]);

// "appleMusle": 128 x 128 grey cheek highlight, exp(-4 r^2) faded to 0 at
// r = 1 (r: distance from the centre over half the side).
Image AppleHighlight();
float AppleHighlightAt(float r);

// "lookupWhiten": 256 x 1, entry i = log(1 + 2 x) / log(3) with x = i / 255.
Image WhitenLookup();
float WhitenCurve(float x);

// Section 1 of a "2DFaceKeyPoints" record; empty when it cannot be read.
std::vector<float> StandardPointsFromRecord(const std::vector<uint8_t>& record);

}  // namespace beautify_images
