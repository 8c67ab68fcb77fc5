// The GL state a drawing entry saves before it renders and puts back after:
// bindings (framebuffers, buffers, the vertex array, the default vertex
// array's attribute arrays, textures and sampler objects on the first
// units), pixel store, blend, stencil and depth settings, clear values,
// masks, viewport and scissor box, face settings, line width, program, six
// capabilities and rasterizer discard.
// The guard also sets the state the library's passes draw in
// (setPassState), whatever the caller had set.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "gl/gl_headers.h"

namespace dovoradad {

class GXGLStateSnapshot {
 public:
  GXGLStateSnapshot();

  void save();
  void restore();
  // The six capabilities and rasterizer discard off, no sampler objects on
  // the saved units, every colour written, blending by addition,
  // counter-clockwise front faces, back faces culled, depth range 0..1, the
  // default vertex array without array or element buffer or enabled
  // attribute arrays, no pixel buffers, no row lengths or skips.
  void setPassState();

  int framebuffer = 0;
  int readFramebuffer = 0;
  int renderbuffer = 0;
  int viewport[4] = {0, 0, 0, 0};
  int scissorBox[4] = {0, 0, 0, 0};
  int arrayBuffer = 0;
  int elementArrayBuffer = 0;
  int packAlignment = 4;
  int pixelPackBuffer = 0;
  int unpackAlignment = 4;
  int pixelUnpackBuffer = 0;
  int activeTexture = 0;
  int texture2D = 0;
  int blendSource = 0;
  int blendDestination = 0;
  // Restoring only the colour factors with glBlendFunc would overwrite the
  // caller's separate alpha factors, so those are kept as well.
  int blendSourceAlpha = 0;
  int blendDestinationAlpha = 0;
  int blendEquation[2] = {0, 0};
  float blendColor[4] = {0, 0, 0, 0};
  // Front then back: func, ref, value mask, fail, depth fail, pass, write mask.
  int stencil[2][7] = {};
  // Pack then unpack: row length, skip rows, skip pixels.
  int pixelStore[2][3] = {};
  float clearColor[4] = {0, 0, 0, 0};
  int colorMask[4] = {0, 0, 0, 0};
  float clearDepth = 0;
  float depthRange[2] = {0, 0};
  int depthFunc = 0;
  int depthMask = 0;
  int frontFace = 0;
  int cullFace = 0;
  int program = 0;
  float lineWidth = 1.0f;
  std::vector<std::pair<uint32_t, int>> capabilities;
  // ES 3 only, so apart from the six: on, nothing a pass draws reaches its
  // target.
  int rasterizerDiscard = 0;
  int vertexArray = 0;
  // The default vertex array's attribute arrays.
  struct Attribute {
    int enabled, buffer, size, type, normalized, integer, stride, divisor;
    void* pointer;
  };
  std::vector<Attribute> attributes;
  // The 2D texture bound on each of the first units.
  std::vector<int> textureUnits;
  // The sampler object bound on each of those units (ES 3): one bound there
  // overrides the filtering and wrapping of every texture the passes sample.
  std::vector<int> samplerUnits;

  // A caller's texture the passes sample, with the parameters it came with.
  struct CallerTexture {
    uint32_t name;
    int minFilter, wrapS, wrapT;
  };
  // Put back by restore(), before the bindings.
  std::vector<CallerTexture> callerTextures;
  void sampleCallerTexture(uint32_t name);
};

// The snapshot of the innermost guard on the calling thread, or null.
GXGLStateSnapshot*& ActiveGLStateSnapshot();

class GXGLStateGuard {
 public:
  explicit GXGLStateGuard(GXGLStateSnapshot* snapshot)
      : snapshot_(snapshot), outer_(ActiveGLStateSnapshot()) {
    snapshot_->save();
    snapshot_->setPassState();
    ActiveGLStateSnapshot() = snapshot_;
  }
  ~GXGLStateGuard() {
    ActiveGLStateSnapshot() = outer_;
    snapshot_->restore();
  }
  GXGLStateGuard(const GXGLStateGuard&) = delete;
  GXGLStateGuard& operator=(const GXGLStateGuard&) = delete;

 private:
  GXGLStateSnapshot* snapshot_;
  GXGLStateSnapshot* outer_;
};

// A caller's texture that the passes sample is sampled as the library's own
// textures are: from level 0 alone, clamped at its edges. A texture the
// caller made with glTexImage2D and left at GL's default minification
// (NEAREST_MIPMAP_LINEAR) without the other levels is incomplete and reads
// as black; one left at REPEAT draws its opposite edge into each border.
// Its parameters go back as the innermost guard ends; with no guard (or a
// name GL knows as no texture) nothing changes. The name must bind as a 2D
// texture: gl_check_input_texture checks that before it calls this.
void SampleCallerTexture(unsigned int name);

// Runs a drawing entry's body with the caller's GL state saved around it.
template <typename Body>
auto KeepingCallerGLState(Body&& body) {
  GXGLStateSnapshot snapshot;
  GXGLStateGuard guard(&snapshot);
  return body();
}

}  // namespace dovoradad
