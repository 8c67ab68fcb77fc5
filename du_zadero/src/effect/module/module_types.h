// Module type ids: the "type" of a part in an effect package description.
// The machinery, the render manager and the sticker engine branch on these.
#pragma once

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kSticker2DType = 0;
constexpr int kSoundType = 1;
constexpr int kFilterType = 3;
constexpr int kDeformationType = 4;
constexpr int kMakeupType = 5;
constexpr int kBackgroundEdgeType = 6;
constexpr int kAvatarType = 9;
constexpr int kFaceExchangeType = 10;
constexpr int kFaceMattingType = 11;
constexpr int kPersonCloneType = 15;
constexpr int kMaskFillType = 16;
constexpr int kHeadAnimationType = 17;
constexpr int kTryOnType = 19;
constexpr int kMicroPlasticType = 22;
constexpr int kSparkleType = 28;

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
