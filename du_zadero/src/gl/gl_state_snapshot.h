// The GL state an effect frame saves before it renders and puts back after:
// bindings, pixel-store alignments, blend factors, clear values, masks,
// depth and face settings, line width, program and six capabilities.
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

  int framebuffer = 0;
  int viewport[4] = {0, 0, 0, 0};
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
};

class GXGLStateGuard {
 public:
  explicit GXGLStateGuard(GXGLStateSnapshot* snapshot) : snapshot_(snapshot) {
    snapshot_->save();
  }
  ~GXGLStateGuard() { snapshot_->restore(); }
  GXGLStateGuard(const GXGLStateGuard&) = delete;
  GXGLStateGuard& operator=(const GXGLStateGuard&) = delete;

 private:
  GXGLStateSnapshot* snapshot_;
};

}  // namespace dovoradad
