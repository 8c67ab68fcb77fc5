#pragma once

#include <cstdint>
#include <string>

namespace gxrender {

// Decimal text of 32-bit numbers (GLSL define lines, table keys).
std::string UIntToString(uint32_t value);
std::string IntToString(int32_t value);

}  // namespace gxrender
