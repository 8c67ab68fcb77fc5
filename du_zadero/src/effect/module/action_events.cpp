/*
 * Turns the differences between two successive frames into events. Each generate function collects
 * the frame's records into a fresh state, compares it with the previous one, appends the changes
 * and moves the fresh state in. The comparison uses up the old maps: matched targets are erased,
 * so what remains is what left the frame. The caller must therefore keep the state between frames
 * and pass the frames in order. The default camera quaternions are built here as well.
 */
#include "effect/module/action_events.h"

#include <cmath>

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

using TargetMap = std::map<int32_t, uint64_t>;

// Records of a result array: none when the pointer is null or the count is
// not positive.
template <typename T>
int Count(const T* array, int count) {
  return array && count > 0 ? count : 0;
}

void Append(GXEventList& events, uint64_t mask, int32_t target, bool appeared) {
  events.push_back(std::make_shared<GXHumanActionEvent>(mask, target, appeared));
}

// Targets that vanished while the face count changed: reported before the
// ordinary comparison, which then no longer sees them.
template <typename Ids>
void ReportVanished(TargetMap& previous, const Ids& present, GXEventList& events) {
  // Clearing also forgets the targets that are still present, so Compare then reports them as
  // appearing again with their full mask. With 1 and 2 before and only 2 now, target 1 goes off
  // and target 2 comes on anew.
  for (const auto& entry : present) previous.erase(entry.first);
  for (const auto& entry : previous) Append(events, entry.second, entry.first, false);
  previous.clear();
}

// Reports per target only the bits that changed. A mask going from 3 to 6 gives an appeared event
// with 4 and a disappeared event with 1. With zeroCountsAsOne a target without any action bits
// still counts as bit 1, so its arrival carries a non-zero mask.
void Compare(const TargetMap& current, TargetMap& previous, bool zeroCountsAsOne,
             GXEventList& events) {
  for (const auto& entry : current) {
    const uint64_t c = zeroCountsAsOne && entry.second == 0 ? 1 : entry.second;
    const auto it = previous.find(entry.first);
    if (it == previous.end()) {
      Append(events, c, entry.first, true);
      continue;
    }
    const uint64_t p = zeroCountsAsOne && it->second == 0 ? 1 : it->second;
    if (c & ~p) Append(events, c & ~p, entry.first, true);
    if (p & ~c) Append(events, p & ~c, entry.first, false);
    // Erasing matched targets leaves in `previous` only those missing from this frame, which
    // ReportLeft relies on.
    previous.erase(it);
  }
}

void ReportLeft(const TargetMap& previous, GXEventList& events) {
  for (const auto& entry : previous) Append(events, entry.second, entry.first, false);
}

bool SegmentCounts(const gx_segment_entry_t* entry) {
  return entry && entry->p_segment && entry->p_segment->data;
}

// A flag holds either 0 or its one bit, so comparing sizes is enough to tell on from off. Segments
// belong to no tracked target and are reported under target 0.
void CompareFlag(uint32_t now, uint32_t before, GXEventList& events) {
  if (now > before) Append(events, now, 0, true);
  if (now < before) Append(events, before, 0, false);
}

// Quaternion of a turn of `degrees` about a unit axis, in float as the
// constants are defined.
struct Quaternion {
  float x, y, z, w;
};

Quaternion AxisTurn(float ax, float ay, float az, float degrees) {
  // Dividing by 360 rather than 180 gives half the angle in radians, as a quaternion needs: -90
  // degrees becomes -pi/4.
  const float half = degrees * 3.14159265358979323846f / 360.0f;
  const float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

// The Hamilton product a * b.
Quaternion Multiply(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Built with the other load-time tables.
[[maybe_unused]] const bool kOffsetsBuilt =
    !AnimalIdOffsets().empty() && DefaultCameraQuaternions().turnedUp[3] != 0.0f;

}  // namespace

const CameraQuaternions& DefaultCameraQuaternions() {
  static const CameraQuaternions constants = [] {
    // The order of the factors matters. This one gives about (-0.5, 0.5, 0.5, 0.5); swapping them
    // would flip the sign of y.
    const Quaternion up = Multiply(AxisTurn(1, 0, 0, -90.0f), AxisTurn(0, 0, 1, 90.0f));
    const Quaternion around = AxisTurn(0, 1, 0, 180.0f);
    return CameraQuaternions{{up.x, up.y, up.z, up.w}, {around.x, around.y, around.z, around.w}};
  }();
  return constants;
}

// After a reset the next frame reports all it holds as new, including the mask 0 event for the
// first valid frame.
void resetActionEventState(ActionEventState& state) { state = ActionEventState(); }

void generateAnimalEvents(ActionEventState& state, const gx_animal_face_t* faces, int count,
                          bool faceCountChanged, GXEventList& events) {
  const int n = Count(faces, count);
  ActionEventState next;
  for (int i = 0; i < n; ++i) {
    int32_t key = faces[i].id;
    // Only types 0 and 10 get an offset id; other types keep their own. Records that end up with
    // the same key count as one target.
    if (faces[i].animal_type == 0) key = OffsetAnimalId(kCatKindWord, key);
    if (faces[i].animal_type == 10) key = OffsetAnimalId(kDogKindWord, key);
    next.animals[key] = 1;
  }
  if (faceCountChanged && static_cast<size_t>(n) != state.animals.size())
    ReportVanished(state.animals, next.animals, events);
  Compare(next.animals, state.animals, false, events);
  ReportLeft(state.animals, events);
  // Replaces the whole state, not just the animals. A state shared with generateHumanActionEvents
  // would lose its faces, hands and flags here, and its animals there, so each function needs its
  // own.
  state = std::move(next);
}

void generateHumanActionEvents(ActionEventState& state, const du_zadero_human_action_t* result,
                               const du_zadero_face_t* extraFaces, int extraFaceCount,
                               bool faceCountChanged, GXEventList& events) {
  ActionEventState next;
  int faceCount = 0;
  // A null result leaves these maps and flags empty, so whatever they held in the previous frame
  // is reported as gone.
  if (result) {
    faceCount = Count(result->p_face, result->face_count);
    for (int i = 0; i < faceCount; ++i)
      next.faces[result->p_face[i].face106.ID] = result->p_face[i].face_action;
    for (int i = 0, n = Count(result->p_hand, result->hand_count); i < n; ++i)
      next.hands[result->p_hand[i].id] = result->p_hand[i].hand_action;
    for (int i = 0, n = Count(result->p_feet, result->feet_count); i < n; ++i)
      next.feet[result->p_feet[i].id] = kFootEventBit;
    for (int i = 0, n = Count(result->p_wrist, result->wrist_count); i < n; ++i)
      next.wrists[result->p_wrist[i].id] = kWristEventBit;
    if (const gx_segment_set_t* segments = result->p_segments) {
      if (SegmentCounts(segments->p_figure)) next.figureFlag = kFigureEventBit;
      if (SegmentCounts(segments->p_hair)) next.hairFlag = kHairEventBit;
    }
  }
  for (int i = 0, n = Count(extraFaces, extraFaceCount); i < n; ++i)
    next.extraFaces[extraFaces[i].face106.ID] = 1;
  next.valid = 1;

  // Both tests must hold: the caller's flag alone does not start the early report while the number
  // of faces equals the number remembered.
  if (faceCountChanged && static_cast<size_t>(faceCount) != state.faces.size())
    ReportVanished(state.faces, next.faces, events);

  Compare(next.faces, state.faces, true, events);
  Compare(next.hands, state.hands, false, events);
  Compare(next.feet, state.feet, false, events);
  Compare(next.wrists, state.wrists, false, events);
  Compare(next.extraFaces, state.extraFaces, true, events);
  // Must follow the comparisons, since before them the old maps still hold the targets that
  // stayed.
  ReportLeft(state.faces, events);
  ReportLeft(state.hands, events);
  ReportLeft(state.feet, events);
  ReportLeft(state.wrists, events);
  ReportLeft(state.extraFaces, events);

  CompareFlag(next.figureFlag, state.figureFlag, events);
  CompareFlag(next.hairFlag, state.hairFlag, events);
  // `valid` is set on each call, even for a null result, so this event comes once after a reset.
  // Its mask 0 is what a condition with a zero mask waits for.
  if (next.valid != state.valid) Append(events, 0, 0, true);

  state = std::move(next);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
