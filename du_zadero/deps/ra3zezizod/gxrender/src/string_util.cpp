/*
 * Turns 32-bit unsigned and signed integers into decimal text through a fresh output stream.
 */
#include "gxrender/string_util.h"

#include <sstream>

namespace gxrender {

std::string UIntToString(uint32_t value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string IntToString(int32_t value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace gxrender
