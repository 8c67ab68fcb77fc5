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

constexpr int kIrisRingPoints = 19;  // eyeball contour points per eye

// The iris network as a layer list reading `input` (B, G, R planes in
// [0, 1] of 64 x 64 eyes, any batch) and writing "iris" (5 x (x, y, z) in
// input pixels, pixel k's centre at k + 0.5) and "iris_contours" (71 x (x, y,
// z): lower lid 0-8 from corner to corner, upper lid 9-15, then the rest of
// the eye region and the brow); its layer and inner blob names start with
// "iris/".
ConvertedNet ConvertIrisLayers(const IrisModel& model, const std::string& input);

// Appends layers writing `name`, one value an eye in [0, 1], how much of the
// eyeball is seen: the smaller of two measures, each cut to [0, 1]. The
// share of the iris the lids leave open, from "iris" and "iris_contours"
// (the lids' gap over the iris's middle over the iris's width). And the
// crop's own evidence from `crops` (the eyes as the iris network sees
// them, `channels` planes in [0, 1]): how much the eye's opening varies,
// its deviation over its mean, over kEyeContrastFull. On a crop without an
// eye (a flat cover) the network still draws the lids apart; the evidence
// then is nothing.
void AddEyeVisibility(ConvertedNet& net, const std::string& name, const std::string& crops,
                      int channels);

// The deviation over mean of an eye's opening that counts as an eyeball
// fully seen (open eyes of the test photographs: 0.1 and more; a flat
// cover: 0).
constexpr float kEyeContrastFull = 0.2f;

// The visibility at which an eye counts as seen (some 0.4 of the iris open
// between the lids, or a faint iris): the aligners' eye score threshold,
// where their target score 0.8 lands; a visibility of 0.2 scores 0.4.
constexpr float kEyeSeen = 0.4f;

// Appends an InnerProduct `name` from `bottom` (eyes' five iris points) to
// a ring of kIrisRingPoints points (x, y) per eye on its iris edge: the
// ellipse through the edge points about the centre, point k at the angle
// 2 pi k / 19 from the network's +x towards its +y, every coordinate
// multiplied by `scale` and shifted by `shift`. An eye the network saw
// mirrored gets the mirror image of that order, as the result's mirror
// operation pairs the two eyes' points.
void AddIrisRing(ConvertedNet& net, const std::string& name, const std::string& bottom,
                 float scale, float shift);

// Pixels of reflected border the iris aligner's network adds on each side of
// its 64-pixel crop before it shrinks the whole back to 64: 98 / 64 = 2.3 /
// 1.5 times the crop's view, the network's own framing of an eye (2.3 eye
// widths) for the aligner's crop of a face whose eyes are an eye width apart.
constexpr int kIrisFramingBorder = 17;

// The iris aligner's network: input "data", the two eyes' grey crops
// (2 x 1 x 64 x 64, in [0, 1]; the second one mirrored); output
// "iris_points": per eye the kIrisRingPoints ring points in crop pixels
// (pixel centres at whole coordinates).
ConvertedNet ConvertIrisAligner(const IrisModel& model);

// Package bytes keyed by member name: "eyeball.model" (the eyeball model of
// the face library's eyeball interface) and "iris.model" (the iris aligner
// of the human-action eyeball target).
std::map<std::string, std::string> WriteEyePackages(const IrisModel& model);

}  // namespace model_convert
