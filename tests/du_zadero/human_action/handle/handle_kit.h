// Test kit of the human-action handle tests: a package table in which named
// paths (or buffers holding such a name) open scripted packages and every
// other path or buffer goes to the package layer.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "human_action/GXHumanActionHandle.h"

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

}  // namespace ha_test
