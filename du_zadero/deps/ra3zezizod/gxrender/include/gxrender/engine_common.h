// Small process-wide services of the 3D engine: the clock, the power-of-two
// test, the four-number JSON reader and the GLSL ES to GLSL 1.20 rewrite.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace picojson {
class value;
}

namespace gxrender {

// Wall-clock seconds at millisecond resolution.
double gx3d_now_seconds();

// 0 and every single-bit value count.
bool IsPowerOfTwo(uint32_t value);

// Reads members[name] when it is an array that starts with exactly four
// numbers; the destination is untouched on failure. `object` is the value
// holding the member map (unused; kept for callers that pass it).
bool ReadJsonVec4(float out[4], const char* name, const picojson::value& object,
                  const std::map<std::string, picojson::value>& members);

// Version line moved to 120 (or prepended) and the precision qualifiers
// removed. A "#version " without two characters after it counts as absent.
std::string GlslEsToGlsl120(const std::string& text);

}  // namespace gxrender
