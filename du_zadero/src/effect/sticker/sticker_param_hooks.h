// What the sticker engine's integer parameters reach of a 2D sticker module
// (parameter types 200 to 213). The 2D sticker kind implements it; modules
// without it ignore those parameters.
#pragma once

#include <cstdint>

namespace dovoradad {
namespace ar {
namespace effect {

class GX2DStickerParamHooks {
 public:
  virtual ~GX2DStickerParamHooks() = default;
  // type: 200 wearing position, 201 counter size, 202/203 rotation centre
  // x/y, 204/205 position x/y, 212 position relation type, 213 stored
  // render index; value is the integer, v the same as float.
  virtual void setStickerParam(int32_t type, int32_t value, float v) = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
