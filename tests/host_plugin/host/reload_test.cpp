// Hosts unload the library when the user turns the effect off and load it
// again later, many times in one process. Its own program: the other host
// tests keep the library loaded for their whole run.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fake_host.h"

#include "dz/sanitizers.h"
#if DZ_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace host_fake;

int ThreadCount() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

bool LibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libdu_zadero") != std::string::npos) return true;
  return false;
}

// Registers, starts the Effect filter (its GL context) with an effect
// handle, stops it and drops every object.
void StartAndStopTheFilter() {
  HostRecord& host = Host();
  ASSERT_FALSE(host.entries.empty());
  host.offer_control = true;
  host.entries.back().second();
  host.offer_control = false;
  ASSERT_FALSE(host.control.providers.empty());
  vorna_refptr<IExtensionProvider> provider = host.control.providers.back();
  host.control.providers.pop_back();
  provider->setExtensionControl(&host.control);
  vorna_refptr<IExtensionVideoFilter> filter = provider->createVideoFilter("Effect");
  ASSERT_TRUE(filter);
  vorna_refptr<FilterControl> control(new FilterControl());
  filter->start(control);
  const std::string empty = "{}";
  EXPECT_EQ(filter->setProperty("du_zadero_effect_create_handle", empty.c_str(), empty.size() + 1),
            0);
  filter->stop();
}

// Every load after the first finds the GL driver as the first left it: no
// new display, no driver threads left behind by the one before. The test
// environment turns llvmpipe's rasteriser threads off; one per display makes
// a display left behind visible.
TEST(ReloadTest, UnloadedAndLoadedAgainLeavesNoThreadsBehind) {
  ASSERT_EQ(setenv("LP_NUM_THREADS", "1", 1), 0);
#if DZ_ADDRESS_SANITIZER
  // The library's process-long objects (handle registries, the log) are
  // never freed by design; unmapped, nothing points at them any more.
  __lsan::ScopedDisabler library_lifetime_objects;
#endif
  std::vector<int> threads;
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    void* library = dlopen(DZ_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    StartAndStopTheFilter();
    Host().entries.clear();
    ASSERT_EQ(dlclose(library), 0) << dlerror();
    ASSERT_FALSE(LibraryMapped());
    EXPECT_EQ(LiveObjects().load(), 0);
    threads.push_back(ThreadCount());
  }
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

}  // namespace
