// The part descriptions of the filter, sparkle and mask-fill kinds.
#include <cstddef>
#include <cstdint>

#include "effect_filter/filter_module.h"
#include "mask_fill/mask_fill_module.h"
#include "sparkle/sparkle_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dovoradad::ar::effect;
  // With exceptions off, malformed text gives a discarded value instead of a throw, which would
  // end the fuzz run.
  const Json part = Json::parse(data, data + size, nullptr, false);
  if (part.is_discarded()) return 0;
  // One parsed value goes to all three kinds, each built on null pointers.
  GXInsideFilterModule filter(nullptr, nullptr);
  filter.parseJson(part, "3.0");
  GXSparkleFilterModule sparkle(nullptr, nullptr);
  sparkle.parseJson(part, "3.0");
  GXMaskFillModule fill(nullptr, nullptr);
  fill.parseJson(part, "3.0");
  return 0;
}
