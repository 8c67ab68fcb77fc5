/* Compiled as C with du_zadero_sticker.h alone: a caller of the frame calls
 * that take animal faces fills the animal face records. */
#include "du_zadero_sticker.h"

int header_alone_sticker_frame(du_zadero_sticker_handle_t handle, unsigned int input, unsigned int output,
                               const du_zadero_human_action_t* detection) {
  gx_animal_face_t cat = {0};
  cat.id = 100000;
  cat.animal_type = GX_ANIMAL_CAT;
  return du_zadero_sticker_process_texture_both(handle, input, 16, 16, 0, 0, false, detection, 0, &cat, 1,
                                                output);
}
