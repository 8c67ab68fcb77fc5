/*
 * Measures two calls on an effect handle: reading the detection config with many strengths and
 * modules in place, and adding a 20 MB package from memory. Both benchmarks build their packages
 * as in-memory zips and script kind 0 through the test kit before the handle is created; the
 * script must stay in scope until the handle is destroyed. The add benchmark removes its package
 * after each pass with the clock stopped, so packages do not pile up. Its peer only copies the
 * same bytes, which shows how much of the cost is beyond moving the data.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "dz_bench.h"
#include "effect/beauty_types.h"
#include "effect/handle/effect_manager.h"
#include "effect/module/package_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "effect_handle_kit.h"
#include "effect/material/material_package.h"
#include "module_test_kit.h"
#include "utils/log.h"

namespace {

using namespace dovoradad::ar::effect;

// A zip of the members, stored (not compressed).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  dovoradad::ar::GXZipWriter writer;
  for (const auto& m : members) writer.addFile(m.first, m.second.data(), m.second.size(), 0);
  const auto archive = writer.finishToBuffer();
  // The size is passed explicitly because a zip holds zero bytes that would end a C string early.
  // A failed or empty archive gives an empty string.
  return archive && archive->data
             ? std::string(reinterpret_cast<const char*>(archive->data), archive->size)
             : std::string();
}

// Every beautify type of the table with a strength, 60 stand-in modules in
// one package of the sticker engine (the real beautify handle).
void DetectConfig(benchmark::State& state) {
  dovoradad::Logger::instance().set_threshold(5);
  dz_test::RecordCalls() = false;
  dz_test::ScopedScriptedKinds kinds({{0, dz_test::ScriptedKind{}}});
  du_zadero_effect_handle_t handle = nullptr;
  if (du_zadero_effect_create_handle(0, &handle) != 0) {
    state.SkipWithError("no handle");
    return;
  }
  int settings = 0;
  // Tries each number from 101 to 801, but only those the table knows reach the setter, and only
  // accepted ones are counted. The strength runs from 0 to 0.49: type 101 gets 0.01, type 150 gets
  // 0.
  for (int type = 101; type <= 801; ++type)
    if (GetBeautifyId(type, nullptr) &&
        du_zadero_effect_set_beauty_strength(handle, type, 0.01f * (type % 50)) == 0)
      ++settings;
  const std::string zip = StoredZip({{"pkg/pkg.json", R"({"version":"3.0","parts":{"s":{}}})"}});
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = -1;
  du_zadero_effect_add_package_from_buffer(handle, &buffer, &id);
  GXPackageManager& packages =
      *static_cast<GXEffectManager*>(handle)->stickerManager()->getPackageManager();
  // i % 22 gives the values 0 to 15 three times and 16 to 21 twice. The bits cover 0 to 39, then 0
  // to 19 again; the shifted one must be 64 bits wide, as shifting a 32-bit value by 32 or more is
  // undefined.
  for (int i = 0; i < 60; ++i)
    packages.registerModule(
        new dz_test::StandInModule(&packages, i % 22, 0.5f, uint64_t{1} << (i % 40), "m"), id,
        "pkg");
  unsigned long long bits = 0;
  for (auto _ : state) {
    du_zadero_effect_get_detect_config(handle, &bits);
    benchmark::DoNotOptimize(bits);
  }
  state.counters["settings"] = settings;
  du_zadero_effect_destroy_handle(handle);
}

// A 20 MB stored member beside the description.
const std::string& BigPackage() {
  static const std::string zip = [] {
    std::string data(20u << 20, '\0');
    // The fixed seed gives the same 20971520 bytes on each run.
    std::mt19937 random(7);
    for (char& c : data) c = static_cast<char>(random());
    return StoredZip(
        {{"big/big.json", R"({"version":"3.0","parts":{"s":{}}})"}, {"big/data.bin", data}});
  }();
  return zip;
}

void AddPackageOurs(benchmark::State& state) {
  dovoradad::Logger::instance().set_threshold(5);
  dz_test::RecordCalls() = false;
  dz_test::ScopedScriptedKinds kinds({{0, dz_test::ScriptedKind{}}});
  du_zadero_effect_handle_t handle = nullptr;
  du_zadero_effect_create_handle(0, &handle);
  // Fetched before the loop, so building the package on first use is not timed.
  const std::string& zip = BigPackage();
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  for (auto _ : state) {
    int id = -1;
    if (du_zadero_effect_add_package_from_buffer(handle, &buffer, &id) != 0) {
      // The loop has to be left after an error is reported; breaking here also means the removal
      // below never sees an id from a failed add.
      state.SkipWithError("add failed");
      break;
    }
    state.PauseTiming();
    du_zadero_effect_remove_package(handle, id);
    state.ResumeTiming();
  }
  du_zadero_effect_destroy_handle(handle);
}

void AddPackagePeer(benchmark::State& state) {
  const std::string& zip = BigPackage();
  // Allocated once, so the peer's loop times the copy and not the allocation.
  std::vector<char> copy(zip.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), zip.data(), zip.size());
    // Makes the compiler assume memory is read here, so it cannot drop the copy as unused.
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(DetectConfig)->Name("detect_config_beauty_settings_60_modules")->Unit(benchmark::kMicrosecond);
DZ_BENCH_PAIR("add_package_from_buffer_20MB", AddPackageOurs, AddPackagePeer);
