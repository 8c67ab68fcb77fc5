/*
 * Builds a tracker's detector and tracking handle from one model package, through a table of
 * function pointers so that the library calls can be swapped. gx_make_tracker_handles does the
 * creating, and its code must then go to gx_finish_tracker_load, which keeps or undoes the result.
 * The table comes from gx_foot_creators or gx_hand_creators, which fall back to the library tables
 * while no other is installed.
 */
#include "human_action/GXTrackerCreators.h"

#include <atomic>

#include "DetectionHunter.h"
#include "cv_common_hand.h"
#include "foot/cv_common_foot.h"
#include "utils/log.h"
#include "utils/model_part_log.h"

namespace dovoradad {

namespace {

// The library writes to its own handle type, so a typed local receives the handle and is converted
// to the base type only on success. A failure leaves null in out, which the clean-up can test.
int CreatorsHunter(cv_common_model_t package, cv_detector_base_t** out) {
  cv_detector_hunter_t* hunter = nullptr;
  const int rc = cv_common_detection_hunter_create(package, &hunter);
  *out = rc == 0 ? static_cast<cv_detector_base_t*>(hunter) : nullptr;
  return rc;
}

int CreatorsHandDetector(cv_common_model_t package, cv_detector_base_t** out) {
  cv_hand_detector_t* detector = nullptr;
  const int rc = cv_common_hand_detector_create(package, &detector);
  *out = rc == 0 ? detector : nullptr;
  return rc;
}

int CreatorsHandTracker(cv_common_model_t package, cv_detector_base_t* detector,
                        unsigned int flags, cv_compact_tracker_t** out) {
  return cv_common_hand_tracker_create(package, detector, static_cast<int>(flags), out);
}

const GXTrackerCreators kFootLibrary = {cv_common_model_get_sub_package, cv_common_model_get_name,
                                        CreatorsHunter, cv_common_foot_tracker_create, nullptr};
const GXTrackerCreators kHandLibrary = {cv_common_model_get_sub_package, cv_common_model_get_name,
                                        CreatorsHandDetector, CreatorsHandTracker,
                                        cv_common_hand_tracker_package_info};
std::atomic<const GXTrackerCreators*> g_foot{nullptr};
std::atomic<const GXTrackerCreators*> g_hand{nullptr};

}  // namespace

// Both members are opened before anything is created, so a missing second member leaves no
// detector behind. If the tracking handle fails, the detector stays in its out parameter for
// gx_finish_tracker_load to destroy.
int gx_make_tracker_handles(const GXTrackerCreators& creators, cv_common_model_t package,
                            const char* detect_member, const char* track_member,
                            const char* detect_failure, const char* track_failure,
                            unsigned int flags, cv_detector_base_t** detector,
                            cv_compact_tracker_t** tracking) {
  cv_common_model_t detect = nullptr, track = nullptr;
  const char* members[2] = {detect_member, track_member};
  cv_common_model_t* outs[2] = {&detect, &track};
  for (int i = 0; i < 2; ++i) {
    const int opened = creators.get_sub_package(package, members[i], outs[i]);
    // A lookup that returns 0 but yields no member counts as missing too.
    if (opened != 0 || *outs[i] == nullptr) {
      dovoradad::LogMissingModelPart(package, creators.get_name, members[i], opened);
      return -8;
    }
  }
  int rc = creators.detector_create(detect, detector);
  if (rc != 0) {
    DZ_LOGE(detect_failure, rc);
    return rc;
  }
  rc = creators.tracker_create(track, *detector, flags, tracking);
  if (rc != 0) DZ_LOGE(track_failure, rc);
  return rc;
}

int gx_finish_tracker_load(const GXTrackingLibrary& calls, int rc, cv_detector_base_t** detector,
                           cv_compact_tracker_t** tracking, std::atomic<bool>* created) {
  if (rc == 0) {
    *created = true;
    return 0;
  }
  // The tracking handle was created with the detector, so it is destroyed first.
  if (*tracking != nullptr) calls.destroy(*tracking);
  if (*detector != nullptr) calls.destroy_detector(*detector);
  *tracking = nullptr;
  *detector = nullptr;
  return rc;
}

const GXTrackerCreators& gx_foot_creators() {
  const GXTrackerCreators* c = g_foot.load();
  return c != nullptr ? *c : kFootLibrary;
}

// Returns the table installed before, null for the library default, so the caller can put it back.
// A tracker takes the address in its constructor: a change reaches only trackers made later, and
// the table must outlive them.
const GXTrackerCreators* gx_set_foot_creators(const GXTrackerCreators* creators) {
  return g_foot.exchange(creators);
}

const GXTrackerCreators& gx_hand_creators() {
  const GXTrackerCreators* c = g_hand.load();
  return c != nullptr ? *c : kHandLibrary;
}

const GXTrackerCreators* gx_set_hand_creators(const GXTrackerCreators* creators) {
  return g_hand.exchange(creators);
}

}  // namespace dovoradad
