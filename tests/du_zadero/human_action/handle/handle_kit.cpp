/*
 * Replaces the package and mouth-mask call tables with scripted ones while a ScriptedPackages or
 * ScriptedMouthAligner lives, and puts the earlier tables back when it ends. The table entries are
 * plain functions, so they reach the live fixture through g_state and g_mouth_aligner. Package
 * calls look their argument up in g_state and forward to the cv_common_model functions on a miss.
 * Mouth calls have no such fallback and need a live ScriptedMouthAligner.
 */
#include "handle_kit.h"

#include <cstring>

#include "scripted_network.h"

namespace ha_test {

namespace {

// The lock guards both maps and the owner's counters. Package pointers are borrowed: nothing here
// frees them.
struct KitState {
  std::mutex lock;
  std::map<std::string, void*> by_path;
  std::map<void*, std::string> names;
  ScriptedPackages* owner = nullptr;
};
KitState g_state;

int KitLoad(const char* path, cv_common_model_t* out) {
  {
    // The inner scope drops the lock before a miss is forwarded, so real loading runs outside it.
    std::lock_guard<std::mutex> hold(g_state.lock);
    // A null path counts as a miss, because the lookup would otherwise build a std::string from
    // null.
    auto it = path != nullptr ? g_state.by_path.find(path) : g_state.by_path.end();
    if (it != g_state.by_path.end()) {
      *out = it->second;
      ++g_state.owner->opened;
      return 0;
    }
  }
  return cv_common_model_load(path, out);
}

int KitLoadMemory(const unsigned char* begin, const unsigned char* end, cv_common_model_t* out) {
  {
    std::lock_guard<std::mutex> hold(g_state.lock);
    auto it = g_state.by_path.find(std::string(begin, end));
    if (it != g_state.by_path.end()) {
      *out = it->second;
      ++g_state.owner->opened;
      return 0;
    }
  }
  return cv_common_model_load_from_memory(begin, end, out);
}

void KitName(cv_common_model_t package, char* name) {
  {
    std::lock_guard<std::mutex> hold(g_state.lock);
    auto it = g_state.names.find(package);
    if (it != g_state.names.end()) {
      // strncpy pads with zeros, so the destination needs room for 255 bytes however short the
      // name is.
      std::strncpy(name, it->second.c_str(), 255);
      return;
    }
  }
  cv_common_model_get_name(package, name);
}

void KitDestroy(cv_common_model_t package) {
  {
    std::lock_guard<std::mutex> hold(g_state.lock);
    // A scripted package is only counted as released; its memory stays with whoever added it.
    if (g_state.names.count(package) != 0) {
      ++g_state.owner->released;
      return;
    }
  }
  cv_common_model_destroy(package);
}

const dovoradad::GXPackageCalls kKitCalls = {KitLoad, KitLoadMemory, KitName, KitDestroy};

ScriptedMouthAligner* g_mouth_aligner = nullptr;
// Its address serves as a non-null aligner pointer that the scripted calls never dereference.
int g_mouth_aligner_tag = 0;

int KitMouthCreate(cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(&g_mouth_aligner_tag);
  return 0;
}

int KitMouthDetect(vizov::AlignmentLandmarkBase*, const cv_image_t* grey,
                   const cv_landmarks_extra_t* face, int id, cv_image_t* map, float forward[9],
                   float inverse[9]) {
  if (grey == nullptr || face == nullptr) return -1;
  dz_test::LogRun("mouth");
  ScriptedMouthAligner& a = *g_mouth_aligner;
  a.ids.push_back(id);
  a.transform0.push_back(face->transform[0]);
  a.transform4.push_back(face->transform[4]);
  a.extra_values.push_back(face->extra_value);
  // Released by KitMouthRelease as a float array. Each row is 4 floats of 4 bytes, hence the
  // stride of 16.
  float* values = new float[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i) / 16.0f;
  *map = cv_image_t{};
  map->data = reinterpret_cast<unsigned char*>(values);
  map->pixel_format = CV_PIX_FMT_GRAYF32;
  map->width = map->height = 4;
  map->stride = 16;
  ++a.live_maps;
  // The two matrices undo each other: grey x = 20 gives 0.5 * 20 - 5 = 5, and 2 * 5 + 10 = 20
  // again.
  const float f[9] = {0.5f, 0, -5, 0, 0.5f, -10, 0, 0, 1};
  const float b[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  std::memcpy(forward, f, sizeof f);
  std::memcpy(inverse, b, sizeof b);
  return 0;
}

int KitMouthThresholds(vizov::AlignmentLandmarkBase*, float* first, float* second) {
  *first = 0.25f;
  *second = 0.75f;
  return 0;
}

void KitMouthRelease(cv_image_t* map) {
  delete[] reinterpret_cast<float*>(map->data);
  map->data = nullptr;
  --g_mouth_aligner->live_maps;
}

void KitMouthDestroy(vizov::AlignmentLandmarkBase*) {}

const GXMouthMaskCalls kKitMouthCalls = {KitMouthCreate, KitMouthDetect, KitMouthThresholds,
                                         KitMouthRelease, KitMouthDestroy};

}  // namespace

ScriptedMouthAligner::ScriptedMouthAligner() {
  // Set before the table is installed, so no scripted call finds it null.
  g_mouth_aligner = this;
  previous_ = GXSetDefaultMouthMaskCalls(&kKitMouthCalls);
}

ScriptedMouthAligner::~ScriptedMouthAligner() {
  GXSetDefaultMouthMaskCalls(previous_);
  g_mouth_aligner = nullptr;
}

ScriptedPackages::ScriptedPackages() {
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.by_path.clear();
  g_state.names.clear();
  g_state.owner = this;
  previous_ = dovoradad::gx_set_package_calls(&kKitCalls);
}

ScriptedPackages::~ScriptedPackages() {
  // The earlier table returns before the maps are emptied, so later calls don't look in cleared
  // state.
  dovoradad::gx_set_package_calls(previous_);
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.by_path.clear();
  g_state.names.clear();
  g_state.owner = nullptr;
}

void ScriptedPackages::Add(const std::string& path, void* package, const std::string& name) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  // Adding a path again replaces its package; a package added under two paths keeps the last name.
  g_state.by_path[path] = package;
  g_state.names[package] = name;
}

}  // namespace ha_test
