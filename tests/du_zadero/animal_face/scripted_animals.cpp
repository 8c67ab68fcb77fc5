/*
 * Replaces the tracking library's function tables with fakes while a ScriptedAnimals object lives,
 * and puts the earlier tables back when it goes. The creators hand out addresses of static
 * integers as handles, and the other calls turn a handle back into its species through SpeciesOf.
 * Track then builds a target array from that species' scene, which the caller gives back through
 * Release. The fakes find the object through one global pointer, so only one may live at a time,
 * and it must outlive every handle created under it.
 */
#include "scripted_animals.h"

#include "package_writer.h"

namespace animaltest {

namespace {

// Null outside the object's lifetime, and the fakes use it without a check.
ScriptedAnimals* g_animals = nullptr;
int g_cat_tag = 0, g_dog_tag = 0, g_detector_tag = 0;

// The result serves only as an identity to compare; it must not be dereferenced as a tracker.
cv_compact_tracker_t* Tag(int& tag) { return reinterpret_cast<cv_compact_tracker_t*>(&tag); }

void FillTarget(const SceneFace& f, bool cat, cv_target_t& t) {
  t.id = f.id;
  t.detection.rect = f.box;
  t.landmarks.score = f.score;
  const int n = f.points;
  t.landmarks.point_count = n;
  // Three floats a point; the parentheses zero them, so z stays 0 without being written.
  t.landmarks.points = new float[3 * n]();
  const float w = static_cast<float>(f.box.right - f.box.left);
  const float h = static_cast<float>(f.box.bottom - f.box.top);
  for (int k = 0; k < n; ++k) {
    // Cats: a 6 x 3 grid whose corners are the box corners.
    t.landmarks.points[3 * k] = cat ? f.box.left + w * (k % 6) / 5 : f.box.left + 0.5f * k;
    // k / 6 is an integer row, 0 to 2, so a box 40 high has rows at 0, 20 and 40. Dog points
    // ignore the box size: point 101 lies 50.5 right of and 25.25 below its corner.
    t.landmarks.points[3 * k + 1] = cat ? f.box.top + h * (k / 6) / 2 : f.box.top + 0.25f * k;
  }
  t.landmarks.extra = new cv_landmarks_extra_t();
  t.landmarks.extra->transform[0] = 1.0f;
  t.landmarks.extra->extra_floats[0] = 0.5f;
}

int Track(cv_compact_tracker_t* h, const cv_image_t*, cv_orientation, cv_target_t** out,
          int* count) {
  // This runs before the lock is taken: the mutex is not recursive, and a callback that comes back
  // into these fakes would otherwise block on its own thread.
  if (g_animals->during_track != nullptr) g_animals->during_track(g_animals->during_track_context);
  std::lock_guard<std::mutex> hold(g_animals->lock);
  const std::string species = g_animals->SpeciesOf(h);
  ++g_animals->tracks[species];
  // A species the test never set gets an empty entry here, and the call then succeeds with no
  // targets and a null array.
  const std::vector<SceneFace>& faces = g_animals->scene[species];
  *out = nullptr;
  *count = 0;
  if (faces.empty()) return 0;
  cv_target_t* array = new cv_target_t[faces.size()]();
  for (size_t i = 0; i < faces.size(); ++i) FillTarget(faces[i], species == "cat", array[i]);
  // Counted only when an array is really handed out, and Release skips null, so 0 means that every
  // array came back.
  ++g_animals->live_arrays;
  *out = array;
  *count = static_cast<int>(faces.size());
  return 0;
}

int TrackWithTargets(cv_compact_tracker_t* h, const cv_image_t* image, cv_orientation o,
                     cv_target_t**, cv_target_t** out, int* count) {
  // The targets passed in are ignored; an extra pass gives the scene's answer again and counts as
  // one more track call.
  return Track(h, image, o, out, count);
}

void Release(cv_target_t* targets, int count) {
  if (targets == nullptr) return;
  for (int i = 0; i < count; ++i) {
    delete[] targets[i].landmarks.points;
    delete targets[i].landmarks.extra;
  }
  delete[] targets;
  std::lock_guard<std::mutex> hold(g_animals->lock);
  --g_animals->live_arrays;
}

int SetParam(cv_compact_tracker_t*, int option, int value, int*) {
  std::lock_guard<std::mutex> hold(g_animals->lock);
  g_animals->params.emplace_back(option, value);
  return 0;
}

int GetParam(cv_compact_tracker_t*, int, int* out) {
  *out = 0;
  return 0;
}

void Reset(cv_compact_tracker_t*, int) {}

int Remove(cv_compact_tracker_t*, int, const int*, int) { return g_animals->remove_code; }

void Destroy(cv_compact_tracker_t* h) {
  std::lock_guard<std::mutex> hold(g_animals->lock);
  // There is nothing to free, since the handle is the address of a static; only the count changes.
  ++g_animals->destroyed[g_animals->SpeciesOf(h)];
}

void DestroyDetector(cv_detector_base_t*) {}

int CreateDetector(cv_common_model_t, cv_detector_base_t** out) {
  *out = reinterpret_cast<cv_detector_base_t*>(&g_detector_tag);
  return 0;
}

int CreateCat(cv_common_model_t, cv_detector_base_t*, int, cv_compact_tracker_t** out) {
  // On a scripted failure the output handle is left untouched.
  if (g_animals->create_code != 0) return g_animals->create_code;
  *out = Tag(g_cat_tag);
  return 0;
}

int CreateDog(cv_common_model_t, cv_detector_base_t*, int, cv_compact_tracker_t** out) {
  if (g_animals->create_code != 0) return g_animals->create_code;
  *out = Tag(g_dog_tag);
  return 0;
}

int SetDetectFilter(cv_compact_tracker_t* h, cv_tracking_detect_filter_t) {
  std::lock_guard<std::mutex> hold(g_animals->lock);
  ++g_animals->filters_installed[g_animals->SpeciesOf(h)];
  return 0;
}

const dovoradad::GXTrackingLibrary kAnimalCalls = {&SetParam, &GetParam, &Track,
                                                   &TrackWithTargets, &Reset, &Remove,
                                                   &Release, &Destroy, &DestroyDetector};
const dovoradad::GXAnimalCreators kAnimalCreators = {&CreateDetector, &CreateCat, &CreateDog,
                                                     &SetParam, &SetDetectFilter};

}  // namespace

ScriptedAnimals::ScriptedAnimals() {
  // Set before the tables are installed, so that no fake can run without it; the destructor undoes
  // the steps in the opposite order.
  g_animals = this;
  previous_calls_ = dovoradad::gx_set_tracking_calls(&kAnimalCalls);
  previous_creators_ = dovoradad::gx_set_animal_creators(&kAnimalCreators);
}

ScriptedAnimals::~ScriptedAnimals() {
  dovoradad::gx_set_tracking_calls(previous_calls_);
  dovoradad::gx_set_animal_creators(previous_creators_);
  g_animals = nullptr;
}

std::string ScriptedAnimals::SpeciesOf(cv_compact_tracker_t* h) const {
  if (h == Tag(g_cat_tag)) return "cat";
  if (h == Tag(g_dog_tag)) return "dog";
  return "";
}

std::string AnimalPackage(const std::string& name, const std::string& species, int major,
                          int minor, int patch) {
  gx_model::ModelMeta meta = dz_test::MakeMeta(name);
  meta.mutable_version()->set_major(major);
  meta.mutable_version()->set_minor(minor);
  meta.mutable_version()->set_patch(patch);
  // One package with only its metadata serves as both entries; species "cat" gives
  // cat_detect.model and cat_track.model.
  const std::string inner = dz_test::WritePackage(dz_test::MakeMeta("inner"));
  return dz_test::WritePackage(meta, {{species + "_detect.model", inner},
                                      {species + "_track.model", inner}});
}

}  // namespace animaltest
