#include "compact_track/TrackerAlignment.h"

#include <algorithm>
#include <utility>

#include "User_Process_Exception.h"
#include "cv_common_exception.h"
#include "dz/assert.h"
#include "utils/log.h"
#include "aligner_image.h"
#include "compact_track/mirror_fit.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {

namespace {

constexpr float kContainmentLimit = 0.6f;
constexpr float kOverlapLimit = 0.5f;
constexpr int32_t kRefreshed = 1;
// How far under the score threshold a new target's first fit may fall and
// still be fitted once more from its own points (see RefitFromOwnPoints).
// Over 2,258 such fits on group photographs, 523 of the 1,754 that fell
// less than 6 under the threshold passed with the second fit, and 4 of the
// 504 that fell further. A detection on no face scores that far under (the
// background boxes beside a portrait -7.3 to -5.9 against a threshold of
// 1), and would pay for a second network run on every detection frame.
constexpr float kSecondFitReach = 6.f;

// Area of the intersection, 0 when the rects do not intersect. A positive
// intersection implies positive areas of both rects. Areas are doubles: sides
// of a rect spanning the int range reach 2^32, whose product overflows
// int64; below 2^53 the double is exact, so ratios round as before.
double intersection_area(const cv_rect_t& a, const cv_rect_t& b) {
  const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? static_cast<double>(w) * static_cast<double>(h) : 0.0;
}

double rect_area(const cv_rect_t& r) {
  return static_cast<double>(int64_t{r.right} - r.left) *
         static_cast<double>(int64_t{r.bottom} - r.top);
}

// The detectors write -1 for a rotation they did not estimate: upright.
int RotationDegrees(int32_t quarter_turns) {
  return (quarter_turns >= 0 && quarter_turns <= 3) ? quarter_turns * 90 : 0;
}

void SetRefreshed(cv_detection_result_t& d, bool refreshed) {
  d.reserved[1] = refreshed ? kRefreshed : 0;
}

// The mirror image of `image` into *mirrored, unless it is made already;
// false, said, when it cannot be made.
bool MirrorImageOf(const cv_image_t* image, OwnedImage* mirrored) {
  if (*mirrored) return true;
  cv_image_t* copy = nullptr;
  const cv_rect_t whole{0, 0, image->width, image->height};
  int code = cv_image_allocate(image->width, image->height, image->pixel_format, &copy);
  OwnedImage owned(copy);
  if (code == 0) code = cv_common_crop(image, &whole, copy);
  if (code == 0) code = cv_common_flip(copy);
  if (code != 0) {
    DZ_LOGE("a mirror fit: the mirror image could not be made (code %d)", code);
    return false;
  }
  *mirrored = std::move(owned);
  return true;
}

}  // namespace

float rect_containment_ratio(const cv_rect_t& a, const cv_rect_t& b) {
  const double inter = intersection_area(a, b);
  if (inter == 0) return 0.f;
  const float fi = static_cast<float>(inter);
  return std::max(fi / static_cast<float>(rect_area(a)), fi / static_cast<float>(rect_area(b)));
}

float rect_intersection_over_union(const cv_rect_t& a, const cv_rect_t& b) {
  const double inter = intersection_area(a, b);
  if (inter == 0) return 0.f;
  return static_cast<float>(inter) / static_cast<float>(rect_area(a) + rect_area(b) - inter);
}

void restore_affine_coordinates(float* m, int width, int height, int orientation,
                                const int* roi_origin, float scale) {
  const float s = scale;
  const float ox = roi_origin != nullptr ? static_cast<float>(roi_origin[0]) : 0.f;
  const float oy = roi_origin != nullptr ? static_cast<float>(roi_origin[1]) : 0.f;
  const float w1 = static_cast<float>(width) - 1.f, h1 = static_cast<float>(height) - 1.f;
  // T: frame -> detection image, rows (x, y, 1) -> u, v.
  float t[6];
  switch (orientation) {
    case CV_ORIENTATION_0: t[0] = s; t[1] = 0; t[2] = -s * ox; t[3] = 0; t[4] = s; t[5] = -s * oy; break;
    case CV_ORIENTATION_90: t[0] = 0; t[1] = -s; t[2] = w1 + s * oy; t[3] = s; t[4] = 0; t[5] = -s * ox; break;
    case CV_ORIENTATION_180: t[0] = -s; t[1] = 0; t[2] = w1 + s * ox; t[3] = 0; t[4] = -s; t[5] = h1 + s * oy; break;
    case CV_ORIENTATION_270: t[0] = 0; t[1] = s; t[2] = -s * oy; t[3] = -s; t[4] = 0; t[5] = h1 + s * ox; break;
    default: return;
  }
  // M' = M * T, row by row (T's last row is 0 0 1).
  for (int r = 0; r < 3; ++r) {
    float* row = m + 3 * r;
    const float a = row[0], b = row[1], c = row[2];
    row[0] = a * t[0] + b * t[3];
    row[1] = a * t[1] + b * t[4];
    row[2] = a * t[2] + b * t[5] + c;
  }
}

TrackerBasedAligner::TrackerBasedAligner(std::shared_ptr<AlignerBase> aligner)
    : aligner_(std::move(aligner)) {
  if (!aligner_) throw CV_Common_Exception("no aligner", CV_E_INVALIDARG);
  supported_formats_ = aligner_->GetSupportedFormats();
  score_threshold_ = aligner_->GetAlignThreshold();
}

int TrackerBasedAligner::AddTargets(const cv_image_t* detect_image,
                                    cv_detection_result_t* results, int count, int max_targets,
                                    const cv_image_t* /*frame*/, cv_orientation orientation,
                                    float scale, const cv_rect_t* roi) {
  refitted_.clear();
  if (detect_image == nullptr || results == nullptr) return 0;
  const size_t start = targets_.size();
  const int width = detect_image->width, height = detect_image->height;
  int origin_store[2] = {0, 0};
  const int* origin = roi_origin(roi, origin_store);
  AlignerImage work;
  OwnedImage mirrored;  // made for the first detection that needs it
  bool prepared = false;
  // Detections are judged against the targets as held at the call's start:
  // those of one call are not compared with each other, re-seated or not.
  std::vector<cv_rect_t> held_rects;
  for (size_t k = 0; k < start; ++k) held_rects.push_back(targets_[k].detect_result.rect);
  std::vector<bool> reseated(start, false);
  std::vector<cv_rect_t> mapped_rects(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    mapped_rects[static_cast<size_t>(i)] = results[i].rect;
    restore_target_coordinates(&mapped_rects[static_cast<size_t>(i)], nullptr, 0, width, height, orientation,
                               origin, scale);
  }
  // A held target one of the call's detections frames as it is held is fitted
  // right: a smaller detection inside it (another face, a part of this one)
  // does not take its place. Re-seated onto a small face within a large one
  // it was framed by, the large face's id went to the small face.
  std::vector<bool> framed(start, false);
  for (size_t k = 0; k < start; ++k)
    for (const cv_rect_t& mapped : mapped_rects)
      if (rect_containment_ratio(mapped, held_rects[k]) > kContainmentLimit &&
          rect_intersection_over_union(mapped, held_rects[k]) > kOverlapLimit)
        framed[k] = true;
  for (int i = 0; i < count; ++i) {
    cv_detection_result_t& detection = results[i];
    const cv_rect_t mapped = mapped_rects[static_cast<size_t>(i)];
    // A detection that covers a held target is that target. When it frames
    // it at another size or place (a lens or zoom step, a fast move between
    // two frames), the held fit can have settled on part of the face, and
    // the re-fits from its own points keep it there, scoring as well as the
    // right fit: the detection is fitted and its fit, when it still covers
    // the target and frames it anew too, takes the target's place, id kept.
    // On ordinary video the detector's box and the tracked box overlap by
    // 0.67 or more (two webcam clips), so this costs nothing there; a face
    // looking down is framed by the detector from its brows (0.43).
    size_t held = start;
    for (size_t k = 0; k < start && held == start; ++k)
      if (rect_containment_ratio(mapped, held_rects[k]) > kContainmentLimit) held = k;
    const bool reseat = held < start && !reseated[held] && !framed[held] &&
                        rect_intersection_over_union(mapped, held_rects[held]) <= kOverlapLimit;
    if (held < start && !reseat) continue;
    if (!reseat && static_cast<int64_t>(targets_.size()) >= max_targets) continue;
    if (!prepared) {
      if (prepare_aligner_image(detect_image, supported_formats_, &work) != CV_OK) return 0;
      prepared = true;
    }
    landmarks_result result;
    landmarks_result* out = &result;
    aligner_->AlignBatch(work.image, {detection.rect}, &out, RotationDegrees(detection.rotation));
    std::vector<int> turns = aligner_->GetOrientations();
    const bool within_reach =
        result.score < score_threshold_ && result.score >= score_threshold_ - kSecondFitReach;
    if (within_reach) RefitFromOwnPoints(work.image, &result);
    if (within_reach && result.score < score_threshold_)
      FitInMirrorImage(work.image, detection, &mirrored, &result, &turns);
    if (result.score < score_threshold_) continue;
    if (turns.size() == 1) detection.rotation = turns[0];

    target_type target;
    target.detect_result = detection;
    SetRefreshed(target.detect_result, true);
    target.result = std::move(result);
    landmarks_result* lm = &target.result;
    cv_rect_t* rect = &target.detect_result.rect;
    aligner_->RectsFromPointArray(&lm, &rect, 1, work.image->width, work.image->height);
    restore_target_coordinates(rect, reinterpret_cast<float*>(lm->points.data()),
                               static_cast<int>(lm->points.size()), width, height, orientation,
                               origin, scale);
    if (lm->matrix.size() >= 9)
      restore_affine_coordinates(lm->matrix.data(), width, height, orientation, origin, scale);
    if (reseat) {
      // A fit that leaves the held target is not that target, and one that
      // frames it as held (overlap above 0.5) shows the held fit on the whole
      // face, where the detector framed it its own way: the detection is
      // passed over as before. Fits after a zoom step overlapped the part of
      // the face the held fit sat on by 0.19 to 0.33; the fit of a box framed
      // from the brows of a face looking down overlapped the held fit by 0.63
      // to 0.66 and, taken, put the eyes on the brows for a frame.
      if (!(rect_containment_ratio(*rect, held_rects[held]) > kContainmentLimit) ||
          rect_intersection_over_union(*rect, held_rects[held]) > kOverlapLimit)
        continue;
      target.id = targets_[held].id;
      detection_crops_[target.id] = {target.result.matrix, target.detect_result.rect};
      targets_[held] = std::move(target);
      reseated[held] = true;
      refitted_.insert(targets_[held].id);
      continue;
    }
    target.id = static_cast<int64_t>(next_id_++);
    detection_crops_[target.id] = {target.result.matrix, target.detect_result.rect};
    targets_.push_back(std::move(target));
  }
  return static_cast<int>(targets_.size() - start);
}

void TrackerBasedAligner::RemoveTargets(const std::set<int64_t>& ids) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const target_type& t) { return ids.count(t.id) != 0; }),
                 targets_.end());
  for (const int64_t id : ids) detection_crops_.erase(id);
}

// A target the two-thread loop's worker found comes with the crop it was
// fitted in there, the detection's or one it followed it on in since: the
// crop to read it in again when both of its own crops lose it, as a target
// found on this tracker's own detection frames is.
void TrackerBasedAligner::MergeTargets(const target_list& incoming, const cv_image_t* /*frame*/) {
  merge_unduplicated_targets(&targets_, incoming, &next_id_, [this](target_type& t) {
    detection_crops_[t.id] = {t.result.matrix, t.detect_result.rect};
  });
}

void TrackerBasedAligner::SetTargets(target_list& targets, const cv_image_t* /*frame*/) {
  targets_.swap(targets);
  for (const target_type& t : targets_) raise_next_id(&next_id_, t.id);
}

int TrackerBasedAligner::GetPointsNum() { return aligner_->GetAlignmentPointCount(); }

TrackerBasedAligner::target_type* TrackerBasedAligner::GetTarget(int index) {
  if (index < 0 || static_cast<size_t>(index) >= targets_.size()) return nullptr;
  return &targets_[static_cast<size_t>(index)];
}

std::vector<landmarks_result*> TrackerBasedAligner::ChooseTargets() {
  const bool only = !align_only_ids_.empty();
  if (align_interval_ >= 1) {
    for (auto it = align_counters_.begin(); it != align_counters_.end();) {
      const bool alive = std::any_of(targets_.begin(), targets_.end(),
                                     [&](const target_type& t) { return t.id == it->first; });
      it = alive ? std::next(it) : align_counters_.erase(it);
    }
  }
  const uint64_t k = std::min<uint64_t>(targets_.size(), static_cast<uint64_t>(align_interval_));
  std::vector<landmarks_result*> chosen;
  for (target_type& t : targets_) {
    SetRefreshed(t.detect_result, false);
    const int32_t low = static_cast<int32_t>(t.id);
    if ((only && align_only_ids_.count(low) == 0) || skip_ids_.count(low) != 0) continue;
    if (align_interval_ >= 1) {
      auto found = align_counters_.find(t.id);
      if (found == align_counters_.end()) {
        const int32_t first = static_cast<int32_t>(static_cast<uint64_t>(t.id) % k);
        found = align_counters_.emplace(t.id, first).first;
      }
      int32_t& counter = found->second;
      if (static_cast<uint64_t>(counter) >= k || only) {
        counter = 1;
      } else {
        ++counter;
        continue;
      }
    }
    SetRefreshed(t.detect_result, true);
    chosen.push_back(&t.result);
  }
  return chosen;
}

bool TrackerBasedAligner::IsDuplicate(const cv_rect_t& rect, const target_list& kept) const {
  if (kept.empty()) return false;
  for (const target_type& other : kept) {
    switch (duplicate_removal_mode_) {
      case 0:
        if (rect_containment_ratio(rect, other.detect_result.rect) > kContainmentLimit)
          return true;
        break;
      case 1:
        if (rect_intersection_over_union(rect, other.detect_result.rect) > kOverlapLimit)
          return true;
        break;
      default:
        DZ_ASSERT(!"Unknown Duplicate Removal Mode");
    }
  }
  return false;
}

std::set<const landmarks_result*> TrackerBasedAligner::AlignOrIsolate(
    const cv_image_t* image, std::vector<landmarks_result*>& chosen) {
  std::set<const landmarks_result*> failed;
  try {
    aligner_->Align(image, chosen.data(), static_cast<int>(chosen.size()));
    return failed;
  } catch (const User_Process_Exception& e) {
    DZ_LOGE("re-alignment of %zu targets failed: %s (code %d); aligning them one by one",
            chosen.size(), e.Message().c_str(), e.Code());
  }
  // The point-pair estimator refused one target's geometry (key points
  // collapsed to one spot, say): one at a time, such a target costs only
  // itself. Other failures (the network's) still fail the frame.
  for (landmarks_result* one : chosen) {
    try {
      aligner_->Align(image, &one, 1);
    } catch (const User_Process_Exception& e) {
      DZ_LOGE("re-alignment of one target failed: %s (code %d)", e.Message().c_str(), e.Code());
      failed.insert(one);
    }
  }
  return failed;
}

// The detector's box is upright and framed by the detector's own measure,
// while the mesh network reads a face best in a crop framed by a fit's
// points, turned with the face. A face turned 10 to 20 degrees, in
// spectacles or small in the frame is read less surely from the detector's
// box: on group photographs turned in the frame, first fits of faces the
// detector found at 0.80 to 0.91 scored -0.3 to 0.6 while their points lay
// on the features, and 2.0 to 4.5 in the crop those points framed. Only a
// first fit under the threshold, by less than kSecondFitReach, pays for the
// second run, and a refused geometry keeps the first fit. (Over a hundred
// pictures as given, mirrored and turned 10 degrees either way, the second
// fit found no face where none is.)
void TrackerBasedAligner::RefitFromOwnPoints(const cv_image_t* image, landmarks_result* result) {
  landmarks_result again = *result;
  landmarks_result* out = &again;
  try {
    aligner_->Align(image, &out, 1);
  } catch (const User_Process_Exception& e) {
    DZ_LOGE("a new target's second fit failed: %s (code %d)", e.Message().c_str(), e.Code());
    return;
  }
  if (again.score > result->score) *result = std::move(again);
}

const std::vector<int>& TrackerBasedAligner::MirrorTable() {
  if (!mirror_table_read_) {
    mirror_table_read_ = true;
    try {
      mirror_table_ = mirror_point_table(aligner_->GetMeanPose());
    } catch (const std::exception&) {
      mirror_table_.clear();  // an aligner without a mean shape: no mirror fits
    }
  }
  return mirror_table_;
}

void TrackerBasedAligner::FitInMirrorImage(const cv_image_t* image,
                                           const cv_detection_result_t& detection,
                                           OwnedImage* mirrored, landmarks_result* result,
                                           std::vector<int>* turns) {
  const std::vector<int>& table = MirrorTable();
  if (table.empty()) return;
  if (!MirrorImageOf(image, mirrored)) return;
  landmarks_result fit;
  landmarks_result* out = &fit;
  try {
    aligner_->AlignBatch(mirrored->get(), {mirror_rect(detection.rect, image->width)}, &out,
                         mirror_degrees(RotationDegrees(detection.rotation)));
  } catch (const User_Process_Exception& e) {
    DZ_LOGE("a new target's mirror fit failed: %s (code %d)", e.Message().c_str(), e.Code());
    return;
  }
  std::vector<int> fit_turns = aligner_->GetOrientations();
  if (fit.score < score_threshold_) RefitFromOwnPoints(mirrored->get(), &fit);
  if (!(fit.score > result->score) || !unmirror_fit(table, image->width, &fit)) return;
  for (int& t : fit_turns) t = mirror_quarter_turns(t);
  *result = std::move(fit);
  *turns = std::move(fit_turns);
}

namespace {

// Fits of its own a new target's crop takes to settle from the detector's
// box: image mode's passes over a still picture end there.
constexpr int kSettlingFits = 2;

bool ReachesBeyondFrame(const landmarks_result& fit, const cv_image_t* image) {
  const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  return std::any_of(fit.points.begin(), fit.points.end(), [&](const landmark_point& p) {
    return !(p.x >= 0.f && p.x <= w && p.y >= 0.f && p.y <= h);
  });
}

}  // namespace

int TrackerBasedAligner::OwnFitsOf(const target_type& t) const {
  const auto found = own_fits_.find(t.id);
  return found != own_fits_.end() && found->second.matrix == t.result.matrix ? found->second.count
                                                                             : 0;
}

// A crop framed by a fit's own points feeds the fit's errors back: on a face
// the network reads less surely (small, in spectacles, turned a little) the
// crop slides each time and the score sinks under the threshold within two
// or three fits, on a still picture as on a face that has not moved, though
// the crop of the fit before still holds it. Only the targets the re-fit
// would lose pay for the second run, and the settled targets cut by the
// frame's edge: their crops are framed from points the network placed beyond
// the edge, read from no pixels, and a still face held in video mode walked
// off, the crop sliding and shrinking frame by frame while the score stayed
// above the threshold (a webcam face zoomed 1.3x, 3% from the left edge:
// after 20 frames the points lay 20 pixels from image mode's and the eye in
// view 40 from its label, while image mode, whose passes end as the crop
// settles, held them). The last crop's fit there stays when it scores
// higher, and the crop stops walking. A crop still settling, or one a
// detection has just replaced, is left to its points: there the score
// prefers the detector's box, whose points lie further off.
//
// The last crop holds the face only while it is still the detection's: a
// points crop that scored above the threshold once takes its place, and a
// small face is read there at the points' scale, not at the detector's. On
// group photographs held still under camera noise (eye distances 14 to 15
// pixels), points crops 43 pixels wide scored -2 to 5 frame by frame and
// the crop of the detection's fit, 50 to 56 wide, 3 to 7: image mode, whose
// crops stay the detection's, found such faces on every frame, while video
// mode lost them and the next detection found them again under a new id.
// So a target both crops leave under the threshold is read once more in
// its detection's crop while its rect still lies in the detection's (the
// containment the tracker takes for one target); a face that has moved away
// from it is not looked for there.
void TrackerBasedAligner::RefitInLastCrops(const cv_image_t* image,
                                           const std::vector<landmarks_result*>& chosen,
                                           const std::vector<landmarks_result>& before,
                                           const std::set<const landmarks_result*>& failed,
                                           const std::vector<bool>& settled,
                                           const std::vector<const DetectionCrop*>& detected) {
  for (size_t k = 0; k < chosen.size() && !crops_unsupported_; ++k) {
    landmarks_result* now = chosen[k];
    if (failed.count(now) != 0) continue;
    if (!(now->score < score_threshold_) && !(settled[k] && ReachesBeyondFrame(before[k], image)))
      continue;
    if (!FitInCrop(image, before[k], before[k].matrix, now)) return;
    if (now->score < score_threshold_ && detected[k] != nullptr &&
        detected[k]->matrix != before[k].matrix &&
        !FitInCrop(image, before[k], detected[k]->matrix, now))
      return;
  }
}

bool TrackerBasedAligner::FitInCrop(const cv_image_t* image, const landmarks_result& start,
                                    const std::vector<float>& matrix, landmarks_result* now) {
  landmarks_result again = start;
  again.matrix = matrix;
  landmarks_result* out = &again;
  try {
    aligner_->AlignInCrops(image, &out, 1);
  } catch (const CV_Common_Exception&) {
    return true;  // the crop has no inverse: nothing to fit in
  } catch (const unimplement&) {
    crops_unsupported_ = true;  // an aligner of its own kind: said once
    return false;
  }
  if (again.score > now->score) *now = std::move(again);
  return true;
}

// A target held by a fit on the mirror image (a new target's, see
// FitInMirrorImage) is read in the frame's view by the fits that follow,
// where it scored under the threshold: on a group photograph an old man held
// at detection by the mirror fit (3.2) scored -0.06 from his own points and
// -1.4 in his last crop at the first tracking fit, and the still picture lost
// him. So a chosen target both fits on the frame leave under the threshold,
// by less than the reach, is fitted in the mirror image from its last fit's
// points, then, if that is still under, in its last fit's crop there; the
// better fit, brought back to the frame, replaces the frame's when it scores
// higher. Only the targets the frame's fits would lose pay for it.
void TrackerBasedAligner::RefitInMirrorImage(const cv_image_t* image,
                                             const std::vector<landmarks_result*>& chosen,
                                             const std::vector<landmarks_result>& before,
                                             const std::set<const landmarks_result*>& failed) {
  OwnedImage mirrored;  // made for the first target that needs it
  for (size_t k = 0; k < chosen.size(); ++k) {
    landmarks_result* now = chosen[k];
    if (failed.count(now) != 0 || !(now->score < score_threshold_) ||
        !(now->score >= score_threshold_ - kSecondFitReach))
      continue;
    const std::vector<int>& table = MirrorTable();
    if (table.empty()) return;
    landmarks_result start = before[k];
    if (!unmirror_fit(table, image->width, &start)) continue;  // mirroring is its own inverse
    if (!MirrorImageOf(image, &mirrored)) return;
    landmarks_result fit = start;
    landmarks_result* out = &fit;
    try {
      aligner_->Align(mirrored.get(), &out, 1);
    } catch (const User_Process_Exception& e) {
      DZ_LOGE("a tracked target's mirror fit failed: %s (code %d)", e.Message().c_str(), e.Code());
      continue;
    }
    if (fit.score < score_threshold_ && !crops_unsupported_)
      FitInCrop(mirrored.get(), start, start.matrix, &fit);
    if (fit.score > now->score && unmirror_fit(table, image->width, &fit)) *now = std::move(fit);
  }
}

void TrackerBasedAligner::Track(const cv_image_t* frame) {
  if (targets_.empty()) return;
  AlignerImage work;
  if (prepare_aligner_image(frame, supported_formats_, &work) != CV_OK) return;

  std::vector<landmarks_result*> chosen = ChooseTargets();
  align_only_ids_.clear();
  skip_ids_.clear();
  std::vector<landmarks_result> before;
  before.reserve(chosen.size());
  for (const landmarks_result* r : chosen) before.push_back(*r);
  std::vector<bool> settled(chosen.size(), false);
  std::vector<const DetectionCrop*> detected(chosen.size(), nullptr);
  std::map<int64_t, int> own_before;  // chosen targets' own fits so far
  for (const target_type& t : targets_) {
    const auto at = std::find(chosen.begin(), chosen.end(), &t.result);
    if (at == chosen.end()) continue;
    const size_t k = static_cast<size_t>(at - chosen.begin());
    const int own = OwnFitsOf(t);
    own_before[t.id] = own;
    settled[k] = own >= kSettlingFits;
    const auto crop = detection_crops_.find(t.id);
    if (crop != detection_crops_.end() &&
        rect_containment_ratio(t.detect_result.rect, crop->second.rect) > kContainmentLimit)
      detected[k] = &crop->second;
  }
  const std::set<const landmarks_result*> failed = AlignOrIsolate(work.image, chosen);
  RefitInLastCrops(work.image, chosen, before, failed, settled, detected);
  RefitInMirrorImage(work.image, chosen, before, failed);

  target_list kept;
  kept.reserve(targets_.size());
  for (target_type& t : targets_) {
    if (failed.count(&t.result) != 0) {
      DZ_LOGE("tracked target %lld dropped: its re-alignment failed",
              static_cast<long long>(t.id));
      continue;
    }
    if (t.result.score < score_threshold_) continue;
    landmarks_result* lm = &t.result;
    cv_rect_t* rect = &t.detect_result.rect;
    aligner_->RectsFromPointArray(&lm, &rect, 1, work.image->width, work.image->height);
    if (IsDuplicate(*rect, kept)) continue;
    kept.push_back(std::move(t));
  }
  targets_.swap(kept);
  std::map<int64_t, OwnFits> own;
  for (const target_type& t : targets_) {
    const auto fitted = own_before.find(t.id);
    if (fitted != own_before.end()) {
      own[t.id] = {t.result.matrix, fitted->second + 1};
    } else {
      const auto held = own_fits_.find(t.id);
      if (held != own_fits_.end()) own.insert(*held);
    }
  }
  own_fits_.swap(own);
  std::map<int64_t, DetectionCrop> crops;
  for (const target_type& t : targets_) {
    const auto held = detection_crops_.find(t.id);
    if (held != detection_crops_.end()) crops.insert(*held);
  }
  detection_crops_.swap(crops);
}

}  // namespace vizov
