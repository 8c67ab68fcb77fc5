#include "utils/version.h"

#include <cstdio>
#include <string>

#include "du_zadero_utils.h"
#include "version_info.h"

namespace dovoradad {

namespace {

// Built by a static initialiser so the banner appears once per process, before
// any exported call, whatever the log threshold.
struct VersionText {
  std::string text;
  VersionText() {
    text = std::string(DZ_RELEASE) + "@" + DZ_REVISION + "(" + DZ_BUILD_TIME + ")";
    std::printf("==== marlowen version ==== %s\n", text.c_str());
  }
};

const VersionText& version_holder() {
  static const VersionText holder;
  return holder;
}

// Forces construction at load time even when nothing asks for the version.
[[maybe_unused]] const VersionText& g_version_at_load = version_holder();

}  // namespace

const char* version_text() { return version_holder().text.c_str(); }

}  // namespace dovoradad

DU_ZADERO_API const char* du_zadero_get_version(void) { return dovoradad::version_text(); }

DU_ZADERO_API void du_zadero_set_sse_only(int) {}

DU_ZADERO_API int du_zadero_set_snpe_library_path(const char*) { return 1; }
