// The open hand networks turned into this library's hand packages: the palm
// detector as a region-proposal detector whose boxes are hand boxes, and the
// 21-point hand landmark network as the hand aligners' network (box and
// points, presence score, handedness classes, fingertips and the fingers'
// visibility), with the z-scored patch of the aligners mapped back to the
// network's own [0, 1] input range.
#pragma once

#include <map>
#include <string>

#include "graph_convert.h"

namespace model_convert {

// The four members taken from the npm package.
struct HandModels {
  std::string palm_json, palm_weights;          // handdetect.json / .bin
  std::string landmark_json, landmark_weights;  // handlandmark-lite (or -full) .json / .bin
};

// `landmarks`: the landmark network's member name without its extension,
// "handlandmark-lite" or the larger and more accurate "handlandmark-full"
// (same inputs, outputs and ops).
HandModels LoadHandModels(const std::string& folder,
                          const std::string& landmarks = "handlandmark-lite");

constexpr int kPalmSide = 256;        // the palm network's own input side
// The detector's first size: the frame's long side at kPalmSide less a
// margin at the mean on every side, so that the input stays kPalmSide.
constexpr int kPalmMargin = 12;
// The detector's second size: the frame's long side and the margin at the
// mean around it (hands that fill the frame), and the score a box must reach
// to spare that size.
constexpr int kPalmRetrySide = 96, kPalmRetryMargin = 16;
constexpr float kPalmSureScore = 0.95f;
// The short side the detector's package declares with the long side at
// kPalmSide: a 16:9 frame's 144 rounded up to the detector's divisor 32,
// the input nearly every camera frame runs at, whether it is held across
// or upright. The engine chooses each layer's algorithm at the declared
// shape: declared as a 256 square, the race gave a quarter of the 256 x 10 x
// 16 1x1 layers a product that runs them a third slower at this shape.
constexpr int kPalmDeclaredShort = 160;
constexpr float kPalmAnchor = 256.0f;  // its fixed anchor, 1.0 x its input
constexpr int kLandmarkSide = 224;
constexpr int kHandPoints = 21;
// The detector's hand box: the palm box moved along the palm's axis (wrist
// to the middle finger's base) by kHandShift axes, towards the fingers
// whichever way the hand points, and grown by kHandBoxScale.
constexpr float kHandBoxScale = 2.0f;
constexpr float kHandShift = 0.5f;
// The detector's turn classes: kTurnClasses directions, clockwise from up
// in equal steps; a direction's score is the palm's times
// e^(-kTurnSharpness d), d the input pixels by which it falls behind the
// leading direction along the palm's axis. The decoder reports the best
// class as the box's rotation and the aligners turn the hand's first patch
// by it: with quarter turns that patch could be 45 degrees off the hand, and
// more where the palm's axis leans, and the landmark network then read some
// hands as the other hand with the fingers in mirror order (a picture turned
// 120 degrees went to a patch turned 180). A sixteenth keeps the first
// patch within about 11 degrees of the palm's axis.
constexpr int kTurnClasses = 16;
constexpr float kTurnSharpness = 1.0f;
// The aligners' patch is z-scored plane by plane; the network was trained on
// [0, 1] planes. Mean and deviation of the planes of hand patches in that
// range bring the z-scored planes back near the network's input.
constexpr float kPatchMean = 0.5f, kPatchDeviation = 0.25f;

// The palm network with hand-box heads: "score_s8", "delta_s8", "score_s16",
// "delta_s16", "score_s32", "delta_s32" (2, 2 and 6 anchors; the scores are
// kTurnClasses classes an anchor, the hand's turn clockwise in steps of
// 360 / kTurnClasses degrees, channel q x anchors + a). The description is built for an input of `height` x
// `width` (multiples of 32), or a square of `side`.
ConvertedNet ConvertPalm(const HandModels& models, int height, int width);
inline ConvertedNet ConvertPalm(const HandModels& models, int side = kPalmSide) {
  return ConvertPalm(models, side, side);
}
// The palm network as it is (description at `side`): the logits "cls_s8",
// "cls_s16", "cls_s32" and the regressors "reg_s8", "reg_s16", "reg_s32"
// (18 values an anchor: box centre offset and size, 7 palm points).
ConvertedNet ConvertPalmRaw(const HandModels& models, int side = kPalmSide);

// The landmark network as it is (input "data": R, G, B planes in [0, 1]
// reversed to B, G, R; description at `side`): "landmarks" (21 x (x, y, z)
// in input pixels), "handflag" and "handedness" (sigmoids).
ConvertedNet ConvertLandmarksRaw(const HandModels& models, int side = kLandmarkSide);
// The aligners' network (input: z-scored B, G, R planes of 224 x 224):
// "box_points" (landmark box left, top, right, bottom; index tip, thumb tip,
// wrist), "handflag", "handedness2" (1 - p, p), "fingertips" (thumb to little
// finger), "presence2" (1 - flag, flag) and the raw "landmarks".
ConvertedNet ConvertHandAligner(const HandModels& models);

// Package bytes keyed by member name: "hand_detect.model",
// "hand_track.model" and the outer "hand_video.model".
std::map<std::string, std::string> WriteHandPackages(const HandModels& models);
// The key-point aligners' package alone (the "hand_track.model" kind).
std::string WriteHandTrackPackage(const HandModels& models, const std::string& meta_name);

}  // namespace model_convert
