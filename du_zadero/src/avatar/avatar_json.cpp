#include "avatar/avatar_json.h"

#include <exception>

#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

std::string DumpAvatarJson(const nlohmann::json& document) {
  try {
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    // Only allocation can fail here.
    DZ_LOGE("dump avatar json failed: %s", e.what());
    return std::string();
  }
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
