// Cat and dog face trackers on the human-action tracker base: a region
// detector and a compact tracking handle from the species' two package
// entries, and per tracked target one face record with key points, box,
// score and three head angles in degrees. Dog points are smoothed over time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animal_face/AnimalFilter.h"
#include "animal_face/animal_creators.h"
#include "du_zadero_animal_face.h"
#include "human_action/GXTrackerBase.h"

namespace dovoradad {

typedef void (*GXDetectionFilter)(cv_detection_result_t* detections, int* count, int width,
                                  int height);

class GXTrackerAnimalBase : public GXTrackerBase {
 public:
  explicit GXTrackerAnimalBase(uint32_t config);
  ~GXTrackerAnimalBase() override;

  // Loads the detector and tracking handle from the package and configures
  // them; 0 or the failing step's code (the tracker then stays unloaded).
  int addModel(cv_common_model_t package) override;
  // Releases the handles under the tracker mutex; always 0.
  int destroyHandles() override;
  // The first record of the last frame, or null.
  const void* results() override;
  const gx_animal_face_t* animalResults() { return static_cast<const gx_animal_face_t*>(results()); }
  // 2 for the first frame with targets (two more passes over it), else 0.
  int extraTrackPasses(const cv_target_t* targets, int count) override;
  int trackImpl(const cv_image_t* frame, cv_target_t* targets, int count,
                uint64_t config) override;

  virtual void fillRecord(const cv_target_t& target, gx_animal_face_t& record) = 0;
  // Radians.
  virtual float computePitch(const cv_target_t& target) = 0;
  virtual float computeYaw(const cv_target_t& target) = 0;
  virtual float computeRoll(const cv_target_t& target);

  void smoothPoints(cv_target_t* targets, int count);

  int32_t modelType = 0;
  int32_t animalType = 0;
  std::vector<gx_animal_face_t> records;
  GXTrackingCreator createTracker = nullptr;
  GXDetectionFilter detectionFilter = nullptr;
  bool retrackDone = false;
  std::vector<std::shared_ptr<AnimalFilter>> filters;

 protected:
  // The dog points' smoothing filters and the first frame's extra passes.
  void forgetTargetHistoriesLocked() override;
  const GXAnimalCreators& creators() const { return *creators_; }
  // Name, score threshold, model and animal type, creator and label selector
  // of a species.
  void setSpecies(const char* species, float threshold, int32_t type, GXTrackingCreator creator,
                  GXDetectionFilter filter);

 private:
  // Makes record slot i hold at least `points` key points.
  bool sizeRecordSlot(size_t i, int points);

  const GXAnimalCreators* creators_;
  std::vector<int> recordCapacity_;
};

class GXTrackerCat : public GXTrackerAnimalBase {
 public:
  explicit GXTrackerCat(uint32_t config);
  ~GXTrackerCat() override;
  void fillRecord(const cv_target_t& target, gx_animal_face_t& record) override;
  float computePitch(const cv_target_t& target) override;
  float computeYaw(const cv_target_t& target) override;
};

class GXTrackerDog : public GXTrackerAnimalBase {
 public:
  explicit GXTrackerDog(uint32_t config);
  ~GXTrackerDog() override;
  void fillRecord(const cv_target_t& target, gx_animal_face_t& record) override;
  float computePitch(const cv_target_t& target) override;
  float computeYaw(const cv_target_t& target) override;
};

// The roll of a target from the first two values (a, b) of its alignment
// transform: -atan2(b, a), except that a = b = 0 gives pi / 2.
float animal_roll_from_transform(float a, float b);

// Radians to degrees: the product with 180 in float, the division by pi in
// double.
float animal_degrees(float radians);

// Opens the species' "<name>_detect.model" and "<name>_track.model" entries
// and makes the detector and the tracking handle; on failure both outputs
// are null and whatever was made is released.
int AddModelCatFace(cv_common_model_t package, GXTrackingCreator createTracker,
                    const std::string& name, int flags, cv_detector_base_t** detector,
                    cv_compact_tracker_t** tracking, const GXAnimalCreators& creators,
                    const GXTrackingLibrary& calls);

// Major, minor and patch of the package version text (0 where missing).
void parse_model_version(cv_common_model_t package, int* major, int* minor, int* patch);

// Move the detections of one label to the front, in order, and count them.
void select_cat_detections(cv_detection_result_t* detections, int* count, int width, int height);
void select_dog_detections(cv_detection_result_t* detections, int* count, int width, int height);

}  // namespace dovoradad
