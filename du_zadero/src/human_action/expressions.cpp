// Expression flags of a result: the face actions and hand gestures the
// detection reported, and head-pose, eye and mouth expressions measured here
// from each face's points against process-wide thresholds.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "du_zadero_human_action.h"
#include "human_action/face_action_thresholds.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// These index g_thresholds, whose initializers follow the same order: a new entry needs its
// default at the same position.
enum ExpressionThreshold {
  kYawUpper,
  kYawLower,
  kRollUpper,
  kRollLower,
  kPitchLower,
  kPitchUpper,
  kEyeOpen,
  kWinkW,
  kWinkX,
  kMouthOpen,
  kMouthWide,
  kPursedLips,
  kSideM,
  kSideN,
  kExpressionThresholdCount
};

// The lower limits and the last side limit are negative, because the measures are compared with
// them directly, sign included.
std::atomic<float> g_thresholds[kExpressionThresholdCount] = {
    {20.0f}, {-20.0f}, {30.0f}, {-30.0f}, {-15.0f}, {15.0f}, {0.5f},
    {0.5f},  {0.5f},   {0.5f},  {0.5f},   {0.5f},   {0.5f},  {-0.5f}};

float Threshold(ExpressionThreshold t) { return g_thresholds[t].load(std::memory_order_relaxed); }
void SetThreshold(ExpressionThreshold t, float v) {
  g_thresholds[t].store(v, std::memory_order_relaxed);
}

struct Point {
  float x, y;
};

float Dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// 8 x cos of the angle at m between a and b; false when a or b is m.
bool SideMeasure(Point m, Point a, Point b, float* s) {
  // The law of cosines on the three side lengths. Sides 3 and 4 with 5 opposite m give (9 + 16 -
  // 25) / 24, so a right angle measures 0, a sharper one is positive and a wider one negative.
  const float ma = Dist(m, a), mb = Dist(m, b), ab = Dist(a, b);
  if (!(ma > 0.0f && mb > 0.0f)) return false;
  *s = 8.0f * ((ma * ma + mb * mb - ab * ab) / (2.0f * ma * mb));
  return true;
}

// Read once per du_zadero_get_expression call, so every face of that result is judged by the same
// angle limits even if a setter runs meanwhile.
struct Limits {
  float yaw_upper, yaw_lower, roll_upper, roll_lower, pitch_lower, pitch_upper;
};

// The comparisons are strict, and so are those in Frontal: a yaw exactly on a limit sets neither a
// turn code nor code 65.
void HeadPose(float yaw, float roll, const Limits& l, uint8_t* t) {
  if (yaw > l.yaw_upper) {
    t[66] = 1;
  } else if (yaw < l.yaw_lower) {
    t[67] = 1;
  }
  if (roll > l.roll_upper) {
    t[68] = 1;
  } else if (roll < l.roll_lower) {
    t[69] = 1;
  }
}

void PitchCodes(float pitch, const Limits& l, uint8_t* t) {
  if (pitch < l.pitch_lower) {
    t[70] = 1;
  } else if (pitch > l.pitch_upper) {
    t[71] = 1;
  }
}

void Frontal(float yaw, float roll, float pitch, const Limits& l, uint8_t* t) {
  if (yaw > l.yaw_lower && yaw < l.yaw_upper && roll > l.roll_lower && roll < l.roll_upper &&
      pitch > l.pitch_lower && pitch < l.pitch_upper) {
    t[65] = 1;
  }
}

// Removes the frame's rotation from the roll, then wraps once. Orientation 3 with roll 150 gives
// 240, which becomes -120. Wrapping starts only beyond 225, so a result of 200 stays 200.
float OrientedRoll(float roll, int orientation) {
  if (orientation == 1) roll -= 90.0f;
  if (orientation == 2) roll += 180.0f;
  if (orientation == 3) roll += 90.0f;
  if (roll > 225.0f) roll -= 360.0f;
  if (roll < -225.0f) roll += 360.0f;
  return roll;
}

// True when every one of the n points is finite.
bool FinitePoints(const gx_pointf_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  return true;
}

// A measure whose denominator is zero (coincident points) is undefined: the
// codes that depend on it are left unset for that face. So are all codes
// measured from points when a point is not finite (measured false): only
// the angle codes remain.
void FacePoints106(const du_zadero_face_t& face, float roll, bool front, bool measured,
                   const Limits& l, uint8_t* t) {
  auto P = [&](int i) { return Point{face.face106.points_array[i].x, face.face106.points_array[i].y}; };
  const float yaw = face.face106.yaw, pitch = face.face106.pitch;
  // The midpoint m of points 74 and 77 anchors both the base length and the side measure. Dividing
  // the gaps by base makes them independent of the face's size in the frame.
  const Point m{(P(74).x + P(77).x) / 2.0f, (P(74).y + P(77).y) / 2.0f};
  const float base = Dist(P(49), m), eyes = Dist(P(74), P(77));
  const float T = Threshold(kEyeOpen);
  const bool have_base = measured && base > 0.0f;
  float e1 = 0.0f, e2 = 0.0f;
  bool mouth_closed = false;
  if (have_base) {
    e1 = Dist(P(72), P(73)) / base * 3.5f;
    e2 = Dist(P(75), P(76)) / base * 3.5f;
    // With base 70, a gap of 5 measures 0.25 and counts as shut at the default 0.5. A gap of 10
    // measures exactly 0.5 and is neither shut nor open, and one eye on each side of T sets
    // neither code.
    if (e1 < T && e2 < T) {
      t[85] = 1;
    } else if (e1 > T && e2 > T) {
      t[86] = 1;
    }
    // Scaled by the pitch: a pitch that is not a number leaves the mouth
    // neither open nor closed.
    const float opening = Dist(P(87), P(93)) / base * (pitch * 0.02f + 1.0f) * 0.8f;
    // The pitch scales the opening: the same gap counts 0.96 times at pitch 10 but only 0.64 times
    // at pitch -10.
    if (opening > Threshold(kMouthOpen)) {
      t[105] = 1;
    } else if (opening <= Threshold(kMouthOpen)) {
      t[106] = 1;
      mouth_closed = true;
    }
  }
  const float width = Dist(P(84), P(90));
  // At the default 0.5 the mouth must be wider than 0.9 times the eye distance. The pursed-lips
  // test sits in the else branch, so a face never gets both 107 and 108.
  if (measured && eyes > 0.0f && width / eyes / 1.8f > Threshold(kMouthWide)) {
    t[107] = 1;
  } else if (measured && width > 0.0f && Dist(P(87), P(102)) < 3.0f * Dist(P(98), P(87))) {
    // The threshold moves the required ratio only slightly: 0 asks for more than 0.85, 0.5 for 0.9
    // and 1 for 0.95.
    if (Dist(P(82), P(83)) / width > (Threshold(kPursedLips) - 0.5f) / 10.0f + 0.9f) t[108] = 1;
  }
  PitchCodes(pitch, l, t);
  // The factor 25 makes the wink limits sensitive: at the default 0.5 the eyes need differ by only
  // 0.02. L also requires the narrower eye to be below 1.5 times the open threshold, so two wide
  // eyes of unequal size are no wink.
  const float d = 25.0f * (e2 - e1);
  const float L = 1.5f * T;
  float s = 0.0f;
  const bool have_side = SideMeasure(m, P(74), P(93), &s);
  const float W = Threshold(kWinkW), X = Threshold(kWinkX);
  const float sm = Threshold(kSideM), sn = Threshold(kSideN);
  if (!front) {
    if (have_base) {
      // For example e1 0.3 and e2 0.6 give d 7.5, above 0.5, and e1 is below L 0.75, so 88 is set.
      if (d > X && e1 < L) {
        t[88] = 1;
      } else if (d < -W && e2 < L) {
        t[87] = 1;
      }
    }
    // The side codes need a mouth measured as closed. have_side matters because s stays 0 when the
    // angle is undefined, and 0 could pass a changed limit.
    if (mouth_closed && have_side) {
      if (s > sm) {
        t[109] = 1;
      } else if (s < sn) {
        t[110] = 1;
      }
    }
    HeadPose(yaw, roll, l, t);
  } else {
    // The mirrored frame shows each eye on the other side: the wink is the
    // unmirrored rule's with the eyes exchanged, the narrower eye the shut
    // one in both. (Held to the wider eye, as once written, a wink with the
    // other eye open wide was never reported on a mirrored camera.)
    if (have_base) {
      if (d < -X && e2 < L) {
        t[88] = 1;
      } else if (d > W && e1 < L) {
        t[87] = 1;
      }
    }
    if (mouth_closed && have_side) {
      // Mirroring negates s, so s > sm turns into s < -sm. With the defaults an s of -0.8 sets 109
      // here, while the unmirrored branch sets 110 for it.
      if (s < -sm) {
        t[109] = 1;
      } else if (s > -sn) {
        t[110] = 1;
      }
    }
    // A mirrored camera turns yaw and roll the other way.
    if (yaw < -l.yaw_upper) {
      t[66] = 1;
    } else if (yaw > -l.yaw_lower) {
      t[67] = 1;
    }
    if (roll < -l.roll_upper) {
      t[68] = 1;
    } else if (roll > -l.roll_lower) {
      t[69] = 1;
    }
  }
  Frontal(yaw, roll, pitch, l, t);
}

// Takes the eye and lip gaps from the extra points, while the base length, the eye distance and
// the pair 82 and 83 still come from the 106 points. The scale factors differ from those of
// FacePoints106 because other points are measured, so the two sets cannot be exchanged.
void FaceExtraPoints(const du_zadero_face_t& face, float roll, bool measured, const Limits& l,
                     uint8_t* t) {
  auto P = [&](int i) { return Point{face.face106.points_array[i].x, face.face106.points_array[i].y}; };
  auto E = [&](int i) { return Point{face.p_extra_face_points[i].x, face.p_extra_face_points[i].y}; };
  const float yaw = face.face106.yaw, pitch = face.face106.pitch;
  HeadPose(yaw, roll, l, t);
  PitchCodes(pitch, l, t);
  Frontal(yaw, roll, pitch, l, t);
  // The angle codes are set before this return, so a face with a point that is not finite still
  // reports its pose.
  if (!measured) return;
  const Point m{(P(74).x + P(77).x) / 2.0f, (P(74).y + P(77).y) / 2.0f};
  const float base = Dist(P(49), m), eyes = Dist(P(74), P(77));
  const float T = Threshold(kEyeOpen);
  bool mouth_closed = false;
  if (base > 0.0f) {
    const float e1 = Dist(E(5), E(17)) / base * 6.0f;
    const float e2 = Dist(E(26), E(38)) / base * 6.0f;
    // One chain over both eyes: a face gets at most one of 85 to 88 here, and none when an eye
    // measures exactly T without both being on the same side.
    if (e1 < T && e2 < T) {
      t[85] = 1;
    } else if (e1 > T && e2 > T) {
      t[86] = 1;
    } else if (e1 < T && T < e2) {
      t[88] = 1;
    } else if (e2 < T && T < e1) {
      t[87] = 1;
    }
    const float opening = Dist(E(95), E(111)) / base * 10.0f;
    if (opening > Threshold(kMouthOpen)) {
      t[105] = 1;
    } else {
      t[106] = 1;
      mouth_closed = true;
    }
  }
  const float width = Dist(E(70), E(86));
  // A wide mouth ends the face here and pursed lips do so below, so neither is combined with a
  // side code. The eye codes and 105 or 106 are already set by then.
  if (eyes > 0.0f && width / eyes / 1.8f > Threshold(kMouthWide)) {
    t[107] = 1;
    return;
  }
  if (width > 0.0f && Dist(E(78), E(111)) < 3.0f * Dist(E(95), E(78)) &&
      Dist(P(82), P(83)) / width > (Threshold(kPursedLips) - 0.5f) / 10.0f + 0.9f) {
    t[108] = 1;
    return;
  }
  float s = 0.0f;
  // The side measure is used only for a closed mouth on a face turned less than 25 either way.
  // SideMeasure comes last, so s is filled only when the other conditions hold.
  if (mouth_closed && std::fabs(yaw) < 25.0f && std::fabs(pitch) < 25.0f &&
      SideMeasure(m, P(74), E(126), &s)) {
    if (s > Threshold(kSideM)) {
      t[109] = 1;
    } else if (s < Threshold(kSideN)) {
      t[110] = 1;
    }
  }
}

float Clamp01(float v) {
  v = v < 1.0f ? v : 1.0f;
  return v > 0.0f ? v : 0.0f;  // NaN too becomes 0
}

}  // namespace

}  // namespace dovoradad

// Codes of several faces are merged, so a set entry says that at least one face or hand shows it,
// not which. The caller's buffer is written once at the end: on -1 it is left as it was, and a
// result without faces or hands gives all zeros.
int du_zadero_get_expression(const du_zadero_human_action_t* result, int orientation,
                             int front_camera, unsigned char expressions[128]) {
  using namespace dovoradad;
  if (result == nullptr || expressions == nullptr ||
      !RotationTaken("du_zadero_get_expression", orientation)) {
    return -1;
  }
  uint8_t table[128] = {};
  const Limits limits{Threshold(kYawUpper),  Threshold(kYawLower),   Threshold(kRollUpper),
                      Threshold(kRollLower), Threshold(kPitchLower), Threshold(kPitchUpper)};
  uint64_t face_bits = 0;
  for (int i = 0; result->p_face != nullptr && i < result->face_count; ++i) {
    const du_zadero_face_t& face = result->p_face[i];
    uint8_t per_face[128] = {};
    const float roll = OrientedRoll(face.face106.roll, orientation);
    // Only a count of exactly 134 selects the extra-point rules, whose indices reach 126; any
    // other count falls back to the 106 points.
    const bool extra = face.extra_face_points_count == 134 && face.p_extra_face_points != nullptr;
    const bool measured = FinitePoints(face.face106.points_array, 106) &&
                          (!extra || FinitePoints(face.p_extra_face_points, 134));
    if (extra) {
      FaceExtraPoints(face, roll, measured, limits, per_face);
    } else {
      FacePoints106(face, roll, front_camera != 0, measured, limits, per_face);
    }
    for (int code = 65; code <= 110; ++code) table[code] |= per_face[code];
    face_bits |= face.face_action;
  }
  // For the face actions and the first group of hand gestures the bit number equals the expression
  // code.
  for (int code = 1; code <= 5; ++code) table[code] = (face_bits >> code) & 1u;
  if (result->p_hand != nullptr) {
    uint64_t hand_bits = 0;
    for (int i = 0; i < result->hand_count; ++i) hand_bits |= result->p_hand[i].hand_action;
    for (int code : {9, 10, 11, 12, 13, 14, 15, 17, 18, 20, 21, 22, 23}) {
      table[code] = (hand_bits >> code) & 1u;
    }
    // These four gestures have bit numbers unlike their codes: bits 40, 46, 52 and 53 become codes
    // 24 to 27.
    const int high_bits[4] = {40, 46, 52, 53};
    for (int k = 0; k < 4; ++k) table[24 + k] = (hand_bits >> high_bits[k]) & 1u;
  }
  std::memcpy(expressions, table, sizeof(table));
  return 0;
}

int du_zadero_set_expression_threshold(int expression, float value) {
  using namespace dovoradad;
  // Infinities clamp to the ends of [0, 1]; NaN has no place in it.
  if (std::isnan(value)) {
    DZ_LOGE("du_zadero_set_expression_threshold: NaN refused");
    return -1;
  }
  const float v = Clamp01(value);
  // Values in [0, 1] are scaled to each measure's range: code 66 with 0.5 stores a yaw limit of
  // 20, and code 67 stores -20. Codes 1 to 5 go to the face-action thresholds instead of this
  // file's table.
  switch (expression) {
    case 1: set_face_action_threshold(kEyeBlinkThreshold, v); break;
    case 2: set_face_action_threshold(kMouthAhThreshold, v); break;
    case 3: set_face_action_threshold(kHeadYawThreshold, v); break;
    case 4: set_face_action_threshold(kHeadPitchThreshold, v); break;
    case 5: set_face_action_threshold(kBrowJumpThreshold, v); break;
    case 66: SetThreshold(kYawUpper, 40.0f * v); break;
    case 67: SetThreshold(kYawLower, -40.0f * v); break;
    case 68: SetThreshold(kRollUpper, 20.0f * v); break;
    case 69: SetThreshold(kRollLower, -20.0f * v); break;
    case 70: SetThreshold(kPitchLower, -30.0f * v); break;
    case 71: SetThreshold(kPitchUpper, 30.0f * v); break;
    // Open and shut share one threshold, so setting either code moves both; 105 and 106 are paired
    // the same way.
    case 85:
    case 86: SetThreshold(kEyeOpen, v); break;
    case 87: SetThreshold(kWinkW, v); break;
    case 88: SetThreshold(kWinkX, v); break;
    case 105:
    case 106: SetThreshold(kMouthOpen, v); break;
    case 107: SetThreshold(kMouthWide, v); break;
    case 108: SetThreshold(kPursedLips, v); break;
    case 109: SetThreshold(kSideM, v); break;
    case 110: SetThreshold(kSideN, -v); break;
    // An unknown code changes nothing and still returns 0.
    default: break;
  }
  return 0;
}
