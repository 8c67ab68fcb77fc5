#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

int CheckFrameLogged(const char* entry, const void* data, int format, int width, int height,
                     int64_t stride) {
  const int code = CheckFrame(data, format, width, height, stride);
  if (code != 0) {
    DZ_LOGE("%s: frame %d x %d (format %d, stride %lld, pixels %s) refused", entry, width, height,
            format, static_cast<long long>(stride), data != nullptr ? "given" : "null");
  }
  return code;
}

}  // namespace dovoradad
