/*
 * Measures two costs of the effect module: a full frame step over loaded packages, and the reading
 * of a 500-part package description. The frame benchmark loads eight generated packages into a
 * package manager, hands the maps built there to the transition manager, and then drives both
 * through a frame runner with two alternating detections. Scripted kinds take the place of the
 * part types and are registered before the first package is read. The description benchmark is
 * paired with a plain JSON parse of the same content.
 */
#include <string>
#include <vector>

#include "dz_bench.h"
#include "module_test_kit.h"
#include "utils/log.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::ScriptedKind;

std::string Part(int i) { return "m" + std::to_string(i); }

// Package p: 25 parts alternating a per-face kind (type 0) and a whole-frame
// hand kind (type 16), and `transitions` transitions over them.
Json Package(int transitions) {
  Json parts = Json::object(), fills = Json::object(), list = Json::object();
  // Odd parts go to the fills and even ones to the parts, so the 25 split into 12 and 13.
  for (int i = 0; i < 25; ++i) (i % 2 ? fills : parts)[Part(i)] = {{"zPosition", i}};
  for (int i = 0; i < transitions; ++i) {
    Json t;
    switch (i % 3) {
      case 0:
        t = {{"triggers", "H.eye_blink.appear"}, {"targetPart", Part(i % 25)}, {"targetState", "playing"}};
        break;
      case 1:
        t = {{"preState", Part(i % 25) + ".playing"}, {"triggers", "H.hand_ok.appear"},
             {"targetPart", Part((i + 1) % 25)}, {"targetState", "paused"}};
        break;
      default:
        t = {{"triggers", "A." + Part(i % 25) + ".play"}, {"targetPart", Part((i + 2) % 25)},
             {"targetState", "invisible"}};
    }
    // Starting at 1000 gives all keys four digits, so sorting them as text keeps the order of i.
    list[std::to_string(1000 + i)] = t;
  }
  return {{"version", "3.0"}, {"parts", parts}, {"maskFillParts", fills}, {"transitions", list}};
}

ScriptedKind FaceKind() {
  ScriptedKind k;
  k.detect = 0x3;
  k.perFace = true;
  k.frames = 10;
  return k;
}

void FrameSteps(benchmark::State& state) {
  dovoradad::Logger::instance().set_threshold(5);
  dz_test::RecordCalls() = false;
  // Declared before the managers and therefore destroyed after them, so the scripted kinds stay
  // registered for as long as the managers exist.
  dz_test::ScopedScriptedKinds kinds({{0, FaceKind()}, {16, ScriptedKind{0x10200}}});
  dz_test::TestOwner owner;
  GXPackageManager packages(&owner, nullptr, nullptr);
  GXTransitionManager transitions(nullptr);
  transitions.setPackageManager(&packages);
  for (int p = 0; p < 8; ++p) {
    // 4 x 38 + 4 x 37 gives the 300 transitions in the benchmark's name.
    const Json description = Package(p < 4 ? 38 : 37);
    const std::string name = "pkg" + std::to_string(p);
    packages.PackageReader(description, name);
    transitions.readPackageTransitions(description, packages.getFolderModuleMap(), name,
                                       packages.getFolderDetectMap());
  }
  // Faces 1 to 4 flip between 0x1 and 0x3, and the 0x200 bit moves between entries 7 and 8, so
  // each frame differs from the one before it in every entry.
  dz_test::Detection a({{1, 0x1}, {2, 0x3}, {3, 0x1}, {4, 0x3}}, {{7, 0x200}, {8, 0}});
  dz_test::Detection b({{1, 0x3}, {2, 0x1}, {3, 0x3}, {4, 0x1}}, {{7, 0}, {8, 0x200}});
  dz_test::FrameRunner runner(packages, transitions);
  runner.updatePoses = false;  // the head-pose service's update is measured on its own
  int frame = 0;
  for (auto _ : state) {
    runner.run((++frame & 1) ? a.get() : b.get());
    benchmark::DoNotOptimize(runner.lastChangeCount());
  }
  state.counters["transitions"] = static_cast<double>(transitions.size());
}

Json Description500() {
  Json parts = Json::object();
  for (int i = 0; i < 500; ++i)
    parts["part_" + std::to_string(i)] = {{"zPosition", i}, {"enable", true}, {"targetFPS", 25},
                                          {"totalMem", 1.5}, {"allowDiscardFrame", false},
                                          {"sinceSdk", "8.0.0"}};
  return {{"version", "3.0"}, {"stickerType", "2D"}, {"parts", parts}};
}

void DescriptionReadOurs(benchmark::State& state) {
  dovoradad::Logger::instance().set_threshold(5);
  dz_test::RecordCalls() = false;
  dz_test::ScopedScriptedKinds kinds({{0, ScriptedKind{}}});
  GXPackageManager packages(nullptr, nullptr, nullptr);
  const Json description = Description500();
  for (auto _ : state) {
    const int id = packages.PackageReader(description, "pkg");
    // Removal is kept out of the time; it takes the package out again before the next iteration
    // reads one under the same name.
    state.PauseTiming();
    packages.removePackage(id);
    state.ResumeTiming();
  }
}

// Ours starts from a parsed tree and the peer from text, so the ratio sets building a package
// against parsing its JSON.
void DescriptionReadPeer(benchmark::State& state) {
  const std::string text = Description500().dump();
  for (auto _ : state) {
    Json parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed.size());
  }
}

}  // namespace

BENCHMARK(FrameSteps)->Name("frame_steps_8x25_300_transitions")->Unit(benchmark::kMicrosecond);
DZ_BENCH_PAIR("description_read_500_parts", DescriptionReadOurs, DescriptionReadPeer);
