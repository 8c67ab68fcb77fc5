/*
 * Small helpers for wall-clock time, power-of-two tests, reading four floats from JSON and turning
 * GLSL ES source into desktop GLSL.
 */
#include "gxrender/engine_common.h"

#include <picojson.h>
#include <sys/time.h>

namespace gxrender {

double gx3d_now_seconds() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  // The integer division drops the part below a millisecond: 1234567 microseconds become 1234 and
  // then 1.234 seconds.
  const int64_t micros = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
  return static_cast<double>(micros / 1000) / 1000.0;
}

bool IsPowerOfTwo(uint32_t value) { return (value & (value - 1u)) == 0; }

// out is written only after four numbers were read, so a failed call leaves the caller's defaults
// in place.
bool ReadJsonVec4(float out[4], const char* name, const picojson::value& /*object*/,
                  const std::map<std::string, picojson::value>& members) {
  auto it = members.find(name);
  if (it == members.end() || !it->second.is<picojson::array>()) return false;
  const picojson::array& items = it->second.get<picojson::array>();
  double numbers[4];
  size_t count = 0;
  for (const picojson::value& item : items) {
    // Reading ends at the first item that is not a number, so [1,2,3,4,"x"] is accepted while a
    // fifth number is refused.
    if (!item.is<double>()) break;
    if (count == 4) return false;
    numbers[count++] = item.get<double>();
  }
  if (count != 4) return false;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(numbers[i]);
  return true;
}

namespace {
void EraseAll(std::string& text, const std::string& token) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at; (at = text.find(token, from)) != std::string::npos; from = at + token.size()) {
    out.append(text, from, at - from);
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
}
}  // namespace

std::string GlslEsToGlsl120(const std::string& text) {
  static const std::string kVersion = "#version ";
  std::string out = text;
  size_t at = out.size() >= kVersion.size() ? out.find(kVersion) : std::string::npos;
  if (at != std::string::npos && at + kVersion.size() + 2 <= out.size()) {
    // Two digits are overwritten and the third is kept, which turns "#version 100" into "#version
    // 120".
    out[at + kVersion.size()] = '1';
    out[at + kVersion.size() + 1] = '2';
  } else {
    out.insert(0, "#version 120\n");
  }
  for (const char* token : {"mediump ", "highp ", "lowp ", "precision float;"}) EraseAll(out, token);
  return out;
}

}  // namespace gxrender
