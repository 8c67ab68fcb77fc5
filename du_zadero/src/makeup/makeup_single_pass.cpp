// The single-face makeup pass: one layer on one face, drawn over a copy of
// the frame, and the layer draws the batch pass shares with it.
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "gl/blend_mode.h"
#include "gl/gl_helpers.h"
#include "gl/gl_quad.h"
#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// The buffer is bound first because a null attribute pointer means offset 0 in the buffer bound at
// that moment. A buffer with id 0 is reported as false with nothing bound, which lets callers
// chain the calls with && and give up on the draw.
bool AttachBuffer(GXGLShaderProgram& program, const char* name, GXGLBufferObj& buffer,
                  int components) {
  if (buffer.getId() == 0) return false;
  buffer.bind();
  program.setVertexAttribute(name, components, nullptr);
  return true;
}

// Also called on the paths that give up after some attributes were attached, so a failed draw
// leaves no attribute or buffer behind. Unit 1 is cleared before unit 0 so that unit 0 is the
// active one on return.
void UnbindDrawState(GXGLShaderProgram& program) {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  program.disableVertexAttributes();
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

bool IsSmallBlush(const MakeupModule& module) {
  return module.tag() == MAKEUP_TAG_BLUSH && module.blushType() == "small";
}

// The program must already be in use, since uniforms go to the current program. The shader
// receives the reciprocal of the image scale: a scale of 2 is sent as 0.5.
void SetPlacement(GXGLShaderProgram& program, const MakeupModule& module, const char* size,
                  const char* offset) {
  const int32_t* image = module.imageSize();
  const int32_t* position = module.position();
  const int32_t* standard = module.standardSize();
  program.setUniform2f(size, static_cast<float>(image[0]), static_cast<float>(image[1]));
  program.setUniform2f(offset, static_cast<float>(position[0]), static_cast<float>(position[1]));
  program.setUniform2f("uStandardSize", static_cast<float>(standard[0]),
                       static_cast<float>(standard[1]));
  program.setUniform1f("uScale", 1.0f / module.imageScale());
}

}  // namespace

// Packs the values SetPlacement sends as separate uniforms into two groups of four. A 300x150
// image at (100, 200) on a 750x1334 standard face with scale 2 gives a = {750, 1334, 100, 200} and
// b = {300, 150, 0.5, 0}.
void LayerPlacement(const MakeupModule& module, float a[4], float b[4]) {
  const int32_t* image = module.imageSize();
  const int32_t* position = module.position();
  const int32_t* standard = module.standardSize();
  a[0] = static_cast<float>(standard[0]);
  a[1] = static_cast<float>(standard[1]);
  a[2] = static_cast<float>(position[0]);
  a[3] = static_cast<float>(position[1]);
  b[0] = static_cast<float>(image[0]);
  b[1] = static_cast<float>(image[1]);
  b[2] = 1.0f / module.imageScale();
  b[3] = 0.0f;
}

namespace {

// A layer whose texture is already the whole standard-face canvas (the
// image drawn at its position): read at the standard coordinate itself.
void SetCanvasPlacement(GXGLShaderProgram& program, const MakeupModule& module) {
  const int32_t* standard = module.standardSize();
  const float w = static_cast<float>(standard[0]), h = static_cast<float>(standard[1]);
  program.setUniform2f("uMakeupTexSize", w, h);
  program.setUniform2f("uMakeupTexOffset", 0.0f, 0.0f);
  program.setUniform2f("uStandardSize", w, h);
  program.setUniform1f("uScale", 1.0f);
}

}  // namespace

// The result points into the detection's own array, so it is valid no longer than that array. If
// an ID occurs twice the first entry wins, and index is written only on a match.
const du_zadero_face_t* FindFaceById(const du_zadero_human_action_t* detection, int faceId,
                                     int* index) {
  if (!detection || !detection->p_face) return nullptr;
  for (int i = 0; i < detection->face_count; ++i) {
    if (detection->p_face[i].face106.ID == faceId) {
      if (index) *index = i;
      return &detection->p_face[i];
    }
  }
  return nullptr;
}

// Relies on frameWidth, frameHeight and frameRotation, which render and prepareOcclusion store
// before any draw. The caller picks a unit its draw leaves free: 2 for most layers, 3 for the
// eyeball layer.
void FaceMorphRenderer::bindFaceOcclusion(GXGLShaderProgram& program, int unit) {
  const FaceOcclusionMask& mask = faceOcclusion;
  GLuint texture = 0;
  // The plain quarter turn is written first, so the matrix has a value even when there is no mask
  // and the placement is skipped. A mask that cannot be placed is replaced by the placeholder
  // texture.
  QuarterTurnMatrix(frameRotation, faceOccRotation);
  if (mask.id != 0 &&
      PlaceMaskMatrix(frameRotation, frameWidth, frameHeight, mask.offsetX, mask.offsetY,
                      mask.scaleX, mask.scaleY, mask.width, mask.height, faceOccRotation))
    texture = mask.id;
  else
    texture = placeholder(faceOccPlaceholder, GL_LUMINANCE);
  program.setTexture("uFaceOccTex", texture, unit);
  program.setUniformMatrix3fv("uFaceOccRot", faceOccRotation);
}

// Must run before the layer is drawn: bindFaceOcclusion and the lipstick branch of drawLayer read
// the rotation stored here.
void FaceMorphRenderer::prepareOcclusion(const MakeupModule& module, const FaceMorphFrame& frame) {
  frameRotation = frame.rotation;
  if (module.tag() == MAKEUP_TAG_LIPSTICK) QuarterTurnMatrix(frame.rotation, lipOccRotation);
}

// Takes the bounding box of landmarks 84 to 95 in frame pixels. A box of 200 by 80 gives 16000,
// the area at which LipstickFinishFor's size factor is exactly 1. drawLayer reads the result, so
// this has to run before a lipstick is drawn.
void FaceMorphRenderer::computeLipArea(const du_zadero_face_t& face) {
  float minX = std::numeric_limits<float>::max(), minY = minX;
  // lowest() is the most negative float; min() would be the smallest positive one, and a maximum
  // started there would be wrong for negative coordinates.
  float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
  for (int k = 84; k <= 95; ++k) {
    const gx_pointf_t p = face.face106.points_array[k];
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  lipArea = (maxX - minX) * (maxY - minY);
}

// The index buffer is only checked for existence here. drawLayer binds it later, just before
// drawing, and has to choose the same one.
bool FaceMorphRenderer::attachFaceMesh(GXGLShaderProgram& program, GXGLBufferObj& standard,
                                       const GXGLBufferObj& indices) {
  return AttachBuffer(program, "aPosition", positionBuffer, 3) &&
         AttachBuffer(program, "aFaceTexCoord", faceTexCoordBuffer, 2) &&
         AttachBuffer(program, "aTexCoord", standard, 2) && indices.getId() != 0;
}

// The tests must follow the same priority as the buffer choice in drawLayer: small blush first,
// then dense with open mouth, then dense, then the plain mesh. A count from another variant would
// read past the bound index buffer or leave triangles out.
GLsizei FaceMorphRenderer::layerIndexCount(bool small, bool dense, bool openMouth) const {
  if (small) return smallBlushIndexCount;
  if (dense && openMouth) return static_cast<GLsizei>(passDenseIndicesB.size());
  if (dense) return static_cast<GLsizei>(passDenseIndicesA.size());
  return static_cast<GLsizei>(passIndices.size());
}

// Returns 0 after the layer stage and -4 when the module, face, frame size, target or layer
// texture is unusable. The order matters: mesh and helper textures are made first, then the frame
// is copied into the target, then the layer is drawn over that copy.
int FaceMorphRenderer::render(MakeupModule* module, int faceId, const FaceMorphFrame& frame) {
  LogGLError("before render faceMorph");
  if (!textureInitializer) textureInitializer = std::make_unique<InitTextureUtil>();
  frameWidth = frame.width;
  frameHeight = frame.height;
  // Blending is off, so a layer's fragments replace the copied frame; the layer shaders get the
  // frame as a texture and do the mixing themselves. drawEyeLash turns blending on for its own
  // draw.
  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard cull(GL_CULL_FACE, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard depth(GL_DEPTH_TEST, GXGLCapabilityGuard::kDisable);
  facesInLastPass = 1;
  const du_zadero_face_t* face = FindFaceById(frame.detection, faceId, nullptr);
  if (!module || !face || frame.width <= 0 || frame.height <= 0) {
    // Nothing to paint on: the target still gets the frame.
    if (!face) DZ_LOGE("makeup layer: no face with id %d in this frame", faceId);
    if (frame.width > 0 && frame.height > 0 &&
        frameBuffer.bindTexture(frame.target, frame.width, frame.height)) {
      copyTexture(frame.source);
      frameBuffer.unbind(-1);
    }
    LogGLError("after render faceMorph");
    return -4;
  }
  const int tag = module->tag();
  // 3-4. The mesh of this face, with its reshaped points when beautify gave them.
  std::vector<ExtraFacePoints> reshaped;
  const std::vector<ExtraFacePoints>* extra = nullptr;
  // Reshaped points count only when there is one record per detected face. With three faces and
  // two records extra stays null; with three records, the one carrying this faceId is copied, as
  // the mesh holds a single face.
  if (frame.extraInfo && frame.detection->face_count > 0 &&
      frame.extraInfo->size() == static_cast<size_t>(frame.detection->face_count)) {
    for (const ExtraFacePoints& record : *frame.extraInfo)
      if (record.faceId == faceId) {
        reshaped.push_back(record);
        extra = &reshaped;
        break;
      }
  }
  const MakeupMeshLayer meshLayer = module->meshLayer();
  buildFaceMesh(&meshLayer, *face, frame.width, frame.height, 0, 1, extra);
  moduleTags.emplace(module->getModuleId(), tag);
  prepareOcclusion(*module, frame);
  int smoothed = 0;
  bool eyeOk = false;
  // Both helper textures are made before the target is bound and filled. The lip area is computed
  // for every lipstick type, while smoothing is limited to an empty type or "creamy", whose finish
  // has a smooth radius of 0 in LipstickFinishFor.
  if (tag == MAKEUP_TAG_LIPSTICK) {
    computeLipArea(*face);
    const std::string type = module->lipstickType();
    if (passReady() && (type.empty() || type == "creamy"))
      smoothed = smoothLip(frame.source, frame.width, frame.height, 1, module->smoothStrength());
  } else if (tag == MAKEUP_TAG_EYEBALL_BEAUTY) {
    eyeOk = passReady() && genEyeMask(frame.width, frame.height, 1);
  }
  // The variant the mesh was built with.
  const bool dense = PassIsDense(nullptr, face, 1);
  // 9. The copy every pass starts from.
  if (!frameBuffer.bindTexture(frame.target, frame.width, frame.height)) return -4;
  copyTexture(frame.source);
  // The copy is already in the target at this point, so a failure here leaves the unpainted frame
  // rather than old content.
  const int texture = getMorphTexture(module, faceId, frame.stamp);
  if (texture <= 0) {
    frameBuffer.unbind(-1);
    LogGLError("after render faceMorph");
    return -4;
  }
  // Bound a second time so that the draws below land in the target, whatever getMorphTexture left
  // bound.
  frameBuffer.bindTexture(frame.target, frame.width, frame.height);
  const GLuint layer = static_cast<GLuint>(texture);
  // If passReady() is false, nothing is drawn, the target keeps the plain copy and the result is
  // still 0.
  if (passReady()) {
    switch (tag) {
      case MAKEUP_TAG_LIPSTICK:
        // A nonzero result from smoothLip switches the shader's source from the frame to the
        // smoothed texture.
        drawLayer(*module, smoothed ? smoothedLipTexture.m_textureId : frame.source, layer, dense,
                  getLipTableTexture(module, frame.stamp));
        break;
      case MAKEUP_TAG_EYEBALL_BEAUTY:
        // Without a fresh eye mask the layer is skipped, because drawEyeballLayer samples that
        // mask.
        if (eyeOk) drawEyeballLayer(*module, frame.source, layer);
        break;
      case MAKEUP_TAG_EYE_LASH: drawEyeLash(*module, frame.source, layer, dense); break;
      case MAKEUP_TAG_EYE_PAINTING: drawEyePainting(*module, frame.source, layer, dense); break;
      default: drawLayer(*module, frame.source, layer, dense, 0);
    }
  }
  frameBuffer.unbind(-1);
  LogGLError("after render faceMorph");
  return 0;
}

// Picks one of four mesh variants and keeps to it three times: for the vertex buffers, for the
// index buffer and for the index count. source is the image the layer is mixed with, and table is
// the lipstick lookup texture, 0 for other layers.
void FaceMorphRenderer::drawLayer(MakeupModule& module, GLuint source, GLuint texture, bool dense,
                                  GLuint table) {
  const int tag = module.tag();
  // This blush type uses the plain mesh even when the pass is dense. Clearing the flag first also
  // rules out the open-mouth variant below.
  if (tag == MAKEUP_TAG_BLUSH && module.blushType() == "mustache") dense = false;
  const bool small = IsSmallBlush(module);
  const bool openMouth = dense && module.useOpenMouth();
  GXGLShaderProgram& program = getLayerProgram(tag, module.blendMode());
  if (!program.use()) return;
  // Every buffer of the draw must exist; a failed build leaves some out.
  bool ready;
  if (small) {
    // The small blush has its own mesh with two-component positions, unlike the three components
    // attachFaceMesh uses.
    ready = AttachBuffer(program, "aPosition", smallBlushPositionBuffer, 2) &&
            AttachBuffer(program, "aFaceTexCoord", smallBlushScreenTexCoordBuffer, 2) &&
            AttachBuffer(program, "aTexCoord", smallBlushStdTexCoordBuffer, 2) &&
            smallBlushIndexBuffer.getId() != 0;
  } else {
    GXGLBufferObj& standard = openMouth ? standardTexCoordFullBuffer
                              : dense   ? standardTexCoordExtraBuffer
                                        : standardTexCoordBuffer;
    GXGLBufferObj& indices = openMouth ? indexFullBuffer : dense ? indexExtraBuffer : indexBuffer;
    ready = attachFaceMesh(program, standard, indices);
  }
  if (!ready) {
    DZ_LOGE("makeup layer %d: mesh buffers missing, not drawn", tag);
    UnbindDrawState(program);
    return;
  }
  program.setTexture("uSrcFace", source, 0);
  if (tag == MAKEUP_TAG_LIPSTICK) {
    if (table != 0) {
      const LipstickFinish finish = LipstickFinishFor(module.lipstickType(), lipArea);
      program.setUniform1i("uLipType", finish.lipType);
      program.setUniform1f("uSmoothRadius", finish.smoothRadius);
      program.setUniform1f("uSpecStrength", finish.specStrength);
      // With noise the units are noise 2, table 3 and lip occlusion 4. Without it the table is on
      // 2 and the lip occlusion on 3.
      if (finish.noise) {
        // Loaded when first needed and kept for later draws; a load that left id 0 is tried again
        // next time.
        if (noiseTexture.m_textureId == 0) LoadBuiltinTexture("noisePoint", noiseTexture);
        program.setTexture("uNoiseTex", noiseTexture.m_textureId, 2);
        program.setUniform2f("uNoiseOffset", 270.0f, 707.0f);
        program.setUniform2f("uNoiseSize", 236.0f, 129.0f);
      }
      program.setTexture("uTabTex", table, finish.tableUnit);
      program.setUniform1f("uWidth", static_cast<float>(frameWidth));
      program.setUniform1f("uHeight", static_cast<float>(frameHeight));
      program.setUniform1f("uMaskWidth", 750.0f);
      program.setUniform1f("uMaskHeight", 1334.0f);
      program.setUniform1f("uShininess", 8.0f);
      program.setTexture("uLipOccTex", placeholder(lipOccPlaceholder, GL_LUMINANCE),
                         finish.tableUnit + 1);
      program.setUniform2f("uLipOffset", 0.0f, 0.0f);
      program.setUniform2f("uLipScale", 1.0f, 1.0f);
      program.setUniform2f("uLipSize", 1.0f, 1.0f);
      program.setUniformMatrix3fv("uLipOccRotate", lipOccRotation);
      // A quarter turn swaps the sides: a 720x1280 frame with rotation 1 or 3 sends 1280 as width
      // and 720 as height.
      const bool turned = frameRotation == 1 || frameRotation == 3;
      program.setUniform1f("uOccWidth", static_cast<float>(turned ? frameHeight : frameWidth));
      program.setUniform1f("uOccHeight", static_cast<float>(turned ? frameWidth : frameHeight));
    } else {
      // A finish left by an earlier lipstick on this shared program must not
      // apply to a layer without table.
      program.setUniform1i("uLipType", 0);
    }
  }
  setLayerUniforms(program, tag, texture, module, darkPixelRatio);
  // The placement depends on how the texture was made: a foundation texture covers the whole
  // canvas, and NOSE and LIP get no placement uniforms at all.
  if (tag == MAKEUP_TAG_FOUNDATION)
    SetCanvasPlacement(program, module);
  else if (tag != MAKEUP_TAG_NOSE && tag != MAKEUP_TAG_LIP)
    SetPlacement(program, module, "uMakeupTexSize", "uMakeupTexOffset");
  // Lipstick is left out because unit 2 already holds its table or its noise texture.
  if (tag != MAKEUP_TAG_LIPSTICK) bindFaceOcclusion(program, 2);
  if (small)
    smallBlushIndexBuffer.bind();
  else
    (openMouth ? indexFullBuffer : dense ? indexExtraBuffer : indexBuffer).bind();
  drawTriangles(layerIndexCount(small, dense, openMouth));
  UnbindDrawState(program);
}

// The dense mesh gets a dedicated program that blends in hardware; otherwise the lash is drawn
// like an ordinary layer. The program is built on first use and then kept.
void FaceMorphRenderer::drawEyeLash(MakeupModule& module, GLuint source, GLuint texture,
                                    bool dense) {
  if (!dense) {
    drawLayer(module, source, texture, false, 0);
    return;
  }
  if (eyeLashProgram.id() == 0) {
    // vActualTexCoord maps clip space to texture space, so x = -1, 0, 1 becomes 0, 0.5, 1, and the
    // source is read exactly where the fragment lands.
    static const char* const kVertex =
        "attribute vec4 aPosition;\n"
        "attribute vec2 aTexCoord;\n"
        "varying vec2 vTexCoord;\n"
        "varying vec2 vActualTexCoord;\n"
        "void main() {\n"
        "    gl_Position = aPosition;\n"
        "    vActualTexCoord = aPosition.xy * 0.5 + 0.5;\n"
        "    vTexCoord = aTexCoord;\n"
        "}\n";
    const std::string fragment =
        BlendModeShaderDefine(static_cast<GXBlendMode>(module.blendMode())) +
        GetBuiltinScriptString("makeupEyeLash");
    eyeLashProgram.create(kVertex, fragment);
  }
  if (!eyeLashProgram.use()) return;
  // Lash positions are combined with the open-mouth mesh's texture coordinates and indices, so the
  // position buffer has to keep that mesh's vertex numbering.
  if (!AttachBuffer(eyeLashProgram, "aPosition", eyeLashPositionBuffer, 2) ||
      !AttachBuffer(eyeLashProgram, "aTexCoord", standardTexCoordFullBuffer, 2) ||
      indexFullBuffer.getId() == 0) {
    DZ_LOGE("eyelash layer: mesh buffers missing, not drawn");
    UnbindDrawState(eyeLashProgram);
    return;
  }
  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kEnable);
  // Factors for premultiplied colour: the result is the shader's colour plus (1 - alpha) times the
  // target. At alpha 0.25, three quarters of the frame remain. This works because render has
  // already copied the frame into the target.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  eyeLashProgram.setTexture("uEyeTex", texture, 0);
  eyeLashProgram.setTexture("uSrcTex", source, 1);
  const int32_t* position = module.position();
  const int32_t* image = module.imageSize();
  eyeLashProgram.setUniform2f("uEyeTexOffset", static_cast<float>(position[0]),
                              static_cast<float>(position[1]));
  eyeLashProgram.setUniform2f("uEyeTexSize", static_cast<float>(image[0]),
                              static_cast<float>(image[1]));
  eyeLashProgram.setUniform2f("uStandardSize", 750.0f, 1334.0f);
  eyeLashProgram.setUniform1f("uScale", 1.0f / module.imageScale());
  // The strength goes in as the module gives it, without a reduction by darkPixelRatio.
  eyeLashProgram.setUniform1f("strength", module.getStrength());
  bindFaceOcclusion(eyeLashProgram, 2);
  indexFullBuffer.bind();
  // The same list layerIndexCount uses for a dense open-mouth mesh, matching indexFullBuffer.
  drawTriangles(static_cast<GLsizei>(passDenseIndicesB.size()));
  UnbindDrawState(eyeLashProgram);
}

void FaceMorphRenderer::drawEyePainting(MakeupModule& module, GLuint source, GLuint texture,
                                        bool dense) {
  // The mesh without dense points has no fallback for this layer, so the target keeps the copied
  // frame.
  if (!dense) return;
  GXGLShaderProgram& program = getLayerProgram(MAKEUP_TAG_EYE_PAINTING, module.blendMode());
  if (!program.use()) return;
  if (!AttachBuffer(program, "aPosition", eyePaintPositionBuffer, 2) ||
      !AttachBuffer(program, "aFaceTexCoord", eyePaintScreenTexCoordBuffer, 2) ||
      !AttachBuffer(program, "aTexCoord", eyePaintStdBuffer, 2) || eyePaintIndexBuffer.getId() == 0) {
    DZ_LOGE("eye-painting layer: mesh buffers missing, not drawn");
    UnbindDrawState(program);
    return;
  }
  program.setTexture("uSrcFace", source, 0);
  setLayerUniforms(program, MAKEUP_TAG_EYE_PAINTING, texture, module, darkPixelRatio);
  SetPlacement(program, module, "uMakeupTexSize", "uMakeupTexOffset");
  bindFaceOcclusion(program, 2);
  eyePaintIndexBuffer.bind();
  // Each index takes two bytes, so a buffer of 240 bytes yields 120 indices.
  drawTriangles(static_cast<GLsizei>(eyePaintIndexBuffer.getSize() / 2));
  UnbindDrawState(program);
}

// Needs the eye mask that genEyeMask made for the same frame. Source, mask and makeup take units 0
// to 2, which is why the occlusion goes to unit 3 here.
void FaceMorphRenderer::drawEyeballLayer(MakeupModule& module, GLuint source, GLuint texture) {
  GXGLShaderProgram& program = getLayerProgram(MAKEUP_TAG_EYEBALL_BEAUTY, module.blendMode());
  if (!program.use()) return;
  if (!AttachBuffer(program, "aPosition", eyeballPositionBuffer, 3) ||
      !AttachBuffer(program, "aTexCoord", eyeballTexCoordBuffer, 2) ||
      eyeballIndexBuffer.getId() == 0) {
    DZ_LOGE("eyeball layer: mesh buffers missing, not drawn");
    UnbindDrawState(program);
    return;
  }
  program.setTexture("uSrcTex", source, 0);
  program.setTexture("uEyeMaskTex", eyeMaskTexture.m_textureId, 1);
  program.setTexture("uMakeupTex", texture, 2);
  bindFaceOcclusion(program, 3);
  SetPlacement(program, module, "uMakeupTexSize", "uMakeupTexOffset");
  program.setUniform1f("strength", module.getStrength());
  eyeballIndexBuffer.bind();
  drawTriangles(static_cast<GLsizei>(passEyeballIndices.size()));
  UnbindDrawState(program);
}

}  // namespace dovoradad
