// 3D effect modules. Update: ten 3D sticker modules on ten playing faces,
// one frame each (absolute time; the bar is 50 us per frame). Metascene:
// GX3DResourceManager::loadMetaScene of a 200-entry folder (synchronous)
// against a bare ZipManager::ExtractFile loop over the same entries. Read: a
// description whose "parts3d" lists 500 parts through the package reader
// (the 3D part and 500 parsed modules, then removal) against nlohmann's
// parse of the same text.
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "effect/package/zip_manager.h"
#include "effect3d/gx3d_resource_manager.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect_package_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// Builds the archive in memory: a description, a metascene and 199 mesh files of 2048 bytes. The
// paths list keeps just those under bear/3d/, which leaves out the description and gives 1 + 199 =
// 200 entries.
struct Store {
  Store() {
    dz_test::Members members = {{"bear/bear.json", "{}"}, {"bear/3d/bear.metascene", "{}"}};
    for (int i = 0; i < 199; ++i)
      members.push_back({"bear/3d/mesh/m" + std::to_string(i) + ".bin", std::string(2048, 'x')});
    std::string name;
    zip.LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), name, 1, -1.0f);
    for (const std::string& path : zip.GetFileList("bear"))
      if (path.compare(0, 8, "bear/3d/") == 0) paths.push_back(path);
  }
  dovoradad::ZipManager zip;
  std::vector<std::string> paths;
};

// Built once, on the first call. Both metascene cases fetch it before their loops, so packing the
// archive is not timed.
Store& TheStore() {
  static Store store;
  return store;
}

void BM_update_10x10(benchmark::State& state) {
  // Declared before the modules that hold its address, so it is destroyed after them.
  GXPackageManager manager(nullptr, nullptr, nullptr);
  std::vector<du_zadero_face_t> faces(10);
  for (int i = 0; i < 10; ++i) faces[static_cast<size_t>(i)].face106.ID = i + 1;
  du_zadero_human_action_t result{};
  result.p_face = faces.data();
  result.face_count = 10;
  std::vector<std::unique_ptr<GXInside3DStickerModule>> modules;
  GXEventList events;
  for (int m = 0; m < 10; ++m) {
    modules.emplace_back(new GXInside3DStickerModule(nullptr, &manager, "bear"));
    modules.back()->parseBaseJson(
        Json::parse(R"({"name": "m)" + std::to_string(m) + R"(", "positionType": 1})"), "3.0", true);
    // The instances are updated from the ten faces before they are switched to playing, so the
    // timed loop starts with modules already in that state.
    modules.back()->updateInstances(&result);
    GXPlayingParam play;
    modules.back()->setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  }
  int32_t frame = 1;
  for (auto _ : state) {
    for (auto& m : modules) {
      // Without this the shared list could grow from module to module and frame to frame, and the
      // time would depend on the iteration count.
      events.clear();
      m->updateInstances(&result);
      m->update(frame, 1280, 720, &result, events, 0, 33.0f);
    }
    ++frame;
  }
}
BENCHMARK(BM_update_10x10)->Name("update_10_modules_10_faces")->Unit(benchmark::kMicrosecond);

void BM_metascene_ours(benchmark::State& state) {
  Store& store = TheStore();
  for (auto _ : state) {
    // A new manager per iteration keeps an earlier load from being reused; its construction and
    // destruction are part of the time.
    GX3DResourceManager manager(&store.zip, "bear", true);
    benchmark::DoNotOptimize(manager.loadMetaScene("3d"));
  }
}

void BM_metascene_peer(benchmark::State& state) {
  Store& store = TheStore();
  for (auto _ : state) {
    // Holds all the buffers until the iteration ends, so the peer also pays for having the whole
    // folder in memory at once.
    std::vector<dovoradad::ZipManager::BufferPtr> kept;
    for (const std::string& path : store.paths) {
      dovoradad::ZipManager::BufferPtr buffer;
      store.zip.ExtractFile(path, buffer, false);
      kept.push_back(buffer);
    }
    benchmark::DoNotOptimize(kept.data());
  }
}
DZ_BENCH_PAIR("metascene_200_entries", BM_metascene_ours, BM_metascene_peer);

// Makes 500 parts, part0 to part499, that differ only in name. Both cases build the text before
// timing starts.
std::string Parts3DText() {
  Json list = Json::array();
  for (int i = 0; i < 500; ++i)
    list.push_back({{"name", "part" + std::to_string(i)},
                    {"positionType", 1},
                    {"transformTrack", {{"rotation", false}}},
                    {"projectionType", 0},
                    {"customOccluder", "hat"}});
  return Json{{"version", "3.0"}, {"stickerType", "3D"}, {"parts3d", {{"modelList", list}}}}.dump();
}

void BM_parts3d_ours(benchmark::State& state) {
  // The module kinds are registered before the reader runs, as it creates modules from the
  // description.
  RegisterModuleKinds(ModuleKinds());
  const std::string text = Parts3DText();
  GXPackageManager manager(nullptr, nullptr, nullptr);
  for (auto _ : state) {
    Json description;
    std::string error;
    dovoradad::ParsePackageJson(text.data(), text.size(), &description, &error);
    const int id = manager.PackageReader(description, "bear");
    // Removes the package just read, so packages do not pile up over the iterations; the removal
    // is timed too.
    manager.removePackage(id);
  }
}

void BM_parts3d_peer(benchmark::State& state) {
  const std::string text = Parts3DText();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
}
DZ_BENCH_PAIR("parts3d_500_elements", BM_parts3d_ours, BM_parts3d_peer);

}  // namespace
