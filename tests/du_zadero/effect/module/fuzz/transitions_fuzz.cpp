// Bytes as a transitions object (both reader branches) and as trigger and
// preState texts, then evaluated over frames. Nothing may crash, leak or read
// out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/module/transition_parser.h"
#include "fuzz_kit.h"

using namespace dovoradad::ar::effect;

// The installed kinds are held by a static object, so this one call serves every input of the
// process.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_fuzz::InstallKinds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GXPackageManager packages(nullptr, nullptr, nullptr);
  GXTransitionManager transitions(nullptr);
  transitions.setPackageManager(&packages);
  // The fixed parts give names in the input something to resolve to, and keep the module map from
  // being empty for begin() below.
  const Json parts = {{"a", Json::object()}, {"b", Json::object()}};
  const Json description = {{"version", "2.0"}, {"parts", parts}, {"maskFillParts", {{"c", Json::object()}}}};
  packages.PackageReader(description, "pkg");
  const auto& modules = packages.getFolderModuleMap();
  const auto& detect = packages.getFolderDetectMap();

  Json object;
  std::string error;
  if (dovoradad::ParsePackageJson(text.data(), text.size(), &object, &error) == 0) {
    // The same parsed object goes through both branches: as the transitions of a 3.0 description,
    // then as section contents of a 2.0 one.
    transitions.readPackageTransitions({{"version", "3.0"}, {"transitions", object}}, modules, "pkg",
                                       detect);
    transitions.readPackageTransitions({{"version", "2.0"}, {"parts", {{"a", object}}},
                                        {"parts3d", object}, {"faceMorph", object}},
                                       modules, "pkg", detect);
  }
  // From here on the raw text is used, so input that is no JSON still reaches the trigger and
  // preState parsers.
  GXTransitionParser parser(nullptr);
  GXTransitionCondition condition;
  parser.parseTriggers(text, condition, "pkg", modules);
  parser.parsePreState(text, condition, "pkg", modules, detect);
  // Whatever condition the texts gave gets a real module as its target, so the frames below can
  // act on it if it matches.
  const auto transition = transitions.createTransition();
  transition->addCondition(condition);
  GXTransitionTarget target;
  target.moduleId = modules.begin()->second;
  target.state = GX_STATE_PLAYING;
  target.param = std::make_shared<GXPlayingParam>();
  transition->addTarget(target);
  transitions.triggerActionBits();
  transitions.customEventBits();
  dz_fuzz::RunFrames(packages, transitions, text);
  return 0;
}
