/*
 * Draws a frame's instances as a chain from the caller's input texture to its output texture, and
 * holds the renderers, settings and masks the chain needs. The owner first creates and updates
 * instances, which brings in their renderers on first use, and then calls renderFrame, which sorts
 * the instances, may hand the makeup ones to a single batch, draws the rest and deletes them.
 * Within the chain the caller's output and pingTexture_ take turns as target whenever an instance
 * must read a separate input. Once faces have moved, the masks are refreshed just before the next
 * instance that needs segmentation. Settings are stored as well as forwarded, so a renderer made
 * later starts with the same values.
 */
#include "effect/render/render_manager.h"

#include <algorithm>
#include <string>

#include "effect/module/inside_base_module.h"
#include "effect/module/module_types.h"
#include "effect/module/package_manager.h"
#include "gl/blend_mode.h"
#include "gl/gl_buffer.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr int32_t kFaceMeshSlot = 22;
constexpr int32_t k3DSlot = 7;

// Order in which the renderers receive the masks: person clone, 2D sticker,
// mask fill, the 3D kinds, background edge, head animation, makeup, try-on,
// segment sticker, beautify; renderers of other slots after them.
constexpr int32_t kMaskReceiverOrder[] = {15, 0, 16, 7, 6, 17, 5, 19, 21, 2};

// Keeps the texture while its size is unchanged, so a steady frame size allocates once. The filter
// is not compared: a texture made with one filter is returned as it is when another is asked for.
bool EnsureTexture(GXGLTexture& texture, int32_t width, int32_t height, GLenum filter) {
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height)
    return true;
  texture.release();
  return texture.createWithFilter(GL_RGBA, filter, width, height, nullptr);
}

}  // namespace

// Snapshot of the faces as they were before a face-moving instance drew. The mask update needs
// both states, this one as before and the frame's live record as after. dirty says that the live
// record may have moved away from the snapshot.
struct GXRenderManager::FaceInfo {
  std::shared_ptr<du_zadero_human_action_t> humanAction;
  std::shared_ptr<GXExtraInfo> extraPoints;
  bool dirty = false;

  void setHumanAction(const du_zadero_human_action_t* detection) {
    // A deep copy, since the live record goes on changing while the snapshot must not. The deleter
    // first releases what the record holds and then the record itself. With a null detection the
    // snapshot is a zeroed record, so humanAction is not null after this call.
    humanAction.reset(new du_zadero_human_action_t(), [](du_zadero_human_action_t* result) {
      du_zadero_human_action_delete(result);
      delete result;
    });
    if (detection) du_zadero_human_action_copy(detection, humanAction.get());
  }
  void setExtraPoints(const std::shared_ptr<GXExtraInfo>& extra) {
    extraPoints = extra ? std::make_shared<GXExtraInfo>(*extra) : nullptr;
  }
};

// Keeps a reference to the registry, which must therefore outlive the manager. kindArgs_ is filled
// before the loop because makeRenderer passes it to the factories.
GXRenderManager::GXRenderManager(int32_t waitingMaterialLoaded, const RenderKindRegistry& kinds)
    : kinds_(kinds) {
  kindArgs_.waitingMaterialLoaded = waitingMaterialLoaded;
  for (const auto& entry : kinds_.entries())
    if (entry.second.madeWithManager) rendererForType(entry.first, true);

  const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
  // The plain copy text: a copy keeps the picture's alpha (the caller's
  // frame may be translucent); blending is switched off for the draw instead.
  const std::string fragment = GetBuiltinScriptString("commonFragment");
  copyProgram_.reset(new GXGLShaderProgram());
  if (vertex.empty() || !copyProgram_->create(vertex, fragment)) {
    DZ_LOGE("render manager: copy program not built, copies go through the texture copier");
    // A null copyProgram_ is the sign by which copyTexture picks the fallback copier, so a program
    // that failed to build must not stay here.
    copyProgram_.reset();
  }
}

GXRenderManager::~GXRenderManager() {
  // Instances go before the renderers that created them.
  clearInstances();
  renderers_.clear();
  if (copyProgram_) copyProgram_->release();
}

// ---- renderers ----

GXKindRenderer* GXRenderManager::makeRenderer(int32_t slot, const RenderKindRow& row) {
  // A factory may return null; nothing is stored then, so the next instance of the kind tries
  // again.
  std::unique_ptr<GXKindRenderer> made = row.make(kindArgs_);
  if (!made) return nullptr;
  GXKindRenderer* renderer = made.get();
  renderers_[slot] = std::move(made);
  // The hook casts tell which settings concern this renderer. They replay what the setters stored
  // before it existed; without them a renderer made in the middle of a session would run on its
  // own defaults.
  if (auto* batch = dynamic_cast<GXMakeupBatchHooks*>(renderer)) {
    batch->setPrepareValue(makeupPrepareValue_);
    batch->setUploadClear(makeupUploadClear_);
  }
  if (auto* hooks3D = dynamic_cast<GX3DRendererHooks*>(renderer)) {
    hooks3D->setReleaseWhenIdle(release3DWhenIdle_);
    hooks3D->setPoseCalculator(poseCalculator_);
    // Passed on only once a time was set, so that a new 3D renderer is not given the 0.0 the
    // member starts with.
    if (has3DFrameTime_) hooks3D->setFrameTime(frameTime3D_);
  }
  // A renderer made later in the frame gets the masks only when they are
  // already up to date.
  if (maskRender_ && maskRender_->IsMaskUpdated()) renderer->setMasks(maskRender_->currentMasks());
  return renderer;
}

GXKindRenderer* GXRenderManager::rendererForType(int32_t type, bool make) {
  const RenderKindRow* row = kinds_.find(type);
  if (!row) return nullptr;
  // Several module types can share one renderer by naming the same slot; a negative slot means the
  // type number is the slot. The person clone slot resolves to the adopted renderer, which may be
  // null, and is not made here.
  const int32_t slot = row->rendererSlot < 0 ? type : row->rendererSlot;
  if (slot == kPersonCloneType) return doubleGanger_;
  const auto it = renderers_.find(slot);
  if (it != renderers_.end()) return it->second.get();
  return make ? makeRenderer(slot, *row) : nullptr;
}

GXKindRenderer* GXRenderManager::getRenderer(int32_t moduleType) const {
  // The cast away from const changes nothing, because make is false and the call is then a pure
  // lookup.
  return const_cast<GXRenderManager*>(this)->rendererForType(moduleType, false);
}

GXMakeupBatchHooks* GXRenderManager::getMakeupRenderer() const {
  return dynamic_cast<GXMakeupBatchHooks*>(getRenderer(kMakeupType));
}

GX3DRendererHooks* GXRenderManager::get3DRenderer() const {
  const auto it = renderers_.find(k3DSlot);
  return it == renderers_.end() ? nullptr : dynamic_cast<GX3DRendererHooks*>(it->second.get());
}

// ---- instances ----

GXRenderInstance* GXRenderManager::createInstance(GXInsideBaseModule* module, int32_t targetId) {
  if (!module) return nullptr;
  const int32_t type = module->moduleType();
  GXKindRenderer* renderer = kinds_.find(type) ? rendererForType(type, true) : nullptr;
  if (!renderer) {
    // No kind renders this type (or its renderer is absent).
    DZ_LOGE("Unsupported instance type for now.");
    return nullptr;
  }
  GXRenderInstance* instance = renderer->createInstance(module, targetId);
  if (!instance) return nullptr;
  instance->setTargetId(targetId);
  instances_.emplace_back(instance);
  const RenderKindRow* row = kinds_.find(type);
  // Recorded by slot and not by type, since renderFrame looks the flag up by the keys of
  // renderers_ when it tells each renderer whether it has work in this frame.
  madeThisFrame_[row->rendererSlot < 0 ? type : row->rendererSlot] = true;
  if (type == kFaceMattingType) faceMattingModuleId_ = module->getModuleId();
  return instance;
}

GXRenderInstance* GXRenderManager::createCombinedInstance(GXInsideBaseModule* module) {
  if (!module) return nullptr;
  if (module->moduleType() != kSticker2DType) {
    DZ_LOGE("only sticker 2d supports combinded instince for now.");
    return nullptr;
  }
  GXKindRenderer* renderer = rendererForType(kSticker2DType, true);
  GXRenderInstance* instance = renderer ? renderer->createCombinedInstance(module) : nullptr;
  if (!instance) return nullptr;
  instances_.emplace_back(instance);
  madeThisFrame_[kSticker2DType] = true;
  return instance;
}

GXRenderInstance* GXRenderManager::findInstance(int32_t moduleId, int32_t targetId) {
  for (const auto& instance : instances_)
    if (instance->getModuleId() == moduleId && instance->getTargetId() == targetId)
      return instance.get();
  return nullptr;
}

// Tells the renderer to forget the module while the instance can still be asked for its ids, then
// deletes the instance and leaves a null pointer behind. clearInstances skips the renderer call
// because there the modules live on and only their instances end.
void GXRenderManager::dropInstance(std::unique_ptr<GXRenderInstance>& instance) {
  const int32_t moduleId = instance->getModuleId();
  if (GXKindRenderer* renderer = getRenderer(instance->getModuleType()))
    renderer->removeModule(moduleId);
  if (moduleId == faceMattingModuleId_) faceMattingModuleId_ = -1;
  instance.reset();
}

void GXRenderManager::removeInstances(int32_t moduleId, int32_t targetId) {
  // dropInstance leaves null entries in the old list, so the survivors are moved to a new one, in
  // their old order, which then replaces it. The flags in madeThisFrame_ stay as they were.
  std::vector<std::unique_ptr<GXRenderInstance>> kept;
  for (auto& instance : instances_) {
    const bool match = instance->getModuleId() == moduleId &&
                       (targetId == -1 || instance->getTargetId() == targetId);
    if (match)
      dropInstance(instance);
    else
      kept.push_back(std::move(instance));
  }
  instances_ = std::move(kept);
}

void GXRenderManager::updateInstances(const GXRenderFrameContext& context) {
  for (const auto& instance : instances_) instance->update(context);
}

void GXRenderManager::clearInstances() {
  instances_.clear();
  madeThisFrame_.clear();
}

void GXRenderManager::sortInstances() {
  // Instances with equal render index and package keep the order in which they were created, hence
  // the stable sort. Index 2 of package 9 thus draws before index 3 of package 1.
  std::stable_sort(instances_.begin(), instances_.end(),
                   [](const std::unique_ptr<GXRenderInstance>& a,
                      const std::unique_ptr<GXRenderInstance>& b) {
                     const int32_t ra = a->getRenderIndex(), rb = b->getRenderIndex();
                     if (ra != rb) return ra < rb;
                     return a->getPackageId() < b->getPackageId();
                   });
  // Behind a 2D sticker the first head animation draws in place; behind
  // anything else it reads a separate input.
  for (size_t i = 1; i < instances_.size(); ++i) {
    if (instances_[i]->getModuleType() != kHeadAnimationType) continue;
    instances_[i]->setNeedsInput(instances_[i - 1]->getModuleType() != kSticker2DType);
    break;
  }
}

// ---- drawing ----

void GXRenderManager::copyTexture(uint32_t source, int32_t width, int32_t height,
                                  uint32_t destination) {
  // With source and destination equal the picture is already in place, and drawing would sample
  // the texture being written. Such calls are not counted in copies_.
  if (source == destination || destination == 0) return;
  ++copies_;
  if (!copyProgram_) {
    GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
    fallbackCopier_.copy(source, width, height, destination);
    return;
  }
  // Corners of a triangle strip covering the whole target: top left, bottom left, top right,
  // bottom right. The coordinates pair -1 with 0 and 1 with 1, so the picture is not flipped.
  static const float kPositions[] = {-1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f, -1.f};
  static const float kCoordinates[] = {0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f};
  GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  copyFramebuffer_.bindTexture(destination, width, height);
  copyProgram_->use();
  copyProgram_->setVertexAttribute("position", 2, kPositions);
  copyProgram_->setVertexAttribute("inputTextureCoordinate", 2, kCoordinates);
  copyProgram_->setTexture("inputImageTexture", source, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  copyProgram_->disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFlush();
  copyFramebuffer_.unbind(-1);
}

// Returns true when the picture so far is in context.outputTexture, by the batch or, if that
// fails, by a plain copy. With false nothing was drawn and the caller must put its textures back.
// The other instances keep their sorted order.
bool GXRenderManager::renderMakeupBatch(GXRenderFrameContext& context) {
  if (performanceHint_ != 1) return false;
  GXMakeupBatchHooks* batch = getMakeupRenderer();
  if (!batch) return false;
  std::vector<std::unique_ptr<GXRenderInstance>> makeup, rest;
  for (auto& instance : instances_)
    (instance->getModuleType() == kMakeupType ? makeup : rest).push_back(std::move(instance));
  instances_ = std::move(rest);
  // By now instances_ again holds everything that was there, so the normal chain can go on as if
  // no batch had been tried.
  if (makeup.empty()) return false;
  // The batch takes ownership of the makeup instances; they are no longer in instances_ for the
  // loop in renderFrame.
  batch->setBatchInstances(std::move(makeup));
  if (batch->renderBatch(context) != 0) copyTexture(context.inputTexture, context.width,
                                                    context.height, context.outputTexture);
  return true;
}

int GXRenderManager::renderFrame(const GXRenderFrameContext& context) {
  copies_ = 0;
  ResetGLState();
  const int32_t width = context.width, height = context.height;
  // Reaches renderers without an instance too, with false, so that they learn of the idle frame.
  for (const auto& entry : renderers_) {
    const auto made = madeThisFrame_.find(entry.first);
    entry.second->beginFrame(context, made != madeThisFrame_.end() && made->second);
  }
  if (GXMakeupBatchHooks* batch = getMakeupRenderer()) {
    batch->setBatchMode(performanceHint_ == 1);
    batch->setPrepareValue(makeupPrepareValue_);
  }

  // A working copy whose input and output textures move along the chain; context keeps the
  // caller's textures for comparison.
  GXRenderFrameContext frame = context;
  // The caller still expects a picture in its output when there is nothing to draw. The flags are
  // cleared here because an instance made and then removed leaves its flag set.
  if (instances_.empty()) {
    copyTexture(context.inputTexture, width, height, context.outputTexture);
    glFlush();
    madeThisFrame_.clear();
    return 0;
  }

  if (instances_.size() >= 2) {
    sortInstances();
    bool batched = false;
    // Makeup is drawn first, whatever its render index, into a texture of its own that the others
    // then read as input. If that texture can't be had, makeup stays in the normal chain.
    if (performanceHint_ == 1 && EnsureTexture(batchTexture_, width, height, GL_LINEAR)) {
      frame.outputTexture = batchTexture_.m_textureId;
      batched = renderMakeupBatch(frame);
      if (batched)
        frame.inputTexture = batchTexture_.m_textureId;
      else
        frame.outputTexture = context.outputTexture;
    }
    EnsureTexture(pingTexture_, width, height, GL_LINEAR);
    // The chain starts where its last instance ends in the caller's output:
    // every instance after the first that reads a separate input swaps.
    if (batched && !instances_.empty()) frame.outputTexture = context.outputTexture;
    if (instances_.size() >= 2) {
      int32_t swaps = 0;
      // Worked example: with A, B and C where B and C read a separate input there are 2 swaps, so
      // A starts in the caller's output, B goes to pingTexture_ and C ends in the caller's output.
      // If only B did, there is 1 swap, and A starts in pingTexture_. The first instance is left
      // out because it reads the frame's input without a swap.
      for (size_t i = 1; i < instances_.size(); ++i)
        swaps += instances_[i]->needsInputTexture() ? 1 : 0;
      if (swaps % 2 == 1) frame.outputTexture = pingTexture_.m_textureId;
    }
  } else if (performanceHint_ == 1) {
    // A lone makeup instance goes straight to the caller's output and leaves instances_ empty, so
    // the drawing loop below has nothing to do. A lone instance of another kind comes back and is
    // drawn by the loop.
    renderMakeupBatch(frame);
  }

  // Stays null unless some instance can move faces, which spares other frames the deep copies of
  // the detection.
  std::unique_ptr<FaceInfo> faceInfo;
  for (const auto& instance : instances_) {
    if (!IsFaceGeometryModuleType(instance->getModuleType())) continue;
    faceInfo.reset(new FaceInfo());
    faceInfo->setHumanAction(context.detection);
    faceInfo->setExtraPoints(context.extraInfo);
    break;
  }

  for (size_t i = 0; i < instances_.size(); ++i) {
    GXRenderInstance* instance = instances_[i].get();
    GXInsideBaseModule* module = instance->getModule();
    const bool inPlace = !instance->needsInputTexture();
    // An in-place instance draws over what its output holds, so the first one needs the input
    // picture there beforehand. Later ones find it there, as no swap happens in front of them.
    if (i == 0 && inPlace && frame.inputTexture != frame.outputTexture)
      copyTexture(frame.inputTexture, width, height, frame.outputTexture);

    // Done late and only on demand: several face-moving instances in a row cost one mask update,
    // made when an instance that uses segmentation comes up. The snapshot then moves to the
    // present state even if the update failed, so the next update covers only later changes.
    if (faceInfo && faceInfo->dirty && module && HasSegmentDetectBits(module->detectConfig())) {
      const int result = updateMasks(faceInfo->humanAction.get(), context.detection, width, height,
                                     context.rotate, faceInfo->extraPoints.get(),
                                     context.extraInfo.get());
      if (result != 0) DZ_LOGE("update mask result failed: %d", result);
      faceInfo->dirty = false;
      faceInfo->setHumanAction(context.detection);
      faceInfo->setExtraPoints(context.extraInfo);
    }

    // A failed instance passes its input on; one drawing in place already
    // holds the picture so far in its output.
    if (instance->render(frame) != 0 && !inPlace && frame.inputTexture != frame.outputTexture)
      copyTexture(frame.inputTexture, width, height, frame.outputTexture);

    const int32_t type = instance->getModuleType();
    auto* head = type == kHeadAnimationType && module
                     ? dynamic_cast<GXHeadAnimationRenderHooks*>(module)
                     : nullptr;
    // The order matters: prepareAnimatedFaces runs before the masks follow this instance, and
    // mergeAnimatedFaces after. A new snapshot is then taken, so that later mask updates do not
    // apply this movement again.
    if (head) {
      head->prepareAnimatedFaces(context.detection, context.extraInfo);
      if (maskRender_ && faceInfo)
        updateMasksWithInstance(faceInfo->humanAction.get(), context.detection, instance, width,
                                height, context.rotate);
      head->mergeAnimatedFaces(context.detection, context.extraInfo);
      if (faceInfo) {
        faceInfo->setHumanAction(context.detection);
        faceInfo->setExtraPoints(context.extraInfo);
      }
    } else if (faceInfo && IsFaceGeometryModuleType(type) && context.detection &&
               context.detection->face_count > 0) {
      faceInfo->dirty = true;
    }

    // Swaps only if the next instance reads a separate input. What was just written becomes its
    // input, and the other of the two textures its target.
    if (i + 1 < instances_.size() && instances_[i + 1]->needsInputTexture()) {
      frame.inputTexture = frame.outputTexture;
      frame.outputTexture = frame.outputTexture == context.outputTexture
                                ? pingTexture_.m_textureId
                                : context.outputTexture;
    }
  }
  faceInfo.reset();

  // The swap count lets a chain end in the caller's output. The copy is needed when the batch took
  // every instance: the picture then still lies in batchTexture_.
  if (frame.outputTexture != context.outputTexture)
    copyTexture(frame.outputTexture, width, height, context.outputTexture);
  glFlush();
  clearInstances();
  LogGLError("after RenderManager-renderFrame");
  return 0;
}

// ---- masks ----

GXMaskRenderLink* GXRenderManager::ensureMaskRender() {
  // Made on first need if a maker is registered. Without one this returns null, and the update
  // methods report 0, so a build without masks is no error to their callers.
  if (!maskRender_) {
    if (MaskRenderMaker make = GetMaskRenderMaker()) maskRender_ = make();
  }
  return maskRender_.get();
}

int GXRenderManager::updateSegmentMasks(const du_zadero_human_action_t* detection, int32_t width,
                                        int32_t height, int32_t rotate) {
  GXMaskRenderLink* masks = ensureMaskRender();
  if (!masks) return 0;
  const int result = masks->UpdateSegmentMasks(detection, width, height, rotate);
  // Renderers get new masks only after a successful update; after a failure they keep those they
  // had.
  if (result == 0) distributeMaskTextures();
  return result;
}

int GXRenderManager::updateMasks(const du_zadero_human_action_t* before,
                                 const du_zadero_human_action_t* after, int32_t width,
                                 int32_t height, int32_t rotate, const GXExtraInfo* extrasBefore,
                                 const GXExtraInfo* extrasAfter) {
  GXMaskRenderLink* masks = ensureMaskRender();
  if (!masks) return 0;
  const int result =
      masks->UpdateMask(before, after, width, height, rotate, extrasBefore, extrasAfter);
  if (result == 0) distributeMaskTextures();
  return result;
}

int GXRenderManager::updateMasksWithInstance(const du_zadero_human_action_t* before,
                                             const du_zadero_human_action_t* after,
                                             GXRenderInstance* instance, int32_t width,
                                             int32_t height, int32_t rotate) {
  GXMaskRenderLink* masks = ensureMaskRender();
  if (!masks) return 0;
  const int result = masks->UpdateMasksWithInstance(before, after, instance, width, height, rotate);
  if (result == 0) distributeMaskTextures();
  return result;
}

bool GXRenderManager::isMaskUpdated() { return maskRender_ && maskRender_->IsMaskUpdated(); }

void GXRenderManager::clearMaskUpdated() {
  if (maskRender_) maskRender_->ClearMaskUpdated();
}

void GXRenderManager::setMaskRender(const std::shared_ptr<GXMaskRenderLink>& maskRender) {
  maskRender_ = maskRender;
  distributeMaskTextures();
}

void GXRenderManager::distributeMaskTextures() {
  if (!maskRender_) return;
  const GXFrameMasks masks = maskRender_->currentMasks();
  std::vector<GXKindRenderer*> done;
  // The first call for a renderer wins, so the closing pass over all renderers reaches just those
  // the fixed order has not served.
  auto give = [&](GXKindRenderer* renderer) {
    if (!renderer || std::find(done.begin(), done.end(), renderer) != done.end()) return;
    done.push_back(renderer);
    renderer->setMasks(masks);
  };
  give(doubleGanger_);
  for (const int32_t slot : kMaskReceiverOrder) {
    const auto it = renderers_.find(slot);
    if (it != renderers_.end()) give(it->second.get());
  }
  for (const auto& entry : renderers_) give(entry.second.get());
}

// ---- resources and settings ----

void GXRenderManager::releaseRemovedResources(const std::vector<int32_t>& packageIds,
                                              const std::vector<int32_t>& moduleIds) {
  for (const auto& entry : renderers_) entry.second->releaseRemoved(packageIds, moduleIds);
  // The person clone renderer is not in renderers_ and needs its own call.
  if (doubleGanger_) doubleGanger_->releaseRemoved(packageIds, moduleIds);
  if (std::find(moduleIds.begin(), moduleIds.end(), faceMattingModuleId_) != moduleIds.end())
    faceMattingModuleId_ = -1;
}

void GXRenderManager::releasePackage3D(int32_t packageId) {
  const auto it = renderers_.find(k3DSlot);
  if (it != renderers_.end()) it->second->releaseRemoved({packageId}, {});
}

void GXRenderManager::retainPackage3D(int32_t packageId, GX3DPackageLink* package) {
  const auto it = renderers_.find(k3DSlot);
  auto* hooks = it != renderers_.end() ? dynamic_cast<GX3DRendererHooks*>(it->second.get()) : nullptr;
  if (hooks) hooks->retainPackage3D(packageId, package);
}

std::shared_ptr<void> GXRenderManager::buildSparkleSource(uint32_t texture, int32_t width,
                                                          int32_t height, int32_t coreRadius,
                                                          int32_t surroundRadius) {
  if (width < 1 || height < 1) return nullptr;
  if (!sparkleImage_) sparkleImage_ = std::make_shared<gx_image_t>();
  // The id test below relies on release leaving the id at 0. A texture of the right size is
  // reused, so only a new size or the first call allocates.
  if (sparkleTexture_.m_width != width || sparkleTexture_.m_height != height)
    sparkleTexture_.release();
  if (sparkleTexture_.m_textureId == 0 &&
      !sparkleTexture_.createWithFilter(GL_RGBA, GL_NEAREST, width, height, nullptr))
    return nullptr;
  drawHelper_.detectLightSpots(texture, width, height, sparkleTexture_.m_textureId, coreRadius,
                               surroundRadius, sparkleImage_, 0.0f, 0.0f);
  return sparkleImage_;
}

int GXRenderManager::updateFaceMeshList(const int32_t* triples, int32_t count) {
  // A lookup that makes nothing: until an instance or the constructor has brought the renderer in,
  // the list is refused with -4 and not stored for later.
  auto* model = dynamic_cast<GXFaceMeshHooks*>(getRenderer(kFaceMeshSlot));
  if (!model) {
    DZ_LOGE("no 3d micro plastic renderer");
    return -4;
  }
  return model->setFaceMeshList(triples, count);
}

void GXRenderManager::setDoubleGangerRenderer(GXKindRenderer* renderer) {
  doubleGanger_ = renderer;
}

void GXRenderManager::setPoseCalculator(std::shared_ptr<GXPoseCalculator> poses) {
  // Stored first, then passed to the 3D renderer if there is one; makeRenderer hands over the
  // stored value otherwise. The setters below work the same way, and a new setting has to be added
  // in both places.
  poseCalculator_ = std::move(poses);
  if (GX3DRendererHooks* hooks = get3DRenderer()) hooks->setPoseCalculator(poseCalculator_);
}

void GXRenderManager::setRelease3DWhenIdle(bool release) {
  release3DWhenIdle_ = release;
  if (GX3DRendererHooks* hooks = get3DRenderer()) hooks->setReleaseWhenIdle(release);
}

void GXRenderManager::setMakeupPrepareValue(float value) {
  makeupPrepareValue_ = value;
  if (GXMakeupBatchHooks* batch = getMakeupRenderer()) batch->setPrepareValue(value);
}

void GXRenderManager::setMakeupUploadClear(bool on) {
  makeupUploadClear_ = on;
  if (GXMakeupBatchHooks* batch = getMakeupRenderer()) batch->setUploadClear(on);
}

void GXRenderManager::set3DFrameTime(double ms) {
  has3DFrameTime_ = true;
  frameTime3D_ = ms;
  if (GX3DRendererHooks* hooks = get3DRenderer()) hooks->setFrameTime(ms);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
