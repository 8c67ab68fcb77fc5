// Bytes -> a beautify part description (through the package JSON reader) ->
// the module's parse, its detection and the reads the sticker engine makes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "beautify/beautify_module.h"
#include "effect/package/package_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data), size, &part, &error) != 0)
    return 0;
  dovoradad::ar::effect::GXInsideBeautifyModule module(nullptr, nullptr);
  module.parseJson(part, "3.0");
  module.detectConfig();
  for (int type = 0; type < 64; ++type) {
    module.getBeautyStrength(type);
    module.getBeautyMode(type);
  }
  return 0;
}
