// Generated layer images of the makeup demos, drawn on the standard face
// (750 x 1334 standard pixels) from the standard record's points.
#pragma once

#include <functional>
#include <vector>

struct LayerImage {
  int width = 0, height = 0;
  int x0 = 0, y0 = 0;  // standard pixel of the image's top-left corner
  int scale = 1;       // standard pixels per image pixel
  std::vector<unsigned char> rgba;
};

// Float section `section` (0: the 240 points, 3: the open-mouth face's,
// 5: the eyeball mesh, 7: the face stretch's texture coordinates) of the
// library's standard face record in the source tree; false when it cannot
// be read.
bool StandardRecordSection(int section, std::vector<float>& floats);

// The standard face's 240 record points, those of its open-mouth variant
// and its 2 eyeball centres (standard pixels), read from the library's
// record in the source tree; false when it cannot be read.
bool StandardFace(std::vector<float>& points, std::vector<float>& openMouth,
                  std::vector<float>& eyeballCentres);

// An image of colour `rgb` whose alpha is coverage(x, y) in [0, 1] at the
// standard pixel (x, y), 4 x 4 samples per image pixel.
LayerImage PaintLayer(int x0, int y0, int width, int height, int scale, const unsigned char rgb[3],
                      const std::function<double(double, double)>& coverage);

// The lips of the open-mouth standard face `openMouth` (record points):
// colour `rgb` between its outer lip line (points 176-192, 239-225) and its
// inner one (193-209, 224-210), on an image at scale 1 around them.
LayerImage LipsLayer(const std::vector<float>& openMouth, const unsigned char rgb[3]);

// Soft ellipse: 1 in the middle falling smoothly to 0 at the rim.
double SoftEllipse(double x, double y, double cx, double cy, double rx, double ry);
// Whether (x, y) lies inside the polygon of the record points `ring`.
bool InsideRing(const std::vector<float>& points, const std::vector<int>& ring, double x, double y);
