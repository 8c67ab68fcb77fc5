// Bytes -> a part description (through the package JSON reader); the first
// byte picks the reader: segment sticker, background edge, head animation,
// person clone or a single head animation's key frames. Then the module's
// states, a transition and frames at every rotation on a fixed detection
// with faces and figure and head segmentations: no crash, hang,
// out-of-bounds access or undefined conversion.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "human_action/result_copy.h"
#include "mask_effects/background_edge_module.h"
#include "mask_effects/head_animation_module.h"
#include "mask_effects/person_clone_module.h"
#include "mask_effects/segment_sticker_module.h"

namespace {

using namespace dovoradad::ar::effect;

// Everything the result points to is function-local static, so the pointer outlives the call and
// the caller must not free it. Each call assigns the same links and points again; fields not
// assigned here keep whatever they hold.
du_zadero_human_action_t* MaskFuzzDetection() {
  // Read with stride 6, the nonzero pixels touch the top, left and right borders: row 1 is 255 255
  // 0 0 0 255, while row 3 is empty.
  static uint8_t pixels[6 * 4] = {0, 200, 200, 0, 0, 0, 255, 255, 0, 0, 0, 255,
                                  255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static gx_image_t image = {pixels, GX_PIX_FMT_GRAY8, 6, 4, 6, 0.0};
  static gx_segment_entry_t figure = {}, head = {};
  static gx_segment_set_t set = {};
  static du_zadero_face_t faces[2] = {};
  static du_zadero_human_action_t result = {};
  figure.p_segment = &image;
  head.p_segment = &image;
  head.scale = {3, 3};
  // Matches the second face, whose ID is set to f + 1 = 2 below.
  head.face_id = 2;
  set.p_figure = &figure;
  set.p_head_segment = &head;
  set.head_segment_count = 1;
  for (int f = 0; f < 2; ++f) {
    faces[f].face106.ID = f + 1;
    // Points run far past the 6x4 mask: for f = 1, k = 105 the point is (115, 525).
    for (int k = 0; k < 106; ++k) faces[f].face106.points_array[k] = {10.0f * f + k, 5.0f * k};
  }
  result.p_face = faces;
  result.face_count = 2;
  result.p_segments = &set;
  return &result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data + 1), size - 1, &part,
                                  &error) != 0)
    return 0;
  // A first byte of 7 gives 2, the head animation module.
  const int which = data[0] % 5;
  if (which == 4) {
    GXHeadAnimation animation;
    animation.parse(part);
    // Starts at negative times and steps -100, -3, 94 up to 4944.
    for (float t = -100.0f; t < 5000.0f; t += 97.0f) animation.transformAt(t);
    // A finite time far beyond the range of any 64-bit integer, so an unchecked cast would be
    // undefined.
    animation.transformAt(1e30f);
    return 0;
  }
  // Built once, on the first input that gets here, and shared by all later inputs in the process.
  static GXPackageManager manager(nullptr, nullptr, nullptr);
  du_zadero_human_action_t* detection = MaskFuzzDetection();
  auto common = std::make_shared<HeadAnimationCommon>();
  GXHeadAnimationCommon::selectHeadFace(*common, detection);
  std::unique_ptr<GXInsideBaseModule> module;
  switch (which) {
    case 0: module.reset(new GXInsideSegmentModule(nullptr, &manager)); break;
    case 1: module.reset(new GXInsideBackgroundEdgeModule(nullptr, &manager)); break;
    case 2: module.reset(new GXInsideHeadAnimationModule(nullptr, &manager, common)); break;
    // Only 3 arrives here, since 4 has already returned.
    default: module.reset(new GXDoubleGangerModule(nullptr, &manager)); break;
  }
  module->setName("pkg/part");
  module->setPackageName("pkg");
  if (module->parseBaseJson(part, "3.0", true) != 0) return 0;
  GXEventList events;
  module->updateInstances(detection);
  GXPlayingParam play;
  play.loopCount = 2;
  module->setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  for (int frame = 0; frame < 8; ++frame) {
    // The width grows from 40 to 47, so no two frames share a size, and frame % 5 runs 0 to 4,
    // then 0 to 2.
    module->update(frame, 40 + frame, 30, detection, events, frame % 5, 33.0f * frame);
    if (auto* head = dynamic_cast<GXInsideHeadAnimationModule*>(module.get())) {
      // Starts zeroed, with no faces, and is released within the same frame so nothing accumulates
      // over the loop.
      du_zadero_human_action_t copy = {};
      head->appendAnimatedFaces(&copy, nullptr);
      dovoradad::free_face_array(&copy.p_face, &copy.face_count);
    }
  }
  module->resetStates();
  return 0;
}
