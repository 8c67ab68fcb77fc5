// The open face-analysis networks turned into this library's packages:
// - the attribute package (label model): one network over the aligned face
//   crop's centre that answers age (100 class probabilities), gender and
//   expression (7 classes) in one output vector, with the "attribute_param"
//   and "parameters" documents that name and place the categories;
// - the verification package: the same face-description network's
//   1024-value descriptor, L2-normalised, behind the verification feature
//   engine's fixed patch ("param"), and the score normalisation ("normal")
//   of the feature search.
#pragma once

#include <map>
#include <string>

#include "graph_convert.h"

namespace model_convert {

// The members taken from the npm package.
struct AnalysisModels {
  std::string describe_json, describe_weights;  // faceres-deep.json / .bin: descriptor, age, gender
  std::string emotion_json, emotion_weights;    // emotion.json / .bin: 7 expressions
};

AnalysisModels LoadAnalysisModels(const std::string& folder);

constexpr int kDescribeSide = 224;  // the description network's input side
constexpr int kEmotionSide = 64;    // the expression network's grey input side
constexpr int kAgeClasses = 100;    // ages 0 .. 99
constexpr int kEmotionClasses = 7;
constexpr int kDescriptorSize = 1024;
// The description network takes B, G, R bytes less these means.
constexpr float kDescribeMeanB = 91.4953f, kDescribeMeanG = 103.8827f, kDescribeMeanR = 131.0912f;
// Output layout of the attribute network: ages, then female and male, then
// the expressions.
constexpr int kGenderOffset = kAgeClasses;
constexpr int kEmotionOffset = kAgeClasses + 2;
constexpr int kAttributeValues = kEmotionOffset + kEmotionClasses;
// Where both networks look in the 178 x 218 aligned face crop (eyes at
// y = 112, 37.5 pixels apart; mouth centre at y = 153.5): a square of this
// side about the crop's centre.
constexpr int kFaceRegion = 140;
// Cosine similarity of two faces' descriptors at and above which they are
// taken for one person; the package's score normalisation maps it to 0.5.
constexpr float kSamePersonCosine = 0.75f;

// The description network as it is: input "data", the B, G, R planes less
// their means (kDescribeMean*) of side x side (a multiple of 32), reversed
// to R, G, B when `rgb_input` is set; outputs "age" (100 probabilities),
// "male" (the probability of a man's face) and "descriptor" (1024 values).
ConvertedNet ConvertDescribeRaw(const AnalysisModels& models, int side = kDescribeSide, bool rgb_input = false);
// The expression network as it is: input "data", one grey plane of
// byte / 127.5 - 1 of 64 x 64; output "emotion" (7 probabilities: angry,
// disgusted, afraid, happy, sad, surprised, neutral).
ConvertedNet ConvertEmotionRaw(const AnalysisModels& models);

// The attribute package's network: input "data", R, G, B planes of the
// 224 x 224 face less kDescribeMean*; output "attributes" (kAttributeValues
// values). The expression branch sees the grey picture of the same input
// scaled to 64 x 64.
ConvertedNet ConvertAttributeNet(const AnalysisModels& models);
// The verification engine's network: input "data", B, G, R planes of
// byte x 0.012549019 - 1.6 of 224 x 224; output "descriptor", unit length.
ConvertedNet ConvertVerifyNet(const AnalysisModels& models);

// Package bytes keyed by member name: "face_attribute.model" and
// "face_verify.model".
std::map<std::string, std::string> WriteAnalysisPackages(const AnalysisModels& models);

}  // namespace model_convert
