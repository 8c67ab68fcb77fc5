// Bytes -> a layer document (through the package JSON reader); the first
// byte drives a short run of adds under two folders, removals and clears on
// one background, and the fit of the document's sizes: no crash, leak,
// out-of-bounds access or undefined conversion. No GL context: nothing is
// drawn.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avatar/avatar_background.h"
#include "effect/package/package_json.h"

using dovoradad::ar::avatar::FitBackgroundWindow;
using dovoradad::ar::avatar::GXAvatarBackground;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nlohmann::json document;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data + 1), size - 1, &document,
                                  &error) != 0)
    return 0;
  const uint8_t ops = data[0];
  GXAvatarBackground background(nullptr);
  std::vector<int32_t> ids;
  for (int step = 0; step < 6; ++step) {
    int32_t id = -1;
    const char* folder = ((ops >> step) & 1) ? "pkg/a" : "pkg/b";
    if (background.addLayer(document, folder, &id) == 0 && id >= 0) ids.push_back(id);
    if ((ops >> (step + 1)) & 2 && !ids.empty()) background.removeLayer(ids.front());
  }
  for (const int32_t id : ids) {
    if (const auto layer = background.layerOf(id)) {
      FitBackgroundWindow(static_cast<float>(layer->frames().getOriginWidth()),
                          static_cast<float>(layer->frames().getOriginHeight()), 720.0f,
                          1280.0f);
    }
  }
  if (ops & 0x80) background.clear();
  for (const int32_t id : ids) background.removeLayer(id);
  return 0;
}
