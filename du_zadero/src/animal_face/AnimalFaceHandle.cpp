/*
 * Turns a caller's frame into one list of cat and dog face records. A frame call takes the handle
 * lock, stores the frame in the image manager, gets a grey image back and runs it through the
 * tracker of each requested species. The trackers' records are gathered in one vector, cats first,
 * and a cat and a dog on the same spot are settled before the caller gets a pointer into that
 * vector. Adding a model fills the species map that the frame calls read, and parameters reach the
 * trackers through the same map.
 */
#include "animal_face/AnimalFaceHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/saturate.h"
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// A set bit means single images: videoMode becomes false and the species history is dropped on
// each frame.
constexpr uint32_t kAnimalImageModeBit = 0x40000;
constexpr unsigned kCatBit = GX_DETECT_CAT_FACE;
constexpr unsigned kDogBit = GX_DETECT_DOG_FACE;

// The count is of earlier calls, so in video mode the eleventh call logs first, then those with
// 250, 500 and so on behind them. A counter stopped at INT32_MAX stays silent, as 2147483647 % 250
// is 147.
bool AnimalMissingModelLogDue(bool video_mode, int32_t calls) {
  return !video_mode || calls == 10 || (calls > 0 && calls % 250 == 0);
}

// Sides of int boxes span up to 2^32: their products need more than 64 bits.
__int128 AnimalBoxArea(const gx_rect_t& r) {
  return static_cast<__int128>(int64_t{r.right} - r.left) * (int64_t{r.bottom} - r.top);
}

}  // namespace

// No tracker exists yet: the species map fills as packages are added or parameters are set.
AnimalFaceHandle::AnimalFaceHandle(uint32_t config)
    : configuration(config),
      imageManager(std::make_shared<GXImageManager>((config & kAnimalImageModeBit) != 0)),
      videoMode((config & kAnimalImageModeBit) == 0) {}

AnimalFaceHandle::~AnimalFaceHandle() { release(); }

void AnimalFaceHandle::release() {
  // Waits for a frame in progress on another thread, so the image manager and trackers are not
  // taken away under it.
  std::lock_guard<FairRecursiveMutex> hold(lock);
  imageManager.reset();
  speciesMap.clear();
  speciesHistory.clear();
  records.clear();
  recordCount = 0;
}

int AnimalFaceHandle::addSubModel(const char* path) {
  cv_common_model_t package = nullptr;
  // The package belongs to this function: the tracker borrows it while loading, and it is
  // destroyed on success and on refusal alike.
  const int rc = cv_common_model_load(path, &package);
  if (rc != 0) {
    DZ_LOGE("failed to load sub model %s, %d\n", path != nullptr ? path : "(null)", rc);
    return rc;
  }
  const int added = addModelPackage(package);
  if (added != 0) DZ_LOGE("%s is not a valid model %d \n", path, added);
  cv_common_model_destroy(package);
  return added;
}

int AnimalFaceHandle::addSubModel(const unsigned char* buffer, int size) {
  // Checked before the end pointer buffer + size is formed, which needs a real buffer and a
  // positive size.
  if (buffer == nullptr || size <= 0) {
    return RefuseMissing("du_zadero_tracker_animal_face_add_sub_model_from_buffer",
                         "package bytes");
  }
  cv_common_model_t package = nullptr;
  const int rc = cv_common_model_load_from_memory(buffer, buffer + size, &package);
  if (rc != 0) {
    DZ_LOGE("failed to load buffer %d\n", rc);
    return rc;
  }
  const int added = addModelPackage(package);
  if (added != 0) DZ_LOGE("%s is not a valid model %d \n", "(model buffer)", added);
  cv_common_model_destroy(package);
  return added;
}

// The species comes from a case-sensitive search of the package name. A name holding both words
// ends up as a dog, because the second test replaces the cat tracker and key. The caller keeps
// ownership of the package.
int AnimalFaceHandle::addModelPackage(cv_common_model_t package) {
  char name[256] = {0};
  cv_common_model_get_name(package, name);
  name[255] = '\0';
  std::shared_ptr<GXTrackerAnimalBase> tracker;
  std::string key;
  if (std::strstr(name, "Cat") != nullptr) {
    tracker = std::make_shared<GXTrackerCat>(configuration);
    key = "catface";
  }
  if (std::strstr(name, "Dog") != nullptr) {
    tracker = std::make_shared<GXTrackerDog>(configuration);
    key = "dogface";
  }
  if (!tracker) {
    DZ_LOGE("%s not support in sdk", name);
    return -4;
  }
  // The new tracker takes the species' place only once its model loaded: put
  // in first, a package that failed to load took a loaded species' model away.
  const int rc = loadTrackerModel(key, tracker, package);
  if (rc != 0) return rc;
  // Taken only for the swap, so frames go on with the old tracker while the new model loads.
  std::lock_guard<FairRecursiveMutex> hold(lock);
  speciesMap[key] = tracker;
  return 0;
}

// Loading runs outside the handle lock, on a tracker no frame sees yet.
int AnimalFaceHandle::loadTrackerModel(const std::string& key,
                                       const std::shared_ptr<GXTrackerAnimalBase>& tracker,
                                       cv_common_model_t package) {
  const int rc = tracker->addModel(package);
  if (rc != 0) DZ_LOGE("%s add model failed,%d\n", key.c_str(), rc);
  return rc;
}

// Returns 0 also when the species has no tracker, so removing twice is no error.
int AnimalFaceHandle::removeModelByConfig(int config) {
  // GX_ANIMAL_CAT and GX_ANIMAL_DOG are the only kinds; any other number is
  // refused as every enum value outside its set is.
  if (config != GX_ANIMAL_CAT && config != GX_ANIMAL_DOG) {
    DZ_LOGE("remove model: unknown animal type %d\n", config);
    return -1;
  }
  std::lock_guard<FairRecursiveMutex> hold(lock);
  for (auto& entry : speciesMap) {
    if (entry.second->modelType != config) continue;
    // Only the handles go: the tracker object stays in the map under its key.
    entry.second->destroyHandles();
    break;
  }
  return 0;
}

int AnimalFaceHandle::track(const unsigned char* image, int pixel_format, int width, int height,
                            int stride, int orientation, unsigned detect_config,
                            gx_animal_face_t** p_faces, int* p_face_count) {
  if (p_faces == nullptr || p_face_count == nullptr || image == nullptr) {
    return RefuseMissing("du_zadero_tracker_animal_face_track", "frame or place for the faces");
  }
  // Held from storing the frame to the end of detection, because the image manager, the records
  // and the history are shared by all calls on the handle.
  std::lock_guard<FairRecursiveMutex> hold(lock);
  // A refused frame leaves the caller's outputs as they were; an accepted
  // one (whatever its config) writes them in detect.
  const int rc = imageManager->setImage(image, pixel_format, width, height, stride, orientation);
  if (rc != 0) return rc;
  return detect(detect_config, p_faces, p_face_count);
}

int AnimalFaceHandle::trackPlanes(const gx_multiplane_image_t* image, int orientation,
                                  unsigned detect_config, gx_animal_face_t** p_faces,
                                  int* p_face_count) {
  if (image == nullptr || p_faces == nullptr || p_face_count == nullptr) {
    return RefuseMissing("du_zadero_animal_face_detect_from_multi_plane_image",
                         "frame or place for the faces");
  }
  // The same path as track, with the planes described by one structure instead of a single buffer.
  std::lock_guard<FairRecursiveMutex> hold(lock);
  const int rc = imageManager->setMultiPlaneImage(*image, orientation);
  if (rc != 0) return rc;
  return detect(detect_config, p_faces, p_face_count);
}

// Runs with the handle lock held and a frame already stored by the caller. It rebuilds the record
// vector, so the array handed out for the previous frame is no longer valid.
int AnimalFaceHandle::detect(unsigned detect_config, gx_animal_face_t** p_faces,
                             int* p_face_count) {
  cv_image_t grey{};
  int rc = imageManager->prepareFor(0, &grey);
  if (rc != 0) return rc;
  records.clear();
  recordCount = 0;
  rc = 0;
  if ((detect_config & kCatBit) != 0) {
    detectSpecies("catface", "cat_face", &catCalls, grey, detect_config, &rc);
  }
  if ((detect_config & kDogBit) != 0) {
    detectSpecies("dogface", "dog_face", &dogCalls, grey, detect_config, &rc);
  }
  // Cleared before the overlaps are settled, so single images start without remembered species. In
  // video, a frame without faces ends what was remembered.
  if (!videoMode || records.empty()) speciesHistory.clear();
  if (!records.empty()) settleOverlaps();
  recordCount = static_cast<int32_t>(records.size());
  // An empty result hands out no array.
  *p_faces = recordCount > 0 ? records.data() : nullptr;
  *p_face_count = recordCount;
  return rc;
}

// Tracks one species when its tracker exists (its code goes to *rc), else
// says now and then that its model is missing; counts the call either way.
void AnimalFaceHandle::detectSpecies(const char* key, const char* label, int32_t* calls,
                                     const cv_image_t& grey, unsigned detect_config, int* rc) {
  // Looked up with count because operator[] would insert an empty entry for a missing species.
  if (speciesMap.count(key) != 0) {
    *rc = trackSpecies(key, grey, detect_config);
  } else if (AnimalMissingModelLogDue(videoMode, *calls)) {
    DZ_LOGE("Cannot detect %s, %s model not in memory!\n", label, label);
  }
  // Stops at the top instead of overflowing a signed counter.
  if (*calls < INT32_MAX) ++*calls;
}

int AnimalFaceHandle::trackSpecies(const std::string& key, const cv_image_t& grey,
                                   unsigned detect_config) {
  const std::shared_ptr<GXTrackerAnimalBase> tracker = speciesMap[key];
  const int rc = tracker->track(&grey, imageManager->rotation(), detect_config);
  const int n = tracker->resultCount;
  const gx_animal_face_t* found = tracker->animalResults();
  if (rc == 0 && n >= 1 && found != nullptr) {
    // The count is held to the slots the tracker really has: 3 reported with 2 slots copies 2.
    const int usable = std::min<int>(n, static_cast<int>(tracker->records.size()));
    // The copy is shallow: the key point arrays still belong to the tracker and are rewritten by
    // its later frames.
    records.insert(records.end(), found, found + usable);
    recordCount = static_cast<int32_t>(records.size());
  }
  return rc;
}

float AnimalFaceHandle::overlap(const gx_rect_t& a, const gx_rect_t& b) {
  const __int128 areaA = AnimalBoxArea(a);
  const __int128 areaB = AnimalBoxArea(b);
  const __int128 smaller = std::min(areaA, areaB);
  // Keeps an empty or one-sided inverted box from dividing by zero or giving a negative share.
  if (smaller <= 0) return 0.0f;
  // Edges count as inside. Boxes (0,0,10,10) and (5,0,15,10) share 6 x 11 = 66 over an area of
  // 100, giving 0.66; two equal boxes of that size give 1.21. Boxes that do not meet clamp to 0.
  const int64_t w = std::max<int64_t>(
      0, int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left) + 1);
  const int64_t h = std::max<int64_t>(
      0, int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top) + 1);
  return static_cast<float>(static_cast<__int128>(w) * h) / static_cast<float>(smaller);
}

// A cat face and a dog face on one spot: the species first attributed to
// either of the two ids keeps it, otherwise the higher score (a cat or dog
// score below 1 counts ten times) wins and is remembered.
void AnimalFaceHandle::settleOverlaps() {
  size_t i = 0;
  while (i < records.size()) {
    const gx_animal_face_t a = records[i];
    // Cats are stored before dogs, so in a mixed pair this is the cat. A cat at 0.3 counts as 3
    // and beats a dog at 2.5, but loses to one at 3.5.
    const float scoreA = a.score < 1.0f ? a.score * 10.0f : a.score;
    size_t j = i + 1;
    // Finds the first later record of the other species that covers more than half of the smaller
    // box; exactly 0.5 is not enough.
    while (j < records.size() &&
           !(records[j].animal_type != a.animal_type && overlap(a.rect, records[j].rect) > 0.5f)) {
      ++j;
    }
    bool removedA = false;
    if (j < records.size()) {
      const gx_animal_face_t b = records[j];
      // History entries pair an id with a species, so cat 3 and dog 3 are different entries.
      const int32_t dogId = a.animal_type == GX_ANIMAL_DOG ? a.id : b.id;
      const int32_t catId = a.animal_type == GX_ANIMAL_DOG ? b.id : a.id;
      // The search runs in order of insertion, so when both faces are remembered the older entry
      // decides.
      const auto entry = std::find_if(
          speciesHistory.begin(), speciesHistory.end(), [&](const std::pair<int32_t, int32_t>& e) {
            return (e.second == GX_ANIMAL_DOG && e.first == dogId) ||
                   (e.second == GX_ANIMAL_CAT && e.first == catId);
          });
      if (entry != speciesHistory.end()) {
        if (entry->second == b.animal_type) {
          removedA = true;
        } else if (entry->second == a.animal_type) {
          records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
        }
      } else if (!(scoreA < b.score)) {
        // Equal scores keep the earlier record.
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
        speciesHistory.emplace_back(a.id, a.animal_type);
      } else {
        removedA = true;
        speciesHistory.emplace_back(b.id, b.animal_type);
      }
    } else if (std::find(speciesHistory.begin(), speciesHistory.end(),
                         std::make_pair(a.id, a.animal_type)) == speciesHistory.end()) {
      // A face standing alone is remembered too, once, so it keeps its spot if the other species
      // appears there later.
      speciesHistory.emplace_back(a.id, a.animal_type);
    }
    if (removedA) {
      // The next record slides into this index, so i must not advance or that record would be
      // skipped.
      records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

int AnimalFaceHandle::reset() {
  std::lock_guard<FairRecursiveMutex> hold(lock);
  // Models and call counters stay; only what was learned from earlier frames goes.
  for (auto& entry : speciesMap) entry.second->reset();
  // The image manager is null after release.
  if (imageManager) imageManager->reset();
  speciesHistory.clear();
  return 0;
}

// Creates the species' tracker without a model when there is none, so a setting has an object to
// go to.
template <typename Species>
GXTrackerAnimalBase& AnimalFaceHandle::trackerFor(const std::string& key) {
  std::shared_ptr<GXTrackerAnimalBase>& slot = speciesMap[key];
  if (!slot) slot = std::make_shared<Species>(configuration);
  return *slot;
}

int AnimalFaceHandle::setParam(int type, float value) {
  std::lock_guard<FairRecursiveMutex> hold(lock);
  const int whole = dz::saturate_f32_to_i32(value);
  GXTrackerAnimalBase* tracker = nullptr;
  // Types 1 to 3 address the cat and 101 to 103 the dog, with the same meaning per last digit.
  // These ranges must match the cases below, which use the pointer unchecked.
  if (type >= 1 && type <= 3) tracker = &trackerFor<GXTrackerCat>("catface");
  if (type >= 101 && type <= 103) tracker = &trackerFor<GXTrackerDog>("dogface");
  switch (type) {
    case 1:
    case 101:
      return tracker->setTargetLimit(whole);
    case 2:
    case 102:
      if (whole < 1) {
        DZ_LOGE("du_zadero_tracker_animal_face_setparam: detect interval %g refused, below 1",
                static_cast<double>(value));
        return -1;
      }
      return tracker->setDetectInterval(whole);
    case 3:
    case 103:
      return tracker->setScoreThreshold(value);
    case 500:
      // 640 is kept; 200, infinity and NaN all become 320.
      imageManager->setDetectLongSide(std::isfinite(value) && value > 320.0f ? value : 320.0f);
      return 0;
    default:
      DZ_LOGE("unknown animal face param: %d", type);
      return -1;
  }
}

}  // namespace dovoradad
