/*
 * Blurs a frame in a chain of GL passes steered by a mask texture, or copies the frame when the
 * blur cannot run. The setters store values for the next process call, and setMode also frees the
 * objects of the mode not in use. From those values process builds the mask matrix, lets prepare
 * ready the textures and programs of the current mode, and runs that mode's passes. A pass is
 * bindPass, then its uniforms, then drawPass; its work texture feeds later passes until the last
 * one draws into dst. That last pass samples src again, so src and dst must be different textures.
 */
#include "beautify/filters/bokeh_filter.h"

#include <cmath>

#include "beautify/filters/filter_support.h"
#include "gl/gl_quad.h"
#include "gl/gl_texture.h"
#include "gl/mask_placement.h"
#include "resources/builtin_resource_store.h"

namespace dovoradad {
namespace beautify {

namespace {

// The position in this list is the program index that runMode0 uses, so the names must stay in
// pass order.
const char* const kBokehShaders0[GXBokehFilter::kPrograms0] = {"changeAlpha", "bokehFilter",
                                                               "bokehBright", "bokehProcess"};
// Entries 1 to 3 must stay in the order R, G, B, because runMode1 picks them as 1 + channel.
const char* const kBokehShaders1[GXBokehFilter::kPrograms1] = {"trickHDR", "dofHoriR", "dofHoriG",
                                                               "dofHoriB", "dofVert"};

}  // namespace

// Writes all nine entries of m in either branch. For rotation 1, c is about 0 and s about 1, so
// (x, y) maps to (1 - y, x): the corner (0, 0) goes to (1, 0).
void GXBokehFilter::SegRotation(int rotation, float m[9]) {
  if (rotation == 0) {
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) m[i] = identity[i];
    return;
  }
  const float a = static_cast<float>(rotation) * 1.5707964f;
  const float c = std::cos(a), s = std::sin(a);
  // The last three-entry column is the shift that keeps the centre in place. For x at (0.5, 0.5),
  // 0.5c - 0.5s plus 0.5 + 0.5s - 0.5c leaves 0.5 at any angle.
  const float turned[9] = {c, s, 0, -s, c, 0, 0.5f + 0.5f * s - 0.5f * c, 0.5f - 0.5f * c - 0.5f * s, 1};
  for (int i = 0; i < 9; ++i) m[i] = turned[i];
}

// The values stay until the next call, and setMaskTexture does not reset them, so a mask with
// another size or position needs a new placement too.
void GXBokehFilter::setMaskPlacement(float offsetX, float offsetY, float scaleX, float scaleY,
                                     int maskWidth, int maskHeight) {
  placement_[0] = offsetX, placement_[1] = offsetY, placement_[2] = scaleX, placement_[3] = scaleY;
  maskSize_[0] = maskWidth, maskSize_[1] = maskHeight;
}

// Setting the same mode again keeps its own objects. Going from 0 to 1 and back makes prepare
// build the mode-0 set again. Other values free nothing, and process then copies the frame.
void GXBokehFilter::setMode(int mode) {
  mode_ = mode;
  if (mode == 1) releaseMode(0);
  if (mode == 0) releaseMode(1);
}

// Any value other than 0 selects the mode-1 set.
void GXBokehFilter::releaseMode(int mode) {
  if (mode == 0) {
    for (GXGLTexture& t : textures0_) t.release();
    for (GXGLShaderProgram& p : programs0_) p.release();
  } else {
    for (GXGLTexture& t : textures1_) t.release();
    for (GXGLShaderProgram& p : programs1_) p.release();
  }
}

void GXBokehFilter::releaseGL() {
  framebuffer_.release();
  quadBuffer_.release();
  releaseMode(0);
  releaseMode(1);
}

// Yields 0, which is no GL object, for an unknown mode or an index out of range: programId(0, 4)
// is 0 because mode 0 has indices 0 to 3.
GLuint GXBokehFilter::programId(int mode, int index) const {
  if (mode == 0 && index >= 0 && index < kPrograms0) return programs0_[index].id();
  if (mode == 1 && index >= 0 && index < kPrograms1) return programs1_[index].id();
  return 0;
}

// The limits differ from those of the programs, since the last pass of a mode draws into dst and
// needs no work texture.
GLuint GXBokehFilter::textureId(int mode, int index) const {
  if (mode == 0 && index >= 0 && index < kTextures0) return textures0_[index].m_textureId;
  if (mode == 1 && index >= 0 && index < kTextures1) return textures1_[index].m_textureId;
  return 0;
}

// Readies the work textures at frame size and the programs of one mode, and is true only if all of
// them succeeded. The caller must have ruled out modes other than 0 and 1, as anything but 0 is
// taken for mode 1 here.
bool GXBokehFilter::prepare(int mode, int width, int height) {
  GXGLTexture* textures = mode == 0 ? textures0_ : textures1_;
  GXGLShaderProgram* programs = mode == 0 ? programs0_ : programs1_;
  const char* const* names = mode == 0 ? kBokehShaders0 : kBokehShaders1;
  const int textureCount = mode == 0 ? kTextures0 : kTextures1;
  const int programCount = mode == 0 ? kPrograms0 : kPrograms1;
  bool ready = true;
  // The call stands before && ready, so the remaining items are still attempted after one has
  // failed.
  for (int i = 0; i < textureCount; ++i) ready = EnsureWorkTexture(textures[i], width, height) && ready;
  for (int i = 0; i < programCount; ++i)
    ready = EnsureProgram(programs[i], PassThroughVertexShader, GetBuiltinScriptString(names[i]),
                          names[i]) && ready;
  return ready;
}

// Makes target the render target and program the current one. It has to come before the uniforms
// of the pass, because glUniform calls act on the program in use.
void GXBokehFilter::bindPass(GXGLShaderProgram& program, GLuint target, int width, int height) {
  framebuffer_.bindTexture(target, width, height);
  program.use();
  // Passes whose shader has no use for the step leave it out.
  const GLint step = glGetUniformLocation(program.id(), "uOffsetStep");
  // The step is one texel in texture coordinates: for 1280 x 720 about 0.00078 and 0.00139.
  if (step >= 0) glUniform2f(step, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
}

void GXBokehFilter::drawPass(GXGLShaderProgram& program) {
  SetupQuadAttributes(quadBuffer_, program, "aPosition", "aTexCoord");
  // Four vertices as a strip give two triangles, which form the quad.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // With a buffer left bound, later code that passes client-memory vertex pointers would have them
  // read as offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  program.disableVertexAttributes();
  framebuffer_.unbind(0);
}

// The passes form a chain: changed is made from src and the mask, filtered from changed, and
// highlight from filtered. None can move ahead of the one it reads.
void GXBokehFilter::runMode0(GLuint src, int width, int height, GLuint dst) {
  GXGLTexture& changed = textures0_[0];
  GXGLTexture& filtered = textures0_[1];
  GXGLTexture& highlight = textures0_[2];
  bindPass(programs0_[0], changed.m_textureId, width, height);
  programs0_[0].setTexture("uSrcTex", src, 0);
  programs0_[0].setTexture("uMaskTex", maskTexture_, 1);
  programs0_[0].setUniformMatrix3fv("uSegRot", segRotation_);
  drawPass(programs0_[0]);

  bindPass(programs0_[1], filtered.m_textureId, width, height);
  programs0_[1].setTexture("uChangedAlphaTex", changed.m_textureId, 0);
  // The radius grows linearly with strength: 0.5 gives 4.0.
  programs0_[1].setUniform1f("uRadius", strength_ * 8.0f);
  drawPass(programs0_[1]);

  bindPass(programs0_[2], highlight.m_textureId, width, height);
  programs0_[2].setTexture("uFilterTex", filtered.m_textureId, 0);
  drawPass(programs0_[2]);

  // Combines src, changed and highlight. The filtered texture reaches dst only by way of
  // highlight.
  bindPass(programs0_[3], dst, width, height);
  programs0_[3].setTexture("uSrcTex", src, 0);
  programs0_[3].setTexture("uChangedAlphaTex", changed.m_textureId, 1);
  programs0_[3].setTexture("uBrightFilterTex", highlight.m_textureId, 2);
  drawPass(programs0_[3]);
}

// The first pass turns src into the hdr texture, three passes then blur it sideways, one per
// colour channel, and the last joins them. The mask is used only in that last pass.
void GXBokehFilter::runMode1(GLuint src, int width, int height, GLuint dst) {
  GXGLTexture& hdr = textures1_[0];
  bindPass(programs1_[0], hdr.m_textureId, width, height);
  programs1_[0].setTexture("uSrcTex", src, 0);
  programs1_[0].setUniform1f("uStrength", strength_);
  drawPass(programs1_[0]);
  // Program and texture share the index 1 + channel, so channel 2 draws with dofHoriB into
  // textures1_[3].
  for (int channel = 0; channel < 3; ++channel) {
    GXGLShaderProgram& program = programs1_[1 + channel];
    bindPass(program, textures1_[1 + channel].m_textureId, width, height);
    program.setTexture("uHDRTex", hdr.m_textureId, 0);
    program.setUniform1f("uRadius", strength_ * 2.0f);
    drawPass(program);
  }
  // Reads five textures at once, so each needs a unit number of its own, 0 to 4. The radius
  // matches that of the horizontal passes, strength 0.5 giving 1.0 in both directions.
  GXGLShaderProgram& vertical = programs1_[4];
  bindPass(vertical, dst, width, height);
  vertical.setTexture("uHoriRTex", textures1_[1].m_textureId, 0);
  vertical.setTexture("uHoriGTex", textures1_[2].m_textureId, 1);
  vertical.setTexture("uHoriBTex", textures1_[3].m_textureId, 2);
  vertical.setTexture("uSrcTex", src, 3);
  vertical.setTexture("uMaskTex", maskTexture_, 4);
  vertical.setUniform1f("uRadius", strength_ * 2.0f);
  vertical.setUniformMatrix3fv("uSegRot", segRotation_);
  drawPass(vertical);
}

int GXBokehFilter::process(GLuint src, int width, int height, GLuint dst, int rotation) {
  LogGLError("before bokeh");
  // Tested first, so without a mask the frame is copied whatever the mode or strength. Blending is
  // switched off because it would mix the copy with what dst already holds.
  if (maskTexture_ == 0) {
    glDisable(GL_BLEND);
    copier_.copy(src, width, height, dst);
  } else if (mode_ != 0 && mode_ != 1) {
    PassThrough(copier_, src, width, height, dst, "bokeh", "unknown mode");
  } else if (!std::isfinite(strength_)) {
    PassThrough(copier_, src, width, height, dst, "bokeh", "strength not finite");
  } else {
    // The turn is written afresh on each frame before the placement is worked in, so nothing from
    // the previous frame's matrix carries over.
    SegRotation(rotation, segRotation_);
    PlaceMaskMatrix(rotation, width, height, placement_[0], placement_[1], placement_[2],
                    placement_[3], maskSize_[0], maskSize_[1], segRotation_);
    // Drawing starts only once the whole set is ready, so a missing program cannot leave a
    // half-finished chain in dst.
    if (!prepare(mode_, width, height)) {
      PassThrough(copier_, src, width, height, dst, "bokeh", "missing program or texture");
    } else if (mode_ == 0) {
      runMode0(src, width, height, dst);
    } else {
      runMode1(src, width, height, dst);
    }
  }
  LogGLError("end bokeh");
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
