#include "hand_tracker.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "align2d/HandMultiKeyPointsAligner.h"
#include "compact_track/TrackerAlignment.h"
#include "cv_common_exception.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace handsdk {

namespace {

constexpr float kContainmentLimit = 0.6f;

}  // namespace

HandTracker::~HandTracker() {
  targets_.clear();
  aligner_.reset();
}

HandTracker::hand_info_t* HandTracker::Info(const target_type& target) {
  return static_cast<hand_info_t*>(target.target_data.get());
}

void HandTracker::GiveOwnState(target_type& target) {
  auto info = std::make_shared<hand_info_t>();
  info->track_status = 1;
  info->pending_label = target.result.aux1;
  target.target_data = std::move(info);
}

void HandTracker::Init(ModelPackage* package, const char*, const char*) {
  auto aligner = std::make_unique<Hand2dAligner>();
  aligner->Init(package);
  aligner_ = std::move(aligner);
}

void HandMultiKeyPointsTracker::Init(ModelPackage* package, const char*, const char*) {
  auto aligner = std::make_unique<HandMultiKeyPointsAligner>();
  aligner->Init(package);
  aligner_ = std::move(aligner);
}

bool HandTracker::UpdateTarget(const cv_image_t* image, const cv_rect_t& rect, size_t index,
                               bool from_detection) {
  target_type& target = targets_[index];
  hand_info_t* info = Info(target);
  if (info == nullptr) {
    // Only targets from outside lack a state; treat them as tracked.
    GiveOwnState(target);
    info = Info(target);
  }
  target_type copy = target;
  copy.detect_result.rect = rect;
  // A detection's turn class (its rotation) is where a turning aligner
  // starts; a tracked hand turns with its own last skeleton.
  aligner_->AlignRect(image, &copy.detect_result.rect, &copy.result, from_detection,
                      from_detection ? copy.detect_result.rotation : 0);

  const Hand2dConfig& cfg = aligner_->config();
  const float threshold =
      info->track_status == 0 ? cfg.landmark_thd_no_target : cfg.landmark_thd;
  const bool accepted = copy.result.score > threshold && copy.result.aux1 != cfg.invalid_label;
  const int32_t label = copy.result.aux1;
  // The label held back keeps what came with it. Its probability too: the
  // hand record's score is how sure the network is of the reported side or
  // gesture, and a still hand whose side vote was pending reported the side
  // it had with the probability of the other one.
  auto keep_previous = [&]() {
    if (copy.result.aux1 != target.result.aux1) {
      copy.result.aux1 = target.result.aux1;
      copy.result.aux2 = target.result.aux2;
      copy.result.points = target.result.points;
      copy.result.extra_points = target.result.extra_points;
    }
  };
  auto commit = [&]() { target = std::move(copy); };
  auto settle = [&]() {
    info->label_votes = 0;
    info->pending_label = label;
    info->track_status = 1;
  };

  // A side read from the detection's patch gives way to the first tracked
  // frame's: that patch is cut round the hand's own skeleton, the one the
  // network is made for, while the detection's is cut round the palm box or
  // the first skeleton read in it, and on a small hand too tight a patch
  // read the other side (the tracked frames then saw the right one but,
  // outvoted, kept the first side and its skeleton). A hand keeps its side
  // while it is tracked, so no flicker is at stake.
  const bool side_unconfirmed = cfg.label_is_side && info->label_from_detection && !from_detection;
  if (accepted && info->track_status != 0) info->label_from_detection = false;

  switch (info->track_status) {
    case 0:
      if (accepted) {
        commit();
        settle();
        info->label_from_detection = from_detection;
      }
      break;
    case 1:
      if (!accepted) {
        keep_previous();
        commit();
        info->miss_count = 1;
        info->track_status = 2;
      } else if (label == target.result.aux1 || side_unconfirmed) {
        commit();
        settle();
      } else if (label == info->pending_label) {
        const int32_t before = info->label_votes++;
        if (before >= 2) {
          commit();
          settle();
        } else {
          keep_previous();
          commit();
        }
      } else {
        info->label_votes = 1;
        info->pending_label = label;
        keep_previous();
        commit();
      }
      break;
    case 2:
      if (accepted) {
        commit();
        settle();
      } else if (info->miss_count == 0) {
        ++info->miss_count;
        keep_previous();
        commit();
      } else {
        ++info->miss_count;
        info->track_status = 0;
      }
      break;
    default:
      break;
  }
  return info->track_status != 0;
}

void HandTracker::EraseLostTargets() {
  for (size_t i = targets_.size(); i-- > 0;) {
    const hand_info_t* info = Info(targets_[i]);
    if (info != nullptr && info->track_status == 0)
      targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void HandTracker::RemoveOverlappingTargets() {
  for (size_t i = targets_.size(); i-- > 1;) {
    for (size_t j = i; j-- > 0;) {
      if (vizov::rect_containment_ratio(targets_[i].detect_result.rect,
                                        targets_[j].detect_result.rect) > kContainmentLimit) {
        targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
}

int HandTracker::AddTargets(const cv_image_t* detect_image, cv_detection_result_t* results,
                            int count, int max_targets, const cv_image_t* /*frame*/,
                            cv_orientation orientation, float scale, const cv_rect_t* roi) {
  if (count <= 0 || results == nullptr || detect_image == nullptr) return 0;
  const int width = detect_image->width, height = detect_image->height;
  int origin_store[2] = {0, 0};
  const int* origin = vizov::roi_origin(roi, origin_store);
  int added = 0;
  for (int i = 0; i < count && static_cast<int64_t>(targets_.size()) < max_targets; ++i) {
    const cv_detection_result_t& detection = results[i];
    cv_rect_t mapped = detection.rect;
    vizov::restore_target_coordinates(&mapped, nullptr, 0, width, height, orientation, origin,
                                      scale);
    const bool known = std::any_of(targets_.begin(), targets_.end(), [&](const target_type& t) {
      return vizov::rect_containment_ratio(mapped, t.detect_result.rect) > kContainmentLimit;
    });
    if (known) continue;
    target_type fresh;
    fresh.target_data = std::make_shared<hand_info_t>();
    fresh.detect_result.rotation = detection.rotation;
    targets_.push_back(std::move(fresh));
    const size_t index = targets_.size() - 1;
    if (!UpdateTarget(detect_image, detection.rect, index, true)) continue;
    target_type& t = targets_[index];
    t.detect_result.label = t.result.aux1;
    t.detect_result.rotation = detection.rotation;
    t.detect_result.score = detection.score;
    vizov::restore_target_coordinates(&t.detect_result.rect, nullptr, 0, width, height,
                                      orientation, origin, scale);
    // The skeleton places the next patch, and the key points are reported
    // with this frame's box: both move to the input frame now.
    for (std::vector<vizov::landmark_point>* points : {&t.result.extra_points, &t.result.points}) {
      if (points->empty()) continue;
      vizov::restore_target_coordinates(nullptr, &(*points)[0].x, static_cast<int>(points->size()), width,
                                        height, orientation, origin, scale);
    }
    // The palm box can lie beside a held hand (a palm half hidden at the
    // chin) while the skeleton read round it lands on that same hand: the
    // one hand would come back twice, under two ids, until the next frame's
    // tracking dropped the newcomer. It is judged by its aligned box, as
    // tracked hands are.
    const bool same_hand = std::any_of(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(index),
                                       [&](const target_type& held) {
                                         return vizov::rect_containment_ratio(t.detect_result.rect,
                                                                              held.detect_result.rect) >
                                                kContainmentLimit;
                                       });
    if (same_hand) {
      targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(index));
      continue;
    }
    t.id = static_cast<int64_t>(next_id_++);
    ++added;
  }
  EraseLostTargets();
  return added;
}

void HandTracker::Track(const cv_image_t* frame) {
  for (size_t i = 0; i < targets_.size(); ++i) {
    const cv_rect_t rect = targets_[i].detect_result.rect;
    UpdateTarget(frame, rect, i, false);
  }
  EraseLostTargets();
  RemoveOverlappingTargets();
}

void HandTracker::RemoveTargets(const std::set<int64_t>& ids) {
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                [&](const target_type& t) { return ids.count(t.id) != 0; }),
                 targets_.end());
}

void HandTracker::MergeTargets(const target_list& incoming, const cv_image_t* /*frame*/) {
  vizov::merge_unduplicated_targets(&targets_, incoming, &next_id_,
                                    [this](target_type& t) { GiveOwnState(t); });
}

void HandTracker::SetTargets(target_list& targets, const cv_image_t* /*frame*/) {
  targets_.swap(targets);
  for (target_type& t : targets_) {
    GiveOwnState(t);
    vizov::raise_next_id(&next_id_, t.id);
  }
}

void HandTracker::Reset() {
  target_list none;
  SetTargets(none, nullptr);
}

HandTracker::target_type* HandTracker::GetTarget(int index) {
  if (index < 0 || static_cast<size_t>(index) >= targets_.size()) return nullptr;
  return &targets_[static_cast<size_t>(index)];
}

HandTrackerBaseFactory::HandTrackerBaseFactory(ModelPackage* package) : package_(package) {
  if (package_ == nullptr) throw CV_Common_Exception("", -1);
}

std::unique_ptr<HandTrackerBase> HandTrackerBaseFactory::Create() {
  auto tracker = std::make_unique<HandTracker>();
  tracker->Init(package_, "track_model", "parameters");
  return tracker;
}

std::unique_ptr<HandTrackerBase> HandMultiKeyPointsTrackerBaseFactory::Create() {
  auto tracker = std::make_unique<HandMultiKeyPointsTracker>();
  tracker->Init(package_, "track_detect_model", "parameters");
  return tracker;
}

}  // namespace handsdk
