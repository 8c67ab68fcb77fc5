// What the demos tell of a face's skin from its 106 points and the picture,
// where the library has no skin or hair network: the face's outline, the
// colour of its skin, and a skin mask that stands in for a skin
// segmentation's. Shared by the whitening of the effect and beautify demos
// and by the stand-in hair mask of the try-on demo, which must never colour
// what these call skin.
#pragma once

#include <vector>

#include "du_zadero_human_action.h"

// Luma and the two chroma differences (BT.601, 0..255) of an RGB pixel.
struct Ycc {
  double y, cb, cr;
};
Ycc YccOf(const unsigned char* rgb);

// A colour as the median and spread (median absolute deviation, as a
// standard deviation) of its pixels' Y, Cb and Cr. The spreads have a floor
// (8 for luma, `chroma` for chroma), or an even patch (dark hair in a small
// photograph) would put every other pixel far away.
struct ColourModel {
  Ycc median{}, spread{};

  ColourModel(const std::vector<Ycc>& pixels, double chroma);
  // How far a colour lies from the model, in spreads, luma counting
  // `weight` times. With `lit`, a brighter colour is compared with the
  // model's colour in a highlight: mixed with the light's white, its chroma
  // goes toward grey.
  double distance(const Ycc& c, double weight, bool lit) const;
};

// A W x H byte map's mean over a (2r + 1)-square, its edges repeated.
std::vector<unsigned char> BoxMean(const std::vector<unsigned char>& in, int W, int H, int r);
// A square minimum filter of radius r over a W x H byte map.
std::vector<unsigned char> Erode(const std::vector<unsigned char>& in, int W, int H, int r);

// The face's own axes: `right` from contour point 0 to 32, `up` away from
// the chin (point 16), coordinates from the middle of points 0 and 32.
struct FaceFrame {
  double cx = 0, cy = 0, width = 0;  // width: from point 0 to 32
  double rx = 1, ry = 0, ux = 0, uy = -1;
  // False for a face too small or malformed to measure.
  bool valid = false;

  explicit FaceFrame(const du_zadero_106_t& face);
  double across(double x, double y) const { return (x - cx) * rx + (y - cy) * ry; }
  double up(double x, double y) const { return (x - cx) * ux + (y - cy) * uy; }
  // The picture position of face coordinates (a, b).
  double x(double a, double b) const { return cx + a * rx + b * ux; }
  double y(double a, double b) const { return cy + a * ry + b * uy; }
};

// How far up the forehead reaches above the middle of points 0 and 32 (face
// coordinates): the top of the nose bridge (point 43) and 1.3 times the
// bridge's length (point 43 to 49) above it, where a hairline lies.
double ForeheadTop(const du_zadero_106_t& face, const FaceFrame& frame);

// The face's outline as a closed polygon (x, y pairs): the contour (points 0
// to 32), then a half ellipse over the forehead from 32 back to 0 up to the
// forehead's top. Everything inside is the face's skin, or what covers it.
std::vector<float> FaceOutline(const du_zadero_106_t& face, const FaceFrame& frame);

// An outline (x, y pairs) stretched across the face by `factor` about its
// middle line.
std::vector<float> WidenOutline(const std::vector<float>& outline, const FaceFrame& frame, double factor);

// Whether (x, y) lies inside the polygon `xy` (x, y pairs).
bool InsidePolygon(const std::vector<float>& xy, double x, double y);

// The colour of the face's skin: the cheeks and the nose between the mouth
// and the eyes. False when the face shows too little of them.
bool SkinColour(const std::vector<unsigned char>& rgba, int W, int H, const du_zadero_106_t& face,
                ColourModel* skin);
// How far a pixel's colour lies from the skin's, in spreads: luma counts
// 0.4 times (skin lit otherwise than the cheeks is still skin) and a
// brighter pixel is compared with the skin in a highlight.
double SkinDistance(const ColourModel& skin, const Ycc& c);

// A skin mask of the face, one byte per picture pixel (255 on skin): inside
// the face's outline, off the brows, eyes and lips, where the colour lies
// within 3 spreads of the skin's or, below the brows, within 4.5 and joined
// to such skin, and
// the patches within 8 that neither the outline's edge nor a colour further
// off reaches (shadows and highlights within the face, not a moustache);
// its edges fade out inward over some 8% of
// the face's width. Empty when the face cannot be measured.
std::vector<unsigned char> FaceSkinMask(const std::vector<unsigned char>& rgba, int W, int H,
                                        const du_zadero_106_t& face);

// The skin masks of every face, the largest value of each pixel; empty when
// no face can be measured.
std::vector<unsigned char> SkinMaskOfFaces(const std::vector<unsigned char>& rgba, int W, int H,
                                           const std::vector<du_zadero_face_t>& faces);
