#include "handle_kit.h"

#include <cstring>

namespace ha_test {

namespace {

struct KitState {
  std::mutex lock;
  std::map<std::string, void*> by_path;
  std::map<void*, std::string> names;
  ScriptedPackages* owner = nullptr;
};
KitState g_state;

int KitLoad(const char* path, cv_common_model_t* out) {
  {
    std::lock_guard<std::mutex> hold(g_state.lock);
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
      std::strncpy(name, it->second.c_str(), 255);
      return;
    }
  }
  cv_common_model_get_name(package, name);
}

void KitDestroy(cv_common_model_t package) {
  {
    std::lock_guard<std::mutex> hold(g_state.lock);
    if (g_state.names.count(package) != 0) {
      ++g_state.owner->released;
      return;
    }
  }
  cv_common_model_destroy(package);
}

const dovoradad::GXPackageCalls kKitCalls = {KitLoad, KitLoadMemory, KitName, KitDestroy};

}  // namespace

ScriptedPackages::ScriptedPackages() {
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.by_path.clear();
  g_state.names.clear();
  g_state.owner = this;
  previous_ = dovoradad::gx_set_package_calls(&kKitCalls);
}

ScriptedPackages::~ScriptedPackages() {
  dovoradad::gx_set_package_calls(previous_);
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.by_path.clear();
  g_state.names.clear();
  g_state.owner = nullptr;
}

void ScriptedPackages::Add(const std::string& path, void* package, const std::string& name) {
  std::lock_guard<std::mutex> hold(g_state.lock);
  g_state.by_path[path] = package;
  g_state.names[package] = name;
}

}  // namespace ha_test
