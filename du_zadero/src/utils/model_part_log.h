// The error line for a model package that lacks a part its target needs:
// which part, in which package, so a caller can tell a wrong or incomplete
// package from a missing file.
#pragma once

#include "utils/log.h"

namespace dovoradad {

// get_name writes the package's name into a zeroed 256-byte buffer (may be
// null: the package is then unnamed in the line).
template <class Package>
void LogMissingModelPart(Package package, void (*get_name)(Package, char*), const char* part) {
  char name[256] = {0};
  if (get_name != nullptr && package != nullptr) get_name(package, name);
  name[sizeof(name) - 1] = '\0';
  DZ_LOGE("failed to find %s in model package %s: the package lacks a part its target needs", part,
          name[0] != '\0' ? name : "(unnamed)");
}

}  // namespace dovoradad
