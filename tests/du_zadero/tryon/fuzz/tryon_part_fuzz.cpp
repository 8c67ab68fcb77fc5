// Bytes -> a try-on part description (through the package JSON reader, as a
// package's parts arrive) -> the try-on module's parse, a patch, the
// parameter record both ways and the reads the renderers make: no crash,
// hang, out-of-bounds access or undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/package/package_json.h"
#include "tryon/tryon_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data), size, &part, &error) != 0)
    return 0;
  dovoradad::ar::effect::GXInsideTryOnModule module(nullptr, nullptr, "pkg");
  module.setPackageName("pkg");
  module.parseJson(part, "1.0");
  module.applyPatch("patch1", part);
  module.detectConfig();
  TryOnParam param{};
  for (int kind = 0; kind <= 11; ++kind) {
    module.getTryOnParams(kind, &param);
    module.setTryOnParams(kind, &param);
  }
  for (int i = 0; i < module.getMaterialCount(); ++i) module.getMaterialImageCount(i);
  dovoradad::ar::GXImagePtr image;
  module.getImage(1, 0, image);
  module.getExtraImage(1, 0, image);
  module.getMaterialImage(1, 0, image, 0);
  return 0;
}
