// What the package manager needs of its owner (the sticker engine) and of the
// render manager, as two small interfaces those classes implement.
#pragma once

#include <cstdint>
#include <memory>

#include "du_zadero_human_action.h"
#include "effect/render/render_frame_context.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GX3DPackageLink;
class GXInsideBaseModule;
class GXRenderInstance;

class GXRenderManagerLink {
 public:
  virtual ~GXRenderManagerLink() = default;
  // The frame's render instance of a module and target, or null.
  virtual GXRenderInstance* findInstance(int32_t moduleId, int32_t targetId) = 0;
  virtual GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) = 0;
  // One instance drawing every target of a module.
  virtual GXRenderInstance* createCombinedInstance(GXInsideBaseModule* module) = 0;
  // After the modules' update: the instances of the frame take their input.
  virtual void updateInstances(const GXRenderFrameContext& context) = 0;
  // A removed package's 3D content is dropped.
  virtual void releasePackage3D(int32_t packageId) { (void)packageId; }
  // The package reader made a package's 3D part: the 3D engine's loader
  // threads may read its files from now on.
  virtual void retainPackage3D(int32_t packageId, GX3DPackageLink* package) {
    (void)packageId, (void)package;
  }
  // The light-spot source shared by the sparkle modules of a frame.
  virtual std::shared_ptr<void> buildSparkleSource(uint32_t texture, int32_t width, int32_t height,
                                                   int32_t coreRadius, int32_t surroundRadius) {
    (void)texture, (void)width, (void)height, (void)coreRadius, (void)surroundRadius;
    return nullptr;
  }
};

class GXPackageOwner {
 public:
  virtual ~GXPackageOwner() = default;
  // First argument of every user callback: the handle the owner was created
  // with, or the owner itself.
  virtual void* userHandle() = 0;
  // The owner's frame clock in milliseconds.
  virtual double frameClockMs() = 0;
  virtual int32_t performanceHint() = 0;
  // The owner's render manager, made when it has none yet (null when it
  // cannot make one).
  virtual GXRenderManagerLink* ensureRenderManager() = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
