// Test kit of the human-action handle tests: a package table in which named
// paths (or buffers holding such a name) open scripted packages and every
// other path or buffer goes to the package layer; a scripted mouth-mask
// aligner.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "human_action/GXHumanActionHandle.h"
#include "human_action/segment/GXMouthParse.h"

namespace ha_test {

class ScriptedPackages {
 public:
  ScriptedPackages();
  ~ScriptedPackages();
  ScriptedPackages(const ScriptedPackages&) = delete;
  ScriptedPackages& operator=(const ScriptedPackages&) = delete;

  // `path` (or a buffer with these bytes) opens `package`, named `name`.
  void Add(const std::string& path, void* package, const std::string& name);
  int opened = 0;    // scripted packages opened
  int released = 0;  // scripted packages released

 private:
  const dovoradad::GXPackageCalls* previous_;
};

// The default mouth-mask aligner of mouth parses made during its lifetime
// (one at a time). Each call records the face id and landmark record it was
// given and logs "mouth" in the scripted networks' run log; it answers a
// 4 x 4 map of (x + 4 y) / 16 placed by patch -> grey x' = 2 x + 10,
// y' = 2 y + 20, with thresholds 0.25 and 0.75.
class ScriptedMouthAligner {
 public:
  ScriptedMouthAligner();
  ~ScriptedMouthAligner();
  ScriptedMouthAligner(const ScriptedMouthAligner&) = delete;
  ScriptedMouthAligner& operator=(const ScriptedMouthAligner&) = delete;

  std::vector<int> ids;
  std::vector<float> transform0, transform4;  // elements 0 and 4 of each record
  std::vector<int> extra_values;
  int live_maps = 0;

 private:
  const GXMouthMaskCalls* previous_;
};

}  // namespace ha_test
