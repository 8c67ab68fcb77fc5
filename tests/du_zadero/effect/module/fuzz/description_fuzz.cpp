// Bytes as a package description: read into modules and transitions, run
// over frames, then removed with the transitions of its modules. Nothing may
// crash, leak or read out of bounds, and removal must leave no module.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_kit.h"

using namespace dovoradad::ar::effect;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_fuzz::InstallKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json description;
  std::string error;
  if (dovoradad::ParsePackageJson(text.data(), text.size(), &description, &error) != 0) return 0;
  GXPackageManager packages(nullptr, nullptr, nullptr);
  GXTransitionManager transitions(nullptr);
  transitions.setPackageManager(&packages);
  const int id = packages.PackageReader(description, "pkg");
  transitions.readPackageTransitions(description, packages.getFolderModuleMap(), "pkg",
                                     packages.getFolderDetectMap());
  dz_fuzz::RunFrames(packages, transitions, text);
  if (id > 0) {
    for (const int32_t module : packages.removePackage(id)) transitions.removeModuleTransitions(module);
    if (!packages.getAllModules().empty()) std::abort();
  }
  return 0;
}
