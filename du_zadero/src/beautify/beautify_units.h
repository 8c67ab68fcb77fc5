// The stages of one beautify frame, each one process unit. The list is made
// per frame in the fixed order of the stages and dropped after it.
#pragma once

#include <memory>
#include <vector>

#include "beautify/beautify_handle.h"

namespace dovoradad {
namespace beautify {

class GXBeautyProcessUnit {
 public:
  explicit GXBeautyProcessUnit(_GX_NEW_BEAUTIFY_T* handle) : handle_(handle) {}
  virtual ~GXBeautyProcessUnit() = default;
  // 0 when drawn.
  virtual int process(uint32_t input, int width, int height,
                      const du_zadero_human_action_t* detection, uint32_t output,
                      du_zadero_human_action_t* detectionOut,
                      std::shared_ptr<GXExtraInfo> extraInfo) = 0;

 protected:
  _GX_NEW_BEAUTIFY_T* handle_;  // not owned
};

using GXBeautyUnitList = std::vector<std::shared_ptr<GXBeautyProcessUnit>>;

// The units whose conditions hold, in stage order.
GXBeautyUnitList BuildBeautyUnits(_GX_NEW_BEAUTIFY_T* handle, bool facesPresent);

}  // namespace beautify
}  // namespace dovoradad
