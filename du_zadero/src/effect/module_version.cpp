#include "effect/module_version.h"

#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {

// The pieces are those of split_string(version, "."), found in place: every
// module of a package reads its version, and the split allocates.
int ParseMajorVersion(const std::string& version) {
  return string_to_int(version.substr(0, version.find('.')));
}

int ParseMinorVersion(const std::string& version) {
  const size_t dot = version.find('.');
  if (dot == std::string::npos || dot + 1 >= version.size()) return 0;
  const size_t end = version.find('.', dot + 1);
  return string_to_int(version.substr(dot + 1, end == std::string::npos ? end : end - dot - 1));
}

}  // namespace ar
}  // namespace dovoradad
