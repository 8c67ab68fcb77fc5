/*
 * Runs one try-on module for one render instance and picks the region renderer for its kind.
 * render() first copies the input to the output, then paints over it, so each early exit after the
 * copy leaves the plain frame. Hair colour works from the hair segment; other kinds go through
 * drawFace(), which finds the face, builds the shared mesh and hands its buffers to the region.
 * Lip and hair masks arrive separately through setMasks() and are kept by the regions that use
 * them.
 */
#include "tryon/tryon_renderer.h"

#include <exception>

#include "tryon/tryon_haircolor.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

int GXTryOnRenderInstance::render(GXRenderFrameContext& context) {
  // Gives -1 without a renderer; otherwise 0, or -4 when drawing threw.
  return renderer_ ? renderer_->render(*this, context) : -1;
}

TryOnRenderer::TryOnRenderer()
    : mesh_(std::make_unique<TryOnMesh>()), haircolor_(std::make_unique<GXTryOnHaircolor>()) {
  kinds_.max_load_factor(1.0f);
}

TryOnRenderer::~TryOnRenderer() {
  if (haircolor_) haircolor_->release();
}

// Returns a member of this renderer, so the caller must not delete it. Null means the kind is not
// a single-region one, and drawFace() then tries multiRegion(); a kind in neither switch draws
// nothing.
GXTryOnSingleRegion* TryOnRenderer::singleRegion(int kind) {
  using namespace ar::effect;
  switch (kind) {
    case TRYON_LIPSTICK: return &lipstick_;
    case TRYON_LIPLINE: return &lipline_;
    case TRYON_BLUSH: return &blush_;
    case TRYON_BROW: return &brow_;
    case TRYON_EYELASH: return &eyelash_;
    case TRYON_FOUNDATION: return &foundation_;
    case TRYON_STAMPLINER: return &stampliner_;
    default: return nullptr;
  }
}

GXTryOnMultiRegion* TryOnRenderer::multiRegion(int kind) {
  using namespace ar::effect;
  switch (kind) {
    case TRYON_CONTOUR: return &contour_;
    case TRYON_EYESHADOW: return &eyeshadow_;
    case TRYON_EYELINER: return &eyeliner_;
    default: return nullptr;
  }
}

void TryOnRenderer::buildFaceMesh(GXInsideTryOnModule& module, const du_zadero_face_t& face, int W,
                                  int H, const std::vector<ExtraFacePoints>* reshaped) {
  // There is one mesh for all faces and kinds, and each build replaces its content, so a face must
  // be drawn before the next one is built.
  mesh_->build(module.getTryOnType() == ar::effect::TRYON_EYELASH, face, W, H, reshaped);
}

void TryOnRenderer::drawFace(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                             GXTryOnRenderInstance& instance) {
  // 6. The instance's face; none (left open by the manager's contract): the
  // copy stands.
  const du_zadero_human_action_t* detection = frame.detection;
  const du_zadero_face_t* face = nullptr;
  if (detection && detection->p_face)
    for (int i = 0; i < detection->face_count && !face; ++i)
      if (detection->p_face[i].face106.ID == instance.getTargetId()) face = &detection->p_face[i];
  if (!face) return;
  // 7. The face's reshaped points, when the list matches the faces.
  std::vector<ExtraFacePoints> one;
  // detection needs no null check here, since the face was found through it. On a count mismatch,
  // such as 3 entries for 2 faces, the whole list is ignored.
  if (frame.extraInfo && static_cast<int64_t>(frame.extraInfo->size()) == detection->face_count)
    for (const ExtraFacePoints& entry : *frame.extraInfo)
      if (entry.faceId == face->face106.ID) {
        // Copies just this face's entry, so the mesh gets a list of one, or null when no entry
        // matches.
        one.push_back(entry);
        break;
      }
  // 8. Mesh.
  buildFaceMesh(module, *face, frame.width, frame.height, one.empty() ? nullptr : &one);
  // 9-10. Only faces with the extra points are painted, and only over a
  // usable standard record.
  if (face->extra_face_points_count != 134 || !face->p_extra_face_points) {
    // Not treated as a failure: render() still returns 0 and the output is the copied frame.
    DZ_LOGE("tryon makeup need detect extra face points.");
    return;
  }
  if (!mesh_->ready()) return;
  const int kind = module.getTryOnType();
  if (GXTryOnSingleRegion* single = singleRegion(kind))
    single->draw(module, frame, instance, mesh_->buffers());
  else if (GXTryOnMultiRegion* multi = multiRegion(kind))
    multi->draw(module, frame, instance, mesh_->buffers());
}

int TryOnRenderer::render(GXTryOnRenderInstance& instance, GXRenderFrameContext& frame) {
  try {
    LogGLError("before render tryon");
    // The guards live inside the try block, so on a throw their destructors run before a handler
    // does.
    GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kDisable);
    GXGLCapabilityGuard cull(GL_CULL_FACE, GXGLCapabilityGuard::kDisable);
    GXGLCapabilityGuard depth(GL_DEPTH_TEST, GXGLCapabilityGuard::kDisable);
    auto* module = dynamic_cast<GXInsideTryOnModule*>(instance.getModule());
    // The cast also gives null for a null module, so both cases end in the handler below and
    // return -4.
    if (!module) throw GXException("not a try-on module");
    // Recorded before any drawing, so that removeModules() knows the module even if its draw
    // throws. emplace keeps the first kind stored for an id.
    kinds_.emplace(module->getModuleId(), module->getTryOnType());
    // Must come before any painting: the eyelash kind blends with these pixels.
    copier_.copy(frame.inputTexture, frame.width, frame.height, frame.outputTexture);
    if (module->getTryOnType() == ar::effect::TRYON_HAIRCOLOR) {
      const gx_segment_set_t* segments = frame.detection ? frame.detection->p_segments : nullptr;
      // Needs no face; without a hair segment the copy stands.
      if (segments && segments->p_hair) haircolor_->render(*module, frame);
    } else {
      drawFace(*module, frame, instance);
    }
    LogGLError("end render tryon");
    return 0;
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), "render");
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), "render");
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", "render");
  }
  // Reached only through a handler: no exception leaves this function.
  return -4;
}

void TryOnRenderer::setLipOcclusion(const TryOnLipOcclusion& table) {
  lipstick_.setLipOcclusion(table);
  lipline_.setLipOcclusion(table);
}

void TryOnRenderer::setHairMaskTexture(uint32_t texture) { haircolor_->setHairMaskTexture(texture); }

void TryOnRenderer::removeModules(const std::vector<int32_t>& moduleIds) {
  // Every package removal passes every module id here: an id this renderer
  // never drew must not be recorded, or the table grows with each removal.
  for (int32_t id : moduleIds) {
    // find() is used because operator[] would insert the unknown id.
    const auto kind = kinds_.find(id);
    if (kind == kinds_.end()) continue;
    // The kind has to be read before the erase below, which ends the iterator. The hair colour
    // renderer is one object shared by all modules of that kind.
    if (kind->second == ar::effect::TRYON_HAIRCOLOR) haircolor_->release();
    kinds_.erase(kind);
  }
}

ar::effect::GXRenderInstance* TryOnRenderer::createInstance(ar::effect::GXInsideBaseModule* module,
                                                            int32_t) {
  // The caller owns the new instance. It calls back into this renderer when it renders, so the
  // renderer must outlive it.
  return new GXTryOnRenderInstance(module, this);
}

void TryOnRenderer::setMasks(const ar::effect::GXFrameMasks& masks) {
  // Both mask sets are stored for later draws, so this has to run before the render() calls that
  // should use them.
  setLipOcclusion(masks.mouths);
  setHairMaskTexture(masks.get(ar::effect::kMaskHair).id);
}

void TryOnRenderer::releaseRemoved(const std::vector<int32_t>&,
                                   const std::vector<int32_t>& moduleIds) {
  // Records here are kept by module, not by instance, so the first list is not needed.
  removeModules(moduleIds);
}

}  // namespace dovoradad
