// The makeup renderer's small full-frame passes: copy, fill, the lip-only
// light blur and smoothing, and the eye mask; and the draw entry points every
// makeup draw goes through.
#include <string>

#include "gl/gl_quad.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr const char* kCopyVertex =
    "precision highp float;\n"
    "attribute vec4 aPosition;\n"
    "attribute vec2 aTexCoord;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_Position = aPosition;\n"
    "    vTexCoord = aTexCoord;\n"
    "}\n";
constexpr const char* kCopyFragment =
    "precision mediump float;\n"
    "uniform sampler2D uSrcTex;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(uSrcTex, vTexCoord);\n"
    "}\n";
constexpr const char* kFillVertex =
    "attribute vec4 aPosition;\n"
    "void main() {\n"
    "    gl_Position = aPosition;\n"
    "}\n";
constexpr const char* kFillFragment =
    "precision mediump float;\n"
    "uniform vec4 uColor;\n"
    "void main() {\n"
    "    gl_FragColor = uColor;\n"
    "}\n";
constexpr const char* kSmoothLipVertex =
    "attribute vec4 aPosition;\n"
    "varying vec2 vTexCoord;\n"
    "void main() {\n"
    "    gl_Position = vec4(aPosition.xy, 0.0, 1.0);\n"
    "    vTexCoord = aPosition.xy * 0.5 + 0.5;\n"
    "}\n";

// Builds a program from two built-in texts once; false while it has none.
bool EnsureBuiltinProgram(GXGLShaderProgram& program, const char* vertexName,
                          const char* fragmentName) {
  // A program that failed to build is tried again on the next call, since only a non-zero id ends
  // the work here.
  if (program.id() != 0) return true;
  const std::string vertex = GetBuiltinScriptString(vertexName);
  const std::string fragment = GetBuiltinScriptString(fragmentName);
  if (vertex.empty() || fragment.empty()) return false;
  return program.create(vertex, fragment);
}

void UnbindMeshBuffers() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace

// Makes the texture match the frame size, recreating it when either side differs. A texture that
// already fits comes back with its old contents, so a pass that does not cover the whole frame has
// to clear or copy into it first.
bool EnsureFrameTexture(GXGLTexture& texture, int width, int height) {
  if (texture.m_textureId != 0 && texture.m_width == width && texture.m_height == height)
    return true;
  return texture.createWithFilter(GL_RGBA, GL_LINEAR, width, height, nullptr);
}

// The null pointer is offset 0 in the bound element buffer, so the caller binds its 16-bit index
// list, the program and the attributes beforehand. An empty list draws nothing and is not counted
// in drawCalls.
void FaceMorphRenderer::drawTriangles(GLsizei count) {
  if (count <= 0) return;
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, nullptr);
  ++drawCalls;
}

void FaceMorphRenderer::drawQuadStrip() {
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  ++drawCalls;
}

// Creates a 1x1 texture of zero bytes on first use and hands out the same id from then on. The
// format matters only in that first call, so one texture object should serve one format.
GLuint FaceMorphRenderer::placeholder(GXGLTexture& texture, GLenum format) {
  if (texture.m_textureId == 0) {
    const unsigned char zero[4] = {0, 0, 0, 0};
    texture.createWithFilter(format, GL_LINEAR, 1, 1, zero);
  }
  return texture.m_textureId;
}

// Draws into whatever framebuffer the caller has bound, and draws nothing when the program cannot
// be built. It changes the current program and leaves unit 0 without a texture, so callers set up
// their own program and textures after it.
void FaceMorphRenderer::copyTexture(GLuint source) {
  if (copyProgram.id() == 0 && !copyProgram.create(kCopyVertex, kCopyFragment)) return;
  copyProgram.use();
  // With a buffer still bound, the quad arrays' addresses would be taken as offsets into that
  // buffer.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  copyProgram.setVertexAttribute("aPosition", 2, QuadPositions);
  copyProgram.setVertexAttribute("aTexCoord", 2, QuadTexCoords);
  copyProgram.setTexture("uSrcTex", source, 0);
  drawQuadStrip();
  copyProgram.disableVertexAttributes();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Binds and unbinds frameBuffer itself, so a caller that goes on drawing to the same texture must
// bind it again afterwards.
void FaceMorphRenderer::fillColor(GXGLTexture& texture, const float color[4]) {
  if (fillProgram.id() == 0 && !fillProgram.create(kFillVertex, kFillFragment)) return;
  if (!frameBuffer.bindTexture(texture.m_textureId, texture.m_width, texture.m_height)) return;
  fillProgram.use();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  fillProgram.setVertexAttribute("aPosition", 2, QuadPositions);
  fillProgram.setUniform4fv("uColor", color);
  drawQuadStrip();
  fillProgram.disableVertexAttributes();
  frameBuffer.unbind(-1);
}

// Keeps one index buffer for all faces and rebuilds it only when the face count or the points per
// face change. `count` is written only on a rebuild, so it must live as long as the buffer does.
bool FaceMorphRenderer::ensureIndexList(GXGLBufferObj& buffer, const uint16_t* list, int length,
                                        int faceCount, std::pair<int, int>& builtFor, int& count) {
  const std::pair<int, int> wanted{faceCount, verticesPerFace};
  if (buffer.getId() != 0 && builtFor == wanted) return true;
  const std::vector<uint16_t> indices = RepeatIndexList(list, length, faceCount, verticesPerFace);
  if (indices.empty()) {
    DZ_LOGE("makeup index list for %d faces of %d points does not fit", faceCount, verticesPerFace);
    return false;
  }
  if (!buffer.create(GL_ELEMENT_ARRAY_BUFFER, static_cast<int64_t>(indices.size() * 2),
                     indices.data(), GL_STATIC_DRAW))
    return false;
  // Recorded only after a successful upload, so a failed build does not pass for the wanted one on
  // the next call.
  count = static_cast<int>(indices.size());
  builtFor = wanted;
  return true;
}

// Blurs in two steps, source to blurTexture1 and then blurTexture1 to blurTexture2. The second
// step writes only inside the lip triangles and nothing clears the rest, so blurTexture2 may be
// read only through the same triangles, as smoothLip does.
void FaceMorphRenderer::lightBlur(GLuint source, int width, int height, int faceCount) {
  if (positionBuffer.getId() == 0 ||
      !ensureIndexList(lipIndexBuffer, kLipIndices, 192, faceCount, lipBuiltFor, lipIndexCount))
    return;
  if (!EnsureBuiltinProgram(lightBlurProgram, "lightBlurVS", "lightBlurFS")) return;
  if (!EnsureFrameTexture(blurTexture1, width, height) ||
      !EnsureFrameTexture(blurTexture2, width, height))
    return;
  // Horizontal over the whole frame.
  frameBuffer.bindTexture(blurTexture1.m_textureId, width, height);
  lightBlurProgram.use();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  lightBlurProgram.setVertexAttribute("aPosition", 2, QuadPositions);
  // Two pixels in texture coordinates: a width of 1000 gives 0.002. The other offset stays zero,
  // which keeps each step to one direction.
  lightBlurProgram.setUniform1f("widthOffset", 2.0f / static_cast<float>(width));
  lightBlurProgram.setUniform1f("heightOffset", 0.0f);
  lightBlurProgram.setTexture("inputImageTexture", source, 0);
  drawQuadStrip();
  lightBlurProgram.disableVertexAttributes();
  frameBuffer.unbind(-1);
  // Vertical on the lips only.
  frameBuffer.bindTexture(blurTexture2.m_textureId, width, height);
  positionBuffer.bind();
  lightBlurProgram.setVertexAttribute("aPosition", 3, nullptr);
  lightBlurProgram.setUniform1f("widthOffset", 0.0f);
  lightBlurProgram.setUniform1f("heightOffset", 2.0f / static_cast<float>(height));
  lightBlurProgram.setTexture("inputImageTexture", blurTexture1.m_textureId, 0);
  lipIndexBuffer.bind();
  drawTriangles(lipIndexCount);
  UnbindMeshBuffers();
  lightBlurProgram.disableVertexAttributes();
  frameBuffer.unbind(-1);
}

// Leaves the frame with smoothed lips in smoothedLipTexture and returns 1; on 0 the caller goes on
// with the plain source. It needs the face meshes uploaded first, because the lips are drawn from
// positionBuffer.
int FaceMorphRenderer::smoothLip(GLuint source, int width, int height, int faceCount,
                                 float strength) {
  // Compared as double: 0.01f is slightly below 0.01, so a strength of exactly 0.01f also skips
  // the smoothing.
  if (static_cast<double>(strength) < 0.01) return 0;
  if (width <= 0 || height <= 0 || faceCount <= 0 || positionBuffer.getId() == 0) return 0;
  lightBlur(source, width, height, faceCount);
  if (lipIndexBuffer.getId() == 0 || blurTexture2.m_textureId == 0) return 0;
  if (smoothLipProgram.id() == 0) {
    const std::string fragment = GetBuiltinScriptString("smoothLip");
    if (fragment.empty() || !smoothLipProgram.create(kSmoothLipVertex, fragment)) return 0;
  }
  if (!EnsureFrameTexture(smoothedLipTexture, width, height)) return 0;
  if (!smoothFrameBuffer.bindTexture(smoothedLipTexture.m_textureId, width, height)) return 0;
  // The copy supplies every pixel outside the lips; the triangles drawn next replace only the lip
  // area.
  copyTexture(source);
  smoothLipProgram.use();
  positionBuffer.bind();
  smoothLipProgram.setVertexAttribute("aPosition", 3, nullptr);
  smoothLipProgram.setTexture("inputImageTexture", source, 0);
  smoothLipProgram.setTexture("uBlurTexture", blurTexture2.m_textureId, 1);
  smoothLipProgram.setUniform1f("strength", strength);
  lipIndexBuffer.bind();
  drawTriangles(lipIndexCount);
  UnbindMeshBuffers();
  smoothLipProgram.disableVertexAttributes();
  smoothFrameBuffer.unbind(-1);
  glFlush();
  return 1;
}

// Draws the eye bands of all faces into eyeMaskTexture from the built-in mask image. On false the
// mask must not be used for this frame; renderBatch then leaves the eyeball layer out.
bool FaceMorphRenderer::genEyeMask(int width, int height, int faceCount) {
  // Every buffer the draw binds must exist: an attribute with no buffer
  // bound would read client memory at address 0.
  if (eyeballPositionBuffer.getId() == 0 || positionBuffer.getId() == 0 ||
      standardTexCoordFullBuffer.getId() == 0 || width <= 0 || height <= 0)
    return false;
  if (!ensureIndexList(eyeBandIndexBuffer, kEyeBandIndices, 120, faceCount, eyeBandBuiltFor,
                       eyeBandIndexCount))
    return false;
  if (!EnsureBuiltinProgram(eyeMaskProgram, "genEyeMaskVS", "genEyeMaskFS")) return false;
  if (eyeMaskSource.m_textureId == 0 && !LoadBuiltinTexture("eyeMask", eyeMaskSource)) return false;
  if (!EnsureFrameTexture(eyeMaskTexture, width, height)) return false;
  // The texture is reused between frames and the draw covers only the eye bands, so without the
  // clear the eyes of an earlier frame would remain in the mask.
  const float clear[4] = {0, 0, 0, 0};
  fillColor(eyeMaskTexture, clear);
  // Bound again because fillColor has just unbound frameBuffer.
  frameBuffer.bindTexture(eyeMaskTexture.m_textureId, width, height);
  eyeMaskProgram.use();
  positionBuffer.bind();
  eyeMaskProgram.setVertexAttribute("aPosition", 3, nullptr);
  standardTexCoordFullBuffer.bind();
  eyeMaskProgram.setVertexAttribute("aStandardFaceUV", 2, nullptr);
  eyeMaskProgram.setTexture("uStandardEyeMaskTex", eyeMaskSource.m_textureId, 1);
  eyeMaskProgram.setUniform2f("uMaskSize", 290.0f, 44.0f);
  eyeMaskProgram.setUniform2f("uMaskOffset", 239.0f, 520.0f);
  eyeMaskProgram.setUniform2f("uStandardSize", 750.0f, 1334.0f);
  eyeBandIndexBuffer.bind();
  drawTriangles(eyeBandIndexCount);
  eyeMaskProgram.disableVertexAttributes();
  UnbindMeshBuffers();
  frameBuffer.unbind(-1);
  return true;
}

}  // namespace dovoradad
