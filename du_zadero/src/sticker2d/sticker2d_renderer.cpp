// The 2D sticker render instance and the batched renderer.
#include "sticker2d/sticker2d_renderer.h"

#include <algorithm>
#include <cmath>

#include "gl/blend_mode.h"
#include "gl/gl_color_convert.h"
#include "gl/gl_quad.h"
#include "gl/mask_placement.h"
#include "resources/builtin_resource_store.h"
#include "sticker2d/sticker2d_module.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Marks the instanced variant in a blendPrograms_ key, so both variants of one mode can be cached
// side by side: mode 3 has key 3 plain and 0x80000003 instanced. StickerBlendMode never returns a
// negative value, which keeps this top bit free.
constexpr uint32_t kInstancedKeyBit = 0x80000000u;

// Plain programs: the quad corner (x, y, 1) times the placement matrix (its
// first two columns give the frame position, its third the texture offset),
// the sticker composited with premultiplied alpha.
const char* const kStickerVertex3 =
    "#version 300 es\n"
    "layout(location = 0) in vec4 position;\n"
    "layout(location = 1) in vec4 inputTextureCoordinate;\n"
    "uniform mat3 posTransMat[20];\n"
    "out vec2 textureCoordinate;\n"
    "out vec4 testColor;\n"
    "void main() {\n"
    "  mat3 m = posTransMat[gl_InstanceID];\n"
    "  vec3 p = vec3(position.xy, 1.0);\n"
    "  gl_Position = vec4(dot(p, m[0]), dot(p, m[1]), position.z, position.w);\n"
    "  textureCoordinate = inputTextureCoordinate.xy + m[2].xy;\n"
    "  testColor = position;\n"
    "}\n";

// The texture holds straight alpha; the multiplication here fits the GL_ONE,
// GL_ONE_MINUS_SRC_ALPHA blending that render sets. With texture alpha 0.5, userAlpha 1 and
// blendOpacity 0.5, a is 0.25: a red of 0.8 is written as 0.2 and the picture below keeps 0.75 of
// its colour.
const char* const kStickerFragment3 =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec2 textureCoordinate;\n"
    "uniform float userAlpha;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float blendOpacity;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 color = texture(inputImageTexture, textureCoordinate);\n"
    "  float a = color.a * userAlpha * blendOpacity;\n"
    "  fragColor = vec4(color.rgb * a, a);\n"
    "}\n";

// Takes a single matrix, so each draw places one quad. The position formula must stay equal to the
// one in kStickerVertex3, or a sticker would move when its module switches between batched and
// single drawing.
const char* const kStickerVertex2 =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform mat3 posTransMat;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "  vec3 p = vec3(position.xy, 1.0);\n"
    "  gl_Position = vec4(dot(p, posTransMat[0]), dot(p, posTransMat[1]), position.z, "
    "position.w);\n"
    "  textureCoordinate = inputTextureCoordinate.xy + posTransMat[2].xy;\n"
    "}\n";

const char* const kStickerFragment2 =
    "precision mediump float;\n"
    "varying vec2 textureCoordinate;\n"
    "uniform float userAlpha;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float blendOpacity;\n"
    "void main() {\n"
    "  vec4 color = texture2D(inputImageTexture, textureCoordinate);\n"
    "  float a = color.a * userAlpha * blendOpacity;\n"
    "  gl_FragColor = vec4(color.rgb * a, a);\n"
    "}\n";

// A program made now, or null (not kept: the next draw tries again).
std::unique_ptr<GXGLShaderProgram> StickerBuildProgram(const std::string& vertex,
                                                       const std::string& fragment) {
  auto program = std::make_unique<GXGLShaderProgram>();
  if (!program->create(vertex, fragment)) return nullptr;
  return program;
}

// The mode is compiled into the shader as a define rather than passed as a uniform, which is why
// the callers cache one program per mode.
std::string StickerBlendFragment(const char* name, int32_t mode) {
  return InsertShaderDefine(GetBuiltinScriptString(name),
                            BlendModeShaderDefine(static_cast<GXBlendMode>(mode)));
}

// Folds every mode below 1 into 0, so callers need just one test: 0 is drawn by GL blending,
// anything else by a blend shader that reads the frame.
int32_t StickerBlendMode(const GXInside2DStickerModule& module) {
  return module.getBlendMode() < 1 ? 0 : module.getBlendMode();
}

bool StickerSegmentMasked(const GXInside2DStickerModule& module) {
  return (module.getPositionTypeMask() & kStickerWholeFrameMask) != 0;
}

}  // namespace

// ---- instance ----

GX2DInstance::GX2DInstance(GXInside2DStickerModule* module, Sticker2DRenderer* renderer,
                           bool combined)
    : GXRenderInstance(module), sticker_(module), renderer_(renderer), combined_(combined) {
  // NORMAL draws over the picture in place; the other modes read it.
  setNeedsInput(module && StickerBlendMode(*module) != 0);
  if (module) setModuleFlags(module->getPositionTypeMask());
}

// Copies the target's state out of the module, so render draws from the instance's own matrix.
// Without a module it returns 0 and leaves the earlier values in place.
int GX2DInstance::update(const GXRenderFrameContext& context) {
  if (!sticker_) return 0;
  segmentMasked_ = StickerSegmentMasked(*sticker_);
  setModuleFlags(sticker_->getPositionTypeMask());
  // The combined instance draws with the texture of the module's first target.
  if (combined_) targetId_ = sticker_->getFirstTargetId();
  // Both lookups from here on go by targetId_, so the combined instance has to take its id first.
  fadeAlpha_ = sticker_->getTargetAlpha(targetId_);
  const float* m = sticker_->getTargetTransform(targetId_);
  // The source must point to at least nine floats, one 3x3 matrix. The copy keeps the drawn
  // position fixed even if the module moves the record afterwards.
  std::copy(m, m + 9, transform_);
  rotation_ = context.rotate;
  return 0;
}

// Returns -4 when there is no renderer, the same code the renderer's own render gives for a null
// module or program.
int GX2DInstance::render(GXRenderFrameContext& context) {
  if (!renderer_) return -4;
  return renderer_->render(*this, context.width, context.height, context.inputTexture,
                           context.outputTexture, context.timeMs);
}

// ---- renderer ----

Sticker2DRenderer::Sticker2DRenderer() = default;

Sticker2DRenderer::~Sticker2DRenderer() = default;

std::unique_ptr<GXKindRenderer> MakeSticker2DRenderer(const GXRenderKindArgs&) {
  return std::make_unique<Sticker2DRenderer>();
}

// Gives null for a module of another kind. The new instance is not stored here, so the caller has
// to take it over, and it holds on to both the module and this renderer for later draws.
GXRenderInstance* Sticker2DRenderer::createInstance(GXInsideBaseModule* module, int32_t targetId) {
  auto* sticker = dynamic_cast<GXInside2DStickerModule*>(module);
  if (!sticker) return nullptr;
  auto* instance = new GX2DInstance(sticker, this, false);
  instance->setTargetId(targetId);
  registerModule(sticker, false);
  return instance;
}

GXRenderInstance* Sticker2DRenderer::createCombinedInstance(GXInsideBaseModule* module) {
  auto* sticker = dynamic_cast<GXInside2DStickerModule*>(module);
  if (!sticker) return nullptr;
  auto* instance = new GX2DInstance(sticker, this, true);
  // Just a starting value: update asks for the first target again each frame, since targets come
  // and go while the combined instance stays.
  instance->setTargetId(sticker->getFirstTargetId());
  registerModule(sticker, true);
  return instance;
}

void Sticker2DRenderer::beginFrame(const GXRenderFrameContext&, bool) { releaseFrameReferences(); }

// The masks stay in use until the next call. An id of 0 counts as no mask yet, which render
// handles separately.
void Sticker2DRenderer::setMasks(const GXFrameMasks& masks) {
  figure_ = masks.get(kMaskFigure);
}

// Textures are kept per module and not per target, so removed targets need no work here and just
// the module ids are used. Blend programs stay too, being keyed by mode.
void Sticker2DRenderer::releaseRemoved(const std::vector<int32_t>&,
                                       const std::vector<int32_t>& moduleIds) {
  for (const int32_t id : moduleIds) removeModule(id);
  releaseFrameReferences();
}

// Prepares one empty texture object per frame of the sequence. An unchanged count keeps the
// uploads, so a second target of a 24-frame sticker costs nothing; a change to 30 frames drops all
// 24 and starts with 30 empty ones.
void Sticker2DRenderer::registerModule(GXInside2DStickerModule* module, bool) {
  if (!module) return;
  const size_t count = static_cast<size_t>(std::max(module->getFrameCount(), 0));
  std::vector<std::shared_ptr<GXGLTexture>>& slots = frameTextures_[module->getModuleId()];
  if (slots.size() == count) return;
  slots.clear();
  // Every slot needs an object of its own: frameTexture dereferences the pointers without a null
  // test.
  for (size_t i = 0; i < count; ++i) slots.push_back(std::make_shared<GXGLTexture>());
}

// The aspect goes together with the textures, so a module registered later under the same id
// starts from its own aspect and uploads.
void Sticker2DRenderer::removeModule(int32_t moduleId) {
  frameTextures_.erase(moduleId);
  frameAspects_.erase(moduleId);
  externalTextures_.erase(moduleId);
}

void Sticker2DRenderer::releaseFrameReferences() {
  // Empties the sets but keeps the map entries. A texture is freed here if this was its last
  // owner.
  for (auto& entry : frameReferences_) entry.second.clear();
}

size_t Sticker2DRenderer::frameTextureCount(int32_t moduleId) const {
  const auto it = frameTextures_.find(moduleId);
  return it == frameTextures_.end() ? 0 : it->second.size();
}

size_t Sticker2DRenderer::frameReferenceCount(int32_t moduleId) const {
  const auto it = frameReferences_.find(moduleId);
  return it == frameReferences_.end() ? 0 : it->second.size();
}

// ---- programs ----

GXGLShaderProgram* Sticker2DRenderer::defaultProgram(GXInside2DStickerModule& module) {
  // render asks useInstancedBatch as well when it uploads matrices and picks the draw call. The
  // answers must agree, because this program reads an array of matrices and the other one a single
  // matrix.
  if (module.useInstancedBatch()) {
    if (!programInstanced_) programInstanced_ = StickerBuildProgram(kStickerVertex3, kStickerFragment3);
    return programInstanced_.get();
  }
  if (!programES2_) programES2_ = StickerBuildProgram(kStickerVertex2, kStickerFragment2);
  return programES2_.get();
}

GXGLShaderProgram* Sticker2DRenderer::blendProgram(GXInside2DStickerModule& module) {
  const int32_t mode = StickerBlendMode(module);
  const bool instanced = module.useInstancedBatch();
  const uint32_t key = static_cast<uint32_t>(mode) | (instanced ? kInstancedKeyBit : 0u);
  const auto it = blendPrograms_.find(key);
  if (it != blendPrograms_.end()) return it->second.get();
  std::shared_ptr<GXGLShaderProgram> program =
      instanced ? StickerBuildProgram(GetBuiltinScriptString("vs_Blend"),
                                      StickerBlendFragment("Blend", mode))
                : StickerBuildProgram(GetBuiltinScriptString("vs_Blendes2"),
                                      StickerBlendFragment("Blendes2", mode));
  // A failed build is not put into the map; a stored null would be found by the lookup above and
  // returned on every later draw.
  if (!program) return nullptr;
  blendPrograms_[key] = program;
  return program.get();
}

GXGLShaderProgram* Sticker2DRenderer::segmentProgram() {
  if (!segmentProgram_)
    segmentProgram_ = StickerBuildProgram(GetBuiltinScriptString("vs_Segment"),
                                          GetBuiltinScriptString("Segment"));
  return segmentProgram_.get();
}

// The mode alone is the key, as the figure-mask programs have no instanced variant: render gives
// them one matrix and draws one quad.
GXGLShaderProgram* Sticker2DRenderer::segmentBlendProgram(GXInside2DStickerModule& module) {
  const int32_t mode = StickerBlendMode(module);
  const auto it = segmentBlendPrograms_.find(mode);
  if (it != segmentBlendPrograms_.end()) return it->second.get();
  std::shared_ptr<GXGLShaderProgram> program = StickerBuildProgram(
      GetBuiltinScriptString("vs_Segment"), StickerBlendFragment("SegmentBlend", mode));
  if (!program) return nullptr;
  segmentBlendPrograms_[mode] = program;
  return program.get();
}

// ---- textures ----

uint32_t Sticker2DRenderer::frameTexture(GXInside2DStickerModule& module, int32_t targetId,
                                         int32_t frameIndex, double frameStamp) {
  (void)targetId;
  // Slots may be absent at this point, for instance after removeModule, so they are made on
  // demand.
  if (!frameTextures_.count(module.getModuleId())) registerModule(&module, false);
  std::vector<std::shared_ptr<GXGLTexture>>& slots = frameTextures_[module.getModuleId()];
  // Whole-frame images are cut to the frame's aspect as they are decoded:
  // once the frame turns or changes shape, the textures cut for the old
  // aspect would be stretched over it, so every frame is made again.
  const auto aspect = frameAspects_.emplace(module.getModuleId(), module.getFullFrameAspect()).first;
  // The emplace above leaves an existing entry alone, so a first call compares equal and rebuilds
  // nothing. A 720 by 1280 frame has aspect 1.78 upright and 0.5625 after a quarter turn, and that
  // change empties every slot.
  if (aspect->second != module.getFullFrameAspect()) {
    for (std::shared_ptr<GXGLTexture>& texture : slots) texture = std::make_shared<GXGLTexture>();
    aspect->second = module.getFullFrameAspect();
  }
  // A record that has not started yet has frame index -1; it gets texture 0, and render then draws
  // nothing.
  if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= slots.size()) return 0;
  GXGLTexture& slot = *slots[frameIndex];
  // A filled slot is reused, so a looping sequence uploads each frame once until the module is
  // removed, its frame count changes or its aspect changes.
  if (slot.m_textureId) return slot.m_textureId;
  bool ok = false;
  if (module.isCompressed()) {
    std::shared_ptr<GXMemoryBuffer> blob;
    int32_t w = 0, h = 0;
    uint64_t offset = 0, size = 0;
    uint32_t format = 0;
    // The request fills in the size, offset and format that the upload uses, so it must stay on
    // the left of the &&. The local blob pointer keeps the bytes alive until the upload is done.
    ok = module.requestCompressedFrame(frameStamp, frameIndex, blob, w, h, offset, size, format) &&
         slot.createCompressed(format, GL_LINEAR, GL_LINEAR, w, h, blob->data + offset,
                               static_cast<int>(size));
  } else {
    GXImagePtr image;
    // The upload takes no stride, so rows must be tightly packed RGBA: a width of 100 needs a
    // stride of 400, and 416 is refused. The 64-bit product cannot overflow for a large width.
    ok = module.requestFrameImage(frameStamp, frameIndex, image) && image && image->data &&
         static_cast<int64_t>(image->stride) == static_cast<int64_t>(image->width) * 4 &&
         slot.createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, image->data);
  }
  if (ok) {
    ++uploads_;
    return slot.m_textureId;
  }
  // Not decoded yet: the nearest earlier frame that has a texture.
  for (int32_t i = frameIndex; i >= 0; --i)
    if (slots[i]->m_textureId) return slots[i]->m_textureId;
  // Reached when no frame up to the wanted one has a texture. If frames 0 to 3 were ready and 5
  // was asked for, the loop above would have returned frame 3.
  return 0;
}

uint32_t Sticker2DRenderer::stickerTexture(GXInside2DStickerModule& module, int32_t targetId,
                                           double frameStamp) {
  // An external image replaces the sequence for all targets of the module. The shared pointer held
  // here keeps its pixels alive through the upload.
  if (const std::shared_ptr<GXStickerExternalImage> external = module.getExternalImage()) {
    const gx_image_t& image = external->image;
    ExternalTexture& entry = externalTextures_[module.getModuleId()];
    const GLenum format = PixelFormatToGLFormat(image.pixel_format);
    // An image of another format cannot go into the texture made for the
    // first one: the update would read the pixels at the old format's size.
    if (!entry.texture || !entry.texture->m_textureId || entry.texture->m_format != format) {
      entry.texture = std::make_shared<GXGLTexture>();
      if (entry.texture->createWithFilter(format, GL_LINEAR,
                                          image.width, image.height, image.data))
        ++uploads_;
      // The source is a weak reference: it tells which image was uploaded without keeping its
      // pixels in memory.
      entry.source = external;
    } else if (entry.source.lock() != external) {
      // Images are compared by object, not by content, so new pixels reach the texture when the
      // module hands over a new image object.
      if (entry.texture->update(image.width, image.height, image.data)) ++uploads_;
      entry.source = external;
    }
    return entry.texture->m_textureId;
  }
  // Set by the module's setCacheDepth in decode mode 2, where the records give up their own
  // textures and the slots here serve all targets.
  if (module.framesHeldByRenderer())
    return frameTexture(module, targetId, module.getTargetFrameIndex(targetId), frameStamp);
  const uint32_t id =
      module.getTargetTexture(targetId, frameStamp, module.getTargetFrameIndex(targetId));
  // The module's texture stays alive until the next frame starts.
  if (std::shared_ptr<GXGLTexture> resource = module.getTargetResource(targetId))
    frameReferences_[module.getModuleId()].insert(std::move(resource));
  return id;
}

// ---- drawing ----

int Sticker2DRenderer::render(GX2DInstance& instance, int32_t width, int32_t height,
                              uint32_t source, uint32_t destination, double frameStamp) {
  GXInside2DStickerModule* module = instance.stickerModule();
  if (!module) return -4;
  // Every exit after this point must call it, or the framebuffer binding and blending would leak
  // into the next draw.
  const auto finish = [] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
  };
  // 1-3. Program, the frame so far under a blend mode, the target.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const int32_t mode = StickerBlendMode(*module);
  const bool segmentMasked = StickerSegmentMasked(*module);
  GXGLShaderProgram* program = nullptr;
  if (mode == 0) {
    program = defaultProgram(*module);
  } else {
    program = blendProgram(*module);
    // A blend shader reads the frame and computes the result itself, so GL must not blend a second
    // time.
    glDisable(GL_BLEND);
    // The quad covers part of the frame at most times, so the destination first gets the whole
    // picture; pixels outside the quad would otherwise not show it.
    copyHelper_.copyTexture(source, width, height, destination);
  }
  framebuffer_.bindTexture(destination, 0, 0, width, height);
  // 4-5. The figure mask's programs.
  if (segmentMasked) program = mode == 0 ? segmentProgram() : segmentBlendProgram(*module);
  // Tested after the figure-mask choice, which replaces the first program, so just the program
  // that will draw has to exist.
  if (!program) {
    DZ_LOGE("no program for 2D sticker blend mode %d", mode);
    finish();
    return -4;
  }
  // 6. The sticker's texture.
  const uint32_t texture = stickerTexture(*module, instance.getTargetId(), frameStamp);
  // Not an error: the frame may still be decoding. Under a blend mode the destination already
  // holds the copied picture, so the frame passes through without the sticker.
  if (texture == 0) {
    finish();
    return 0;
  }
  // Fetching the texture runs uploads and module code, so the target and the blending are set
  // again rather than relied on.
  framebuffer_.bindTexture(destination, 0, 0, width, height);
  if (mode == 0) glEnable(GL_BLEND);
  // 7-10. Matrices, quad, uniforms.
  program->use();
  const bool instanced = module->useInstancedBatch();
  int32_t quads = 1;
  if (instanced) {
    const std::vector<float>& transforms = module->getBatchTransforms();
    // Nine floats make one matrix, so 27 floats give 3 quads. The cap must not exceed the 20
    // entries of posTransMat in kStickerVertex3.
    quads = std::min<int32_t>(static_cast<int32_t>(transforms.size() / 9), kStickerMaxInstances);
    // The figure-mask programs take one matrix.
    const int32_t uploaded = segmentMasked ? std::min(quads, 1) : quads;
    if (uploaded > 0) program->setUniformMatrix3fv("posTransMat", uploaded, transforms.data());
  } else {
    program->setUniformMatrix3fv("posTransMat", 1, instance.transform());
  }
  if (segmentMasked) {
    // The frame coordinate turned clockwise by the frame's quarter turns lies
    // in the upright frame, where the mask hub keeps the figure mask (as
    // QuarterTurnMatrix turns it for the other mask readers).
    const float theta = static_cast<float>(instance.rotation()) * 90.0f * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    // For one quarter turn theta is about 1.5708, c is 0 and s is 1, so the nine values are 0, 1,
    // 0, -1, 0, 0, 0, 0, 1.
    const float reverse[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    program->setUniformMatrix3fv("reverseMat", 1, reverse);
    // The mask's own coordinate after the sticker's turn: a mask of part of
    // the frame covers its box only, one without a placement the whole frame.
    float place[9];
    // Fills the array with the matrix for zero turns; PlaceMaskMatrix is then handed an
    // initialised array.
    QuarterTurnMatrix(0, place);
    PlaceMaskMatrix(instance.rotation(), width, height, figure_.offsetX, figure_.offsetY,
                    figure_.scaleX, figure_.scaleY, figure_.width, figure_.height, place);
    program->setUniformMatrix3fv("uMaskPlace", 1, place);
  }
  // Two floats per corner are enough: GL fills the rest of the vec4 with z 0 and w 1, which the
  // vertex shaders pass on.
  program->setVertexAttribute("position", 2, module->getQuadPositions());
  program->setVertexAttribute("inputTextureCoordinate", 2, module->getQuadTexCoords());
  program->setUniform1f("userAlpha", 1.0f);
  program->setTexture("inputImageTexture", texture, 0);
  if (segmentMasked) {
    if (figure_.id != 0) {
      program->setTexture("maskTexture", figure_.id, 1);
    } else {
      // No mask yet: the sampler reads an empty unit (nothing is covered)
      // rather than the sticker on unit 0.
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, 0);
      program->setUniform1i("maskTexture", 1);
    }
  }
  // Texture units are fixed: 0 the sticker, 1 the mask, 2 the frame so far. The source must be
  // another texture than the destination, as GL leaves reading from the texture being drawn to
  // undefined.
  if (mode != 0) program->setTexture("srcImageTexture", source, 2);
  program->setUniform1f("blendOpacity", module->getOpacity());
  // 11. One draw.
  if (instanced && !segmentMasked) {
    // The indices are read from this array in client memory, so no element buffer may be bound.
    // The two triangles cover the same quad as the four-corner strip below.
    static const GLuint kIndices[6] = {0, 1, 2, 2, 1, 3};
    if (quads > 0) glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kIndices, quads);
  } else {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  // 12. Leave the state as found.
  program->disableVertexAttributes();
  // Unit 0 comes last so that it is the active unit afterwards.
  for (const GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  finish();
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
