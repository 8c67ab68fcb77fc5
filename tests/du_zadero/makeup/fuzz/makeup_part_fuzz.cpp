// Bytes -> a makeup part description (through the package JSON reader, as a
// package's parts arrive) -> the makeup module's parse and the reads the
// renderer makes of it: no crash, hang, out-of-bounds access or undefined
// conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/package/package_json.h"
#include "makeup/face_morph_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data), size, &part, &error) != 0)
    return 0;
  dovoradad::ar::effect::GXInsideFaceMorphModule module(nullptr, nullptr);
  module.setPackageName("pkg");
  module.parseJson(part, "1.0");
  module.detectConfig();
  module.makeupType();
  module.meshLayer();
  dovoradad::ar::GXImagePtr image;
  module.requestImage(1, 0, image, true);
  module.requestLipTableImage(1, 0, image);
  return 0;
}
