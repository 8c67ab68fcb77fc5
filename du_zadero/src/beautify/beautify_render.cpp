// The beautify frame pipeline and the handle's own tone passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "beautify/beautify_handle.h"
#include "beautify/beautify_units.h"
#include "beautify/mask/mask_render.h"
#include "color_convert/color_convert.h"
#include "gl/gl_quad.h"
#include "gl/mask_placement.h"
#include "gl/gl_state_snapshot.h"
#include "gl/gl_texture_limit.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

namespace {

using dovoradad::GXGLFrameBuffer;
using dovoradad::GXGLShaderProgram;

// The whiten pass's vertex stage: the pass-through one plus the mask
// coordinate, turned by uRotateMat about the texture centre.
const char* const kWhitenVertexShader =
    "precision highp float;\n"
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "uniform mat3 uRotateMat;\n"
    "varying vec2 vTexCoord;\n"
    "varying vec2 vMaskTexCoord;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vTexCoord = aTexCoord;\n"
    "  vMaskTexCoord = (uRotateMat * vec3(aPosition.xy * 0.5 + 0.5, 1.0)).xy;\n"
    "}\n";

// Creates the object on first use, so a pass that never runs costs no GL objects. The slot keeps
// ownership; the reference is good until the slot is reset.
template <typename T>
T& Made(std::unique_ptr<T>& slot) {
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

bool BuildProgram(GXGLShaderProgram& program, const char* vertex, const char* name) {
  // A nonzero id means an earlier frame built the program. A missing script leaves the id at 0, so
  // the next call tries again.
  if (program.id() != 0) return true;
  const std::string fragment = dovoradad::GetBuiltinScriptString(name);
  if (fragment.empty()) return false;
  return program.create(vertex, fragment.c_str());
}

// Four vertices drawn as a strip of two triangles; beginPass must have set up the quad attributes
// first.
void DrawQuad() { glDrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

// Copies the face records the pipeline hands on; false when the output
// record cannot take them.
bool CopyFaces(const du_zadero_human_action_t* in, du_zadero_human_action_t* out) {
  const int n = in->face_count;
  // The caller supplies the output array and nothing is allocated here, so the counts must match
  // exactly: room for 5 faces is refused when 3 come in.
  if (out->face_count != n || !out->p_face) {
    DZ_LOGE("beautify - output human action structure error");
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const du_zadero_face_t& from = in->p_face[i];
    du_zadero_face_t& to = out->p_face[i];
    // Members are copied one at a time rather than the whole record, because assigning the record
    // would replace the output's own extra-points pointer with the input's.
    to.face106 = from.face106;
    if (!from.p_extra_face_points || from.extra_face_points_count <= 0) continue;
    // A mismatch here costs this face its extra points but not its face106, and the function still
    // returns true. The sizes must be equal before the memcpy, which trusts the input's count.
    if (!to.p_extra_face_points || to.extra_face_points_count != from.extra_face_points_count) {
      DZ_LOGE("beautify - output extra face points mismatch");
      continue;
    }
    std::memcpy(to.p_extra_face_points, from.p_extra_face_points,
                sizeof(gx_pointf_t) * static_cast<size_t>(from.extra_face_points_count));
  }
  return true;
}

}  // namespace

// Fills a column-major matrix that turns coordinates by quarter turns about (0.5, 0.5). One turn
// gives c = 0 and s = 1, up to rounding, so x' = 1 - y and y' = x: the corner (0, 0) goes to (1,
// 0) and the centre stays put.
void _GX_NEW_BEAUTIFY_T::RotateMatrix(int turns, float m[9]) {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (turns == 0) {
    std::memcpy(m, kIdentity, sizeof(kIdentity));
    return;
  }
  const float a = static_cast<float>(turns) * 1.5707964f;
  const float c = std::cos(a), s = std::sin(a);
  // The third column is the shift that brings the centre back after turning about the origin;
  // without it the turned coordinates would leave the 0 to 1 range.
  const float columns[9] = {c, s, 0, -s, c, 0, 0.5f * s - 0.5f * c + 0.5f,
                            0.5f - 0.5f * c - 0.5f * s, 1};
  std::memcpy(m, columns, sizeof(columns));
}

void _GX_NEW_BEAUTIFY_T::beginPass(GXGLFrameBuffer& framebuffer, GXGLShaderProgram& program,
                                   uint32_t destination, int width, int height) {
  framebuffer.bindTexture(destination, width, height);
  // With blending left on, the result would mix with whatever the destination texture already
  // held.
  glDisable(GL_BLEND);
  // The program has to be current before the caller sets uniforms, since GL applies them to the
  // program in use.
  program.use();
  dovoradad::SetupQuadAttributes(quadBuffer, program, "aPosition", "aTexCoord");
}

void _GX_NEW_BEAUTIFY_T::endPass(GXGLFrameBuffer& framebuffer, GXGLShaderProgram& program,
                                 int units) {
  DrawQuad();
  quadBuffer.unbind();
  program.disableVertexAttributes();
  // Counting down leaves unit 0 active at the end. The units argument must cover the units the
  // pass bound: 4 for whiten and redden, 2 for contrast, 1 for saturation and copy.
  for (int unit = units - 1; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  framebuffer.unbind(0);
}

int _GX_NEW_BEAUTIFY_T::render(uint32_t source, int width, int height, int rotationIn,
                               uint32_t destination, const du_zadero_human_action_t* detection,
                               du_zadero_human_action_t* detectionOut,
                               unsigned char* outputBuffer, int outputFormat,
                               const std::shared_ptr<GXExtraInfo>& extraInfo) {
  // Both the texture path and the effect packages' inner handle come through here, so the context
  // is checked before any GL call is made.
  if (!dovoradad::CheckGLCallingEnvironment(glGuard, "render")) return -100;
  if (width <= 0 || height <= 0) {
    DZ_LOGE("beautify render: invalid size %d x %d", width, height);
    return -1;
  }
  // glIsTexture is false for 0 and also for a name that was generated but never bound, so the
  // caller must have bound both textures at least once.
  if (!glIsTexture(source)) {
    DZ_LOGE("\n invaild source texture id \n");
    return -1;
  }
  if (!glIsTexture(destination)) {
    DZ_LOGE("\n invaild destination texture id \n");
    return -1;
  }
  // Kept in a member because renderWhitenRedden takes no rotation argument and reads it from
  // there.
  rotation = rotationIn;
  bool facesPresent = false;
  if (detection && detection->p_face) {
    const int n = detection->face_count;
    facesPresent = n > 0;
    // Done before any drawing, so an output record that does not fit fails the call with the
    // destination untouched. With no faces the output record is left as it was.
    if (detectionOut && detectionOut != detection && n > 0 && !CopyFaces(detection, detectionOut))
      return -1;
  }
  const dovoradad::beautify::GXBeautyUnitList units =
      dovoradad::beautify::BuildBeautyUnits(this, facesPresent);
  dovoradad::ResetGLState();
  int result = 0;
  const size_t k = units.size();
  if (k == 0) {
    // Even with nothing to apply, the destination has to receive the frame.
    result = renderCopy(source, width, height, destination);
  } else {
    // A single unit draws straight from source to destination and needs no intermediates. Testing
    // the first texture is enough because the two are created together at the same size.
    if (k >= 2 && (pingPong[0].m_width != width || pingPong[0].m_height != height ||
                   pingPong[0].m_textureId == 0)) {
      pingPong[0].createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
      pingPong[1].createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
    }
    uint32_t input = source;
    for (size_t j = 0; j < k; ++j) {
      // The last unit writes the destination and the others alternate. With three units: source to
      // texture 0, texture 0 to texture 1, texture 1 to destination. A unit thus never reads the
      // intermediate it is drawing into.
      const uint32_t output = j + 1 == k ? destination : pingPong[j % 2].m_textureId;
      result = units[j]->process(input, width, height, detection, output, detectionOut, extraInfo);
      // The first failure ends the chain, and its code is what render returns, whatever the
      // readback below reports.
      if (result != 0) {
        DZ_LOGE("beautify process texture failed: %d", result);
        break;
      }
      input = output;
    }
  }
  // Submits the queued commands without waiting for them to finish.
  glFlush();
  if (outputBuffer) {
    if (!readback) readback = std::make_unique<dovoradad::GXTextureReadback>();
    const int read = readback->read(destination, width, height, outputBuffer, outputFormat);
    // The buffer is the caller's only output: a failed read is the result
    // when the stages succeeded.
    if (read != 0 && result == 0) result = read;
  }
  return result;
}

int _GX_NEW_BEAUTIFY_T::renderWhitenRedden(uint32_t source, int width, int height,
                                           uint32_t destination) {
  uint32_t mask = 0;
  if (skinMask.id != 0) {
    // Half the frame, but at least 1: a frame 1 pixel wide would otherwise ask for a texture of
    // width 0.
    int half_width = std::max(1, static_cast<int>(width * 0.5)),
        half_height = std::max(1, static_cast<int>(height * 0.5));
    // The blur steps by texels of its target: a mask of part of the frame
    // is blurred on the share of that grid its box covers, so that it
    // softens by as many frame pixels as a whole-frame mask does.
    const dovoradad::ar::effect::GXMaskTexture& m = skinMask;
    if (m.width > 0 && m.height > 0 &&
        dovoradad::UsableMaskPlacement(m.offsetX, m.offsetY, m.scaleX, m.scaleY, 0)) {
      // The mask's box is measured in the upright frame, so an odd number of quarter turns swaps
      // the sides it is compared with.
      const bool turned = rotation % 2 != 0;
      const double uprightW = turned ? height : width, uprightH = turned ? width : height;
      const int limit = dovoradad::gl_max_texture_size();
      const double most = limit > 0 ? limit : 4096;
      auto share = [&](int half, double span, double side) {
        // For a 1280-wide frame, half is 640; a mask 160 wide at scale 2 spans 320 pixels and gets
        // 640 * 320 / 1280 = 160. The bounds are applied before the cast because converting a
        // double beyond the int range is undefined.
        return static_cast<int>(std::min(most, std::max(1.0, std::round(half * span / side))));
      };
      half_width = share(half_width, static_cast<double>(m.scaleX) * m.width, uprightW);
      half_height = share(half_height, static_cast<double>(m.scaleY) * m.height, uprightH);
    }
    // One texture serves all frames and is resized when the wanted size changes. Its linear filter
    // smooths the half-size mask when it is stretched back over the frame.
    if (halfSkinMask.m_textureId == 0) {
      halfSkinMask.createWithFilter(GL_RGBA, GL_LINEAR, half_width, half_height, nullptr);
    } else if (halfSkinMask.m_width != half_width || halfSkinMask.m_height != half_height) {
      halfSkinMask.update(half_width, half_height, nullptr);
    }
    maskBlur.apply(skinMask.id, half_width, half_height, halfSkinMask.m_textureId);
    mask = halfSkinMask.m_textureId;
  } else {
    mask = getFallbackMask();
  }
  GXGLFrameBuffer& framebuffer = Made(whitenReddenFramebuffer);
  // In mode 1 the table comes from outside and must already be in reddenTable; there is nothing to
  // load, so the mode is just recorded. Without a table the mode itself drops to 0, and later
  // frames go on with the built-in one.
  if (!reddenTable || loadedReddenMode != reddenMode) {
    if (reddenMode == 1 && reddenTable) {
      loadedReddenMode = 1;
    } else {
      if (reddenMode == 1) {
        DZ_LOGE("whiten mode is external, but lut texture is invalid.");
        reddenMode = 0;
      }
      // A fresh object, not a refill of the old one: the pointer is shared, and another holder may
      // still be using the previous texture.
      reddenTable = std::make_shared<GXGLTexture>();
      if (!loadBuiltinLUT("lookupReddenSigmoid", *reddenTable)) {
        DZ_LOGE("load redden lookup image failed.");
        return -4;
      }
      // Recorded after the load succeeded, so a mode change that failed is tried again on the next
      // frame.
      loadedReddenMode = reddenMode;
    }
  }
  if (!whitenTable || loadedWhitenMode != whitenMode) {
    // Same scheme as for redden, with 3 as the external mode and 2 as the mode it drops to.
    if (whitenMode == 3 && whitenTable) {
      loadedWhitenMode = 3;
    } else {
      if (whitenMode == 3) {
        DZ_LOGE("whiten mode is external, but lut texture is invalid.");
        whitenMode = 2;
      }
      static const char* const kNames[3] = {"lookupWhitenSigmoid", "lookupWhitenSigmoid2",
                                            "lookupWhitenSigmoid3"};
      // Values outside 0 to 2 pick the last name: mode 7 loads lookupWhitenSigmoid3. The unlimited
      // value is what gets recorded below; recording 2 instead would make the test above differ,
      // and reload the table, every frame.
      const int mode = whitenMode < 0 || whitenMode > 2 ? 2 : whitenMode;
      whitenTable = std::make_shared<GXGLTexture>();
      if (!loadBuiltinLUT(kNames[mode], *whitenTable)) {
        DZ_LOGE("load whiten lookup image failed.");
        return -4;
      }
      loadedWhitenMode = whitenMode;
    }
  }
  GXGLShaderProgram& program = Made(whitenReddenProgram);
  if (!BuildProgram(program, kWhitenVertexShader, "whitenReddenSigmoid")) {
    DZ_LOGE("load whiten redden shader failed.");
    return -4;
  }
  beginPass(framebuffer, program, destination, width, height);
  program.setTexture("uTexSrc", source, 0);
  program.setTexture("uReddenTable", reddenTable->m_textureId, 1);
  program.setTexture("uWhitenTable", whitenTable->m_textureId, 2);
  program.setTexture("uMask", mask, 3);
  program.setUniform1f("uWhitenDegree", whitenStrength);
  program.setUniform1f("uReddenDegree", reddenStrength);
  program.setUniform1f("uMaskOn", whitenSkinMaskOn() ? 1.0f : 0.0f);
  float matrix[9];
  // The plain rotation is what the fallback mask is drawn with, as the placement step runs just
  // for a real skin mask.
  RotateMatrix(rotation, matrix);
  // A skin mask of part of the frame whitens inside its box only; one
  // without a placement (or the fallback) covers the whole frame.
  if (skinMask.id != 0)
    dovoradad::PlaceMaskMatrix(rotation, width, height, skinMask.offsetX, skinMask.offsetY,
                               skinMask.scaleX, skinMask.scaleY, skinMask.width, skinMask.height,
                               matrix);
  program.setUniformMatrix3fv("uRotateMat", matrix);
  endPass(framebuffer, program, 4);
  return 0;
}

int _GX_NEW_BEAUTIFY_T::renderSaturation(uint32_t source, int width, int height,
                                         uint32_t destination) {
  GXGLFrameBuffer& framebuffer = Made(saturationFramebuffer);
  GXGLShaderProgram& program = Made(saturationProgram);
  // Built before beginPass, so a missing shader returns with no framebuffer or program left bound
  // by this pass.
  if (!BuildProgram(program, dovoradad::PassThroughVertexShader, "saturation")) {
    DZ_LOGE("load saturation shader failed.");
    return -4;
  }
  beginPass(framebuffer, program, destination, width, height);
  program.setTexture("inputImageTexture", source, 0);
  program.setUniform1f("saturationDegree", saturationStrength);
  endPass(framebuffer, program, 1);
  return 0;
}

int _GX_NEW_BEAUTIFY_T::renderContrast(uint32_t source, int width, int height,
                                       uint32_t destination) {
  GXGLFrameBuffer& framebuffer = Made(contrastFramebuffer);
  GXGLTexture& table = Made(contrastTable);
  // Contrast has a single built-in table and no modes, so an empty texture is the one reason to
  // load it.
  if (table.m_textureId == 0 && !loadBuiltinLUT("lookupContrastSigmoid", table)) {
    DZ_LOGE("load contrast lookup image failed.");
    return -4;
  }
  GXGLShaderProgram& program = Made(contrastProgram);
  if (!BuildProgram(program, dovoradad::PassThroughVertexShader, "contrastSigmoid")) {
    DZ_LOGE("load contrast shader failed.");
    return -4;
  }
  beginPass(framebuffer, program, destination, width, height);
  program.setTexture("uTexSrc", source, 0);
  program.setTexture("uContrast", table.m_textureId, 1);
  program.setUniform1f("uContrastDegree", contrastStrength);
  endPass(framebuffer, program, 2);
  return 0;
}

int _GX_NEW_BEAUTIFY_T::renderCopy(uint32_t source, int width, int height, uint32_t destination) {
  // Both shaders are constants in the code, so the copy does not depend on the built-in resource
  // store as the other passes do.
  if (copyProgram.id() == 0 &&
      !copyProgram.create(dovoradad::PassThroughVertexShader, dovoradad::PassThroughFragmentShader))
    return -4;
  beginPass(copyFramebuffer, copyProgram, destination, width, height);
  copyProgram.setTexture("uSrcTex", source, 0);
  endPass(copyFramebuffer, copyProgram, 1);
  return 0;
}

bool _GX_NEW_BEAUTIFY_T::loadBuiltinLUT(const char* name, GXGLTexture& table) {
  std::shared_ptr<dovoradad::ar::GXMemoryBuffer> bytes;
  if (!dovoradad::ar::LoadBuiltinResource(name, bytes)) {
    DZ_LOGE("decrpyt failed.");
    return false;
  }
  // The side limit is the smaller of 4096 and what the device takes: a device maximum of 2048
  // refuses a 4096 table. If the query leaves 0, 4096 applies.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  dovoradad::ar::GXImagePtr image;
  if (!dovoradad::ar::DecodePackageImage(bytes, image, 3,
                                         std::min<int>(kMaxLookupTableSide, limit > 0 ? limit : kMaxLookupTableSide))) {
    DZ_LOGE("parse lookup table failed: %s", name);
    return false;
  }
  // Nearest filtering returns the table's entries as stored, with no mixing of neighbours. GL
  // copies the pixels during the upload, so the image can be released on return.
  return table.createWithFilter(GL_RGB, GL_NEAREST, image->width, image->height, image->data);
}

uint32_t _GX_NEW_BEAUTIFY_T::getFallbackMask() {
  const bool on = whitenSkinMaskOn();
  const int key = on ? 0 : 1;
  // A reference into the map, so the assignment below is what caches the texture. There are at
  // most two entries: key 0 holds level 255 for the skin mask setting on, key 1 level 0 for off.
  auto& slot = fallbackMasks[key];
  if (slot && slot->m_textureId != 0) return slot->m_textureId;
  slot = std::make_shared<GXGLTexture>();
  const unsigned char level = on ? 255 : 0;
  // One texel is enough: sampling reads the same level everywhere, so the mask rotation has no
  // effect on it.
  slot->createWithFilter(GL_LUMINANCE, GL_LINEAR, 1, 1, &level);
  return slot->m_textureId;
}

// ---- the family's processing paths ----

int _GX_NEW_BEAUTIFY_T::processTexture(uint32_t source, int width, int height, int rotate,
                                       const du_zadero_human_action_t* detection,
                                       uint32_t destination, du_zadero_human_action_t* detectionOut,
                                       unsigned char* outputBuffer, int outputFormat) {
  if (width <= 0 || height <= 0) {
    DZ_LOGE("beautify process: invalid size %d x %d", width, height);
    return -1;
  }
  // Strengths up to 0.005 count as off, which spares the mask update when no setting needs it.
  const bool skinNeeded = whitenSkinMaskOn() && whitenStrength > 0.005f;
  const bool backgroundNeeded = bokehStrength > 0.005f;
  std::shared_ptr<dovoradad::beautify::MaskRender> masks;
  if (!skinNeeded && !backgroundNeeded) {
    // Clears what an earlier frame left, or render would go on using an outdated mask.
    skinMask = backgroundMask = {};
  } else {
    // render makes this check too, but the mask work comes before it and needs the context as
    // well.
    if (!dovoradad::CheckGLCallingEnvironment(glGuard, "render")) return -100;
    masks = getMaskRender();
    masks->UpdateSegmentMasks(detection, width, height, rotate);
    const dovoradad::ar::effect::GXFrameMasks frame = masks->currentMasks();
    // A mask that is not needed is set to an empty one, id 0, even if the renderer has it.
    skinMask = skinNeeded ? frame.get(dovoradad::ar::effect::kMaskSkin)
                          : dovoradad::ar::effect::GXMaskTexture();
    backgroundMask = backgroundNeeded ? frame.get(dovoradad::ar::effect::kMaskFigure)
                                      : dovoradad::ar::effect::GXMaskTexture();
  }
  const int result = render(source, width, height, rotate, destination, detection, detectionOut,
                            outputBuffer, outputFormat, std::make_shared<GXExtraInfo>());
  // Runs after a failed render as well, since the result is returned afterwards.
  if (masks) masks->ClearMaskUpdated();
  return result;
}

int _GX_NEW_BEAUTIFY_T::processBuffer(const unsigned char* image, int pixelFormat, int width,
                                      int height, int stride, int rotate,
                                      const du_zadero_human_action_t* detection,
                                      unsigned char* outputImage, int outputFormat,
                                      du_zadero_human_action_t* detectionOut) {
  if (!image || !outputImage) return -1;
  if (width <= 0 || height <= 0) return -1;
  if (!dovoradad::CheckGLCallingEnvironment(glGuard, "process buffer")) return -100;
  unsigned char* rgba = nullptr;
  const int converted = dovoradad::ConvertBufferToRGBA(image, pixelFormat, width, height, stride, &rgba);
  if (converted != 0 || !rgba) {
    DZ_LOGE("get RGBA image failed: %d\n", converted);
    return converted != 0 ? converted : -4;
  }
  // The conversion may hand back the caller's own pointer instead of a new buffer. Ownership is
  // taken just in the second case; deleting the caller's image would corrupt its memory.
  std::unique_ptr<unsigned char[]> owned(rgba != image ? rgba : nullptr);
  // A texture of another size is dropped and made again below; one that fits is kept, so a steady
  // stream of equal frames allocates no new textures.
  for (auto* slot : {&inputTexture, &outputTexture}) {
    if (*slot && ((*slot)->width() != width || (*slot)->height() != height)) slot->reset();
  }
  if (inputTexture) {
    inputTexture->update(rgba);
  } else {
    inputTexture = std::make_unique<dovoradad::GXTextureObject>();
    inputTexture->create(width, height, 6, rgba);
  }
  if (!outputTexture) {
    outputTexture = std::make_unique<dovoradad::GXTextureObject>();
    // Created without pixels, because render draws into it before it is read.
    outputTexture->create(width, height, 6, nullptr);
  }
  GLuint in = 0, out = 0;
  inputTexture->getId(&in);
  outputTexture->getId(&out);
  // Passing outputImage as the output buffer is what makes render read the result back into the
  // caller's memory.
  return processTexture(in, width, height, rotate, detection, out, detectionOut, outputImage,
                        outputFormat);
}
