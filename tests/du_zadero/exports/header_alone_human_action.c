/* Compiled as C with du_zadero_human_action.h alone: a caller of the
 * segment post-processing fills the texture records it takes. */
#include "du_zadero_human_action.h"

int header_alone_post_process(du_zadero_handle_t handle, const gx_segment_entry_t* entry,
                              unsigned int texture, int width, int height) {
  const du_zadero_texture_t target = {texture, width, height, 6};
  return du_zadero_human_action_post_process_segment(handle, entry, DU_ZADERO_SEG_BACKGROUND, &target);
}
