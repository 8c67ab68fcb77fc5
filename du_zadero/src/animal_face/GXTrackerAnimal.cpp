/*
 * Runs the detector and tracking handles of one animal species and turns each frame's targets into
 * face records with points, a box and angles in degrees. The species constructors store a name,
 * creator, threshold and detection filter; addModel uses them to open the two model parts, create
 * the handles and pass on the stored settings. For each frame trackImpl smooths a dog's points,
 * sizes one record slot per target and lets the species' fillRecord write it. Slots and their
 * point arrays belong to the tracker and are reused, so resultCount, not the vector's size, says
 * how many are current.
 */
#include "animal_face/GXTrackerAnimal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "dz/saturate.h"
#include "utils/log.h"
#include "utils/model_part_log.h"
#include "utils/string_helpers.h"

namespace dovoradad {

namespace {

constexpr int kOptionScoreThreshold = 7;

// A null array or a negative count reads as 0, so callers can loop or size by the result directly.
int TargetPointCount(const cv_target_t& t) {
  return t.landmarks.points != nullptr && t.landmarks.point_count > 0 ? t.landmarks.point_count
                                                                      : 0;
}

// Extra points of the alignment, three floats each; none without an extra
// record.
struct AnimalExtraPoints {
  const float* values = nullptr;
  int count = 0;
  explicit AnimalExtraPoints(const cv_target_t& t) {
    const cv_landmarks_extra_t* extra = t.landmarks.extra;
    if (extra != nullptr && extra->extra_points != nullptr && extra->extra_point_count > 0) {
      values = extra->extra_points;
      count = extra->extra_point_count;
    }
  }
  // Neither accessor checks k, so callers compare count with their highest index first. Point 9
  // has its x at 27 and its y at 28.
  float X(int k) const { return values[3 * k]; }
  float Y(int k) const { return values[3 * k + 1]; }
};

// asin of (num / den) clamped to [-1, 1], in double; 0 when the quotient
// cannot be formed.
float AnimalAsinOfQuotient(float num, float den) {
  if (den == 0.0f || !std::isfinite(den) || !std::isfinite(num)) return 0.0f;
  float q = num / den;
  // Two finite numbers can still overflow when divided, such as 1e30 by 1e-30.
  if (!std::isfinite(q)) return 0.0f;
  // asin has no value outside this range; a quotient of 1.5 becomes 1 and gives a quarter turn.
  q = std::min(1.0f, std::max(-1.0f, q));
  return static_cast<float>(std::asin(static_cast<double>(q)));
}

template <int Label>
void SelectDetectionsByLabel(cv_detection_result_t* detections, int* count) {
  if (count == nullptr) return;
  if (detections == nullptr || *count <= 0) {
    *count = 0;
    return;
  }
  // Matches move to the front in their order and the count shrinks to them. With label 1 wanted,
  // labels 0, 1, 1 become 1, 0, 1 and then 1, 1, 0, with a count of 2. Swapping leaves the
  // rejected entries intact behind the count.
  int kept = 0;
  for (int i = 0; i < *count; ++i) {
    if (detections[i].label != Label) continue;
    std::swap(detections[kept], detections[i]);
    ++kept;
  }
  *count = kept;
}

void SetAnimalAngles(GXTrackerAnimalBase& tracker, const cv_target_t& target,
                     gx_animal_face_t& record) {
  // The compute functions return radians, while the record holds degrees.
  record.roll = animal_degrees(tracker.computeRoll(target));
  record.pitch = animal_degrees(tracker.computePitch(target));
  record.yaw = animal_degrees(tracker.computeYaw(target));
}

int CopyTargetPoints(const cv_target_t& target, gx_animal_face_t& record, int room) {
  // Room is what the record's array can hold, 0 when it has none, so a null array is never
  // written. The third float of each source point is not copied.
  const int n = std::min(TargetPointCount(target), room);
  for (int k = 0; k < n; ++k) {
    record.p_key_points[k].x = target.landmarks.points[3 * k];
    record.p_key_points[k].y = target.landmarks.points[3 * k + 1];
  }
  return n;
}

}  // namespace

// The negated angle of the direction (a, b), over the full circle. The atan covers only the half
// with a > 0, so the other half is shifted by pi: a = -1, b = 1 gives t = -pi/4 and a result of
// -3pi/4, and a = -1, b = -1 gives 3pi/4.
float animal_roll_from_transform(float a, float b) {
  const double pi = M_PI;
  const double t = a != 0.0f ? std::atan(static_cast<double>(b / a)) : 0.0;
  if (a > 0.0f) return static_cast<float>(-t);
  // Straight up or down, where b / a cannot be formed; a = b = 0 also lands here and gives pi/2.
  if (a == 0.0f) return static_cast<float>(b > 0.0f ? -pi / 2 : pi / 2);
  if (a < 0.0f) return static_cast<float>(b >= 0.0f ? -(t + pi) : -(t - pi));
  return 0.0f;  // a is not a number
}

float animal_degrees(float radians) {
  return static_cast<float>(static_cast<double>(radians * 180.0f) / M_PI);
}

// Cats carry label 1 and dogs label 0. The two unnamed integers are not used here.
void select_cat_detections(cv_detection_result_t* detections, int* count, int, int) {
  SelectDetectionsByLabel<1>(detections, count);
}

void select_dog_detections(cv_detection_result_t* detections, int* count, int, int) {
  SelectDetectionsByLabel<0>(detections, count);
}

// Parts the text does not have stay 0, so "3.1" gives 3, 1, 0, and pieces after the third are
// ignored. Each output pointer may be null.
void parse_model_version(cv_common_model_t package, int* major, int* minor, int* patch) {
  int* parts[3] = {major, minor, patch};
  for (int* p : parts) {
    if (p != nullptr) *p = 0;
  }
  if (package == nullptr) return;
  char text[256] = {0};
  cv_common_model_get_version(package, text);
  text[255] = '\0';
  const std::vector<std::string> pieces = split_string(text, ".");
  for (size_t i = 0; i < pieces.size() && i < 3; ++i) {
    if (parts[i] != nullptr) *parts[i] = string_to_int(pieces[i]);
  }
}

// Serves both species: the name prefix picks the entries, such as dogface_detect.model and
// dogface_track.model. On success the caller owns both handles; on failure both outputs are null.
int AddModelCatFace(cv_common_model_t package, GXTrackingCreator createTracker,
                    const std::string& name, int flags, cv_detector_base_t** detector,
                    cv_compact_tracker_t** tracking, const GXAnimalCreators& creators,
                    const GXTrackingLibrary& calls) {
  *detector = nullptr;
  *tracking = nullptr;
  const std::string entries[2] = {name + "_detect.model", name + "_track.model"};
  cv_common_model_t parts[2] = {nullptr, nullptr};
  // Both parts are opened before a handle is created, so a missing one can return without cleaning
  // up handles.
  for (int i = 0; i < 2; ++i) {
    const int opened = cv_common_model_get_sub_package(package, entries[i].c_str(), &parts[i]);
    if (opened != 0 || parts[i] == nullptr) {
      dovoradad::LogMissingModelPart(package, &cv_common_model_get_name, entries[i].c_str(), opened);
      return -8;
    }
  }
  int rc = creators.create_detector(parts[0], detector);
  if (rc == 0) {
    // The tracking handle is built on the detector, hence the order. A species without a creator
    // fails with -4.
    rc = createTracker != nullptr ? createTracker(parts[1], *detector, flags, tracking) : -4;
    if (rc != 0) DZ_LOGE("failed to create face track: %d\n", rc);
  }
  if (rc != 0) {
    // Taken down in reverse order of creation, the tracking handle before the detector it was
    // given.
    if (*tracking != nullptr) calls.destroy(*tracking);
    if (*detector != nullptr) calls.destroy_detector(*detector);
    *detector = nullptr;
    *tracking = nullptr;
  }
  return rc;
}

GXTrackerAnimalBase::GXTrackerAnimalBase(uint32_t config)
    : GXTrackerBase(config), creators_(&gx_animal_creators()) {
  imageKind = 0;
  targetLimit = 32;
  records.reserve(10);
  recordCapacity_.reserve(10);
}

GXTrackerAnimalBase::~GXTrackerAnimalBase() {
  filters.clear();
  // Named with its class, so this version runs, the one that takes the mutex.
  GXTrackerAnimalBase::destroyHandles();
  // Walks all slots, not just the resultCount current ones, since slots left from busier frames
  // own arrays too.
  for (gx_animal_face_t& r : records) delete[] r.p_key_points;
  records.clear();
}

int GXTrackerAnimalBase::destroyHandles() {
  std::lock_guard<std::mutex> lock(mutex);
  GXTrackerBase::destroyHandles();
  return 0;
}

int GXTrackerAnimalBase::addModel(cv_common_model_t package) {
  if (package == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  // Loading again replaces the earlier handles. The base version is called because this class's
  // own takes the mutex already held here, which is not recursive.
  if (created) GXTrackerBase::destroyHandles();
  int rc = AddModelCatFace(package, createTracker, name, static_cast<int>(trackingFlags),
                           &detector, &tracking, creators(), calls());
  if (rc != 0) {
    DZ_LOGE("failed to call AddModelCatFace: %d\n", rc);
    return rc;
  }
  // Doubles as the stop flag: once a step sets it, the later steps are skipped and its text is
  // logged with that step's code.
  const char* failure = nullptr;
  rc = calls().set_param(tracking, CV_TRACKING_COMPACT_TARGET_LIMIT, targetLimit, nullptr);
  if (rc != 0) failure = "failed to config limit: %d\n";
  if (failure == nullptr) {
    appliedDetectInterval = detectInterval;
    rc = calls().set_param(tracking, CV_TRACKING_COMPACT_DETECT_INTERVAL, detectInterval, nullptr);
    if (rc != 0) failure = "failed to config detect interval: %d\n";
  }
  if (failure == nullptr) {
    // The same rule as a later setScoreThreshold: 0.2 gives 200, 1.0 1000.
    rc = creators().set_param_alt(tracking, kOptionScoreThreshold,
                                  ThresholdThousandths(scoreThreshold), nullptr);
    if (rc != 0) failure = "failed to config threshold: %d\n";
  }
  if (failure == nullptr) {
    int version[3] = {0, 0, 0};
    parse_model_version(package, &version[0], &version[1], &version[2]);
    const std::vector<int> have(version, version + 3);
    // Vectors compare part by part, so a cat package at 3.0.9 gets no filter while 3.1.0 and
    // 3.10.0 do; a dog package needs 2.0.0.
    const bool select = (animalType == GX_ANIMAL_DOG && have >= std::vector<int>{2, 0, 0}) ||
                        (animalType == GX_ANIMAL_CAT && have >= std::vector<int>{3, 1, 0});
    if (select && detectionFilter != nullptr) {
      rc = creators().set_detect_filter(tracking, detectionFilter);
      if (rc != 0) failure = "failed to config selector: %d\n";
    }
  }
  if (failure != nullptr) {
    DZ_LOGE(failure, rc);
    // A tracker that did not load keeps no handles.
    created = true;
    GXTrackerBase::destroyHandles();
    return rc;
  }
  created = true;
  return 0;
}

// Slots outlive their frame, so a frame without targets must give null although the vector is not
// empty.
const void* GXTrackerAnimalBase::results() {
  if (records.empty() || resultCount <= 0) return nullptr;
  return records.data();
}

// Asks for two passes once, on the first call with a target; calls without targets do not use that
// up.
int GXTrackerAnimalBase::extraTrackPasses(const cv_target_t*, int count) {
  if (count < 1 || retrackDone) return 0;
  retrackDone = true;
  return 2;
}

// Adds at most one slot, so i must run up from 0 without gaps. The record and capacity vectors
// grow together and share their indexes.
bool GXTrackerAnimalBase::sizeRecordSlot(size_t i, int points) {
  if (i >= records.size()) {
    records.push_back(gx_animal_face_t{});
    recordCapacity_.push_back(0);
  }
  // A slot first sized by a target with fewer points grows.
  if (recordCapacity_[i] >= points) return true;
  delete[] records[i].p_key_points;
  // Old points need no copying, as fillRecord writes the slot afresh. If memory runs out, the
  // pointer is null and the capacity 0, so fillRecord copies nothing and the next frame tries
  // again.
  records[i].p_key_points = new (std::nothrow) gx_pointf_t[static_cast<size_t>(points)]();
  recordCapacity_[i] = records[i].p_key_points != nullptr ? points : 0;
  return records[i].p_key_points != nullptr;
}

int GXTrackerAnimalBase::trackImpl(const cv_image_t*, cv_target_t* targets, int count, uint64_t) {
  if (targets == nullptr || count < 1) {
    // With no targets left, no smoothing history may carry over to a later one.
    filters.clear();
    resultCount = 0;
    return 0;
  }
  // Must come before the records are filled, as it changes the targets' points in place.
  if (animalType == GX_ANIMAL_DOG) smoothPoints(targets, count);
  int filled = 0;
  for (int i = 0; i < count; ++i) {
    const cv_target_t& t = targets[i];
    // The two spare points hold the midpoints a cat record adds: 18 points need an array of 20.
    sizeRecordSlot(static_cast<size_t>(i), TargetPointCount(t) + 2);
    // Bound only after sizing, because adding a slot can move the vector's elements.
    gx_animal_face_t& record = records[static_cast<size_t>(i)];
    record.id = t.id;
    record.score = t.landmarks.score;
    record.animal_type = animalType;
    // The detection box is final for a dog; a cat's fillRecord replaces it.
    record.rect = gx_rect_t{t.detection.rect.left, t.detection.rect.top, t.detection.rect.right,
                            t.detection.rect.bottom};
    fillRecord(t, record);
    ++filled;
  }
  resultCount = filled;
  return 0;
}

// The extra passes belong to the first frame with targets of the handle's
// frames since it was made or reset: a reset handle gives them again.
void GXTrackerAnimalBase::forgetTargetHistoriesLocked() {
  filters.clear();
  retrackDone = false;
}

void GXTrackerAnimalBase::smoothPoints(cv_target_t* targets, int count) {
  float smoothed[AnimalFilter::kValues];
  float input[AnimalFilter::kValues];
  for (int i = 0; i < count; ++i) {
    cv_target_t& t = targets[i];
    // Histories follow the target's id, not its place in the array, which may change between
    // frames.
    auto found = std::find_if(filters.begin(), filters.end(),
                              [&](const std::shared_ptr<AnimalFilter>& f) { return f->targetId == t.id; });
    AnimalFilter* filter;
    if (found != filters.end()) {
      filter = found->get();
    } else {
      filters.push_back(std::make_shared<AnimalFilter>(t.id));
      filter = filters.back().get();
    }
    // Marked before the point check, so a target with an unusable frame keeps its history.
    filter->seen = true;
    // The filter works on exactly 102 points; other layouts pass through unsmoothed.
    if (t.landmarks.points == nullptr || t.landmarks.point_count != AnimalFilter::kPoints) continue;
    for (int k = 0; k < AnimalFilter::kPoints; ++k) {
      input[2 * k] = t.landmarks.points[3 * k];
      input[2 * k + 1] = t.landmarks.points[3 * k + 1];
    }
    filter->filter(input, smoothed);
    for (int k = 0; k < AnimalFilter::kPoints; ++k) {
      t.landmarks.points[3 * k] = smoothed[2 * k];
      t.landmarks.points[3 * k + 1] = smoothed[2 * k + 1];
    }
  }
  // Drops filters whose target was not in this frame. An id that returns later starts a new
  // history, and the list cannot grow with each id ever seen.
  filters.erase(std::remove_if(filters.begin(), filters.end(),
                               [](const std::shared_ptr<AnimalFilter>& f) { return !f->seen; }),
                filters.end());
  // Marks are cleared for the next frame's sweep.
  for (auto& f : filters) f->seen = false;
}

// Meant for the constructors: the values are only stored here and reach the handles in addModel.
// The type set here is also what removeModelByConfig matches.
void GXTrackerAnimalBase::setSpecies(const char* species, float threshold, int32_t type,
                                     GXTrackingCreator creator, GXDetectionFilter filter) {
  name = species;
  setScoreThreshold(threshold);
  modelType = type;
  animalType = type;
  createTracker = creator;
  detectionFilter = filter;
}

float GXTrackerAnimalBase::computeRoll(const cv_target_t& target) {
  const cv_landmarks_extra_t* extra = target.landmarks.extra;
  if (extra == nullptr) return 0.0f;
  return animal_roll_from_transform(extra->transform[0], extra->transform[1]);
}

// ---- cat ------------------------------------------------------------------

GXTrackerCat::GXTrackerCat(uint32_t config) : GXTrackerAnimalBase(config) {
  setSpecies("catface", 0.2f, GX_ANIMAL_CAT, creators().create_cat_tracking,
             &select_cat_detections);
}

GXTrackerCat::~GXTrackerCat() = default;

void GXTrackerCat::fillRecord(const cv_target_t& target, gx_animal_face_t& record) {
  // The spare 2 must agree with the size trackImpl asked for.
  const int room = record.p_key_points != nullptr ? TargetPointCount(target) + 2 : 0;
  const int n = CopyTargetPoints(target, record, room);
  record.key_points_count = n;
  // The two midpoints belong to the 18-point cat layout only.
  if (n == 18) {
    gx_pointf_t* p = record.p_key_points;
    p[18] = gx_pointf_t{(p[9].x + p[10].x) / 2, (p[9].y + p[10].y) / 2};
    p[19] = gx_pointf_t{(p[11].x + p[12].x) / 2, (p[11].y + p[12].y) / 2};
    record.key_points_count = 20;
  }
  record.side_values[0] = 0.0f;
  record.side_values[1] = 0.0f;
  SetAnimalAngles(*this, target, record);
  // Starts inside out so that the first point sets all four sides; without points it stays that
  // way, and overlap then gives 0 against other boxes.
  gx_rect_t box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int k = 0; k < record.key_points_count; ++k) {
    // A float beyond the range of int has no defined plain conversion, so it goes through the
    // saturating one.
    const int x = dz::saturate_f32_to_i32(record.p_key_points[k].x);
    const int y = dz::saturate_f32_to_i32(record.p_key_points[k].y);
    box.left = std::min(box.left, x);
    box.top = std::min(box.top, y);
    box.right = std::max(box.right, x);
    box.bottom = std::max(box.bottom, y);
  }
  record.rect = box;
}

// Compares two vertical distances: from points 4 and 5 down to the mean of 9 to 12, and from there
// to the mean of 15 to 17. Distances of 30 and 10 give 20 / 40 = 0.5, so 30 degrees; equal ones
// give 0. Being a ratio, it does not depend on face size.
float GXTrackerCat::computePitch(const cv_target_t& target) {
  const AnimalExtraPoints e(target);
  // The highest index used is 17.
  if (e.count < 18) return 0.0f;
  const float m = (e.Y(9) + e.Y(10) + e.Y(11) + e.Y(12)) / 4;
  const float a = m - (e.Y(4) + e.Y(5)) / 2;
  const float b = (e.Y(15) + e.Y(16) + e.Y(17)) / 3 - m;
  return AnimalAsinOfQuotient(a - b, a + b);
}

// The same ratio sideways, from point 14 to points 16 and 17. Distances of 10 and 30 give 0.5.
float GXTrackerCat::computeYaw(const cv_target_t& target) {
  const AnimalExtraPoints e(target);
  if (e.count < 18) return 0.0f;
  const float l = e.X(14) - e.X(16);
  const float r = e.X(17) - e.X(14);
  return AnimalAsinOfQuotient(r - l, l + r);
}

// ---- dog ------------------------------------------------------------------

GXTrackerDog::GXTrackerDog(uint32_t config) : GXTrackerAnimalBase(config) {
  setSpecies("dogface", 1.0f, GX_ANIMAL_DOG, creators().create_dog_tracking,
             &select_dog_detections);
}

GXTrackerDog::~GXTrackerDog() = default;

void GXTrackerDog::fillRecord(const cv_target_t& target, gx_animal_face_t& record) {
  // No spare places are counted, since a dog record adds no points of its own.
  const int room = record.p_key_points != nullptr ? TargetPointCount(target) : 0;
  record.key_points_count = CopyTargetPoints(target, record, room);
  const cv_landmarks_extra_t* extra = target.landmarks.extra;
  // Without an extra record both values are 0, so a reused slot does not show an earlier target's.
  record.side_values[0] = extra != nullptr ? extra->extra_floats[0] : 0.0f;
  record.side_values[1] = extra != nullptr ? extra->extra_floats[1] : 0.0f;
  SetAnimalAngles(*this, target, record);
}

float GXTrackerDog::computePitch(const cv_target_t& target) {
  const AnimalExtraPoints e(target);
  if (e.count < 75) return 0.0f;
  const float u = e.Y(30) - e.Y(22);
  const double y8 = e.Y(8), y57 = e.Y(57), y74 = e.Y(74), y66 = e.Y(66);
  // Twice the distance between points 57 and 8, less half of that between 66 and 74. With u = 30
  // and distances of 10 and 10, v is 2 x (10 - 5) = 10, and (30 - 10) / 40 = 0.5 gives 30 degrees.
  const float v = static_cast<float>(2.0 * ((y8 - y57) - (y74 - y66) / 2.0));
  return AnimalAsinOfQuotient(u - v, u + v);
}

float GXTrackerDog::computeYaw(const cv_target_t& target) {
  const AnimalExtraPoints e(target);
  if (e.count < 75) return 0.0f;
  const float c = (e.X(66) + e.X(74)) / 2;
  // The centre lies midway between points 66 and 74, and each side reaches to its outermost of
  // three points. A centre of 50 with extremes 20 and 60 gives l = 30 and r = 10, so -0.5 and -30
  // degrees.
  const float l = c - std::min({e.X(62), e.X(64), e.X(66)});
  const float r = std::max({e.X(66), e.X(68), e.X(70)}) - c;
  return AnimalAsinOfQuotient(r - l, l + r);
}

}  // namespace dovoradad
