// One module's drawing for one target (a face, a hand, a cat) or, with target
// id -1, for the whole frame. A module kind derives its instance from this
// class; the instance draws through the renderer of its kind, which the
// render manager owns. Instances live for one frame.
#pragma once

#include <cstdint>

#include "effect/render/render_frame_context.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXInsideBaseModule;

class GXRenderInstance {
 public:
  explicit GXRenderInstance(GXInsideBaseModule* module);
  GXRenderInstance(const GXRenderInstance&) = delete;
  GXRenderInstance& operator=(const GXRenderInstance&) = delete;

  // ---- virtual slots, in order ----
  virtual ~GXRenderInstance() = default;
  // The module's render index.
  virtual int32_t getRenderIndex();
  // Once per frame, after every module was updated.
  virtual int update(const GXRenderFrameContext& context) = 0;
  // Reads context.inputTexture and draws into context.outputTexture at
  // context.width x context.height. 0 = drawn; non-zero when nothing was
  // drawn (the render manager then passes the input through).
  virtual int render(GXRenderFrameContext& context) = 0;
  // False: the instance draws over the picture already in the output texture
  // (input and output are the same picture). True: it reads the input
  // texture and writes every pixel of the output texture.
  virtual bool needsInputTexture();
  virtual bool frameFlag();

  // ---- non-virtual ----
  int32_t getModuleId() const;
  int32_t getModuleType() const;
  int32_t getPackageId() const;
  int32_t getTargetId() const { return targetId_; }
  void setTargetId(int32_t id) { targetId_ = id; }
  uint64_t getModuleFlags() const { return moduleFlags_; }
  void setModuleFlags(uint64_t flags) { moduleFlags_ = flags; }
  GXInsideBaseModule* getModule() const { return module_; }
  // Kinds set this from their module (e.g. a 2D sticker in the normal blend
  // mode draws in place).
  void setNeedsInput(bool needs) { needsInput_ = needs; }

 protected:
  uint64_t moduleFlags_ = 0;
  int32_t targetId_ = -1;
  GXInsideBaseModule* module_;  // not owned
  bool needsInput_ = true;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
