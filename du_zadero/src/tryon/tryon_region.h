// The try-on region renderers: each paints one cosmetic kind for one face
// through the face mesh (TryOnMesh) into the pass's output texture, reading
// the input texture, mask images placed on the 750 x 1334 standard face, and
// the module's colour and strength. This file holds the shared drawing kit,
// the single-region base with its mask lookup, and the plain single-region
// kinds (blush, foundation, stamp liner, eyelash, brow).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "effect/render/render_frame_context.h"
#include "effect/render/render_instance.h"
#include "gl/gl_framebuffer.h"
#include "gl/gl_shader_program.h"
#include "gl/gl_texture.h"
#include "gl/texture_cache.h"
#include "tryon/tryon_mesh.h"
#include "tryon/tryon_module.h"

namespace dovoradad {

using ar::effect::GXInsideTryOnModule;
using ar::effect::GXRenderFrameContext;
using ar::effect::GXRenderInstance;

constexpr float kTryOnStandardSize[2] = {750.0f, 1334.0f};

// A texture as a draw uses it; id 0 is the empty texture.
struct TryOnTexture {
  GLuint id = 0;
  int width = 0;
  int height = 0;
};

// ---- drawing kit ----
// Compiles the program from two built-in texts (with an optional prefix for
// the fragment text) when it has no id; a failed program is tried again on
// the next draw. False while it has none.
bool EnsureTryOnProgram(GXGLShaderProgram& program, const char* vertexName,
                        const char* fragmentName, const char* fragmentPrefix = "");
// Points a two-float attribute at a mesh buffer.
void PointMeshAttribute(GXGLShaderProgram& program, const char* name, GXGLBufferObj& buffer);
// Indexed triangles of the whole index buffer (16-bit indices).
void DrawMeshTriangles(GXGLBufferObj& indices);
// The texture of frame `frameIndex` from a cache; an image is fetched and
// uploaded when the cache has none, with mipmaps when `mipmapped` and the
// context makes them for its size.
TryOnTexture FetchTryOnTexture(GXTextureCacheArray& cache, uint32_t stamp, int frameIndex,
                               const std::function<bool(ar::GXImagePtr&)>& fetch,
                               bool mipmapped = false);
// One texture cache per module (`slots` images), made on first use; with
// `onlyOne` at most one texture stays resident.
using TryOnCacheTable = std::unordered_map<int, std::unique_ptr<GXTextureCacheArray>>;
GXTextureCacheArray& TryOnCacheOf(TryOnCacheTable& table, int moduleId, int slots, bool onlyOne);

// The common uniforms of a mask placed on the standard face.
void SetMaskPlacement(GXGLShaderProgram& program, const TryOnTexture& mask, const int32_t position[2],
                      float scale, const char* sizeName = "uMaskSize",
                      const char* offsetName = "uMaskOffset", const char* scaleName = "uMaskScale");

class GXTryOnSingleRegion {
 public:
  GXTryOnSingleRegion();
  virtual ~GXTryOnSingleRegion();
  GXTryOnSingleRegion(const GXTryOnSingleRegion&) = delete;
  GXTryOnSingleRegion& operator=(const GXTryOnSingleRegion&) = delete;

  virtual void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                    GXRenderInstance& instance, const TryOnBuffers& buffers) = 0;
  virtual void createProgram(GXInsideTryOnModule& module) = 0;

  GXGLShaderProgram& program() { return program_; }

 protected:
  // The module's mask image for the face's current frame; `mipmapped`: read
  // over each pixel's footprint where the mask is drawn several times
  // smaller than painted, so its edge is not cut at whole pixels.
  TryOnTexture getMaskTexture(GXInsideTryOnModule& module, int faceId, uint32_t stamp,
                              bool mipmapped = false);
  // The same over another image sequence of the module.
  TryOnTexture lookup(TryOnCacheTable& table, GXInsideTryOnModule& module, int faceId,
                      uint32_t stamp, int slots,
                      const std::function<bool(uint32_t, int, ar::GXImagePtr&)>& fetch,
                      bool mipmapped = false);
  // Framebuffer on the output; program in use; the three mesh attributes.
  void beginMeshDraw(GXGLShaderProgram& program, GXRenderFrameContext& frame,
                     const TryOnBuffers& buffers, bool screenCoords = true);
  // The mask on unit 1 with its placement, "uTarColor" and "uStrength".
  void setMaskColorStrength(GXInsideTryOnModule& module, const TryOnTexture& mask);
  // Triangles, attributes off, default framebuffer.
  void endMeshDraw(GXGLShaderProgram& program, const TryOnBuffers& buffers);

  GXGLFrameBuffer framebuffer_;
  GXGLShaderProgram program_;
  TryOnCacheTable maskCaches_;
};

// Blush, foundation and stamp liner: one mask, one colour.
class GXTryOnPlainRegion : public GXTryOnSingleRegion {
 public:
  explicit GXTryOnPlainRegion(const char* fragmentName) : fragmentName_(fragmentName) {}
  void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame, GXRenderInstance& instance,
            const TryOnBuffers& buffers) override;
  void createProgram(GXInsideTryOnModule& module) override;

 private:
  const char* fragmentName_;
};

class GXTryOnBlush : public GXTryOnPlainRegion {
 public:
  GXTryOnBlush() : GXTryOnPlainRegion("tryonBlushFS") {}
};
class GXTryOnFoundation : public GXTryOnPlainRegion {
 public:
  GXTryOnFoundation() : GXTryOnPlainRegion("tryonFoundationFS") {}
};
class GXTryOnStampliner : public GXTryOnPlainRegion {
 public:
  GXTryOnStampliner() : GXTryOnPlainRegion("tryonStamplinerFS") {}
};

// Eyelashes: the eyelash mesh, blended over the frame.
class GXTryOnEyelash : public GXTryOnSingleRegion {
 public:
  void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame, GXRenderInstance& instance,
            const TryOnBuffers& buffers) override;
  void createProgram(GXInsideTryOnModule& module) override;
};

// Brows: a fade pass that lifts the old brow into an intermediate texture,
// then the effect image coloured over it.
class GXTryOnBrow : public GXTryOnSingleRegion {
 public:
  ~GXTryOnBrow() override;
  void draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame, GXRenderInstance& instance,
            const TryOnBuffers& buffers) override;
  void createProgram(GXInsideTryOnModule&) override {}

  const GXGLTexture& intermediate() const { return intermediate_; }
  GXGLShaderProgram& fadeProgram() { return fadeProgram_; }

 private:
  GXGLShaderProgram fadeProgram_;
  GXGLTexture intermediate_;
  TryOnCacheTable effectCaches_;
};

}  // namespace dovoradad
