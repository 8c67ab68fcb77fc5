/*
 * Gives GL tests one shared context, textures and buffers made and read with plain GL calls, and
 * the geometry to judge renders under turned, boxed masks. The context is built on first use from
 * the major version requested by then, and the fixture makes it current before each test body,
 * which the GL helpers rely on. Pixel checks go from a raw texture through a draw to byte vectors,
 * which are then compared. The mask helpers map between a frame and its upright form by quarter
 * turns, so both directions must keep agreeing on clockwise.
 */
#include "gl_test_fixture.h"

#include "utils/log.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <memory>

namespace dz_test {
namespace {
// llvmpipe's rasteriser threads can be caught mid-call when LeakSanitizer
// stops the world at exit, and its tracer then crashes. Rendering on the
// calling thread avoids that and costs nothing at test image sizes. CTest
// sets the variable for every test; this covers a program started by hand,
// just before the kit's first EGL call (a static initialiser would race
// other files' initialisers). A value the caller chose is kept. Shaders
// compile without LLVM's optimisation passes, as under CTest: compiling them
// cost more than drawing the small test images with them.
dovoradad::EaglContext* NewContext(int major_version) {
  // The last argument 0 keeps a value already in the environment.
  setenv("LP_NUM_THREADS", "0", 0);
  setenv("GALLIVM_PERF", "nopt", 0);
  return new dovoradad::EaglContext(major_version);
}
}  // namespace

dovoradad::EaglContext& SharedGLContext(int major_version) {
  // Initialised once, so the version passed by a later call has no effect. That is why helpers
  // below can call this with the default argument even in an ES 2 program and still learn the real
  // version from the context.
  static std::unique_ptr<dovoradad::EaglContext> context(NewContext(major_version));
  return *context;
}

// A function-local static is ready on first use, so the request can be written before the fixture
// reads it for the first context.
int& GLTest::RequestedMajor() {
  static int major = 3;
  return major;
}

void UseGLES2Context() {
  // Unlike the variables in NewContext, this one overwrites the caller's value. It must be set
  // before the context exists, as must the major version below.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  GLTest::RequestedMajor() = 2;
}

void GLTest::SetUp() {
  dovoradad::EaglContext& context = SharedGLContext(RequestedMajor());
  ASSERT_TRUE(context.valid()) << "no surfaceless GL context";
  ASSERT_TRUE(context.makeCurrent());
  // GL may hold several error flags and each call returns and clears one, so loop until none is
  // left. Otherwise a test would be blamed for an earlier one's error.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Texture binds act on the active unit, so unit 0 is selected first.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // ES 2 has no pixel buffer targets: binding them there would raise GL_INVALID_ENUM after the
  // flags were drained.
  if (context.majorVersion() >= 3) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glUseProgram(0);
}

void GLTest::TearDown() {
  // A test may end with no context current, and the calls below need one.
  if (dovoradad::eagl_current_context() == nullptr) SharedGLContext().makeCurrent();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The logger writes into a file of its own for the capture, so test
// failures printed meanwhile still reach the console.
LogCapture::LogCapture()
    : path_(testing::TempDir() + "dz_gl_log_" + std::to_string(::getpid()) + "_" +
            std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt") {
  // Process id and object address in the name keep parallel test processes and captures alive
  // together in separate files.
  dovoradad::Logger::instance().redirect(path_.c_str(), true);
}

LogCapture::~LogCapture() {
  // The logger lets go of the file before it is removed.
  dovoradad::Logger::instance().redirect(nullptr, false);
  std::remove(path_.c_str());
}

// Opens the file afresh on each call, so the result starts at the first captured line each time.
// An empty or unreadable file gives an empty string.
std::string LogCapture::text() {
  std::ifstream in(path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

GLint GetInteger(GLenum name) {
  // Some states are several values (the viewport four, the colour mask
  // four): the driver writes them all, so the buffer holds the largest.
  GLint values[16] = {};
  glGetIntegerv(name, values);
  return values[0];
}

// A linear congruential generator with unsigned wrap-around, so equal seeds give equal bytes on
// every platform. The top byte is taken because the low bits of such a generator repeat after
// short periods.
std::vector<uint8_t> Pattern(int width, int height, int seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  uint32_t state = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

GLuint RawTexture(int width, int height, const void* pixels) { return RawTexture(width, height, pixels, GL_RGBA); }

// With null pixels this only allocates storage, as SampleTexture does for its target. No pixel
// unpack buffer may be bound, or GL would take the pointer as an offset into it.
GLuint RawTexture(int width, int height, const void* pixels, GLenum format) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter needs mipmaps. With only level 0 present the texture would be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // A one-channel row 3 pixels wide is 3 bytes; at alignment 4 GL would step 4 bytes a row and
  // skew the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// If the texture cannot be a colour attachment, the read fails, the bytes stay zero and a GL error
// is left set. The framebuffer bound on entry is bound again at the end.
std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4, 0);
  GLint framebuffer = GetInteger(GL_FRAMEBUFFER_BINDING);
  GLint alignment = GetInteger(GL_PACK_ALIGNMENT);
  GLint pack_buffer = 0;
  const bool es3 = SharedGLContext().majorVersion() >= 3;
  if (es3) pack_buffer = GetInteger(GL_PIXEL_PACK_BUFFER_BINDING);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // With a pack buffer bound, glReadPixels would take the pointer as an offset and write into that
  // buffer.
  if (es3) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  if (es3) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glDeleteFramebuffers(1, &fbo);
  return bytes;
}

std::vector<uint8_t> SampleTexture(GLuint texture, int width, int height) {
  // Both shaders are GLSL ES 1.00, which ES 2 and ES 3 contexts accept.
  static const char* kVertex =
      "attribute vec2 p;\nvarying vec2 uv;\n"
      "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
  static const char* kFragment =
      "precision mediump float;\nvarying vec2 uv;\nuniform sampler2D s;\n"
      "void main() { gl_FragColor = texture2D(s, uv); }\n";
  auto compile = [](GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, kVertex), fs = compile(GL_FRAGMENT_SHADER, kFragment);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  // Takes effect only at the next link, so it precedes glLinkProgram.
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  // Attached shaders are only marked here; they go when the program is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);

  GLint saved_program = GetInteger(GL_CURRENT_PROGRAM);
  GLint saved_framebuffer = GetInteger(GL_FRAMEBUFFER_BINDING);
  GLint saved_unit = GetInteger(GL_ACTIVE_TEXTURE);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The texture binding query answers for the active unit, so the unit is saved and switched
  // first. The binding must also be read before RawTexture below resets it to 0.
  glActiveTexture(GL_TEXTURE0);
  GLint saved_texture = GetInteger(GL_TEXTURE_BINDING_2D);
  GLint saved_array = GetInteger(GL_ARRAY_BUFFER_BINDING);

  GLuint target = RawTexture(width, height, nullptr);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, width, height);
  glUseProgram(program);
  // The texture's own filter applies. At the texture's own size each pixel centre meets a texel
  // centre: 4 wide, pixel 0 samples at 0.125.
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(glGetUniformLocation(program, "s"), 0);
  static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // The quad is read from client memory, so no array buffer may be bound; on ES 3 this also needs
  // the default vertex array object.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_framebuffer));
  glDeleteFramebuffers(1, &fbo);
  std::vector<uint8_t> bytes = ReadTexture(target, width, height);

  glDeleteTextures(1, &target);
  glDeleteProgram(program);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(saved_array));
  // Unit 0 is still active here; restoring the unit first would put this binding on the wrong one.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved_texture));
  glActiveTexture(static_cast<GLenum>(saved_unit));
  glUseProgram(static_cast<GLuint>(saved_program));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return bytes;
}

GLuint RawBuffer(GLenum target, GLsizeiptr size, const void* data) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(target, buffer);
  glBufferData(target, size, data, GL_STREAM_DRAW);
  glBindBuffer(target, 0);
  return buffer;
}

// A failed map gives zeros, not a failure. The target is left with 0 bound, whatever it held
// before.
std::vector<uint8_t> ReadBuffer(GLenum target, GLuint buffer, GLsizeiptr size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  glBindBuffer(target, buffer);
  const void* mapped = glMapBufferRange(target, 0, size, GL_MAP_READ_BIT);
  if (mapped != nullptr) {
    std::memcpy(bytes.data(), mapped, bytes.size());
    glUnmapBuffer(target);
  }
  glBindBuffer(target, 0);
  return bytes;
}

// Each row of the table is one more clockwise quarter turn. In a 4 x 2 frame, pixel (0, 0) at
// rotation 1 goes to (1.5, 0.5), the top right of the 2 x 4 upright frame. The remainder is
// folded, so -1 counts as 3.
UprightPoint UprightCentre(int x, int y, int W, int H, int rotation) {
  const float fx = x + 0.5f, fy = y + 0.5f;
  const float upright[4][2] = {{fx, fy}, {H - fy, fx}, {W - fx, H - fy}, {fy, W - fx}};
  const int r = ((rotation % 4) + 4) % 4;
  return {upright[r][0], upright[r][1]};
}

// Comparisons are strict, so a point exactly on the margin gives -1. With box {2, 2, 6, 6}, margin
// 1 and y 4.5, x 3.5 is inside, 2.5 undecided and 0.5 outside.
int BoxSide(UprightPoint p, const float box[4], float margin) {
  if (p.x > box[0] + margin && p.x < box[2] - margin && p.y > box[1] + margin &&
      p.y < box[3] - margin)
    return 1;
  if (p.x < box[0] - margin || p.x > box[2] + margin || p.y < box[1] - margin ||
      p.y > box[3] + margin)
    return 0;
  return -1;
}

GLuint SolidTexture(int w, int h, uint8_t value) {
  const std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, value);
  return RawTexture(w, h, pixels.data());
}

void ExpectInsideBoxOnly(const std::vector<uint8_t>& out, const std::vector<uint8_t>& inside,
                         const std::vector<uint8_t>& outside, int W, int H, int rotation,
                         const float box[4], int minInside, int minOutside) {
  const size_t bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  // The loop indexes all three by the same offset, so sizes must match first.
  if (out.size() != bytes || inside.size() != bytes || outside.size() != bytes) {
    ADD_FAILURE() << "renders of another size than " << W << " x " << H;
    return;
  }
  EXPECT_NE(inside, outside) << "the whole-frame renders do not tell the sides apart";
  // Indexed by BoxSide's answer, 0 outside and 1 inside; wrong counts channels, checked counts
  // pixels.
  int wrong[2] = {0, 0}, checked[2] = {0, 0};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int in = BoxSide(UprightCentre(x, y, W, H, rotation), box, 1);
      if (in < 0) continue;
      const std::vector<uint8_t>& want = in ? inside : outside;
      const size_t at = (static_cast<size_t>(y) * W + x) * 4;
      for (int c = 0; c < 4; ++c) wrong[in] += std::abs(out[at + c] - want[at + c]) > 1;
      ++checked[in];
    }
  // Without these minimums, a box that leaves no pixel to compare would pass with zero wrong
  // channels.
  EXPECT_GE(checked[1], minInside);
  EXPECT_GE(checked[0], minOutside);
  EXPECT_EQ(wrong[1], 0) << "inside the box";
  EXPECT_EQ(wrong[0], 0) << "outside the box";
}

// Turns the upright box into the mask's own frame, sizes the mask from it, then carries each mask
// pixel's centre back upright to ask for its value. For an 8 x 4 upright frame, box {2, 1, 6, 3},
// scale 2 x 1 and q 1, the box becomes {1, 2, 3, 6} and the mask 2 x 2; its first pixel centre
// (1.5, 3) goes back to (5, 1.5).
CallerMask MakeCallerMask(int uprightW, int uprightH, const float box[4], float scaleX,
                          float scaleY, int q, uint8_t (*value)(float X, float Y)) {
  q = ((q % 4) + 4) % 4;
  const bool odd = q % 2 == 1;
  // The frame the mask lies in, w x h: the upright frame turned back.
  const float w = static_cast<float>(odd ? uprightH : uprightW);
  const float h = static_cast<float>(odd ? uprightW : uprightH);
  // A point of that frame turned clockwise q times, (x, y) going to
  // (height - y, x) each time: its upright point.
  auto upright = [&](float x, float y, float* X, float* Y) {
    float fh = h;
    for (int k = 0; k < q; ++k) {
      const float nx = fh - y;
      y = x, x = nx;
      // A quarter turn swaps width and height, so the next turn uses the other side.
      fh = fh == h ? w : h;
    }
    *X = x, *Y = y;
  };
  // The box there: the upright corners turned counter-clockwise q times,
  // (X, Y) going to (Y, width - X) each time.
  float x0 = w, y0 = h, x1 = 0, y1 = 0;
  // Bit 0 of c picks the right edge and bit 1 the bottom one.
  for (int c = 0; c < 4; ++c) {
    float x = box[c & 1 ? 2 : 0], y = box[c & 2 ? 3 : 1], fw = static_cast<float>(uprightW);
    for (int k = 0; k < q; ++k) {
      const float ny = fw - x;
      x = y, y = ny;
      fw = fw == w ? h : w;
    }
    // Turning changes which corner is top left, so the box is rebuilt from the extremes.
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  CallerMask m;
  m.rotate = q;
  // The scales are given along upright axes, which an odd turn exchanges.
  m.scaleX = odd ? scaleY : scaleX;
  m.scaleY = odd ? scaleX : scaleY;
  m.offsetX = x0, m.offsetY = y0;
  // Box sides should be multiples of the scale: a side of 5 at scale 2 rounds to 3 pixels, which
  // cover 6.
  m.width = static_cast<int>(std::lround((x1 - x0) / m.scaleX));
  m.height = static_cast<int>(std::lround((y1 - y0) / m.scaleY));
  m.pixels.resize(static_cast<size_t>(m.width) * static_cast<size_t>(m.height));
  for (int v = 0; v < m.height; ++v)
    for (int u = 0; u < m.width; ++u) {
      float X = 0, Y = 0;
      upright(x0 + (u + 0.5f) * m.scaleX, y0 + (v + 0.5f) * m.scaleY, &X, &Y);
      m.pixels[static_cast<size_t>(v) * static_cast<size_t>(m.width) + static_cast<size_t>(u)] =
          value(X, Y);
    }
  return m;
}

CallerMask CallerMaskWay(int way, int rotation, int uprightW, int uprightH, const float box[4],
                         uint8_t (*value)(float X, float Y), std::string* what) {
  const bool placed = way < 4;
  // For rotations 0, 1, 2, 3 the whole-frame way gives turns 1, 2, 3, 1.
  const int q = placed ? way : rotation % 3 + 1;
  const float whole[4] = {0, 0, static_cast<float>(uprightW), static_cast<float>(uprightH)};
  const float s = placed ? 2.0f : 1.0f;
  if (what)
    *what = std::string("rotation ") + std::to_string(rotation) +
            (placed ? ", placed" : ", whole-frame") + ", own turn " + std::to_string(q);
  return MakeCallerMask(uprightW, uprightH, placed ? box : whole, s, s, q, value);
}

// Nothing is copied: the entry points at image and image at this mask's pixels, so both must
// outlive the entry's use and pixels must not be resized meanwhile.
gx_segment_entry_t CallerMask::Entry(gx_image_t& image) const {
  image = gx_image_t{const_cast<uint8_t*>(pixels.data()), GX_PIX_FMT_GRAY8, width, height, width,
                     0.0};
  gx_segment_entry_t entry{};
  entry.p_segment = &image;
  entry.score = 1.0f;
  entry.offset = {offsetX, offsetY};
  entry.scale = {scaleX, scaleY};
  entry.rotate = rotate;
  return entry;
}

// Compares only up to the shorter vector, so callers check sizes themselves. A pixel off in all
// four channels counts as 4.
int BytesApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
  int apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) apart += std::abs(a[i] - b[i]) > tolerance;
  return apart;
}

}  // namespace dz_test
