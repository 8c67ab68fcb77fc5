/*
 * Loads the hand detector and tracking handle and turns tracked targets into gx_hand_record_t
 * entries. addModel also asks the package what its class label means and whether it carries a
 * skeleton, and sets servedBits to match. For each frame trackImpl first lets steady rewrite the
 * boxes and first key points in place, then builds the records from the rewritten targets and
 * calls fillSkeleton where it applies. The records point into per-record buffers that the next
 * trackImpl call reuses.
 */
#include "human_action/GXTrackerHand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "utils/log.h"

namespace dovoradad {

namespace {

// Indexed by class: class 0 gives 0x200 and class 13 gives 1ULL << 40. GestureBit's upper bound of
// 16 must follow the length of this table.
constexpr uint64_t kHandGestureBits[17] = {
    0x200,      0x400,      0x800,    0x1000,   0x2000,    0x4000,    0x8000,   0x200000,  0x20000,
    0x40000,    0x100000,   0x400000, 0x800000, 1ULL << 40, 1ULL << 52, 1ULL << 53, 1ULL << 46};
constexpr size_t kHandHistory = 5;

}  // namespace

GXTrackerHand::GXTrackerHand(uint32_t config)
    : GXTrackerBase(config), creators_(&gx_hand_creators()) {
  name = "hand";
  imageKind = 5;
  targetLimit = 32;
  // Room for as many hands as targetLimit, so up to 32 records need no reallocation of these outer
  // vectors.
  records_.reserve(32);
  points_.reserve(32);
  skeletons_.reserve(32);
  skeletons3d_.reserve(32);
}

GXTrackerHand::~GXTrackerHand() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  GXTrackerBase::destroyHandles();
}

int GXTrackerHand::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex);
  releaseTrackResults();
  GXTrackerBase::destroyHandles();
  return 0;
}

uint64_t GXTrackerHand::GestureBit(int cls) { return cls >= 0 && cls <= 16 ? kHandGestureBits[cls] : 0; }

int GXTrackerHand::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  char model_name[256];
  std::memset(model_name, 0, sizeof(model_name));
  creators_->get_name(package, model_name);
  model_name[sizeof(model_name) - 1] = '\0';
  // This test comes before the old model is dropped, so a package with this name leaves a loaded
  // hand model working.
  if (std::strstr(model_name, "Dynamic_Gesture") != nullptr) {
    DZ_LOGE("dynamic gesture not supported in sdk\n");
    servedBits |= kDynamicGestureBit;
    return 0;
  }
  // Must run before the lock below, since destroyHandles takes the same non-recursive mutex.
  if (created) destroyHandles();
  // Only the bits that depend on this model are cleared; kDynamicGestureBit survives a reload.
  servedBits &= ~(kHandBits | kSkeletonBits);
  std::lock_guard<std::mutex> lock(mutex);
  int rc = gx_make_tracker_handles(*creators_, package, "hand_detect.model", "hand_track.model",
                                   "failed to create hand detect: %d\n",
                                   "hand track create failed\n", trackingFlags, &detector,
                                   &tracking);
  if (rc == 0) {
    // What the tracking package's targets mean: a gesture label (unless the
    // package says its label is the hand's side) and a skeleton if any.
    int side = 0, skeleton = 0;
    // gx_make_tracker_handles keeps its member handles to itself, so the tracking member is looked
    // up again. A table without package_info, or a failed query, leaves both values 0: the label
    // is then a gesture and there is no skeleton.
    cv_common_model_t track = nullptr;
    if (creators_->package_info != nullptr &&
        creators_->get_sub_package(package, "hand_track.model", &track) == 0 && track != nullptr &&
        creators_->package_info(track, &side, &skeleton) != 0) {
      side = skeleton = 0;
    }
    labelIsSide_ = side == 1;
    skeleton_ = skeleton == 1;
    servedBits |= labelIsSide_ ? DU_ZADERO_HAND_DETECT : kHandBits;
    if (skeleton_) servedBits |= kSkeletonBits;
    rc = applyTrackingOptions();
  }
  // The bits were set before applyTrackingOptions could fail, so they are withdrawn here;
  // otherwise the tracker would announce gestures for handles that the next call destroys.
  if (rc != 0) servedBits &= ~(kHandBits | kSkeletonBits);
  return gx_finish_tracker_load(calls(), rc, &detector, &tracking, &created);
}

const void* GXTrackerHand::results() {
  return resultCount > 0 && !records_.empty() ? records_.data() : nullptr;
}

// Edges are inclusive, hence the + 1.0: a box from 0 to 9 is 10 wide, and boxes that share just
// one edge column still overlap by 1. Inverted boxes have area 0, and an empty union gives 0
// instead of a division by zero.
double GXTrackerHand::BoxIoU(const BoxEntry& a, const BoxEntry& b) {
  const double l = std::max(a.left, b.left), r = std::min(a.right, b.right);
  const double t = std::max(a.top, b.top), btm = std::min(a.bottom, b.bottom);
  if (l > r || t > btm) return 0.0;
  const double overlap = (r - l + 1.0) * (btm - t + 1.0);
  auto area = [](const BoxEntry& e) {
    if (e.left > e.right || e.top > e.bottom) return 0.0;
    return (static_cast<double>(e.right) - e.left + 1.0) *
           (static_cast<double>(e.bottom) - e.top + 1.0);
  };
  const double uni = area(a) + area(b) - overlap;
  return uni <= 0.0 ? 0.0 : overlap / uni;
}

// A hand held still keeps its stored box: once five boxes agree closely,
// a new box that overlaps the newest one closely is replaced by it.
void GXTrackerHand::steady(cv_target_t* targets, int count) {
  std::set<int32_t> seen;
  for (int i = 0; i < count; ++i) {
    cv_target_t& t = targets[i];
    const cv_rect_t& box = t.detection.rect;
    BoxEntry cur{static_cast<float>(box.left),  static_cast<float>(box.top),
                 static_cast<float>(box.right), static_cast<float>(box.bottom),
                 0.0f,                          0.0f,
                 t.landmarks.label};
    const float cx = (cur.left + cur.right) * 0.5f, cy = (cur.top + cur.bottom) * 0.5f;
    const bool has_points = t.landmarks.points != nullptr && t.landmarks.point_count > 0;
    // If either coordinate of the first point is practically zero, the point counts as unset and
    // the box centre becomes the anchor.
    if (has_points && std::fabs(t.landmarks.points[0]) > 1e-6f &&
        std::fabs(t.landmarks.points[1]) > 1e-6f) {
      cur.ax = t.landmarks.points[0];
      cur.ay = t.landmarks.points[1];
    } else {
      cur.ax = cx;
      cur.ay = cy;
    }
    seen.insert(t.id);
    std::vector<BoxEntry>& h = history_[t.id];
    // The first five boxes of an id pass through unchanged while its history fills.
    if (h.size() < kHandHistory) {
      h.push_back(cur);
    } else {
      double iou[kHandHistory - 1];
      double mean = 0.0;
      for (size_t k = 1; k < kHandHistory; ++k) {
        iou[k - 1] = BoxIoU(h[0], h[k]);
        mean += iou[k - 1];
      }
      mean /= static_cast<double>(kHandHistory - 1);
      double var = 0.0;
      for (double v : iou) var += (v - mean) * (v - mean);
      // Sample deviation of the four overlaps, hence the divisor 3. It catches a single outlier
      // that the mean lets through: overlaps 1, 1, 1 and 0.9 have mean 0.975 but sigma 0.05, so
      // the box is not held.
      const double sigma = std::sqrt(var / static_cast<double>(kHandHistory - 2));
      // For a box 100 by 100 pixels, a shift of 1 pixel gives 9900 / 10100, about 0.98, and is
      // held; a shift of 2 gives 9800 / 10200, about 0.96, and goes through.
      if (mean > static_cast<double>(0.97f) && sigma < static_cast<double>(0.02f) &&
          BoxIoU(cur, h.back()) > static_cast<double>(0.97f)) {
        // The held box is stored again below, so later boxes are compared with it and not with the
        // last raw box. Slow drift therefore adds up until the overlap falls to 0.97 or less, and
        // the box then moves.
        cur = h.back();
      }
      h.erase(h.begin());
      h.push_back(cur);
    }
    t.detection.rect = cv_rect_t{static_cast<int>(cur.left), static_cast<int>(cur.top),
                                 static_cast<int>(cur.right), static_cast<int>(cur.bottom)};
    // The anchor is written back so that the first key point holds still together with the box.
    if (has_points) {
      t.landmarks.points[0] = cur.ax;
      t.landmarks.points[1] = cur.ay;
    }
  }
  // Ids absent from this call lose their history, which keeps the map from growing and makes a
  // returning id start afresh.
  for (auto it = history_.begin(); it != history_.end();) {
    it = seen.count(it->first) != 0 ? std::next(it) : history_.erase(it);
  }
}

// Takes no lock itself, so the caller must hold the mutex.
void GXTrackerHand::forgetTargetHistoriesLocked() { history_.clear(); }

int GXTrackerHand::trackImpl(const cv_image_t*, cv_target_t* targets, int count,
                             uint64_t config) {
  resultCount = 0;
  if (targets == nullptr || count < 1) return 0;
  // Must come first: the rectangles, centres and first points read below are the ones it rewrites.
  steady(targets, count);
  int k = 0;
  for (int i = 0; i < count; ++i) {
    const cv_target_t& t = targets[i];
    // A side is no gesture: such a hand is merely detected.
    const int c = labelIsSide_ ? -1 : t.landmarks.label;
    // Label -1 still yields a record, with no gesture bit; anything lower is dropped.
    if (t.landmarks.label < -1) continue;
    const uint64_t bit = GestureBit(c);
    // Growing points_ moves the inner vectors, not their heap storage, so the p_key_points of
    // records already filled stay valid.
    if (records_.size() <= static_cast<size_t>(k)) {
      records_.emplace_back();
      points_.emplace_back();
      skeletons_.emplace_back();
      skeletons3d_.emplace_back();
    }
    const cv_rect_t& box = t.detection.rect;
    const int m = t.landmarks.points != nullptr ? t.landmarks.point_count : 0;
    const gx_pointf_t centre{(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f};
    auto point = [&](int j) {
      return gx_pointf_t{t.landmarks.points[3 * j], t.landmarks.points[3 * j + 1]};
    };
    std::vector<gx_pointf_t>& buffer = points_[k];
    buffer.clear();
    // The class decides which points are published: classes 5, 8 and 12 give the centre alone, and
    // 9 and 10 prefer the tracked points. Other classes with three points give the centre plus
    // points 1 and 2, so point 0 is replaced by the centre. Any other point count falls back to
    // the centre.
    if (c == 5 || c == 8 || c == 12) {
      buffer.push_back(centre);
    } else if (c == 9 || c == 10) {
      if (m == 1) {
        buffer.push_back(point(0));
      } else if (m == 3) {
        buffer.push_back(point(0));
        buffer.push_back(point(1));
      } else {
        buffer.push_back(centre);
      }
    } else if (m == 3) {
      buffer.push_back(centre);
      buffer.push_back(point(1));
      buffer.push_back(point(2));
    } else {
      buffer.push_back(centre);
    }
    gx_hand_record_t& r = records_[k];
    r = gx_hand_record_t{};
    r.id = t.id;
    r.rect = gx_rect_t{box.left, box.top, box.right, box.bottom};
    // A gesture the caller did not ask for is reported as plain detection: class 2 has bit 0x800,
    // so a config without 0x800 gets DU_ZADERO_HAND_DETECT.
    r.hand_action = (bit & config) != 0 ? (bit & config) : DU_ZADERO_HAND_DETECT;
    r.score = t.landmarks.label_score;
    r.p_key_points = buffer.data();
    r.key_points_count = static_cast<int>(buffer.size());
    // 1 left, 2 right, as the frame shows the hand.
    if (labelIsSide_ && (t.landmarks.label == 0 || t.landmarks.label == 1)) r.left_right = t.landmarks.label + 1;
    if (skeleton_) fillSkeleton(t, config, k, &r);
    ++k;
  }
  resultCount = k;
  return 0;
}

// The skeleton the caller asked for: frame points (bit 41) and points
// centred on their mean with the network's depth (bit 42), from the
// target's extra points.
void GXTrackerHand::fillSkeleton(const cv_target_t& t, uint64_t config, int k, gx_hand_record_t* r) {
  const cv_landmarks_extra_t* extra = t.landmarks.extra;
  // The record was zeroed by trackImpl, so returning here leaves null pointers and zero counts,
  // whatever the buffers hold from an earlier frame.
  if (extra == nullptr || extra->extra_points == nullptr || extra->extra_point_count < 1) return;
  const int n = extra->extra_point_count;
  const float* p = extra->extra_points;
  std::vector<gx_pointf_t>& flat = skeletons_[static_cast<size_t>(k)];
  std::vector<gx_point3f_t>& deep = skeletons3d_[static_cast<size_t>(k)];
  flat.clear();
  deep.clear();
  if ((config & (1ULL << 41)) != 0) {
    for (int j = 0; j < n; ++j) flat.push_back(gx_pointf_t{p[3 * j], p[3 * j + 1]});
    // The address is taken after the last push_back, because growth may move the storage.
    r->p_skeleton_keypoints = flat.data();
    r->skeleton_keypoints_count = n;
  }
  if ((config & (1ULL << 42)) != 0) {
    // A first pass finds the mean, a second subtracts it: depths 1, 2 and 3 become -1, 0 and 1.
    double mx = 0, my = 0, mz = 0;
    for (int j = 0; j < n; ++j) {
      mx += p[3 * j];
      my += p[3 * j + 1];
      mz += p[3 * j + 2];
    }
    for (int j = 0; j < n; ++j) {
      deep.push_back(gx_point3f_t{static_cast<float>(p[3 * j] - mx / n), static_cast<float>(p[3 * j + 1] - my / n),
                                  static_cast<float>(p[3 * j + 2] - mz / n)});
    }
    r->p_skeleton_3d_keypoints = deep.data();
    r->skeleton_3d_keypoints_count = n;
  }
}

}  // namespace dovoradad
