// The open networks run on the engine over a photograph, the way the
// detector and the aligner feed them: the detector on the photograph scaled
// to a long side of 128 (B, G, R planes, (p - 127.5) / 127.5), decoded as the
// network's own anchors do; the mesh network on the 192 x 192 crop of the
// squared box widened by 0.25 on every side (bilinear, planes / 255).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "face_packages.h"

namespace model_convert {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // rows of width x 3 bytes
};

RgbImage LoadPng(const std::string& path);

// The path of the photograph `file` among the examples of the installed dlib
// library package (/usr/share/doc/libdlib<version>/examples/faces/), whatever
// its version; throws ConvertError naming the package to install when no
// version holds it.
std::string DlibExamplePhoto(const std::string& file);

struct Detection {
  std::array<double, 4> box{};  // left, top, right, bottom in image pixels
  double score = 0.0;
};

// Every anchor of the detector's outputs above `threshold`, best first, in
// the pixels of an image of the given size scaled by `scale` into the input.
std::vector<Detection> DecodeDetector(const std::map<std::string, std::vector<float>>& outputs, int input_w,
                                      int input_h, double scale, double threshold);

// The detector's input blob for an image: scaled to `long_side`, sides padded
// up to a multiple of 16 with zeros; `scale` is input pixels per image pixel.
// Three planes B, G, R for the colour network, or with `planes` 1 the luma
// plane (0.299 R + 0.587 G + 0.114 B) for the packaged grey one.
std::vector<float> DetectorInput(const RgbImage& image, int long_side, int* input_w, int* input_h, double* scale,
                                 int planes = 3);

// The aligner's patch of a box (B, G, R planes / 255) and the patch-to-image
// mapping: image = origin + patch * step.
std::vector<float> AlignerPatch(const RgbImage& image, const std::array<double, 4>& box, std::array<double, 4>* map);

struct ReferenceFace {
  std::array<double, 4> box{};
  double box_score = 0.0, face_flag = 0.0;  // face_flag: the mesh network's logit
  std::vector<MeshPoint> mesh;  // patch pixels
};

ReferenceFace MeshOnPhoto(const OpenModels& models, const std::string& photo);

}  // namespace model_convert
