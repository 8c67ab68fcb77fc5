// The open iris network turned into the eyeball model's package: one grey
// patch centred between the eyes goes in, the two iris centres come out.
// The iris network sees one eye of 64 x 64 pixels, an image-left eye as it
// is and an image-right eye mirrored (it was trained on one side), so the
// package's network cuts the patch into its two halves, mirrors the right
// one, runs both halves as a batch of two and maps the mirrored centre back.
#pragma once

#include <map>
#include <string>

#include "graph_convert.h"

namespace model_convert {

// The two members taken from the npm package.
struct IrisModel {
  std::string json, weights;  // iris.json / .bin
};

IrisModel LoadIrisModel(const std::string& folder);

constexpr int kIrisSide = 64;           // the iris network's own input side
constexpr int kIrisPoints = 5;          // centre first, then four points on the iris edge
constexpr int kEyeContourValues = 213;  // 71 points of eye contour and brow, (x, y, z)
// The eyeball model's patch is z-scored; the iris network was trained on
// [0, 1] planes. Mean and deviation of grey eye-region patches in that range
// bring the z-scored patch back near the network's input.
constexpr float kEyePatchMean = 0.45f, kEyePatchDeviation = 0.2f;

// The iris network as it is (input "data": the R, G, B planes in [0, 1] of
// one eye, reversed to B, G, R; batch of any size): "iris" (5 x (x, y, z) in input pixels) and
// "contours" (71 x (x, y, z)).
ConvertedNet ConvertIrisRaw(const IrisModel& model);
// The eyeball model's network: input "data", one z-scored grey plane of
// 64 x 128 (image-left eye in the left half); output "eyes": the iris
// centres (x0, y0, x1, y1) of the image-left and image-right eye in input
// pixels, pixel centres at whole coordinates.
ConvertedNet ConvertEyeball(const IrisModel& model);

// Package bytes keyed by member name: "eyeball.model".
std::map<std::string, std::string> WriteEyePackages(const IrisModel& model);

}  // namespace model_convert
