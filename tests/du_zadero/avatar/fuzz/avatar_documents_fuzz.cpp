// Bytes -> one JSON document (through the package JSON reader) -> every
// avatar document reader, the writers over what was read, and the pinch
// export with the bytes as pinch data: no crash, hang, out-of-bounds access
// or undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "avatar/gx_utils.h"
#include "effect/package/package_json.h"

using dovoradad::ar::avatar::AvatarBaseResources;
using dovoradad::ar::avatar::AvatarDescription;
using dovoradad::ar::avatar::AvatarDriveConfig;
using dovoradad::ar::avatar::GlobalConfig;
using dovoradad::ar::avatar::GXUtils;
using dovoradad::ar::avatar::PinchAsset;
using dovoradad::ar::avatar::PinchExport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  AvatarBaseResources resources;
  GXUtils::parseBaseResources(text, size, resources);

  PinchExport pinch;
  pinch.resourceNames.assign(size % 4, std::string(text, size < 8 ? size : 8));
  pinch.assets.push_back(PinchAsset{1, std::string(text, size < 16 ? size : 16), {0.5f}});
  pinch.pinchData.assign(text, size);
  std::string out;
  GXUtils::exportPinchResult(pinch, out);

  nlohmann::json document;
  std::string error;
  if (dovoradad::ParsePackageJson(text, size, &document, &error) != 0) return 0;
  AvatarDriveConfig drive;
  if (GXUtils::parseDriveConfig(document, drive) == 0) {
    GXUtils::writeDriveConfig(drive, out);
    GXUtils::writeDriveConfig1_0(drive, out);
  }
  GlobalConfig global;
  GXUtils::parseGlobalConfig(document, global);
  AvatarDescription description;
  GXUtils::parseAvatarDescription(document, &description);
  return 0;
}
