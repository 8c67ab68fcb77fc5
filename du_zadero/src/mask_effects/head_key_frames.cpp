/*
 * Reads key-frame animations from JSON and evaluates them at a time in milliseconds. transformAt
 * folds the time into the loop and hands it to interpolate, which blends the two key frames around
 * it. A group evaluates its own motion and each child's, then multiplies them into one matrix per
 * visible child. Children are looked up while the group is parsed, so they must be in the lookup's
 * table before that. Evaluation is const but updates a cached segment, so one animation must not
 * be evaluated on two threads at once.
 */
#include "mask_effects/head_key_frames.h"

#include <cmath>
#include <string>

#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Required keys count only with a value of their own type.
const Json* KeyFrameNumber(const Json& object, const char* key) {
  const Json& v = JsonMember(object, key);
  return v.is_number() ? &v : nullptr;
}

void LogMissingValue(const char* key) {
  DZ_LOGE("failed to get json value of the field: \"%s\"", key);
}

// No shift, no turn and scale 1, from the defaults of HeadTransform; only the visibility is chosen
// here.
HeadTransform NeutralTransform(bool visible) {
  HeadTransform t;
  t.visible = visible;
  return t;
}

float Lerp(float a, float b, float f) { return a * (1.0f - f) + b * f; }

}  // namespace

// Fills out field by field, so after a -8 the fields before the bad one are already written; parse
// then drops the whole frame. The visibility must be a real boolean: a 1 is refused.
int GXHeadAnimation::readTransform(const Json& object, HeadTransform& out) {
  auto missing = [](const char* key) {
    DZ_LOGE("failed to get value of field: \"%s\"", key);
    return -8;
  };
  const Json& visible = JsonMember(object, "visible");
  if (!visible.is_boolean()) return missing("visible");
  out.visible = visible.get<bool>();
  const Json& position = JsonMember(object, "position");
  if (!position.is_object()) return missing("position");
  const Json* x = KeyFrameNumber(position, "x");
  if (!x) return missing("x");
  out.x = static_cast<float>(x->get<double>());
  const Json* y = KeyFrameNumber(position, "y");
  if (!y) return missing("y");
  out.y = static_cast<float>(y->get<double>());
  const Json* scale = KeyFrameNumber(object, "scale");
  if (!scale) return missing("scale");
  out.scale = static_cast<float>(scale->get<double>());
  const Json* rotate = KeyFrameNumber(object, "rotate");
  if (!rotate) return missing("rotate");
  out.rotate = static_cast<float>(rotate->get<double>());
  return 0;
}

// Key frames are appended in the order of the array and never sorted, so the times are expected to
// rise. A second call would add to the frames of the first.
int GXHeadAnimation::parse(const Json& object) {
  const Json* loop = KeyFrameNumber(object, "loop");
  if (!loop) {
    LogMissingValue("loop");
    return -8;
  }
  // Zero or a negative count loops without end, as transformAt reads it.
  loopCount_ = JsonInt(*loop);
  const Json& frames = JsonMember(object, "key_frames");
  if (!frames.is_array()) {
    LogMissingValue("key_frames");
    return -8;
  }
  for (const Json& element : frames) {
    const Json* time = KeyFrameNumber(element, "time");
    if (!time) {
      LogMissingValue("time");
      return -8;
    }
    const Json& transform = JsonMember(element, "transform");
    if (!transform.is_object()) {
      LogMissingValue("transform");
      return -8;
    }
    HeadKeyFrame frame;
    frame.time = static_cast<float>(time->get<double>());
    if (readTransform(transform, frame.transform) != 0) {
      DZ_LOGE("failed to parse field: \"transform\"");
      return -8;
    }
    keyFrames_.push_back(frame);
  }
  return 0;
}

HeadTransform GXHeadAnimation::transformAt(float t) const {
  // A single key frame applies at any time, even before its own, so this check has to come before
  // the one on t0. Without key frames the animation is neutral and visible, so a group with no
  // motion of its own still shows its children.
  if (keyFrames_.size() == 1) return keyFrames_[0].transform;
  if (keyFrames_.empty()) return NeutralTransform(true);
  const float t0 = keyFrames_.front().time;
  const float tl = keyFrames_.back().time;
  if (t < t0) return NeutralTransform(false);
  // Looping needs a span: equal (or falling) first and last times would
  // divide by zero. The loop number is compared in double so a long run
  // cannot overflow an int.
  if (tl > t0) {
    // With key frames from 100 to 600 ms, t = 1350 gives 1250 / 500 = 2.5, so 2 loops are
    // complete. A loop count of 3 still plays, at 1250 mod 500 + 100 = 350 ms; a loop count of 2
    // is over and falls through to the last frame.
    const double span = static_cast<double>(tl) - t0;
    const double loops = std::trunc((static_cast<double>(t) - t0) / span);
    if (loopCount_ <= 0 || loops < static_cast<double>(loopCount_))
      return interpolate(static_cast<float>(std::fmod(static_cast<double>(t) - t0, span) + t0));
  }
  // Reached once the loops are spent or when the times span nothing. The last frame is held with
  // its own visibility, so a visible one stays on screen.
  return keyFrames_.back().transform;
}

HeadTransform GXHeadAnimation::interpolate(float t) const {
  if (keyFrames_.empty()) return NeutralTransform(true);
  const size_t n = keyFrames_.size();
  // A finite t that passes both checks lies strictly between the first and last times, so at least
  // two key frames exist and the search below has a segment to find.
  if (t >= keyFrames_.back().time) return keyFrames_.back().transform;
  if (t <= keyFrames_.front().time) return keyFrames_.front().transform;
  // Successive calls mostly stay in one segment, so it is searched again only when t leaves it.
  // The initial times are crossed over and the index is -1, which makes the first call search.
  // With times 0, 200 and 500, t = 300 stops at index 2 and the segment is 1 to 2.
  if (t < startTime_ || t > endTime_ || startIndex_ < 0) {
    // The search ends at the last key frame whatever the times.
    size_t e = 1;
    while (e < n - 1 && !(t <= keyFrames_[e].time)) ++e;
    // Key frames sharing the time t: the last of them.
    while (e + 1 < n && keyFrames_[e + 1].time == keyFrames_[e].time && t == keyFrames_[e].time)
      ++e;
    endIndex_ = static_cast<int32_t>(e);
    startIndex_ = endIndex_ - 1;
    startTime_ = keyFrames_[static_cast<size_t>(startIndex_)].time;
    endTime_ = keyFrames_[e].time;
  }
  const HeadKeyFrame& ks = keyFrames_[static_cast<size_t>(startIndex_)];
  const HeadKeyFrame& ke = keyFrames_[static_cast<size_t>(endIndex_)];
  // A key frame holds from its own time on, its visibility too: at t equal
  // to the segment's end the end frame is the answer, not the start frame's
  // visibility with the end's position. Two key frames at one time: the
  // later one.
  if (!(ke.time > ks.time) || !(t < ke.time)) return ke.transform;
  // The check above ensures a positive divisor and f below 1.
  const float f = (t - ks.time) / (ke.time - ks.time);
  HeadTransform out;
  // Visibility is not blended: a hidden start frame keeps the head hidden until the end frame's
  // time is reached.
  out.visible = ks.transform.visible;
  out.x = Lerp(ks.transform.x, ke.transform.x, f);
  out.y = Lerp(ks.transform.y, ke.transform.y, f);
  // Degrees are blended as plain numbers without wrapping: halfway from 350 to 10 is 180, the long
  // way round. This also lets 0 to 720 make two full turns.
  out.rotate = Lerp(ks.transform.rotate, ke.transform.rotate, f);
  out.scale = Lerp(ks.transform.scale, ke.transform.scale, f);
  return out;
}

// Without key frames this is hidden, unlike transformAt, which is visible then.
HeadTransform GXHeadAnimation::firstTransform() const {
  return keyFrames_.empty() ? NeutralTransform(false) : keyFrames_.front().transform;
}

HeadTransform GXHeadAnimation::lastTransform() const {
  return keyFrames_.empty() ? NeutralTransform(false) : keyFrames_.back().transform;
}

int GXGroupHeadAnimation::parse(const Json& object) {
  const Json* delay = KeyFrameNumber(object, "delay");
  if (!delay) {
    LogMissingValue("delay");
    return -8;
  }
  delay_ = static_cast<float>(delay->get<double>());
  const Json& ids = JsonMember(object, "child_id");
  if (!ids.is_array()) {
    DZ_LOGE("failed to get child id array");
    return -8;
  }
  for (const Json& id : ids) {
    const int32_t childId = JsonInt(id);
    // An unknown id, or an empty lookup, costs only that child and not the group. An id listed
    // twice is kept twice and gives two equal matrices.
    std::shared_ptr<GXHeadAnimation> child = lookup_ ? lookup_(childId) : nullptr;
    if (!child) {
      DZ_LOGW("an invalid child head animatin id %d is referenced for multi head", childId);
      continue;
    }
    children_.push_back(std::move(child));
  }
  if (GXHeadAnimation::parse(object) != 0) {
    DZ_LOGE("failed to parse group head animation");
    return -8;
  }
  return 0;
}

// The scale does not touch the shift. With scale 2, rotate 90, unit 100 and x = 0.5, the point (1,
// 0) turns and grows to (0, 2), then moves to (50, 2).
void HeadTransformMatrix(const HeadTransform& t, float unit, float out[9]) {
  const float radians = t.rotate * 0.017453292f;
  const float c = std::cos(radians), s = std::sin(radians);
  out[0] = t.scale * c;
  out[1] = t.scale * s;
  out[2] = 0.0f;
  out[3] = -t.scale * s;
  out[4] = t.scale * c;
  out[5] = 0.0f;
  out[6] = unit * t.x;
  out[7] = unit * t.y;
  out[8] = 1.0f;
}

// The result is written while a and b are still being read, so c must not be the same array as
// either.
void MultiplyMat3(const float a[9], const float b[9], float c[9]) {
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row)
      c[col * 3 + row] = a[row] * b[col * 3] + a[3 + row] * b[col * 3 + 1] +
                         a[6 + row] * b[col * 3 + 2];
}

std::vector<std::vector<float>> GXGroupHeadAnimation::computeMatrices(const Evaluator& evaluate,
                                                                      float t,
                                                                      float unit) const {
  std::vector<std::vector<float>> matrices;
  // The delay shifts only the group's own motion. With a delay of 200, t = 500 evaluates the group
  // at 300 and the children at 500.
  const HeadTransform group = evaluate(t - delay_, *this);
  if (!group.visible) return matrices;
  float g[9];
  HeadTransformMatrix(group, unit, g);
  for (const auto& child : children_) {
    const HeadTransform own = evaluate(t, *child);
    // Hidden children leave no gap, so an index into the result is not an index into children_.
    if (!own.visible) continue;
    float c[9];
    HeadTransformMatrix(own, unit, c);
    std::vector<float> m(9);
    // The child's matrix applies first, so the group turns and scales the child's offset too: a
    // child at x = 1 under a group scale of 2 sits two units away.
    MultiplyMat3(g, c, m.data());
    matrices.push_back(std::move(m));
  }
  return matrices;
}

std::vector<std::vector<float>> GXGroupHeadAnimation::getPlayingHeadTransformMatrices(
    float t, float unit) const {
  return computeMatrices(
      [](float time, const GXHeadAnimation& a) { return a.transformAt(time); }, t, unit);
}

std::vector<std::vector<float>> GXGroupHeadAnimation::getFirstFrameHeadTransformMatrices(
    float unit) const {
  // The time is ignored by this evaluator, so neither the delay nor the loop count matters here.
  return computeMatrices([](float, const GXHeadAnimation& a) { return a.firstTransform(); }, 0.0f,
                         unit);
}

std::vector<std::vector<float>> GXGroupHeadAnimation::getLastFrameHeadTransformMatrices(
    float unit) const {
  return computeMatrices([](float, const GXHeadAnimation& a) { return a.lastTransform(); }, 0.0f,
                         unit);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
