// Scripted tracking for the animal-face handle tests: the detector and the
// species' tracking handles are fakes whose track calls answer the scene the
// test set for that species (the same answer for repeated passes over one
// frame); every library call is recorded. Model packages are built in memory.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "animal_face/animal_creators.h"
#include "du_zadero_animal_face.h"
#include "human_action/GXTrackerBase.h"

namespace animaltest {

struct SceneFace {
  int id;
  float score;
  cv_rect_t box;
  int points;  // 18 cat points spread over the box, or 102 dog points
};

class ScriptedAnimals {
 public:
  ScriptedAnimals();
  ~ScriptedAnimals();

  // The species whose tracking handle h is: "cat", "dog" or "".
  std::string SpeciesOf(cv_compact_tracker_t* h) const;

  std::mutex lock;
  std::map<std::string, std::vector<SceneFace>> scene;  // by species
  std::map<std::string, int> tracks;                    // track calls by species
  std::vector<std::pair<int, int>> params;              // option, value (both tables)
  std::map<std::string, int> filters_installed;
  std::map<std::string, int> destroyed;
  int create_code = 0;  // answered by the tracking creators
  int remove_code = 0;  // answered by the tracking handles' target removal
  int live_arrays = 0;
  // Run at the start of every track call, on its thread (a callback's
  // place: it may call the handle's exports).
  void (*during_track)(void* context) = nullptr;
  void* during_track_context = nullptr;

 private:
  const dovoradad::GXTrackingLibrary* previous_calls_;
  const dovoradad::GXAnimalCreators* previous_creators_;
};

// A model package named `name` with version `version` and the species'
// detect and track entries (empty nested packages).
std::string AnimalPackage(const std::string& name, const std::string& species, int major,
                          int minor, int patch);

}  // namespace animaltest
