#include "utils/version.h"

#include <cstdio>

#include "du_zadero_utils.h"
#include "version_info.h"

namespace dovoradad {

namespace {

// A literal, never destroyed: the text stays valid through the static
// destructors and exit handlers that run after the library's own (a host
// that registered its exit handler before loading the library).
constexpr char kVersionText[] = DZ_RELEASE "@" DZ_REVISION "(" DZ_BUILD_TIME ")";

// Printed by a static initialiser so the banner appears once per process,
// before any exported call, whatever the log threshold.
[[maybe_unused]] const int g_banner_at_load =
    std::printf("==== marlowen version ==== %s\n", kVersionText);

}  // namespace

const char* version_text() { return kVersionText; }

}  // namespace dovoradad

DU_ZADERO_API const char* du_zadero_get_version(void) { return dovoradad::version_text(); }

DU_ZADERO_API void du_zadero_set_sse_only(int) {}

DU_ZADERO_API int du_zadero_set_snpe_library_path(const char*) { return 1; }
