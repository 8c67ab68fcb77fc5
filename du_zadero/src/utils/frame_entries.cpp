/*
 * Holds a process-wide platform probe, a package name probe and the pair of functions that make
 * and free an entry's load options. The option record is allocated in set_entry_load_option and
 * belongs to the caller's EntryLoadOption until release_entry_load_option deletes it.
 */
#include "utils/frame_entries.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "cv_common_model.h"

namespace dovoradad {

namespace {

void read_cpu_name(char* buffer, size_t size) {
  std::FILE* f = std::fopen("/proc/cpuinfo", "r");
  // The buffer stays as the caller set it when the file cannot be opened or has no such line.
  if (f == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof(line), f) != nullptr) {
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon != nullptr) std::snprintf(buffer, size, "%s", colon + 1);
      break;
    }
  }
  std::fclose(f);
}

}  // namespace

void platform_probe() {
  static std::atomic<bool> done{false};
  // The exchange lets exactly one thread past, even when several arrive together.
  if (done.exchange(true)) return;
  const std::string platform = "linux";
#if defined(__x86_64__)
  const std::string arch = "x86_64";
#elif defined(__aarch64__)
  const std::string arch = "aarch64";
#else
  const std::string arch = "unknown";
#endif
  if (arch == "x86_64") {
    char brand[128] = {0};
    read_cpu_name(brand, sizeof(brand));
  }
}

void detection_hook(int) {}

void probe_package_name(void* package) {
  char name[256];
  std::memset(name, 0, sizeof(name));
  cv_common_model_get_name(package, name);
}

int set_entry_load_option(void* package, const char* entry_name, EntryLoadOption* out) {
  if (out == nullptr) return -1;
  // Engine configuration of the CPU backend: defaults with one worker thread.
  auto* config = new EngineConfig();
  config->thread_count = 1;
  // The pair is filled before the package is asked, so it owns the record even when the call below
  // fails and must still be released.
  out->model_backend = 1;
  out->options = config;
  return cv_common_model_set_net_options(package, entry_name, out->model_backend, config);
}

void release_entry_load_option(EntryLoadOption* option) {
  if (option == nullptr) return;
  // The cast gives delete the real type, and the null set next makes a second release harmless.
  delete static_cast<EngineConfig*>(option->options);
  option->options = nullptr;
  option->model_backend = 0;
}

}  // namespace dovoradad
