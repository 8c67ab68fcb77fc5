// Key-frame animations of head copies: GXHeadAnimation turns its key frames
// into one HeadTransform at a time; GXGroupHeadAnimation combines its own
// motion with each child's into one 3x3 matrix per visible child. Lengths are
// in a unit the caller gives (the face width), times in milliseconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "effect/module/json_read.h"

namespace dovoradad {
namespace ar {
namespace effect {

struct HeadTransform {
  bool visible = false;
  float x = 0.0f;
  float y = 0.0f;
  float rotate = 0.0f;  // degrees
  float scale = 1.0f;
};

struct HeadKeyFrame {
  float time = 0.0f;  // ms
  HeadTransform transform;
};

class GXHeadAnimation {
 public:
  GXHeadAnimation() = default;
  virtual ~GXHeadAnimation() = default;
  // 0, or -8 at the first missing key (the key frames read before it stay).
  virtual int parse(const Json& object);

  static int readTransform(const Json& object, HeadTransform& out);

  // The playing value at t: looped by the loop count, neutral and hidden
  // before the first key frame.
  HeadTransform transformAt(float t) const;
  HeadTransform interpolate(float t) const;
  HeadTransform firstTransform() const;
  HeadTransform lastTransform() const;

  const std::vector<HeadKeyFrame>& keyFrames() const { return keyFrames_; }
  int32_t loopCount() const { return loopCount_; }

 protected:
  std::vector<HeadKeyFrame> keyFrames_;
  int32_t loopCount_ = 1;

 private:
  // Evaluation cache: the segment found last.
  mutable int32_t startIndex_ = -1;
  mutable float startTime_ = 3.4028235e38f;
  mutable int32_t endIndex_ = -1;
  mutable float endTime_ = -3.4028235e38f;
};

using HeadAnimationLookup = std::function<std::shared_ptr<GXHeadAnimation>(int32_t id)>;

class GXGroupHeadAnimation : public GXHeadAnimation {
 public:
  // lookup finds the children by id (the module's table).
  explicit GXGroupHeadAnimation(HeadAnimationLookup lookup) : lookup_(std::move(lookup)) {}
  int parse(const Json& object) override;

  using Evaluator = std::function<HeadTransform(float t, const GXHeadAnimation& animation)>;
  // Column-major 3x3 matrices, one per visible child, in child order.
  std::vector<std::vector<float>> computeMatrices(const Evaluator& evaluate, float t,
                                                  float unit) const;
  std::vector<std::vector<float>> getPlayingHeadTransformMatrices(float t, float unit) const;
  std::vector<std::vector<float>> getFirstFrameHeadTransformMatrices(float unit) const;
  std::vector<std::vector<float>> getLastFrameHeadTransformMatrices(float unit) const;

  const std::vector<std::shared_ptr<GXHeadAnimation>>& children() const { return children_; }
  float delay() const { return delay_; }

 private:
  std::vector<std::shared_ptr<GXHeadAnimation>> children_;
  HeadAnimationLookup lookup_;
  float delay_ = 0.0f;
};

// The matrix of a transform: scale, rotate (degrees, counter-clockwise in a
// y-up frame), then translate by unit * (x, y); column-major.
void HeadTransformMatrix(const HeadTransform& t, float unit, float out[9]);
// Column-major c = a * b.
void MultiplyMat3(const float a[9], const float b[9], float c[9]);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
