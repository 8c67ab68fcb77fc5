// The error line for a model package part its target cannot have: which
// part, in which package, and whether the package lacks it or holds it but
// the part does not open (cut short, not a package: the package layer says
// why on its own line), so a caller can tell a wrong or incomplete package
// from a damaged copy or a missing file.
#pragma once

#include "du_zadero_common.h"
#include "utils/log.h"

namespace dovoradad {

// get_name writes the package's name into a zeroed 256-byte buffer (may be
// null: the package is then unnamed in the line). code: what opening the
// part answered; DU_ZADERO_E_INVALID_FILE_FORMAT is the package layer's
// answer for a member that is there but does not open as a package, any
// other code reads as a part the package lacks.
template <class Package>
void LogMissingModelPart(Package package, void (*get_name)(Package, char*), const char* part,
                         int code) {
  char name[256] = {0};
  if (get_name != nullptr && package != nullptr) get_name(package, name);
  name[sizeof(name) - 1] = '\0';
  const char* shown = name[0] != '\0' ? name : "(unnamed)";
  if (code == DU_ZADERO_E_INVALID_FILE_FORMAT) {
    DZ_LOGE("failed to open %s in model package %s (%d): the package holds the part but it is "
            "damaged",
            part, shown, code);
  } else {
    DZ_LOGE("failed to find %s in model package %s: the package lacks a part its target needs",
            part, shown);
  }
}

}  // namespace dovoradad
