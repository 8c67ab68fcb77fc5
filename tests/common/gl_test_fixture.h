// GL test kit: one ES context per test process on the surfaceless display,
// a fixture that makes it current with a neutral state, raw GL helpers that
// do not go through the code under test, and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/eagl_context.h"
#include "gl/gl_headers.h"

namespace dz_test {

// The process's test context, made by the first call with the given major
// version (later calls return the same context). Never terminated.
dovoradad::EaglContext& SharedGLContext(int major_version = 3);

// For an ES 2 test program, before any test runs: asks for a version-2
// context and makes Mesa really give ES 2.0 (it otherwise answers with 3.2).
void UseGLES2Context();

// Makes the shared context current, puts bindings, alignments and the error
// flag into their defaults before each test and checks them after it.
class GLTest : public ::testing::Test {
 protected:
  friend void UseGLES2Context();
  static int& RequestedMajor();
  void SetUp() override;
  void TearDown() override;
};

// Log lines written from construction to destruction; text() gives what was
// logged so far.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string text();

 private:
  std::string path_;
};

// The first value of a state (safe for states of several values).
GLint GetInteger(GLenum name);
// Deterministic RGBA bytes.
std::vector<uint8_t> Pattern(int width, int height, int seed);
// A texture made with raw GL calls (RGBA, nearest, clamped); leaves 0 bound.
GLuint RawTexture(int width, int height, const void* pixels);
// The same for one- and two-channel planes (GL_LUMINANCE, GL_LUMINANCE_ALPHA),
// rows packed without padding.
GLuint RawTexture(int width, int height, const void* pixels, GLenum format);
// RGBA contents of a 2D texture through a temporary framebuffer; leaves
// framebuffer 0 bound and the pack state as found.
std::vector<uint8_t> ReadTexture(GLuint texture, int width, int height);
// RGBA contents of any sampleable 2D texture (compressed ones included):
// drawn with nearest sampling into an RGBA texture of the given size, then
// read. Leaves program, framebuffer, viewport and unit-0 binding as found.
std::vector<uint8_t> SampleTexture(GLuint texture, int width, int height);
GLuint RawBuffer(GLenum target, GLsizeiptr size, const void* data);
// Bytes of a buffer object through glMapBufferRange (ES 3).
std::vector<uint8_t> ReadBuffer(GLenum target, GLuint buffer, GLsizeiptr size);

// Placed masks lie in the upright frame: the W x H frame turned clockwise by
// `rotation` quarter turns. The upright position of frame pixel (x, y)'s
// centre, and which side of the upright box {x0, y0, x1, y1} it lies on: 1
// inside, 0 outside, -1 within `margin` of the box's edge.
struct UprightPoint {
  float x, y;
};
UprightPoint UprightCentre(int x, int y, int W, int H, int rotation);
int BoxSide(UprightPoint p, const float box[4], float margin);
// A grey mask a caller hands in with its placement: the upright frame's
// mask value(X, Y) (at upright points) over the upright box {x0, y0, x1, y1},
// sampled at its pixels' centres with scaleX x scaleY upright frame pixels a
// mask pixel, and given with its own turn q (gx_rotate_type, 0 to 3): its
// pixels, box and offset lie in the frame that q clockwise quarter turns
// stand upright, that is the upright frame turned counter-clockwise q times.
struct CallerMask {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  float offsetX = 0.0f, offsetY = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
  int rotate = 0;
  // The segment entry handing it in, its pixels seen through `image`.
  gx_segment_entry_t Entry(gx_image_t& image) const;
};
CallerMask MakeCallerMask(int uprightW, int uprightH, const float box[4], float scaleX,
                          float scaleY, int q, uint8_t (*value)(float X, float Y));
// The ways a test hands in one mask against it whole-frame and upright
// (MakeCallerMask over the whole upright frame, own turn 0), way 0 to
// kCallerMaskWays - 1: placed over `box` at 2 x 2 frame pixels a mask pixel
// with own turn 0 to 3, then whole-frame with a turn neither 0 nor the
// frame's rotation. `what` names the way for a trace.
constexpr int kCallerMaskWays = 5;
CallerMask CallerMaskWay(int way, int rotation, int uprightW, int uprightH, const float box[4],
                         uint8_t (*value)(float X, float Y), std::string* what);
// How many bytes of two renders of one size lie more than `tolerance` apart.
int BytesApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance);

// A w x h RGBA texture of one value in every channel: a whole mask (255) or
// none (0).
GLuint SolidTexture(int w, int h, uint8_t value);

// Expects a W x H RGBA render under a mask of part of the frame to match,
// within 1, the render under a whole-frame mask of its inside value inside
// the upright box and the one under a whole-frame mask of its outside value
// outside it (one pixel off the box's edge either way), over at least
// minInside and minOutside pixels; the two whole-frame renders must differ.
void ExpectInsideBoxOnly(const std::vector<uint8_t>& out, const std::vector<uint8_t>& inside,
                         const std::vector<uint8_t>& outside, int W, int H, int rotation,
                         const float box[4], int minInside, int minOutside);

}  // namespace dz_test
