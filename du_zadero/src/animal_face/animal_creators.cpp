/*
 * Keeps a constant table of the library's creators and one atomic pointer to a replacement, and
 * gives out the library's table while that pointer is null.
 */
#include "animal_face/animal_creators.h"

#include <atomic>

#include "DetectionHunter.h"
#include "cv_common_tracking_template.h"

namespace dovoradad {

namespace {

int CreateHunter(cv_common_model_t package, cv_detector_base_t** out) {
  if (out == nullptr) return -1;
  cv_detector_hunter_t* hunter = nullptr;
  // The hunter handle has its own type, so it is created in a local and then converted to the
  // detector type the table uses.
  const int rc = cv_common_detection_hunter_create(package, &hunter);
  *out = rc == 0 ? static_cast<cv_detector_base_t*>(hunter) : nullptr;
  return rc;
}

const GXAnimalCreators kLibraryCreators = {
    &CreateHunter, &cv_common_tracking_deep_create, &cv_common_tracking_occlusion_create,
    &cv_common_tracking_compact_set_param_alt, &cv_common_tracking_compact_set_detect_filter};

std::atomic<const GXAnimalCreators*> g_animal_creators{nullptr};

}  // namespace

const GXAnimalCreators& gx_library_animal_creators() { return kLibraryCreators; }

const GXAnimalCreators& gx_animal_creators() {
  const GXAnimalCreators* installed = g_animal_creators.load();
  return installed != nullptr ? *installed : kLibraryCreators;
}

const GXAnimalCreators* gx_set_animal_creators(const GXAnimalCreators* creators) {
  // A null result means no replacement was installed, and passing that null back later brings the
  // library's table into force again.
  return g_animal_creators.exchange(creators);
}

}  // namespace dovoradad
