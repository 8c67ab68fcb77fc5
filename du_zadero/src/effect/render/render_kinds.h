// The render side of the module kinds: the renderer each kind brings (owned
// by the render manager, it makes the kind's render instances), the masks the
// manager hands those renderers, the makeup batch pass, and the table of
// renderer makers by module type. The table is filled once by
// RegisterRenderKinds (in the component that links every kind) and read-only
// afterwards; a module type without a row gets no render instance.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/render/render_instance.h"

namespace dovoradad {
class GXPoseCalculator;  // head_pose/pose_calculator.h

namespace ar {
namespace effect {

class GX3DPackageLink;  // effect/module/module_kinds.h

// Segmentation mask kinds.
constexpr uint64_t kMaskFigure = 0x10000ULL;
constexpr uint64_t kMaskCloth = 0x80000ULL;
constexpr uint64_t kMaskHair = 0x20000000ULL;
constexpr uint64_t kMaskHead = 0x100000000ULL;
constexpr uint64_t kMaskSkin = 0x200000000ULL;
constexpr uint64_t kMaskFaceOcclusion = 0x400000000ULL;
constexpr uint64_t kMaskTrouserLeg = 0x1000000000ULL;
constexpr uint64_t kMaskSky = 0x1000000000000000ULL;

// One mask texture and its placement in the frame: mask pixel (u, v) lies at
// frame point (offsetX + u * scaleX, offsetY + v * scaleY). Id 0: no mask.
struct GXMaskTexture {
  uint32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t rotation = 0;
};

// The masks of the frame as the render manager hands them to its renderers
// after each successful mask update.
struct GXFrameMasks {
  std::map<uint64_t, GXMaskTexture> kinds;
  std::map<int32_t, GXMaskTexture> mouths;  // by face id
  float hairBand[2] = {1.0f, -1.0f};        // [top, bottom] in NDC of the hair mask
  // The kind's mask; an empty record (id 0) for a kind without one.
  GXMaskTexture get(uint64_t kind) const;
};

// The renderer of one module kind. The render manager owns it, makes it with
// itself or on the first instance of its kind, and destroys it on the GL
// thread.
class GXKindRenderer {
 public:
  virtual ~GXKindRenderer() = default;
  // A new render instance of the module for one target, or null. The manager
  // sets the target id on what it gets and lists it.
  virtual GXRenderInstance* createInstance(GXInsideBaseModule* module, int32_t targetId) = 0;
  // One instance drawing every target of the module (2D stickers under the
  // performance hint); null when the kind has none.
  virtual GXRenderInstance* createCombinedInstance(GXInsideBaseModule* module) {
    (void)module;
    return nullptr;
  }
  // Start of a frame's render, before any instance draws. instancesMade: an
  // instance of this renderer was created since the last frame.
  virtual void beginFrame(const GXRenderFrameContext& context, bool instancesMade) {
    (void)context, (void)instancesMade;
  }
  // After every successful mask update, and once when the renderer is made
  // while the masks are up to date.
  virtual void setMasks(const GXFrameMasks& masks) { (void)masks; }
  // An instance of the module was removed before the end of the frame.
  virtual void removeModule(int32_t moduleId) { (void)moduleId; }
  // GL resources of removed packages and modules (on the GL thread).
  virtual void releaseRemoved(const std::vector<int32_t>& packageIds,
                              const std::vector<int32_t>& moduleIds) {
    (void)packageIds, (void)moduleIds;
  }
};

// The makeup renderer's batch pass: under performance hint 1 every makeup
// instance of the frame is drawn in one pass. Implemented by the renderer of
// the makeup kind next to GXKindRenderer.
class GXMakeupBatchHooks {
 public:
  virtual ~GXMakeupBatchHooks() = default;
  // At the start of every render: whether this frame batches.
  virtual void setBatchMode(bool on) = 0;
  // The sticker manager's makeup prepare value (0.5 until set), every render.
  virtual void setPrepareValue(float value) = 0;
  // The sticker manager's upload-clear switch.
  virtual void setUploadClear(bool on) = 0;
  // Takes the frame's makeup instances, in drawing order.
  virtual void setBatchInstances(std::vector<std::unique_ptr<GXRenderInstance>> instances) = 0;
  // Draws every batched instance in one pass into context.outputTexture
  // (context.inputTexture holds the picture so far, and may be the same
  // texture), then deletes them. 0 = drawn.
  virtual int renderBatch(GXRenderFrameContext& context) = 0;
};

// The renderer shared by the 3D kinds.
class GX3DRendererHooks {
 public:
  virtual ~GX3DRendererHooks() = default;
  // The frame time (ms), each frame update.
  virtual void setFrameTime(double ms) = 0;
  // Whether the 3D engine is destroyed when the last 3D package goes.
  virtual void setReleaseWhenIdle(bool release) = 0;
  // The package manager's head-pose service, which places the 3D models.
  virtual void setPoseCalculator(const std::shared_ptr<GXPoseCalculator>& poses) = 0;
  // A package's 3D part was read: its files are kept for the engine's loader.
  virtual void retainPackage3D(int32_t packageId, GX3DPackageLink* package) {
    (void)packageId, (void)package;
  }
};

// The face-mesh model of the 3D micro-reshape kind.
class GXFaceMeshHooks {
 public:
  virtual ~GXFaceMeshHooks() = default;
  // count triples of vertex indexes; 0, or -1 for a null list.
  virtual int setFaceMeshList(const int32_t* triples, int32_t count) = 0;
};

// What the render manager asks of a head-animation module (found on the
// instance's module by dynamic_cast) around its instance's drawing.
class GXHeadAnimationRenderHooks {
 public:
  virtual ~GXHeadAnimationRenderHooks() = default;
  // Builds the animated heads' face records from the detection's faces.
  virtual void prepareAnimatedFaces(du_zadero_human_action_t* detection,
                                    const std::shared_ptr<GXExtraInfo>& extraInfo) = 0;
  // Adds the animated heads' faces to the detection.
  virtual void mergeAnimatedFaces(du_zadero_human_action_t* detection,
                                  const std::shared_ptr<GXExtraInfo>& extraInfo) = 0;
};

// What a renderer maker gets.
struct GXRenderKindArgs {
  // The package manager's waiting-material-loaded switch (3D kinds).
  int32_t waitingMaterialLoaded = 0;
};

using KindRendererMaker = std::unique_ptr<GXKindRenderer> (*)(const GXRenderKindArgs& args);

struct RenderKindRow {
  KindRendererMaker make = nullptr;
  // Kinds that share one renderer (the 3D kinds) name the same slot; a slot
  // is the lowest module type of its group.
  int32_t rendererSlot = -1;
  // Made with the render manager rather than on its kind's first instance.
  bool madeWithManager = false;
};

class RenderKindRegistry {
 public:
  // False, and the table unchanged, for a type outside 0..28, a null maker,
  // a type that already has a row, or a slot that another maker took.
  bool add(int type, KindRendererMaker make, int rendererSlot = -1, bool madeWithManager = false);
  // Test kits: installs or (with null) removes a row whatever was there.
  void replace(int type, KindRendererMaker make, int rendererSlot = -1,
               bool madeWithManager = false);
  // The row of a type, or null.
  const RenderKindRow* find(int type) const;
  const std::map<int, RenderKindRow>& entries() const { return table_; }

 private:
  std::map<int, RenderKindRow> table_;
};

// The process-wide table render managers read.
RenderKindRegistry& RenderKinds();

// Fills a table with every render kind of the library (defined with the
// kinds; a static initialiser there runs it on RenderKinds() at load time).
void RegisterRenderKinds(RenderKindRegistry& registry);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
