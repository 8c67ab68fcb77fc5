/*
 * Turns one face's key points and head angles into action bits and scores, one call at a time. The
 * config bits choose the detectors, which share a single timestamp; a bit is set when its measure
 * passes a threshold. Eyes and head run first because either can mark the face as moving, which
 * holds back the brow detector. The lips are judged from the current points alone.
 */
#include "filter/FaceActionState.h"

#include <algorithm>
#include <cmath>

#include "filter/face_clock.h"
#include "track106/eye/eye_state.h"
#include "human_action/face_action_thresholds.h"

namespace dovoradad {

namespace {

constexpr std::array<int, 8> kLeftEye = {52, 53, 72, 54, 55, 57, 73, 56};
constexpr std::array<int, 8> kRightEye = {58, 59, 75, 60, 61, 63, 76, 62};
constexpr std::array<int, 5> kLeftBrow = {33, 34, 35, 36, 37};
constexpr std::array<int, 5> kRightBrow = {38, 39, 40, 41, 42};

float Dist(gx_pointf_t a, gx_pointf_t b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool Bit(uint64_t config, int bit) { return (config >> bit) & 1u; }

}  // namespace

FaceActionState::FaceActionState(int id, const float* lips_thresholds)
    : id_(id),
      brow_left_(kLeftBrow, kLeftEye),
      brow_right_(kRightBrow, kRightEye),
      eye_left_(kLeftEye),
      eye_right_(kRightEye),
      lips_(lips_thresholds) {}

FaceActionState::~FaceActionState() { eye_state_destroy(eyeState); }

int eye_state_attach(FaceActionState& state, ModelPackage* package) {
  // An attached handle is never replaced, so it cannot leak. A return of 1 means that this call
  // created it.
  if (package == nullptr || state.eyeState != nullptr) return 0;
  return eye_state_create(package, &state.eyeState, 0) == 0 ? 1 : 0;
}

bool FaceActionState::update(uint64_t config, du_zadero_face_t* face, float* R) {
  // Missing arguments also return true, so the result does not show whether the face was
  // processed.
  if (face == nullptr || R == nullptr) return true;
  face->face_action = 0;
  // Config bit b is kept at index b - 1; bit 0 is not used here.
  for (int b = 1; b <= 7; ++b) enabled_[b - 1] = Bit(config, b);
  auto enabled = [&](int bit) { return enabled_[bit - 1]; };
  const int64_t now = face_clock_now_ms();
  bool moving = false;
  const du_zadero_106_t& f = face->face106;
  const gx_pointf_t* p = f.points_array;
  constexpr int n = 106;

  // The blink score is written on each processed call, as 0 when the detector is off. The other
  // entries of R keep the caller's values when their step is skipped.
  float e = 0;
  if (enabled(1)) {
    eye_left_.update(p, n, now);
    eye_right_.update(p, n, now);
    e = std::max(eye_left_.score(), eye_right_.score());
  }
  R[kScoreEyeBlink] = e;
  if (e > face_action_threshold(kEyeBlinkThreshold)) {
    if (enabled(1)) face->face_action |= DU_ZADERO_EYE_BLINK;
    moving = true;
  }

  if (enabled(2)) {
    mouth_.update(p, n, now);
    R[kScoreMouthAh] = mouth_.score();
    if (R[kScoreMouthAh] > face_action_threshold(kMouthAhThreshold))
      face->face_action |= DU_ZADERO_MOUTH_AH;
  }

  // Bit 5 also runs the head tracker, because the brow step needs to know whether the head moves.
  if (enabled(3) || enabled(4) || enabled(5)) {
    head_.update(now, f.pitch, f.yaw, f.roll);
    const std::array<float, 3> s = head_.scores();
    R[kScoreHeadPitch] = s[0];
    R[kScoreHeadYaw] = s[1];
    const float pitch_threshold = face_action_threshold(kHeadPitchThreshold);
    const float yaw_threshold = face_action_threshold(kHeadYawThreshold);
    // Half the reporting threshold is enough to block the brow step, so a head movement too small
    // to be reported can still do so.
    if (s[0] > 0.5f * pitch_threshold || s[1] > 0.5f * yaw_threshold || s[2] > 0.25f) moving = true;
    if (enabled(4) && s[0] > pitch_threshold) face->face_action |= DU_ZADERO_HEAD_PITCH;
    if (enabled(3) && s[1] > yaw_threshold) face->face_action |= DU_ZADERO_HEAD_YAW;
  }

  // On skipped calls the brow trackers receive no sample.
  if (std::fabs(f.pitch) <= 60 && std::fabs(f.yaw) <= 60 && enabled(5) && !moving) {
    brow_left_.update(p, n, now);
    brow_right_.update(p, n, now);
    const float l = brow_left_.score(), r = brow_right_.score();
    R[kScoreBrowJump] = std::max(l, r);
    const float t = face_action_threshold(kBrowJumpThreshold);
    if (l > t || r > t) face->face_action |= DU_ZADERO_BROW_JUMP;
  }

  if (lips_ != nullptr) {
    const float W = Dist(p[84], p[90]);
    const float corners = Dist(p[74], p[77]);
    // Coinciding points measure nothing: no lips scores, no lips bits.
    if (W > 0.f && corners > 0.f) {
      // With W = 45 and corners = 50, a is 0.5 and the score before clamping is 0.75.
      const float a = W / corners / 1.8f;
      R[kScoreLipsUpward] = clamp_score((a - 0.25f) * 3);
      const float b = Dist(p[82], p[83]) / W;
      R[kScoreLipsPouted] = clamp_score((b - 0.75f) * 4);
      // The pouted test runs only when upward is not reported, so one call never sets both bits.
      // The two scores are written even with bits 6 and 7 off.
      if (a > lips_[0] && enabled(6)) {
        face->face_action |= DU_ZADERO_FACE_LIPS_UPWARD;
      } else {
        const float o = Dist(p[98], p[87]);
        // The setting is rescaled to a narrow range of b: 0.5 requires a ratio above 0.9, and 1.0
        // one above 0.95.
        if (Dist(p[87], p[49]) < 1.5f * o && Dist(p[87], p[102]) < 3 * o &&
            b > (static_cast<double>(lips_[1]) - 0.5) / 10 + static_cast<double>(0.9f) &&
            std::fabs(f.yaw) <= 30 && enabled(7))
          face->face_action |= DU_ZADERO_FACE_LIPS_POUTED;
      }
    }
  }
  return true;
}

}  // namespace dovoradad
