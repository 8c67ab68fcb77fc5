// What the render manager needs of the mask renderer, which turns the frame's
// segmentation results into placed mask textures. The mask renderer
// implements this interface and installs its maker; with no maker installed
// a render manager has no masks (every mask id 0).
#pragma once

#include <cstdint>
#include <memory>

#include "effect/render/render_kinds.h"

namespace dovoradad {
namespace ar {
namespace effect {

class GXMaskRenderLink {
 public:
  virtual ~GXMaskRenderLink() = default;
  // 0 on success; the masks are then up to date for the frame.
  virtual int UpdateSegmentMasks(const du_zadero_human_action_t* detection, int32_t width,
                                 int32_t height, int32_t rotate) = 0;
  // Warps the masks from the faces before reshaping onto the faces after it.
  virtual int UpdateMask(const du_zadero_human_action_t* before,
                         const du_zadero_human_action_t* after, int32_t width, int32_t height,
                         int32_t rotate, const GXExtraInfo* extrasBefore,
                         const GXExtraInfo* extrasAfter) = 0;
  // Lets a head-animation instance that just drew redraw the masks.
  virtual int UpdateMasksWithInstance(const du_zadero_human_action_t* before,
                                      const du_zadero_human_action_t* after,
                                      GXRenderInstance* instance, int32_t width, int32_t height,
                                      int32_t rotate) = 0;
  virtual bool IsMaskUpdated() = 0;
  virtual void ClearMaskUpdated() = 0;
  // The masks as they stand.
  virtual GXFrameMasks currentMasks() = 0;
};

using MaskRenderMaker = std::shared_ptr<GXMaskRenderLink> (*)();

// The mask renderer's maker (null removes it). Set once at load time.
void SetMaskRenderMaker(MaskRenderMaker make);
MaskRenderMaker GetMaskRenderMaker();

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
