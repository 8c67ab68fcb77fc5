// The face records of one tracked frame: post alignment, smoothing, the
// 106-point block, head pose with its hold, the 282-point extras and the
// face actions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AlignmentDeep.h"
#include "dz/saturate.h"
#include "track106/GXTracker106.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr uint64_t kFillExtraBit = 1ull << 24;
constexpr uint64_t kFillCentreBit = 1ull << 25;
constexpr uint64_t kFillContourBit = 1ull << 26;
// Bits 1 to 7 select the actions; bit 0 is left out here because trackImpl sets it in face_action
// by itself.
constexpr uint64_t kFaceActionBits = 0xfe;

// Null points or a negative count read as 0, so loops bounded by this count never touch a missing
// array.
int PointCount(const cv_target_t& t) {
  return t.landmarks.points != nullptr ? std::max(0, t.landmarks.point_count) : 0;
}

// Both ends are inclusive, and of each stored triple only x and y are taken. The returned pointer
// is the next free place, which lets setExtraPoints chain several ranges into one array.
gx_pointf_t* AppendPoints(const cv_target_t& t, int first, int last, gx_pointf_t* out) {
  for (int i = first; i <= last; ++i) {
    *out++ = gx_pointf_t{t.landmarks.points[3 * i], t.landmarks.points[3 * i + 1]};
  }
  return out;
}

gx_pointf_t MeanOf(const cv_target_t& t, int first, int last) {
  float x = 0, y = 0;
  for (int i = first; i <= last; ++i) {
    x += t.landmarks.points[3 * i];
    y += t.landmarks.points[3 * i + 1];
  }
  const float n = static_cast<float>(last - first + 1);
  return gx_pointf_t{x / n, y / n};
}

// The 134 extra points (eyes, eyebrows, lips) as ranges of a target's points.
const int kExtra240[5][2] = {{170, 191}, {205, 226}, {192, 204}, {227, 239}, {106, 169}};
// Both tables list the same parts in the same order with equal sizes, 22 + 22 + 13 + 13 + 64 =
// 134, so the reader of the extra points need not know the layout they came from. A changed range
// must keep that sum.
const int kExtra282[5][2] = {{171, 192}, {195, 216}, {256, 268}, {269, 281}, {106, 169}};

// Releases the refined landmarks of the post alignment on every path.
struct RefinedHold {
  // The targets in work_ take their landmarks from these records, and trackImpl reads them up to
  // the last fillFace, so the release has to wait for the end of that function. The count is set
  // before the records are requested, because the destructor needs both.
  const GXFaceLibrary* calls;
  cv_landmarks_t* records = nullptr;
  int count = 0;
  ~RefinedHold() {
    if (records != nullptr) calls->release_alignment(records, count);
  }
};

}  // namespace

// Slots grow but never shrink, so faces_ can be longer than the current count, and the clearing
// covers the stale tail too. This must run before any slot is filled: fillFace stores pointers
// into these vectors, and a later resize could move their elements. The zeroing also supplies the
// value of each field that fillFace leaves unset.
void GXTracker106::growSlots(int count) {
  const size_t n = static_cast<size_t>(count);
  if (faces_.size() < n) faces_.resize(n);
  std::memset(faces_.data(), 0, faces_.size() * sizeof(du_zadero_face_t));
  if (extraPoints_.size() < n) extraPoints_.resize(n);
  if (eyeballCentres_.size() < n) eyeballCentres_.resize(n);
  if (eyeballContours_.size() < n) eyeballContours_.resize(n);
  if (scores_.size() < n) scores_.resize(n);
  if (extraCopies_.size() < n) extraCopies_.resize(n);
}

// Aligns in two steps: from the detection boxes first, then from the landmarks of that first
// result. The first set is released here on every path, while the second goes to the caller
// through `refined`, even when the second step reports an error, so that the caller's hold can
// release it.
int GXTracker106::runPostAlignment(const cv_image_t* frame, std::vector<cv_target_t>& work,
                                   cv_landmarks_t** refined) {
  const int count = static_cast<int>(work.size());
  std::vector<cv_rect_t> rects(work.size());
  for (size_t i = 0; i < work.size(); ++i) rects[i] = work[i].detection.rect;
  vizov::AlignerBase* aligner = postAligner_;
  cv_landmarks_t* first = nullptr;
  int rc = face_->align_by_rect(aligner, frame, rects.data(), count, 0, &first);
  if (rc != 0 || first == nullptr) {
    if (first != nullptr) face_->release_alignment(first, count);
    return rc;
  }
  cv_landmarks_t* second = nullptr;
  rc = face_->align_by_pose(aligner, frame, first, count, &second);
  face_->release_alignment(first, count);
  *refined = second;
  if (rc != 0 || second == nullptr) return rc;
  std::vector<float> xy;
  for (int i = 0; i < count; ++i) {
    cv_target_t& t = work[i];
    // Only the landmarks are replaced; the id stays that of the tracker.
    t.landmarks = second[i];
    const int n = PointCount(t);
    xy.resize(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      xy[2 * k] = t.landmarks.points[3 * k];
      xy[2 * k + 1] = t.landmarks.points[3 * k + 1];
    }
    cv_rect_t box{};
    // The box follows the refined points; if it can't be computed, the detection box stays.
    if (face_->rect_from_points(xy.data(), n, &box) == 0) t.detection.rect = box;
  }
  return 0;
}

void GXTracker106::setExtraPoints(du_zadero_face_t& face, int slot, const cv_target_t& t,
                                  const int (&ranges)[5][2]) {
  gx_pointf_t* out = extraPoints_[slot].data();
  for (const auto& range : ranges) out = AppendPoints(t, range[0], range[1], out);
  face.p_extra_face_points = extraPoints_[slot].data();
  face.extra_face_points_count = kExtraPoints;
}

// Expects growSlots to have zeroed the slot and work_ to be smoothed already, since points,
// extras, box and pose are all taken from `t`. With fewer than 106 points the point block stays
// zero.
void GXTracker106::fillFace(int slot, const cv_target_t& t, uint64_t config) {
  du_zadero_face_t& face = faces_[slot];
  du_zadero_106_t& f = face.face106;
  const int points = PointCount(t);
  f.ID = t.id;
  f.score = t.landmarks.score;
  if (points >= 106) AppendPoints(t, 0, 105, f.points_array);
  const ExtraCopy& copy = extraCopies_[slot];
  std::copy(copy.record.transform, copy.record.transform + 9, face.landmark_transform);
  face.landmark_extra = copy.record.extra_value;

  if (points == 240) setExtraPoints(face, slot, t, kExtra240);
  // The 240-point layout is exported unconditionally, but this one needs both the tracker's switch
  // and the config bit. Contours and centres sit inside this branch, so their bits have no effect
  // without the extra bit.
  if (points == 282 && fillExtra_ && (config & kFillExtraBit) != 0) {
    setExtraPoints(face, slot, t, kExtra282);
    if (t.landmarks.extra != nullptr) {
      // Read from the target's own record, because the slot's copy keeps only extra_floats[2].
      face.left_eyeball_score = t.landmarks.extra->extra_floats[0];
      face.right_eyeball_score = t.landmarks.extra->extra_floats[1];
    }
    if ((config & kFillContourBit) != 0 && fillContour_) {
      AppendPoints(t, 218, 255, eyeballContours_[slot].data());
      face.p_eyeball_contour = eyeballContours_[slot].data();
      face.eyeball_contour_points_count = 38;
    }
    if ((config & kFillCentreBit) != 0 && fillCentre_) {
      // Points 218-236 and 237-255 are 19 contour points per eyeball; each centre is their plain
      // mean. Together they make the 38 contour points above.
      eyeballCentres_[slot][0] = MeanOf(t, 218, 236);
      eyeballCentres_[slot][1] = MeanOf(t, 237, 255);
      face.p_eyeball_center = eyeballCentres_[slot].data();
      face.eyeball_center_points_count = 2;
    }
  }

  f.rect = gx_rect_t{t.detection.rect.left, t.detection.rect.top, t.detection.rect.right,
                     t.detection.rect.bottom};
  if (t.landmarks.occlusion != nullptr) {
    // Only as many bytes as the target has points exist.
    const int n = std::min(106, points);
    for (int i = 0; i < n; ++i) f.visibility_array[i] = t.landmarks.occlusion[i];
  } else {
    std::fill(f.visibility_array, f.visibility_array + 106, 1.0f);
  }
  if (pose_ != nullptr) {
    const float* xy = &f.points_array[0].x;
    float angles[3] = {0, 0, 0};
    // Angles are stored only on success, and the eye distance only after the angles; otherwise the
    // fields keep their zeros.
    if (face_->pose_estimate(pose_, xy, 106, angles) == 0) {
      f.yaw = angles[0];
      f.pitch = angles[1];
      f.roll = angles[2];
      float distance = 0;
      if (face_->eye_distance(xy, 106, &distance) == 0) f.eye_dist = distance;
    }
  }
  // Has to follow the pose estimate, whose angles it works on. The lookup creates a hold for an id
  // met for the first time; trackImpl later drops the holds of ids absent from the frame.
  if (holdPose_) holds_[f.ID].apply(&f);
  // Replaces the detection box set above with the bounds of all the target's points, not just the
  // first 106.
  if (templatePose_ && points > 0) {
    float x0 = t.landmarks.points[0], x1 = x0;
    float y0 = t.landmarks.points[1], y1 = y0;
    for (int i = 1; i < points; ++i) {
      x0 = std::min(x0, t.landmarks.points[3 * i]);
      x1 = std::max(x1, t.landmarks.points[3 * i]);
      y0 = std::min(y0, t.landmarks.points[3 * i + 1]);
      y1 = std::max(y1, t.landmarks.points[3 * i + 1]);
    }
    f.rect = gx_rect_t{dz::saturate_f32_to_i32(x0), dz::saturate_f32_to_i32(y0),
                       dz::saturate_f32_to_i32(x1), dz::saturate_f32_to_i32(y1)};
  }
}

// Each face id owns one state that lives across frames, whatever slot the face falls into; the
// scores go to the slot's array. States are matched by the id in the filled record, so fillFace
// must have run for all faces.
int GXTracker106::runFaceActions(int count, uint64_t config) {
  for (int i = 0; i < count; ++i) {
    du_zadero_face_t& face = faces_[i];
    auto it = std::find_if(
        actions_.begin(), actions_.end(),
        [&](const std::unique_ptr<FaceActionState>& s) { return s->id() == face.face106.ID; });
    if (it == actions_.end()) {
      actions_.push_back(
          std::make_unique<FaceActionState>(face.face106.ID, &thresholds_[kScoreLipsUpward]));
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = actions_.end() - 1;
    }
    (*it)->seen = true;
    if (!(*it)->update(config & kFaceActionBits, &face, scores_[i].data())) {
      DZ_LOGE("track face action error: %d\n", -4);
      return -4;
    }
  }
  // A state whose face is absent from this frame is dropped, so an id that returns later starts
  // afresh. The marks are then cleared for the next frame.
  actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                [](const std::unique_ptr<FaceActionState>& s) { return !s->seen; }),
                 actions_.end());
  for (auto& s : actions_) s->seen = false;
  return 0;
}

int GXTracker106::trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                            uint64_t config) {
  // A hand-over is for one frame only (image mode never uses it).
  templateHandover_ = nullptr;
  templateHandoverCount_ = 0;
  if (targets == nullptr || count <= 0) {
    // An empty frame ends the template histories only; the landmark filter entries, pose holds and
    // action states are left as they are.
    templateFilters_.clear();
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const int pt_len = PointCount(targets[i]);
    // Checked before anything is filled, because the point ranges and slot arrays are fixed in
    // size for the known layouts.
    if (pt_len > kMaxPoints) {
      // A model beyond the known layouts: the frame gets no faces.
      DZ_LOGE("face target with %d points, at most %d are known", pt_len, kMaxPoints);
      return -4;
    }
  }
  // Ids and boxes are changed in this copy, not in the caller's targets. The points are still
  // reached through the same pointers, so without post alignment the smoothing writes into the
  // tracker's own point arrays.
  work_.assign(targets, targets + count);
  RefinedHold refined{face_};
  if (postAligner_ != nullptr) {
    refined.count = count;
    const int rc = runPostAlignment(frame, work_, &refined.records);
    if (rc != 0 || refined.records == nullptr) return rc;
    for (const cv_target_t& t : work_) {
      // Checked again because the refined landmarks bring their own point count.
      if (PointCount(t) > kMaxPoints) {
        DZ_LOGE("face target with %d points, at most %d are known", PointCount(t), kMaxPoints);
        return -4;
      }
    }
  }

  growSlots(count);
  for (int i = 0; i < count; ++i) {
    ExtraCopy& copy = extraCopies_[i];
    const cv_landmarks_extra_t* extra = work_[i].landmarks.extra;
    // A target without an extra record leaves no values of an earlier face.
    copy.record = cv_landmarks_extra_t{};
    copy.points.clear();
    if (extra == nullptr) continue;
    std::copy(extra->transform, extra->transform + 9, copy.record.transform);
    const int n = extra->extra_points != nullptr ? std::max(0, extra->extra_point_count) : 0;
    copy.points.assign(extra->extra_points, extra->extra_points + 3 * static_cast<size_t>(n));
    // Points at the slot's own copy of the points, so the record does not depend on the lifetime
    // of the source.
    copy.record.extra_points = n > 0 ? copy.points.data() : nullptr;
    copy.record.extra_point_count = n;
    copy.record.extra_value = extra->extra_value;
    copy.record.extra_floats[2] = extra->extra_floats[2];
  }

  // Smoothing comes before fillFace, so that everything derived from the points is smoothed as
  // well. It may also change a target's id, and the record, the hold and the `seen` list must all
  // use the final one.
  if (!imageMode) {
    if (templatePose_) {
      apply_template_filters(templateFilters_, work_.data(), count);
    } else {
      filter_face_landmarks(filterEntries_, reidentify_, work_.data(), count);
    }
  }

  std::vector<int> seen;
  extraWithLandmarks_ = false;
  for (int i = 0; i < count; ++i) {
    fillFace(i, work_[i], config);
    extraWithLandmarks_ = extraWithLandmarks_ || PointCount(work_[i]) == 240;
    if (holdPose_) seen.push_back(work_[i].id);
  }
  for (size_t i = 0; i < faces_.size(); ++i) {
    faces_[i].p_face_action_score = nullptr;
    faces_[i].face_action_score_count = 0;
  }
  // growSlots does not clear the scores, so without this a slot would show those of an earlier
  // frame.
  for (auto& s : scores_) s.fill(0.0f);

  if (faceActions_) {
    if ((config & kFaceActionBits) != 0) {
      const int rc = runFaceActions(count, config);
      if (rc != 0) return rc;
    }
    for (int i = 0; i < count; ++i) {
      // Done even when no action was requested; the face then carries a score block of zeros.
      faces_[i].face_action |= 1;
      faces_[i].p_face_action_score = scores_[i].data();
      faces_[i].face_action_score_count = kFaceActionScoreCount;
    }
  }
  if (holdPose_) {
    for (auto it = holds_.begin(); it != holds_.end();) {
      // An erased map entry invalidates its iterator, so the loop goes on from the one that erase
      // returns.
      it = std::find(seen.begin(), seen.end(), it->first) == seen.end() ? holds_.erase(it)
                                                                        : std::next(it);
    }
  }
  // Set last, once all records are complete; the earlier returns leave it unchanged.
  resultCount = count;
  return 0;
}

}  // namespace dovoradad
