// Operations the package manager needs of particular module kinds, beyond the
// module base. A kind implements the interface of its type; the package
// manager finds it with dynamic_cast and leaves modules without it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Data shared by the head-animation modules of one package manager: five
// words whose meaning is the head-animation kind's, and the update that kind
// installs (run once per frame with the detection).
struct HeadAnimationCommon {
  int32_t words[5] = {65536, 65536, 49, -1, -1};
  std::function<void(HeadAnimationCommon&, const du_zadero_human_action_t*)> update;
};

// Head animation (type 17).
class GXHeadAnimationHooks {
 public:
  virtual ~GXHeadAnimationHooks() = default;
  virtual bool hasEntries() = 0;
  // Rewrites the face data of the engine's own copy of the detection.
  virtual void applyToDetection(du_zadero_human_action_t* copy) = 0;
};

// 2D sticker (type 0).
class GX2DStickerHooks {
 public:
  virtual ~GX2DStickerHooks() = default;
  // The frame's cat and dog faces converted to face records.
  virtual void setStickerList(const std::vector<du_zadero_face_t>& faces) = 0;
  virtual void setSecondRotation(int32_t rotation) = 0;
};

// 2D sticker (type 0): an image of the application shown in place of the
// module's own frames. RGBA or RGB only (else -1, logged); null clears it.
class GXExternalImageHooks {
 public:
  virtual ~GXExternalImageHooks() = default;
  virtual int setExternalImage(const gx_image_t* image) = 0;
};

// Filter (type 3): a filter-only package is a colour style read from the
// model container the package store opened for it.
class GXFilterStyleHooks {
 public:
  virtual ~GXFilterStyleHooks() = default;
  virtual bool loadStyle(void* modelContainer) = 0;
};

// 3D kinds (types 7, 8, 9, 12, 18, 23 to 27): the 3D part of their package,
// owned by the package manager.
class GX3DPackageLink;
class GX3DModuleHooks {
 public:
  virtual ~GX3DModuleHooks() = default;
  virtual void set3DPackage(GX3DPackageLink* package) = 0;
};

// Sparkle (type 28).
class GXSparkleHooks {
 public:
  virtual ~GXSparkleHooks() = default;
  virtual int32_t coreRadius() = 0;
  virtual int32_t surroundRadius() = 0;
  virtual void setSparkleSource(const std::shared_ptr<void>& source) = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
