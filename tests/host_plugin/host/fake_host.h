// The test host: the three host functions the plug-in imports, recording
// every call, and the loading of libdu_zadero.so as the host SDK does it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fake_host_objects.h"

namespace host_fake {

struct HostRecord {
  std::vector<std::pair<std::string, void (*)()>> entries;
  std::vector<std::pair<std::string, ProviderVersion>> versions;
  int control_queries = 0;
  bool offer_control = false;
  ExtensionControl control;
};

HostRecord& Host();

// What the host saw while the library loaded (the first call loads it).
struct LoadRecord {
  bool loaded = false;
  std::string error;
  std::vector<std::string> entry_names;
  size_t versions = 0;
  int control_queries = 0;
  // The library's exported entry, looked up by name.
  void (*exported_entry)() = nullptr;
};
const LoadRecord& LoadPlugin();

// Calls the plug-in's entry function with or without a control and returns
// the provider it registered (null when none).
vorna_refptr<IExtensionProvider> RunEntry(bool with_control);

}  // namespace host_fake
