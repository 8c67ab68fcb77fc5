// Shared set-up of the module-machinery fuzz targets: quiet logs, scripted
// kinds for every section type, and a few frames through the engine steps.
#pragma once

#include <string>

#include "effect/package/package_json.h"
#include "module_test_kit.h"
#include "utils/log.h"

namespace dz_fuzz {

inline void InstallKinds() {
  dovoradad::Logger::instance().set_threshold(5);  // failures are expected, keep quiet
  dz_test::ScriptedKind face;
  face.detect = 0x3;
  face.perFace = true;
  face.frames = 4;
  std::map<int, dz_test::ScriptedKind> kinds;
  for (int type = 0; type <= 28; ++type) kinds[type] = type % 2 ? dz_test::ScriptedKind{0x10200} : face;
  kinds.erase(1);  // the library's sound module
  static dz_test::ScopedScriptedKinds installed(kinds);
}

// Frames with faces and hands whose masks come from the input bytes.
inline void RunFrames(dovoradad::ar::effect::GXPackageManager& packages,
                      dovoradad::ar::effect::GXTransitionManager& transitions,
                      const std::string& bytes) {
  dz_test::FrameRunner runner(packages, transitions);
  // The pose solver has a fuzz target of its own; solving the scripted faces
  // here would cut the run rate a hundredfold. Animal faces still reach it.
  runner.updatePoses = false;
  for (int f = 0; f < 4; ++f) {
    const unsigned char b = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[f % bytes.size()]);
    dz_test::Detection detection({{1, b & 0x7u}, {2 + (b >> 7), (b >> 3) & 0x3u}},
                                 {{5, (b & 0x10u) ? 0x200u : 0u}});
    gx_animal_face_t cat{};
    cat.id = b;
    cat.animal_type = (b & 1) ? 0 : 10;
    runner.run(detection.get(), &cat, b & 1, b & 0x6);
  }
  // The scripted kinds' call log would grow with every input, and libFuzzer
  // looks for leaks after each input that keeps memory.
  dz_test::CallLog().clear();
}

}  // namespace dz_fuzz
