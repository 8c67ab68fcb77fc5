/*
 * Copies the input frame to the output and then blends cut-outs of the person over it, in one of
 * three ways picked by the module's kind. A render instance copies the module's values in update,
 * and its render passes itself to the shared renderer, which reads that copy. cutOutFigure fills a
 * texture with the masked person and drawTexture layers it, so the figure mask has to be set
 * before render. Textures that outlive a frame sit in maps keyed by module id: a ring of past
 * frames, a live cut-out beside a snapshot, or records sharing one texture.
 */
#include "mask_effects/person_clone_renderer.h"

#include <algorithm>
#include <cmath>

#include "gl/gl_buffer.h"
#include "gl/mask_placement.h"
#include "mask_effects/person_clone_module.h"
#include "resources/builtin_resource_store.h"
#include "mask_effects/rgba_target.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Corners in triangle-strip order, paired index by index with kCloneCoords. The quad built in
// renderShadowMaster follows the same order, so all three have to change together.
const float kCloneQuad[8] = {-1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f};
const float kCloneCoords[8] = {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f};

void UnbindCloneUnit(GLenum unit) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// ---- render instance ----

GXDoublegangerRenderInstance::GXDoublegangerRenderInstance(GXDoubleGangerModule* module,
                                                           DoubleGangerRenderer* renderer)
    : GXRenderInstance(module), renderer_(renderer) {}

// Copies just the fields of the current kind. Those of the other kinds keep what they held before,
// so a drawing method must read only its own group.
int GXDoublegangerRenderInstance::update(const GXRenderFrameContext&) {
  auto* module = static_cast<GXDoubleGangerModule*>(module_);
  values_.kind = module->kind();
  switch (module->kind()) {
    case GXDoubleGangerModule::kShadowMaster:
      values_.copyCount = module->copyCount();
      values_.scale = module->scale();
      values_.ratioOffset = module->ratioOffset();
      values_.alignment = module->alignment();
      break;
    case GXDoubleGangerModule::kImage:
      values_.captureNow = module->captureNow();
      values_.showSnapshots = module->showSnapshots();
      values_.restart = module->restart();
      values_.allTaken = module->allTaken();
      break;
    case GXDoubleGangerModule::kVideo:
      values_.ringPhase = module->ringPhase();
      values_.videoInterval = module->videoInterval();
      values_.videoLength = module->videoLength();
      break;
    default:
      DZ_LOGE("some thing wrong with module %s: no type of %d", module->getName().c_str(),
              module->kind());
      // An unknown kind still counts as a successful update; the value 3 makes the renderer return
      // -1 before it touches the output.
      values_.kind = 3;
  }
  return 0;
}

int GXDoublegangerRenderInstance::render(GXRenderFrameContext& context) {
  if (!renderer_) {
    DZ_LOGE("render for doubleganger is not properly setup.");
    return -4;
  }
  return renderer_->render(context.inputTexture, context.width, context.height,
                           context.outputTexture, this, context.rotate);
}

// ---- renderer ----

DoubleGangerRenderer::~DoubleGangerRenderer() {
  initializer_.reset();
  snapshots_.clear();
  cutOuts_.clear();
  cutFramebuffer_.release();
  drawFramebuffer_.release();
  if (cutProgram_) cutProgram_->release();
  if (blendProgram_) blendProgram_->release();
}

// The caller gets a new instance to own, or null for another module type. The instance keeps a
// plain pointer to this renderer and must not render after it is gone.
GXRenderInstance* DoubleGangerRenderer::createInstance(GXInsideBaseModule* module, int32_t) {
  auto* clone = dynamic_cast<GXDoubleGangerModule*>(module);
  return clone ? new GXDoublegangerRenderInstance(clone, this) : nullptr;
}

void DoubleGangerRenderer::removeModule(int32_t moduleId) {
  snapshots_.erase(moduleId);
  cutOuts_.erase(moduleId);
}

void DoubleGangerRenderer::releaseRemoved(const std::vector<int32_t>&,
                                          const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) removeModule(id);
}

// The pointer leads into the map itself, so it is dead once removeModule erases the id. Null means
// nothing has been stored for that module.
const std::vector<DoubleGangerRenderer::CutOut>* DoubleGangerRenderer::cutOuts(
    int32_t moduleId) const {
  const auto it = cutOuts_.find(moduleId);
  return it == cutOuts_.end() ? nullptr : &it->second;
}

// Stores a program only after create succeeds, so a failed one is tried again on the next render
// while one that did build is kept.
bool DoubleGangerRenderer::ensurePrograms() {
  if (!cutProgram_) {
    auto program = std::make_unique<GXGLShaderProgram>();
    const std::string vertex = GetBuiltinScriptString("vs_Cutout");
    const std::string fragment = GetBuiltinScriptString("Cutout");
    if (vertex.empty() || fragment.empty() || !program->create(vertex, fragment)) {
      DZ_LOGE("cut program create failed.");
      return false;
    }
    cutProgram_ = std::move(program);
  }
  if (!blendProgram_) {
    auto program = std::make_unique<GXGLShaderProgram>();
    const std::string vertex = GetBuiltinScriptString("commonVertexRoraziz");
    const std::string fragment = GetBuiltinScriptString("commonFragment");
    if (vertex.empty() || fragment.empty() || !program->create(vertex, fragment)) {
      DZ_LOGE("blend program create failed.");
      return false;
    }
    blendProgram_ = std::move(program);
  }
  return true;
}

int DoubleGangerRenderer::cutOutFigure(GLuint input, int width, int height, GLuint target) {
  if (!cutProgram_) {
    DZ_LOGE("cut program not inited correctly");
    return -4;
  }
  glEnable(GL_BLEND);
  // With ONE and ZERO the source replaces the target, alpha included, so a reused texture keeps
  // nothing of its earlier figure.
  glBlendFunc(GL_ONE, GL_ZERO);
  cutFramebuffer_.bindTexture(target, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  cutProgram_->use();
  cutProgram_->setVertexAttribute("position", 2, kCloneQuad);
  cutProgram_->setUniformMatrix3fv("transMat", rotation_);
  // A mask of part of the frame covers its box only, one without a
  // placement the whole frame.
  float place[9];
  QuarterTurnMatrix(0, place);
  PlaceMaskMatrix(rotationIndex_, width, height, figure_.offsetX, figure_.offsetY, figure_.scaleX,
                  figure_.scaleY, figure_.width, figure_.height, place);
  cutProgram_->setUniformMatrix3fv("uMaskPlace", place);
  cutProgram_->setTexture("maskTexture", figure_.id, 0);
  cutProgram_->setTexture("inputImageTexture", input, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  cutProgram_->disableVertexAttributes();
  UnbindCloneUnit(GL_TEXTURE1);
  UnbindCloneUnit(GL_TEXTURE0);
  cutFramebuffer_.unbind(-1);
  glDisable(GL_BLEND);
  return 0;
}

// Lays source over what target already holds; nothing is cleared, which lets calls stack up
// layers. The blend takes source colours as already multiplied by alpha: 0.3 with alpha 0.5 over
// 0.8 gives 0.3 + 0.8 * 0.5 = 0.7. The blend program is used unchecked, so ensurePrograms must
// have succeeded before.
int DoubleGangerRenderer::drawTexture(GLuint source, int width, int height, GLuint target,
                                      const float* positions, const float* coordinates) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  drawFramebuffer_.bindTexture(target, width, height);
  blendProgram_->use();
  blendProgram_->setVertexAttribute("position", 2, positions);
  blendProgram_->setVertexAttribute("inputTextureCoordinate", 2, coordinates);
  blendProgram_->setTexture("inputImageTexture", source, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  blendProgram_->disableVertexAttributes();
  drawFramebuffer_.unbind(-1);
  UnbindCloneUnit(GL_TEXTURE0);
  glDisable(GL_BLEND);
  return 0;
}

// A failed program build or an unsupported kind returns before the output is written. An error
// inside one of the kinds comes after the frame copy, so the output then holds the frame without
// copies.
int DoubleGangerRenderer::render(GLuint input, int width, int height, GLuint output,
                                 GXDoublegangerRenderInstance* instance, int rotation) {
  // The index starts at -1, so a first call with 0 builds the matrix too. One quarter turn gives c
  // = 0 and s = 1, up to rounding. This has to come before the drawing, since cutOutFigure and
  // renderShadowMaster read the stored index.
  if (rotation != rotationIndex_) {
    const double theta = rotation * M_PI / 2.0;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const float m[9] = {c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(m, m + 9, rotation_);
    rotationIndex_ = rotation;
  }
  if (!ensurePrograms()) {
    DZ_LOGE("failed to init gl program for doubleganger");
    return -4;
  }
  const int32_t kind = instance->values().kind;
  if (kind < 0 || kind > 2) {
    DZ_LOGE("doubleganger type %d not supported yet", kind);
    return -1;
  }
  // The frame first (an exact copy, whatever its alpha), then the copies
  // over it.
  {
    GXGLCapabilityGuard noBlend(GL_BLEND, GXGLCapabilityGuard::kDisable);
    drawFramebuffer_.bindTexture(output, width, height);
    blendProgram_->use();
    blendProgram_->setVertexAttribute("position", 2, kCloneQuad);
    blendProgram_->setVertexAttribute("inputTextureCoordinate", 2, kCloneCoords);
    blendProgram_->setTexture("inputImageTexture", input, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    blendProgram_->disableVertexAttributes();
    drawFramebuffer_.unbind(-1);
    UnbindCloneUnit(GL_TEXTURE0);
  }
  if (kind == GXDoubleGangerModule::kVideo) return renderVideo(input, width, height, output, instance);
  if (kind == GXDoubleGangerModule::kImage) return renderImage(input, width, height, output, instance);
  return renderShadowMaster(input, width, height, output, instance);
}

// The ring grows by one texture a frame until it holds length of them, and until then only the
// current cut-out is drawn. After that its textures are reused. A new frame size empties it and
// the filling starts again.
int DoubleGangerRenderer::renderVideo(GLuint input, int width, int height, GLuint output,
                                      GXDoublegangerRenderInstance* instance) {
  const DoubleGangerFrameValues& v = instance->values();
  const int length = v.videoLength, interval = v.videoInterval, phase = v.ringPhase;
  if (length < 1 || interval < 1) return -1;
  std::vector<CutOut>& ring = cutOuts_[instance->getModuleId()];
  if (!ring.empty() &&
      (ring[0].texture->m_width != width || ring[0].texture->m_height != height))
    ring.clear();
  size_t current = 0;
  if (static_cast<int>(ring.size()) < length) {
    CutOut record;
    record.texture = std::make_shared<GXGLTexture>();
    if (!EnsureRgbaTarget(*record.texture, width, height)) {
      DZ_LOGE("current cut out texture create failed.");
      return -4;
    }
    const int r = cutOutFigure(input, width, height, record.texture->m_textureId);
    if (r != 0) {
      DZ_LOGE("current cut out failed. %d, %d", r, 219);
      return r;
    }
    // Added only after the cut succeeded, so a failed frame leaves no blank slot.
    ring.push_back(record);
    current = ring.size() - 1;
  } else {
    // Overwrites the slot just before the phase, the last one in ring order. With length 6 and
    // phase 3 that is (3 + 5) % 6 = 2.
    current = static_cast<size_t>((phase + length - 1) % length);
    const int r = cutOutFigure(input, width, height, ring[current].texture->m_textureId);
    if (r != 0) {
      DZ_LOGE("current cut out failded %d, %d", r, 231);
      return r;
    }
  }
  // Starts at the phase and wraps round, so slots nearer the current one land on top. With length
  // 6, interval 2 and phase 3 the order is 3, 5, 1, and then the current slot 2 goes over them.
  if (static_cast<int>(ring.size()) == length)
    for (int k = 0; k < length; k += interval)
      drawTexture(ring[static_cast<size_t>((phase + k) % length)].texture->m_textureId, width,
                  height, output, kCloneQuad, kCloneCoords);
  drawTexture(ring[current].texture->m_textureId, width, height, output, kCloneQuad, kCloneCoords);
  return 0;
}

int DoubleGangerRenderer::renderImage(GLuint input, int width, int height, GLuint output,
                                      GXDoublegangerRenderInstance* instance) {
  const DoubleGangerFrameValues& v = instance->values();
  std::shared_ptr<GXGLTexture>& snapshot = snapshots_[instance->getModuleId()];
  if (!snapshot) snapshot = std::make_shared<GXGLTexture>();
  std::vector<CutOut>& list = cutOuts_[instance->getModuleId()];
  if (list.empty()) list.resize(1);
  if (!list[0].texture) list[0].texture = std::make_shared<GXGLTexture>();
  GXGLTexture& live = *list[0].texture;
  // While restart is set both textures are given up, so figures gathered in an earlier run don't
  // carry over.
  if (v.restart) {
    snapshot->release();
    live.release();
  }
  // Repeats the test of EnsureRgbaTarget so that the initializer runs only on a newly made
  // snapshot; one that is kept still holds its captures. A change of frame size therefore loses
  // them.
  if (snapshot->m_textureId == 0 || snapshot->m_width != width || snapshot->m_height != height) {
    if (!EnsureRgbaTarget(*snapshot, width, height)) {
      DZ_LOGE("texture create failed.");
      return -4;
    }
    if (!initializer_) initializer_ = std::make_shared<InitTextureUtil>();
    initializer_->initialize(*snapshot);
  }
  if (!EnsureRgbaTarget(live, width, height)) {
    DZ_LOGE("texture create failed.");
    return -4;
  }
  if (v.captureNow || v.allTaken) {
    const int r = cutOutFigure(input, width, height, live.m_textureId);
    if (r != 0) {
      DZ_LOGE("failed to cut out figure in shadow master");
      return r;
    }
  }
  // Each capture is blended over the earlier ones in the snapshot. Capturing comes before showing,
  // so a figure taken in this frame can appear in it, and the live figure goes on top last.
  if (v.captureNow)
    drawTexture(live.m_textureId, width, height, snapshot->m_textureId, kCloneQuad, kCloneCoords);
  if (v.showSnapshots)
    drawTexture(snapshot->m_textureId, width, height, output, kCloneQuad, kCloneCoords);
  if (v.allTaken) drawTexture(live.m_textureId, width, height, output, kCloneQuad, kCloneCoords);
  return 0;
}

// Cuts the person out once whatever the number of copies: the records all share the first one's
// texture and differ only in their positions.
int DoubleGangerRenderer::renderShadowMaster(GLuint input, int width, int height, GLuint output,
                                             GXDoublegangerRenderInstance* instance) {
  const DoubleGangerFrameValues& v = instance->values();
  const int n = v.copyCount;
  if (n < 1) {
    DZ_LOGE("must be at least one more figure on stage");
    return -1;
  }
  std::vector<CutOut>& list = cutOuts_[instance->getModuleId()];
  if (static_cast<int>(list.size()) != n) list.resize(static_cast<size_t>(n));
  if (!list[0].texture) list[0].texture = std::make_shared<GXGLTexture>();
  if (!EnsureRgbaTarget(*list[0].texture, width, height)) {
    DZ_LOGE("texture create failed.");
    return -4;
  }
  const int r = cutOutFigure(input, width, height, list[0].texture->m_textureId);
  if (r != 0) {
    DZ_LOGE("failed to cut out human figure %d", r);
    return r;
  }
  // On an odd quarter turn the axes swap: the copies spread along y and are aligned along x.
  const bool odd = (rotationIndex_ & 1) != 0;
  for (int j = 0; j < n; ++j) {
    CutOut& record = list[static_cast<size_t>(j)];
    record.texture = list[0].texture;
    // Copies come in pairs around the full-size one: e is 0, 1, 1, 2, 2 for j = 0 to 4, and odd j
    // takes the negative side. With scale 0.8 and ratioOffset 0.5, copies 1 and 2 have b = 0.8 at
    // s = -0.5 and 0.5, and copy 3 has b = 0.64 at -1.
    const int e = (j + 1) / 2;
    const float b = std::pow(v.scale, static_cast<float>(e));
    const float s = v.ratioOffset * e * (j % 2 == 1 ? -1.0f : 1.0f);
    // The aligned axis: top, bottom or middle.
    float alignLow, alignHigh;
    // The extent is 2 * b in each case, so only the fixed edge differs. With b = 0.8 and no odd
    // turn, alignment 0 spans -1 to 0.6, alignment 1 spans -0.6 to 1, and other values span -0.8
    // to 0.8. An odd turn exchanges the first two.
    if (v.alignment == 0) {
      alignLow = odd ? 1.0f - 2.0f * b : -1.0f;
      alignHigh = odd ? 1.0f : 2.0f * b - 1.0f;
    } else if (v.alignment == 1) {
      alignLow = odd ? -1.0f : 1.0f - 2.0f * b;
      alignHigh = odd ? 2.0f * b - 1.0f : 1.0f;
    } else {
      alignLow = -b;
      alignHigh = b;
    }
    float left, right, top, bottom;
    if (!odd) {
      left = s - b;
      right = s + b;
      top = alignLow;
      bottom = alignHigh;
    } else {
      left = alignLow;
      right = alignHigh;
      top = s - b;
      bottom = s + b;
    }
    const float quad[8] = {left, bottom, left, top, right, bottom, right, top};
    std::copy(quad, quad + 8, record.positions);
  }
  // Drawn from the last copy to the first, so the full-size copy 0 covers the others.
  for (int j = n - 1; j >= 0; --j)
    drawTexture(list[static_cast<size_t>(j)].texture->m_textureId, width, height, output,
                list[static_cast<size_t>(j)].positions, kCloneCoords);
  return 0;
}

std::unique_ptr<GXKindRenderer> MakePersonCloneRenderer(const GXRenderKindArgs&) {
  return std::make_unique<DoubleGangerRenderer>();
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
