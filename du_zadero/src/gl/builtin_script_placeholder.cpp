// Stand-in for the built-in resource store until it is linked in: every
// name is missing. The store's own definition replaces this one.
#include "gl/builtin_script.h"

#include "utils/log.h"

namespace dovoradad {

__attribute__((weak)) std::string GetBuiltinScriptString(const char* name) {
  DZ_LOGE("get shader failed %s", name != nullptr ? name : "");
  return std::string();
}

}  // namespace dovoradad
