// Bytes -> a "parts3d" section (through the package JSON reader) under a
// sticker type that makes every 3D kind -> the package reader (the 3D part
// and each kind's parse) -> five generated frames with animal faces ->
// removal: no crash, hang, out-of-bounds access or undefined conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/inside3d_sticker_module.h"
#include "effect3d/scene3d_modules.h"
#include "kit/result_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// The index is masked with 3, so the list must keep four entries or the mask must change with it.
const char* const kStickerTypes[] = {"cat_dog", "facemeshEffect", "3dfacematte", "avatar_cat"};

}  // namespace

// The first byte steers the run and the rest is the JSON text. For example, 0x0A has bit 0 clear,
// so no waiting for material, bit 1 set, so version "2.0", and bits 2 and 3 equal to 2, so
// "3dfacematte". The whole byte also seeds the frame generator.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json parts3d;
  std::string error;
  // Must come before data[0] is read and before size - 1, which would wrap round for an empty
  // input.
  if (size < 1) return 0;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data + 1), size - 1, &parts3d,
                                  &error) != 0)
    return 0;
  // The static initialiser registers the kinds once per process, not once per input.
  static const bool registered = (RegisterModuleKinds(ModuleKinds()), true);
  (void)registered;
  GXPackageManager manager(nullptr, nullptr, nullptr);
  manager.setWaitingMaterialLoaded(data[0] & 1);
  Json description = {{"version", (data[0] & 2) ? "2.0" : "3.0"},
                      {"stickerType", kStickerTypes[(data[0] >> 2) & 3]},
                      {"parts3d", parts3d}};
  const int id = manager.PackageReader(description, "pkg");
  if (id <= 0) return 0;
  dztest::ResultOptions options;
  options.max_faces = 11;
  dztest::ResultGenerator generator(data[0], options);
  std::vector<gx_animal_face_t> animals(3);
  for (int frame = 1; frame <= 5; ++frame) {
    du_zadero_human_action_t* result = generator.Next();
    for (size_t i = 0; i < animals.size(); ++i) {
      // Ids slide by one per frame: 1, 2, 3, then 2, 3, 4. One animal leaves, one arrives, and the
      // others change slot.
      animals[i].id = static_cast<int>(i) + frame;
      animals[i].animal_type = i == 1 ? 10 : 0;
    }
    for (GXInsideBaseModule* module : manager.getModulesOfPackage(id)) {
      if (module->needsAnimalFaces()) module->setAnimalFaces(animals.data(), 3);
      GXEventList events;
      module->updateInstances(result);
      GXPlayingParam play;
      // Frame 3 addresses id 1 alone, whether or not such an instance exists; the other frames
      // address all instances.
      module->setInstanceState(GX_STATE_PLAYING, &play, events, frame == 3 ? 1 : -1);
      module->update(frame, 640, 480, result, events, 0, 40.0f);
      module->getInstanceStates();
      if (auto* mesh = dynamic_cast<GX3DFaceMeshStickerModule*>(module)) {
        GXMorphSample sample;
        for (int f = 0; f < result->face_count; ++f)
          mesh->morphAnimation(result->p_face[f].face106.ID, &sample);
      }
      if (auto* sky = dynamic_cast<GXInsideSkyBoxModule*>(module)) {
        std::vector<gx_memory_image_t> faces;
        sky->cubeFaceFrames(frame, faces);
      }
      if (auto* sticker = dynamic_cast<GXInside3DStickerModule*>(module)) {
        gx_memory_image_t image;
        sticker->sequenceFrame(frame, 0, image);
      }
    }
  }
  // The module pointers obtained above must not be used after this.
  manager.removePackage(id);
  return 0;
}
