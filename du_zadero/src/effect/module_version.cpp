#include "effect/module_version.h"

#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {

int ParseMajorVersion(const std::string& version) {
  const std::vector<std::string> pieces = split_string(version, ".");
  return pieces.empty() ? 0 : string_to_int(pieces[0]);
}

int ParseMinorVersion(const std::string& version) {
  const std::vector<std::string> pieces = split_string(version, ".");
  return pieces.size() < 2 ? 0 : string_to_int(pieces[1]);
}

}  // namespace ar
}  // namespace dovoradad
