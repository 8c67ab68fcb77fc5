/*
 * Keeps 3D sticker instances on the detected animal faces of one kind; the cat and dog classes
 * only fix which kind. For a frame, setAnimalFaces lends the face list, then updateInstances
 * creates states for its faces and update steps them and requests render instances. Both walk the
 * list through forEachTarget, so they work on the same keys. A completed update drops the list, so
 * it has to be set again before the next frame's calls.
 */
#include "effect3d/animal3d_sticker_module.h"

#include <algorithm>

#include "effect/module/package_manager.h"
#include "head_pose/animal_id_offset.h"

namespace dovoradad {
namespace ar {
namespace effect {

GXAnimal3DStickerModule::GXAnimal3DStickerModule(ZipManager* zipManager,
                                                 GXPackageManager* packageManager,
                                                 const std::string& packageName,
                                                 uint64_t animalKind, int faceKind)
    : GXInside3DStickerModule(zipManager, packageManager, packageName),
      animalKind_(animalKind),
      faceKind_(faceKind) {}

// Only the pointer is stored, so the caller's array must stay alive until update has read it.
void GXAnimal3DStickerModule::setAnimalFaces(const gx_animal_face_t* faces, int count) {
  faces_ = faces;
  faceCount_ = count;
}

int GXAnimal3DStickerModule::parse3DJson(const Json& part) {
  const int result = GXInside3DStickerModule::parse3DJson(part);
  // Set after the base parse, so that no position type chosen there can win over the face.
  positionType_ = FACE;
  return result;
}

template <typename Visit>
void GXAnimal3DStickerModule::forEachTarget(Visit visit) {
  // Null faces with a positive count give nothing.
  if (!faces_ || faceCount_ <= 0) return;
  // The limit counts list positions before the kind filter is applied. With a limit of 2 and the
  // faces dog, cat, cat, a cat module visits one face.
  const int n = std::min(faceCount_, maxTargets_);
  for (int i = 0; i < n; ++i)
    if (faces_[i].animal_type == faceKind_) visit(OffsetAnimalId(animalKind_, faces_[i].id));
}

// The human detection is ignored; the targets come from the list given to setAnimalFaces.
int GXAnimal3DStickerModule::updateInstances(const du_zadero_human_action_t*) {
  forEachTarget([this](int32_t key) { ensureState(key); });
  return 0;
}

int GXAnimal3DStickerModule::update(int32_t frameNumber, int32_t, int32_t,
                                    const du_zadero_human_action_t*, GXEventList& events, int32_t,
                                    float elapsedMs) {
  if (!enabled_) return 0;
  forEachTarget([&](int32_t key) {
    GXModuleInstanceState* state = stepState(key, frameNumber, elapsedMs, events);
    if (state && state->isVisible() && packageManager_)
      packageManager_->ensureRenderInstance(this, key);
  });
  // Pruning follows the walk, so the faces of this frame have already been stepped with this frame
  // number.
  pruneStates(frameNumber);
  // The faces belong to the caller's frame: they are not kept past it.
  faces_ = nullptr;
  faceCount_ = 0;
  return 0;
}

GX3DCatStickerModule::GX3DCatStickerModule(ZipManager* zipManager,
                                           GXPackageManager* packageManager,
                                           const std::string& packageName)
    : GXAnimal3DStickerModule(zipManager, packageManager, packageName, kCatKindWord,
                              GX_ANIMAL_CAT) {}

GX3DDogStickerModule::GX3DDogStickerModule(ZipManager* zipManager,
                                           GXPackageManager* packageManager,
                                           const std::string& packageName)
    : GXAnimal3DStickerModule(zipManager, packageManager, packageName, kDogKindWord,
                              GX_ANIMAL_DOG) {}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
