/*
 * Records what the plug-in asks of its host in one process-wide HostRecord. The exported C
 * functions write to it, LoadPlugin opens the library once and keeps a snapshot of what loading
 * alone caused, and RunEntry calls the recorded entry and passes on the provider it registered.
 */
#include "fake_host.h"

#include <dlfcn.h>

extern "C" {

// Exported by the test program (ENABLE_EXPORTS): the plug-in's weak imports
// bind to these when it is loaded.
__attribute__((visibility("default"))) void registerProviderEntry(const char* provider_name,
                                                                  void (*entry)()) {
  // A null name becomes an empty one, since a std::string must not be built from null.
  host_fake::Host().entries.emplace_back(provider_name ? provider_name : "", entry);
}

__attribute__((visibility("default"))) vorna::rtc::IExtensionControl* getVornaExtensionControl() {
  host_fake::HostRecord& host = host_fake::Host();
  // Counted even when the answer is null, so a query without an offered control still shows.
  ++host.control_queries;
  return host.offer_control ? &host.control : nullptr;
}

__attribute__((visibility("default"))) void declareProviderVersion(
    const char* provider_name, const vorna::rtc::ProviderVersion* version) {
  host_fake::Host().versions.emplace_back(provider_name ? provider_name : "", *version);
}
}

namespace host_fake {

HostRecord& Host() {
  static HostRecord* host = new HostRecord();  // lives past every test
  return *host;
}

const LoadRecord& LoadPlugin() {
  // Runs once; later calls return the same record, a failed load included.
  static LoadRecord record = [] {
    LoadRecord r;
    HostRecord& host = Host();
    const size_t entries_before = host.entries.size();
    // Never closed: the GL driver the library loads stays too.
    void* library = dlopen(DZ_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    r.loaded = library != nullptr;
    if (!library) {
      r.error = dlerror();
    } else {
      r.exported_entry =
          reinterpret_cast<void (*)()>(dlsym(library, "register_Glimmerix_to_vorna"));
    }
    for (size_t i = entries_before; i < host.entries.size(); ++i)
      r.entry_names.push_back(host.entries[i].first);
    r.versions = host.versions.size();
    r.control_queries = host.control_queries;
    return r;
  }();
  return record;
}

vorna_refptr<IExtensionProvider> RunEntry(bool with_control) {
  HostRecord& host = Host();
  if (!LoadPlugin().loaded || host.entries.empty()) return nullptr;
  host.offer_control = with_control;
  const size_t before = host.control.providers.size();
  host.entries.front().second();
  host.offer_control = false;
  // No growth means the entry registered nothing, as without a control or when registerProvider
  // throws.
  if (host.control.providers.size() == before) return nullptr;
  vorna_refptr<IExtensionProvider> provider = host.control.providers.back();
  // Drops the host's own reference, so the caller's is the one left.
  host.control.providers.pop_back();
  return provider;
}

}  // namespace host_fake
