/*
 * Converts between YUV buffers in memory and RGBA textures by drawing quads through shaders.
 * Towards YUV, the luma and then the chroma are drawn into RGBA textures whose texels each carry
 * four output bytes, and the result is read back into the caller's rows. Towards RGBA, the planes
 * are uploaded as two textures and drawn once into the caller's texture, with optional turn and
 * mirror. One handle keeps the textures, framebuffer, quad and programs, and builds a program when
 * a mode first needs it. They belong to the context that was current at construction, so the
 * conversions check it first and answer -100 when the check fails.
 */
#include "gl/gl_color_convert.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "du_zadero_image.h"
#include "dz/sanitizers.h"
#include "gl/eagl_context.h"
#include "gl/gl_quad.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

#if DZ_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace dovoradad {

namespace {

constexpr char kOddSizeMessage[] =
    "do not support odd width or odd height NV21/NV12/YUV cvtcolor";

// Rounds up for positive values: 10 bytes in texels of 4 give (10 + 3) / 4 = 3.
int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Re-specifies a texture only when its size changes.
void SizeTexture(GXGLTexture& texture, int width, int height) {
  // Frames of one size keep their storage from call to call. The null pixels leave new storage
  // undefined, which is fine for textures that are drawn or uploaded before they are read.
  if (texture.m_width != width || texture.m_height != height) {
    texture.update(width, height, nullptr);
  }
}

// Copies rows of row_bytes from a source at source_step to a destination at
// destination_step.
void CopyRows(const unsigned char* source, int64_t source_step, unsigned char* destination,
              int64_t destination_step, int64_t row_bytes, int rows) {
  // The steps are 64-bit, so the row offsets do not overflow an int on large images. Bytes between
  // row_bytes and the step stay untouched, and the two areas must not overlap.
  for (int r = 0; r < rows; ++r) {
    std::memcpy(destination + r * destination_step, source + r * source_step,
                static_cast<size_t>(row_bytes));
  }
}

// The four corners of the lower (V program) and upper (U program) halves.
const float kLowerHalf[8] = {-1, 0, -1, -1, 1, 0, 1, -1};
const float kUpperHalf[8] = {-1, 1, -1, 0, 1, 1, 1, 0};

}  // namespace

// Computes a x b x c for column-major matrices, where element col * 3 + row holds one entry, so c
// acts first on a coordinate. out may be the same array as a or b, which are read for the last
// time in the first loop, but not c.
void MultiplyMat3Triple(const float a[9], const float b[9], const float c[9], float out[9]) {
  float ab[9];
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[k * 3 + row] * b[col * 3 + k];
      ab[col * 3 + row] = sum;
    }
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += ab[k * 3 + row] * c[col * 3 + k];
      out[col * 3 + row] = sum;
    }
}

// GLSL wants #version ahead of everything else, so the define goes in after the first line break
// when there is such a line, and to the very front otherwise. The define has to end in a newline,
// or it would swallow the line after it.
std::string InsertShaderDefine(const std::string& text, const std::string& define) {
  if (text.find("#version") == std::string::npos) return define + text;
  const size_t line_break = text.find('\n');
  std::string out = text;
  out.insert(line_break == std::string::npos ? 0 : line_break + 1, define);
  return out;
}

// Tests the format, planes and strides, logs the first problem and returns -1. Odd sizes pass
// here, as the 4:2:0 conversions refuse those themselves.
int CheckMultiPlaneImage(const gx_multiplane_image_t* image) {
  if (image == nullptr) {
    DZ_LOGE("input multi plane image is null.");
    return -1;
  }
  const int format = image->pixel_format;
  if (format != GX_PIX_FMT_GRAY8 && format != GX_PIX_FMT_NV12 && format != GX_PIX_FMT_NV21) {
    DZ_LOGE("currently, only NV12/NV21 format supported.");
    return -1;
  }
  if (image->planes[0] == nullptr) {
    DZ_LOGE("multiplane image plane[0] should never be null.");
    return -1;
  }
  // The conversions take a single stride for both planes, so two different strides could not be
  // passed on. An absent second plane is accepted.
  if (image->planes[1] != nullptr && image->strides[1] != image->strides[0]) {
    DZ_LOGE("currently, plane 0 & plane 1 stride must be equal.");
    return -1;
  }
  // Rows are walked at the stride: a size or stride that does not describe
  // whole rows would reach past the planes.
  if (image->width <= 0 || image->height <= 0 || image->strides[0] < image->width) {
    DZ_LOGE("multiplane image of %d x %d with stride %d is invalid.", image->width,
            image->height, image->strides[0]);
    return -1;
  }
  return 0;
}

// Must run with the intended context current, as the GL objects are created in it. The textures
// start at 1 x 1 and get their real size on use. Inputs use nearest filtering so that neighbouring
// samples are not blended, and each luminance-alpha texel holds one pair of chroma bytes.
GXColorConvertHandle::GXColorConvertHandle()
    : m_context(eagl_current_context(), pthread_self()), m_gl(new GLObjects) {
  m_gl->yInput.createWithFilter(GL_LUMINANCE, GL_NEAREST, 1, 1, nullptr);
  m_gl->chromaInput.createWithFilter(GL_LUMINANCE_ALPHA, GL_NEAREST, 1, 1, nullptr);
  m_gl->yOutput.createWithFilter(GL_RGBA, GL_LINEAR, 1, 1, nullptr);
  m_gl->chromaOutput.createWithFilter(GL_RGBA, GL_LINEAR, 1, 1, nullptr);
  CreateQuadBuffer(m_gl->quad);
}

GXColorConvertHandle::~GXColorConvertHandle() {
  if (CheckGLContext(m_context, "destroyColorConvertHandle")) {
    m_gl.reset();
    return;
  }
  DZ_LOGE("OpenGL context invalid, resource would leak.");
  // The names may belong to objects of the context now current: leave them.
  GLObjects* abandoned = m_gl.release();
#if DZ_ADDRESS_SANITIZER
  // The objects are left behind on purpose, so the leak checker is told not to report them.
  __lsan_ignore_object(abandoned);
#endif
  (void)abandoned;
}

// Builds the programs of a mode on first use and returns early once they exist. True does not
// prove that a program linked, which is why GetColorConvertProgram() also tests the id. False
// means an unknown mode or no vertex script.
bool GXColorConvertHandle::PrepareColorConvertProgram(int mode) {
  GLObjects& gl = *m_gl;
  switch (mode) {
    case kConvertNV21ToRGBA:
      if (gl.nv21Program.id() != 0) return true;
      break;
    case kConvertNV12ToRGBA:
      if (gl.nv12Program.id() != 0) return true;
      break;
    case kConvertRGBAToNV21:
      if (gl.nv21ChromaProgram.id() != 0) return true;
      break;
    case kConvertRGBAToNV12:
      if (gl.nv12ChromaProgram.id() != 0) return true;
      break;
    case kConvertRGBAToI420:
      if (gl.uProgram.id() != 0 && gl.i420YProgram.id() != 0) return true;
      break;
    case kConvertRGBAToGray:
      if (gl.yProgram.id() != 0) return true;
      break;
    default:
      return false;
  }
  const std::string vertex = GetBuiltinScriptString("color_convert_v");
  if (vertex.empty()) {
    DZ_LOGE("get color convert vertex shader failed.");
    return false;
  }
  if (mode == kConvertNV21ToRGBA || mode == kConvertNV12ToRGBA) {
    char* text = nullptr;
    if (!GetBuiltinScript("nv21ToRGB", &text) || text == nullptr) {
      DZ_LOGE("nv21ToRGB shader not found!");
      return true;
    }
    const std::string fragment =
        std::string(mode == kConvertNV21ToRGBA ? "#define NV21\n" : "#define NV12\n") + text;
    // The script arrives in a malloc'd buffer that this method has to free; fragment already holds
    // its own copy.
    std::free(text);
    GXGLShaderProgram& program = mode == kConvertNV21ToRGBA ? gl.nv21Program : gl.nv12Program;
    if (program.create(vertex, fragment)) program.prefetchLocations();
    return true;
  }
  char* raw = nullptr;
  if (!GetBuiltinScript("rgb2yuv", &raw) || raw == nullptr) {
    DZ_LOGE("rgb2yuv shader not found!");
    return true;
  }
  const std::string text = raw;
  std::free(raw);
  // One script yields all the RGBA-to-YUV programs, with the define choosing which output it
  // computes. Locations are fetched only after a successful create.
  auto build = [&](GXGLShaderProgram& program, const char* define, bool prefetch) {
    if (program.create(PassThroughVertexShader, InsertShaderDefine(text, define)) && prefetch) {
      program.prefetchLocations();
    }
  };
  // I420 goes out in the limited range of the CPU I420 encoder (and of the
  // I420 decoders reading it back); the semi-planar and grey outputs keep
  // the full range of their CPU peers.
  if (mode == kConvertRGBAToI420) {
    if (gl.i420YProgram.id() == 0)
      build(gl.i420YProgram, "#define OUTPUT_Y\n#define VIDEO_RANGE\n", true);
  } else if (gl.yProgram.id() == 0) {
    // NV21, NV12 and grey share this luma program, so it is built by whichever of them comes
    // first.
    build(gl.yProgram, "#define OUTPUT_Y\n", true);
  }
  if (mode == kConvertRGBAToNV21) build(gl.nv21ChromaProgram, "#define OUTPUT_NV21\n", true);
  if (mode == kConvertRGBAToNV12) build(gl.nv12ChromaProgram, "#define OUTPUT_NV12\n", true);
  if (mode == kConvertRGBAToI420) {
    build(gl.uProgram, "#define OUTPUT_U\n#define VIDEO_RANGE\n", false);
    build(gl.vProgram, "#define OUTPUT_V\n#define VIDEO_RANGE\n", false);
  }
  return true;
}

// Serves the four modes that have one program of their own to hand out; I420 and grey end in the
// default case. The program returned is already in use, so the caller can set uniforms at once.
GXGLShaderProgram* GXColorConvertHandle::GetColorConvertProgram(int mode) {
  GXGLShaderProgram* program = nullptr;
  switch (mode) {
    case kConvertNV21ToRGBA: program = &m_gl->nv21Program; break;
    case kConvertNV12ToRGBA: program = &m_gl->nv12Program; break;
    case kConvertRGBAToNV21: program = &m_gl->nv21ChromaProgram; break;
    case kConvertRGBAToNV12: program = &m_gl->nv12ChromaProgram; break;
    default:
      DZ_LOGE("unknown conversion");
      return nullptr;
  }
  if (!PrepareColorConvertProgram(mode) || program->id() == 0) {
    DZ_LOGE("create shader program failed, mode: %d", mode);
    return nullptr;
  }
  program->use();
  return program;
}

int GXColorConvertHandle::ResizeColorConvert(int width, int height, int mode) {
  if (!CheckGLContext(m_context, "ResizeColorConvert")) return -100;
  // The range test covers the four modes that write YUV and needs NV12 and I420 to lie between its
  // two ends. Other modes resize nothing and return 0.
  if (mode >= kConvertRGBAToNV21 && mode <= kConvertRGBAToGray) {
    // Four luma bytes fit in one RGBA texel, so a 640 x 480 picture needs a target of 160 x 480.
    SizeTexture(m_gl->yOutput, CeilDiv(width, 4), height);
    if (mode == kConvertRGBAToNV21 || mode == kConvertRGBAToNV12) {
      // Interleaved chroma has as many bytes a row as luma but half the rows: 160 x 240 texels for
      // 640 x 480.
      SizeTexture(m_gl->chromaOutput, CeilDiv(width, 4), CeilDiv(height, 2));
    } else if (mode == kConvertRGBAToI420) {
      // A planar chroma row is half as long, so 80 texels carry 320 bytes. The full height makes
      // room for both planes, one above the other.
      SizeTexture(m_gl->chromaOutput, CeilDiv(width, 8), height);
    }
  }
  return 0;
}

// Sizes the textures of both directions ahead of the first frame. The chroma target gets the
// semi-planar shape, so an I420 conversion resizes it again.
int GXColorConvertHandle::SetSize(int width, int height) {
  if (!CheckGLContext(m_context, "ResizeColorConvert")) return -100;
  SizeTexture(m_gl->yOutput, CeilDiv(width, 4), height);
  SizeTexture(m_gl->chromaOutput, CeilDiv(width, 4), CeilDiv(height, 2));
  SizeTexture(m_gl->yInput, width, height);
  SizeTexture(m_gl->chromaInput, width / 2, height / 2);
  return 0;
}

// Draws and reads luma first, then chroma. stride counts bytes per luma row; semi-planar chroma
// uses the same stride, planar chroma half of it. Wrong arguments give -1, program trouble -4.
int GXColorConvertHandle::ConvertRGBATexture2YuvBuffer(int texture, int width, int height,
                                                       int stride, unsigned char* y,
                                                       unsigned char* chroma, int mode) {
  if (!CheckGLContext(m_context, "ConvertRGBATexture2YuvBuffer")) return -100;
  if (texture <= 0 || width <= 0) return -1;
  if (height <= 0 || y == nullptr || (chroma == nullptr && mode != kConvertRGBAToGray)) return -1;
  if (mode < kConvertRGBAToNV21 || mode > kConvertRGBAToGray || stride < width) return -1;
  // 4:2:0 planes of odd size would take rounded-up chroma rows past the
  // width x height x 3 / 2 bytes of the caller's buffer.
  if (mode != kConvertRGBAToGray && (width % 2 != 0 || height % 2 != 0)) {
    DZ_LOGE("%s", kOddSizeMessage);
    return -1;
  }
  // The passes below attach these textures at exactly the sizes set here, so this has to precede
  // them.
  ResizeColorConvert(width, height, mode);
  if (!PrepareColorConvertProgram(mode)) {
    DZ_LOGE("prepare GL shader program error.");
    return -4;
  }
  GLObjects& gl = *m_gl;
  const GLuint source = static_cast<GLuint>(texture);

  // Y pass and its read-back.
  const int y_texels = CeilDiv(width, 4);
  gl.framebuffer.bindTexture(gl.yOutput.m_textureId, y_texels, height);
  GXGLShaderProgram& luma = mode == kConvertRGBAToI420 ? gl.i420YProgram : gl.yProgram;
  luma.use();
  // The quad corners are passed as plain memory; with a buffer still bound GL would take their
  // addresses for offsets into it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  luma.setVertexAttribute("aPosition", 2, QuadPositions);
  luma.setVertexAttribute("aTexCoord", 2, QuadTexCoords);
  // Half a source pixel in texture coordinates; the chroma passes hand over a whole one.
  luma.setUniform1f("uXOffset", 0.5f / static_cast<float>(width));
  luma.setUniform2f("uOutputSize", static_cast<float>(y_texels), static_cast<float>(height));
  luma.setTexture("uTexSrc", source, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  luma.disableVertexAttributes();
  // The read-back hands whole texels of four bytes a row: straight into the
  // caller's rows only when a row holds exactly that, else the bytes past the
  // width would land in the row padding, which may be the caller's pixels.
  const int64_t y_row = 4 * static_cast<int64_t>(y_texels);
  // A grey picture 10 wide with stride 12 reads 3 texels, 12 bytes, a row. That equals the stride
  // but not the width, so it goes through the scratch buffer and the 2 padding bytes survive.
  if (y_row == stride && y_row == width) {
    gl.framebuffer.readPixels(0, 0, y_texels, height, y);
  } else {
    // The scratch buffer is a member, so frames of the same size do not allocate again.
    m_yScratch.resize(static_cast<size_t>(y_row * height));
    gl.framebuffer.readPixels(0, 0, y_texels, height, m_yScratch.data());
    CopyRows(m_yScratch.data(), y_row, y, stride, width, height);
  }

  if (mode != kConvertRGBAToGray) {
    const bool planar = mode == kConvertRGBAToI420;
    // For 640 x 480 this gives 160 x 240 texels semi-planar and 80 x 480 planar, the same shapes
    // that ResizeColorConvert() chose.
    const int texels = planar ? CeilDiv(width, 8) : CeilDiv(width, 4);
    const int rows = planar ? height : CeilDiv(height, 2);
    gl.framebuffer.bindTexture(gl.chromaOutput.m_textureId, texels, rows);
    const float step = 1.0f / static_cast<float>(width);
    // Each chroma pass draws height / 2 rows: the semi-planar target whole,
    // each planar pass one half of its target.
    const float pass_rows = static_cast<float>(height / 2);
    if (!planar) {
      GXGLShaderProgram* program = GetColorConvertProgram(mode);
      if (program == nullptr) {
        DZ_LOGE("internal GL shader program error.");
        // The framebuffer is released on this way out too. The luma rows have already been written
        // to y by then.
        gl.framebuffer.unbind(-1);
        return -4;
      }
      program->setUniform1f("uXOffset", step);
      program->setUniform2f("uOutputSize", static_cast<float>(texels), pass_rows);
      program->setVertexAttribute("aPosition", 2, QuadPositions);
      program->setVertexAttribute("aTexCoord", 2, QuadTexCoords);
      program->setTexture("uTexSrc", source, 0);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      program->disableVertexAttributes();
    } else {
      // Both planes go into one target, each to its own half, so a single read-back fetches them
      // together.
      GXGLShaderProgram* passes[2] = {&gl.uProgram, &gl.vProgram};
      const float* corners[2] = {kUpperHalf, kLowerHalf};
      for (int i = 0; i < 2; ++i) {
        passes[i]->use();
        passes[i]->setUniform1f("uXOffset", step);
        passes[i]->setUniform2f("uOutputSize", static_cast<float>(texels), pass_rows);
        passes[i]->setVertexAttribute("aPosition", 2, corners[i]);
        passes[i]->setVertexAttribute("aTexCoord", 2, QuadTexCoords);
        passes[i]->setTexture("uTexSrc", source, 0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        passes[i]->disableVertexAttributes();
      }
    }
    const int64_t row_bytes = 4 * static_cast<int64_t>(texels);
    // The width is even and the stride no smaller, so half the stride always has room for the
    // width / 2 bytes of a plane's row.
    const int64_t destination_step = planar ? stride / 2 : stride;
    const int64_t chroma_bytes = planar ? width / 2 : width;
    // I420 at width 12 reads 2 texels, 8 bytes, for rows of 6, so it takes the scratch path. Width
    // 16 with stride 16 reads 8 for 8 and goes straight to the caller.
    if (row_bytes == destination_step && row_bytes == chroma_bytes) {
      gl.framebuffer.readPixels(0, 0, texels, rows, chroma);
    } else {
      m_chromaScratch.resize(static_cast<size_t>(row_bytes * rows));
      gl.framebuffer.readPixels(0, 0, texels, rows, m_chromaScratch.data());
      CopyRows(m_chromaScratch.data(), row_bytes, chroma, destination_step, chroma_bytes, rows);
    }
  }
  gl.framebuffer.unbind(-1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 0;
}

// Uploads both planes, draws them into output_texture and leaves units 0 and 1 empty. stride
// applies to the luma rows and to the interleaved chroma rows alike.
int GXColorConvertHandle::ConvertYuvBuffer2RGBATexture(int width, int height, int stride,
                                                       int rotate, int mirror,
                                                       const unsigned char* y,
                                                       const unsigned char* chroma, int mode,
                                                       int output_texture) {
  if (!CheckGLContext(m_context, "ConvertYuvBuffer2RGBATexture")) return -100;
  if (width <= 0) return -1;
  if (height <= 0 || y == nullptr || chroma == nullptr || output_texture <= 0) return -1;
  if ((mode != kConvertNV21ToRGBA && mode != kConvertNV12ToRGBA) || stride < width) return -1;
  // An odd side leaves the last column or row without a chroma sample of its
  // own (a width of 1 none at all), and the caller's chroma rows have no
  // agreed length: the 4:2:0 rule of the CPU conversions and of the way back.
  if (width % 2 != 0 || height % 2 != 0) {
    DZ_LOGE("%s", kOddSizeMessage);
    return -1;
  }
  GXGLShaderProgram* program = GetColorConvertProgram(mode);
  if (program == nullptr) {
    DZ_LOGE("bind program failed.");
    return -4;
  }
  GLObjects& gl = *m_gl;

  // texMat maps an output texture coordinate to the source one. Rows run
  // down in both, so turning the picture clockwise by `rotate` quarter turns
  // (gx_rotate_type, as the CPU rotation) samples the source at the output
  // coordinate turned by -rotate x 90 degrees about the centre. The mirror
  // flips the source left and right before the turn: it negates the
  // sampled u, the first row of the map.
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (rotate != 0 || mirror != 0) {
    float turn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (rotate != 0) {
      // For rotate 1 the angle is -90 degrees, so turn[1] is -1 and turn[3] is 1. About the centre
      // this maps output (u, v) to source (v, 1 - u): the output's top left corner samples the
      // source's bottom left, as a clockwise turn should.
      const float theta = -static_cast<float>(rotate) * 3.14159265358979f / 2.0f;
      turn[0] = std::cos(theta);
      turn[1] = std::sin(theta);
      turn[3] = -std::sin(theta);
      turn[4] = std::cos(theta);
    }
    if (mirror != 0) {
      for (int i = 0; i < 9; i += 3) turn[i] = -turn[i];
    }
    // The turn works about the origin, so the centre is moved there first and back afterwards.
    // Without the two shifts a mirrored u would run from 0 to -1 instead of from 1 to 0.
    const float to_centre[9] = {1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1};
    const float from_centre[9] = {1, 0, 0, 0, 1, 0, -0.5f, -0.5f, 1};
    MultiplyMat3Triple(to_centre, turn, from_centre, matrix);
  }
  program->setUniformMatrix3fv("texMat", matrix);

  // The upload takes no stride, so padded rows are first packed into a temporary copy.
  if (stride == width) {
    gl.yInput.update(width, height, y);
  } else {
    std::vector<unsigned char> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    CopyRows(y, stride, rows.data(), width, width, height);
    gl.yInput.update(width, height, rows.data());
  }
  const int chroma_width = width / 2, chroma_height = height / 2;
  // Two bytes a texel: at width 640, 320 texels make 640 bytes. As the width is even, this equals
  // the width.
  const int64_t chroma_row = 2 * static_cast<int64_t>(chroma_width);
  if (stride == chroma_row) {
    gl.chromaInput.update(chroma_width, chroma_height, chroma);
  } else {
    std::vector<unsigned char> rows(static_cast<size_t>(chroma_row * chroma_height));
    CopyRows(chroma, stride, rows.data(), chroma_row, chroma_row, chroma_height);
    gl.chromaInput.update(chroma_width, chroma_height, rows.data());
  }

  // Luma goes to unit 0 and chroma to unit 1, the two units cleared after the draw.
  program->setTexture("uYTex", gl.yInput.m_textureId, 0);
  program->setTexture("uUVTex", gl.chromaInput.m_textureId, 1);
  SetupQuadAttributes(gl.quad, *program, "aPosition", "aTexCoord");
  // A quarter turn swaps the sides, so a 640 x 480 picture with rotate 1 is drawn as 480 x 640,
  // and the output texture needs that shape.
  const bool quarter = rotate == 1 || rotate == 3;
  gl.framebuffer.bindTexture(static_cast<GLuint>(output_texture), quarter ? height : width,
                             quarter ? width : height);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  gl.quad.unbind();
  program->disableVertexAttributes();
  // Unit 1 is cleared first so that GL_TEXTURE0 is the active unit on return.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  gl.framebuffer.unbind(-1);
  return 0;
}

// For one tight buffer with chroma right behind luma: at 640 x 480 it starts at byte 307200 of
// 460800. A null buffer stays null, so the callee refuses it instead of receiving a bare offset as
// an address.
int GXColorConvertHandle::ConvertYuvBufferToRGBATexture(int width, int height, int rotate,
                                                        int mirror, const unsigned char* buffer,
                                                        int mode, int output_texture) {
  const unsigned char* chroma =
      buffer == nullptr ? nullptr
                        : buffer + static_cast<int64_t>(width) * static_cast<int64_t>(height);
  return ConvertYuvBuffer2RGBATexture(width, height, width, rotate, mirror, buffer, chroma, mode,
                                      output_texture);
}

// The way back, with the same tight layout and the stride equal to the width. The destination
// needs width x height x 3 / 2 bytes, or width x height for grey widths, where the chroma pointer
// is not used.
int GXColorConvertHandle::ConvertRGBATextureToBuffer(int texture, int width, int height, int mode,
                                                     unsigned char* destination) {
  unsigned char* chroma =
      destination == nullptr
          ? nullptr
          : destination + static_cast<int64_t>(width) * static_cast<int64_t>(height);
  return ConvertRGBATexture2YuvBuffer(texture, width, height, width, destination, chroma, mode);
}

}  // namespace dovoradad
