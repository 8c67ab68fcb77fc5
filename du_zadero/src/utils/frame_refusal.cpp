/*
 * Gives the argument checks of the exports their log lines. Each function tests one kind of
 * argument, mostly through the inline predicates of the header, and on refusal logs the entry's
 * name with what was wrong. They only report: the caller must act on the returned code or bool.
 */
#include "utils/export_checks.h"
#include "utils/log.h"

namespace dovoradad {

int CheckFrameLogged(const char* entry, const void* data, int format, int width, int height,
                     int64_t stride) {
  // The stride is logged as the caller gave it, since CheckFrame replaces a 0 only in its own
  // copy.
  const int code = CheckFrame(data, format, width, height, stride);
  if (code != 0) {
    DZ_LOGE("%s: frame %d x %d (format %d, stride %lld, pixels %s) refused", entry, width, height,
            format, static_cast<long long>(stride), data != nullptr ? "given" : "null");
  }
  return code;
}

bool RotationTaken(const char* entry, int rotation) {
  if (IsRotation(rotation)) return true;
  DZ_LOGE("%s: rotation %d refused, not a quarter turn of 0 to 3", entry, rotation);
  return false;
}

bool SettingTaken(const char* entry, float value) {
  if (IsFiniteValue(value)) return true;
  DZ_LOGE("%s: setting %f refused, not a finite number", entry, static_cast<double>(value));
  return false;
}

bool ScaleTaken(const char* entry, float scale) {
  // Both tests count: infinity is above 0 but not finite.
  if (IsFiniteValue(scale) && scale > 0.0f) return true;
  DZ_LOGE("%s: scale %f refused, not a positive finite number", entry, static_cast<double>(scale));
  return false;
}

int RefuseMissing(const char* entry, const char* what, int code) {
  DZ_LOGE("%s: no %s", entry, what);
  return code;
}

bool ListTaken(const char* entry, const char* what, const void* list, int count) {
  if (count == 0 || (list != nullptr && count > 0)) return true;
  // Called for its log line only; the code it returns is not used.
  RefuseList(entry, what, list, count);
  return false;
}

int RefuseList(const char* entry, const char* what, const void* list, int count, int code) {
  DZ_LOGE("%s: %s count %d refused (list %s)", entry, what, count,
          list != nullptr ? "given" : "null");
  return code;
}

bool OutputTaken(const char* entry, const void* buffer, int format, bool required, int width,
                 int height) {
  // With no buffer the format and sides are not looked at, so an optional output may come with any
  // format.
  if (buffer == nullptr) {
    if (required) DZ_LOGE("%s: no output buffer", entry);
    return !required;
  }
  if (!IsPixelFormat(format)) {
    DZ_LOGE("%s: output format %d refused, not a pixel format of 0 to 7", entry, format);
    return false;
  }
  // A 641 x 480 frame is refused for formats 1 to 3 but accepted for format 4.
  if (ReadbackSidesFit(format, width, height)) return true;
  DZ_LOGE("%s: output format %d refused for a %d x %d frame, 4:2:0 needs even sides", entry,
          format, width, height);
  return false;
}

bool StrideGiven(const char* entry, int stride) {
  // Zero is refused here, while CheckFrame reads it as packed rows.
  if (stride >= 1) return true;
  DZ_LOGE("%s: stride %d refused, rows are read at it", entry, stride);
  return false;
}

}  // namespace dovoradad
