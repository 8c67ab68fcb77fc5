// Bytes -> a 2D sticker part description (through the package JSON reader,
// as a package's parts arrive) -> the module's parse, target selection on a
// fixed detection, a transition, frames on a moving clock at every rotation
// and the hot-link regions: no crash, hang, out-of-bounds access or
// undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>

#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "sticker2d/sticker2d_module.h"

namespace {

using namespace dovoradad::ar::effect;

du_zadero_human_action_t* FuzzDetection() {
  static du_zadero_face_t faces[2] = {};
  static gx_pointf_t handPoint = {3, 4};
  static gx_hand_record_t hands[2] = {};
  static du_zadero_human_action_t result = {};
  for (int f = 0; f < 2; ++f) {
    faces[f].face106.ID = f + 1;
    for (int k = 0; k < 106; ++k) faces[f].face106.points_array[k] = {10.0f * f + k, 5.0f * k};
  }
  for (int h = 0; h < 2; ++h) {
    hands[h].id = 7 + h;
    hands[h].rect = {1, 2, 30, 40};
    hands[h].hand_action = h == 0 ? 0x100 : 0x800;
    hands[h].p_key_points = &handPoint;
    hands[h].key_points_count = 1;
  }
  result.p_face = faces;
  result.face_count = 2;
  result.p_hand = hands;
  result.hand_count = 2;
  return &result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data), size, &part, &error) != 0)
    return 0;
  static GXPackageManager manager(nullptr, nullptr, nullptr);
  du_zadero_human_action_t* detection = FuzzDetection();
  GXInside2DStickerModule module(nullptr, &manager);
  module.setName("pkg/part");
  module.setPackageName("pkg");
  const bool legacy = size > 0 && (data[0] & 1);
  if (module.parseBaseJson(part, legacy ? "2.0" : "3.0", true) != 0) return 0;
  GXEventList events;
  manager.setCurrentTimeMs(1.0);
  module.updateInstances(detection);
  module.setStickerList({detection->p_face[0]});
  GXPlayingParam play;
  play.loopCount = 2;
  module.setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  for (int frame = 0; frame < 8; ++frame) {
    manager.setCurrentTimeMs(1.0 + 37.0 * frame * frame);
    module.setMirror(frame & 1);
    module.setSecondRotation(frame);
    module.update(frame, 64 + frame, 48, detection, events, frame, 0.0f);
    module.getHotlinkInfo();
    module.getInstanceStates();
    if (frame == 4) {
      GXInvisibleParam fade;
      fade.fadingFrame = 3;
      module.setInstanceState(GX_STATE_INVISIBLE, &fade, events, -1);
    }
  }
  module.gatherBatchData();
  module.resetStates();
  return 0;
}
