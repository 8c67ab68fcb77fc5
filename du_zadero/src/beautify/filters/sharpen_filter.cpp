/*
 * Sharpens a frame in one full-screen pass that reads the frame together with a mask of its faces.
 * process clears the mask texture, has drawFaceMask add the faces one after another, then hands
 * src and mask to the sharpen program. The first face drawn also fills the index and
 * standard-coordinate buffers, which later faces and frames reuse; the positions are uploaded
 * again for each face. The GL context must be current throughout.
 */
#include "beautify/filters/sharpen_filter.h"

#include "beautify/filters/face_mesh.h"
#include "beautify/filters/filter_support.h"
#include "gl/gl_quad.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

namespace {

// Mesh points pass through unchanged, so they have to arrive in clip space; the attribute is fed
// two floats and GL fills in z = 0 and w = 1.
const char* const kSharpenMaskVertex =
    "attribute vec4 aPosition;\n"
    "attribute vec2 aStandardTexCoord;\n"
    "varying vec2 vStandardTexCoord;\n"
    "void main() {\n"
    "  gl_Position = aPosition;\n"
    "  vStandardTexCoord = aStandardTexCoord;\n"
    "}\n";
const char* const kSharpenMaskFragment =
    "precision mediump float;\n"
    "varying vec2 vStandardTexCoord;\n"
    "uniform sampler2D uStandardMaskTex;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(uStandardMaskTex, vStandardTexCoord);\n"
    "}\n";

}  // namespace

GXSharpenFilter::~GXSharpenFilter() {
  DeleteBuffer(positionBuffer_);
  DeleteBuffer(standardBuffer_);
  DeleteBuffer(indexBuffer_);
}

void GXSharpenFilter::drawFaceMask(const du_zadero_face_t& face, int width, int height) {
  std::vector<uint16_t> ring;
  // The ring is requested only until the index buffer exists, because the triangles built from it
  // serve the later faces too.
  BuildFaceMeshPoints(face, width, height, points_, indexBuffer_ == 0 ? &ring : nullptr);
  if (indexBuffer_ == 0) {
    std::vector<uint16_t> indices;
    std::vector<float> standard;
    BuildFaceMeshTopology(ring, false, "tarvelo sharpen get face key points failed.", indices,
                          standard);
    meshIndexCount_ = static_cast<int>(indices.size());
    UploadBuffer(indexBuffer_, GL_ELEMENT_ARRAY_BUFFER, indices.size() * 2, indices.data(),
                 GL_STATIC_DRAW);
    UploadBuffer(standardBuffer_, GL_ARRAY_BUFFER, standard.size() * 4, standard.data(),
                 GL_STREAM_DRAW);
  }
  UploadBuffer(positionBuffer_, GL_ARRAY_BUFFER, points_.size() * 4, points_.data(), GL_STREAM_DRAW);
  // A failed load leaves the texture name at 0, so the next face tries again.
  if (standardMaskTexture_.m_textureId == 0 &&
      !LoadBuiltinMaskTexture("sharpen_face_mask", standardMaskTexture_, "tarvelo sharpen ")) {
    DZ_LOGE("tarvelo sharpen load standard face mask texture failed.");
    return;
  }
  if (!EnsureProgram(maskProgram_, kSharpenMaskVertex, kSharpenMaskFragment, "sharpen mask"))
    return;
  // There is no clear here: the target already holds the faces drawn before this one in the same
  // frame.
  framebuffer_.bindTexture(faceMaskTexture_.m_textureId, width, height);
  maskProgram_.use();
  glBindBuffer(GL_ARRAY_BUFFER, positionBuffer_);
  maskProgram_.setVertexAttribute("aPosition", 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, standardBuffer_);
  maskProgram_.setVertexAttribute("aStandardTexCoord", 2, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  maskProgram_.setTexture("uStandardMaskTex", standardMaskTexture_.m_textureId, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glDrawElements(GL_TRIANGLES, meshIndexCount_, GL_UNSIGNED_SHORT, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  maskProgram_.disableVertexAttributes();
  framebuffer_.unbind(0);
}

int GXSharpenFilter::process(GLuint src, int width, int height, GLuint dst,
                             const du_zadero_face_t* faces, int faceCount) {
  faceCount = UsableFaceCount(faces, faceCount);
  EnsureWorkTexture(faceMaskTexture_, width, height);
  const float clear[4] = {0, 0, 0, 0};
  // Zeroing first drops the previous frame's faces; with no usable face the mask stays zero
  // everywhere.
  framebuffer_.bindTexture(faceMaskTexture_.m_textureId, width, height);
  framebuffer_.clear(clear);
  framebuffer_.unbind(0);
  for (int i = 0; i < faceCount; ++i) drawFaceMask(faces[i], width, height);

  // The define has to stand ahead of the script text and end with its own newline, or the script's
  // first line would become part of it.
  if (!EnsureProgram(sharpenProgram_, GetBuiltinScriptString("sharpenVS"),
                     "#define GX_SHARPEN_USE_MASK \n" + GetBuiltinScriptString("sharpenFS"),
                     "sharpen")) {
    PassThrough(copier_, src, width, height, dst, "sharpen", "no program");
    return 0;
  }
  framebuffer_.bindTexture(dst, width, height);
  sharpenProgram_.use();
  sharpenProgram_.setTexture("src_tex", src, 0);
  sharpenProgram_.setTexture("mask_tex", faceMaskTexture_.m_textureId, 1);
  // Receives the face count itself, so it is 0 without faces and 2 with two.
  sharpenProgram_.setUniform1i("useMask", faceCount);
  sharpenProgram_.setUniform1f("u_strength", strength_);
  // One texel in texture coordinates: a width of 1280 gives 0.00078125.
  sharpenProgram_.setUniform1f("width_offset", 1.0f / static_cast<float>(width));
  sharpenProgram_.setUniform1f("height_offset", 1.0f / static_cast<float>(height));
  DrawClientQuad(sharpenProgram_, "aPosition", "aTexCoord");
  framebuffer_.unbind(0);
  return 0;
}

}  // namespace beautify
}  // namespace dovoradad
