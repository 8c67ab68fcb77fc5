// The animal-face tracking handle: one tracker per species chosen by the
// model package's name, the handle's input frame, the records of the last
// frame and the rule that settles a cat and a dog found on the same spot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "animal_face/GXTrackerAnimal.h"
#include "human_action/GXImage.h"
#include "utils/fair_mutex.h"

namespace dovoradad {

class AnimalFaceHandle {
 public:
  explicit AnimalFaceHandle(uint32_t config);
  ~AnimalFaceHandle();
  AnimalFaceHandle(const AnimalFaceHandle&) = delete;
  AnimalFaceHandle& operator=(const AnimalFaceHandle&) = delete;

  int addSubModel(const char* path);
  int addSubModel(const unsigned char* buffer, int size);
  // Installs a new tracker for the package's species and loads it.
  int addModelPackage(cv_common_model_t package);
  int removeModelByConfig(int config);
  int track(const unsigned char* image, int pixel_format, int width, int height, int stride,
            int orientation, unsigned detect_config, gx_animal_face_t** p_faces,
            int* p_face_count);
  int trackPlanes(const gx_multiplane_image_t* image, int orientation, unsigned detect_config,
                  gx_animal_face_t** p_faces, int* p_face_count);
  int reset();
  int setParam(int type, float value);
  // Releases the image manager and every tracker.
  void release();

  // Overlap of two boxes: intersection (edges inclusive) over the smaller
  // area; 0 when either area is not positive.
  static float overlap(const gx_rect_t& a, const gx_rect_t& b);

  int32_t catCalls = 0;
  int32_t dogCalls = 0;
  uint32_t configuration;
  // Serves waiting threads in turn: a setter waits for the frame in
  // progress, never for a tracking loop.
  FairRecursiveMutex lock;
  std::shared_ptr<GXImageManager> imageManager;
  bool videoMode;
  std::vector<gx_animal_face_t> records;
  int32_t recordCount = 0;
  std::vector<std::pair<int32_t, int32_t>> speciesHistory;  // id, animal type
  std::map<std::string, std::shared_ptr<GXTrackerAnimalBase>> speciesMap;

 private:
  int loadTrackerModel(const std::string& key, const std::shared_ptr<GXTrackerAnimalBase>& tracker,
                       cv_common_model_t package);
  int detect(unsigned detect_config, gx_animal_face_t** p_faces, int* p_face_count);
  void detectSpecies(const char* key, const char* label, int32_t* calls, const cv_image_t& grey,
                     unsigned detect_config, int* rc);
  int trackSpecies(const std::string& key, const cv_image_t& grey, unsigned detect_config);
  void settleOverlaps();
  template <typename Species>
  GXTrackerAnimalBase& trackerFor(const std::string& key);
};

}  // namespace dovoradad
