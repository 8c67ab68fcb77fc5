// The switch of the frame's sky-box pass.
#include "de3rido/de3rido.h"

int gx_set_background_mask_enabled(gx_render_handle_t* handle, uint8_t enabled) {
  if (handle == nullptr) return -2;
  handle->background_mask_pass = enabled != 0;
  return 0;
}
