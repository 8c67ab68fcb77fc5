// 3D stickers on cat faces (type 24) and dog faces (type 25): targets come
// from the frame's animal faces, keyed by id plus the kind's offset.
#pragma once

#include <string>

#include "effect3d/inside3d_sticker_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXAnimal3DStickerModule : public GXInside3DStickerModule {
 public:
  // animalKind: the detection kind word (1 cat, 16 dog); faceKind: the
  // animal_type of the faces it follows.
  GXAnimal3DStickerModule(ZipManager* zipManager, GXPackageManager* packageManager,
                          const std::string& packageName, uint64_t animalKind, int faceKind);

  bool needsAnimalFaces() override { return true; }
  void setAnimalFaces(const gx_animal_face_t* faces, int count) override;
  uint64_t animalDetectConfig() override { return animalKind_; }
  int parse3DJson(const Json& part) override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  const gx_animal_face_t* animalFaces() const { return faces_; }
  int animalFaceCount() const { return faceCount_; }

 private:
  // Target keys of the first max-targets faces of the accepted kind.
  template <typename Visit>
  void forEachTarget(Visit visit);

  uint64_t animalKind_;
  int faceKind_;
  const gx_animal_face_t* faces_ = nullptr;
  int faceCount_ = 0;
};

class GX3DCatStickerModule : public GXAnimal3DStickerModule {
 public:
  GX3DCatStickerModule(ZipManager* zipManager, GXPackageManager* packageManager,
                       const std::string& packageName);
  int moduleType() override { return 24; }
};

class GX3DDogStickerModule : public GXAnimal3DStickerModule {
 public:
  GX3DDogStickerModule(ZipManager* zipManager, GXPackageManager* packageManager,
                       const std::string& packageName);
  int moduleType() override { return 25; }
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
