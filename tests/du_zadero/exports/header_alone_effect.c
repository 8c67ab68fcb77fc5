/* Compiled as C with du_zadero_effect.h alone: a caller of the render fills
 * the animal face records its input names. */
#include "du_zadero_effect.h"

int header_alone_effect_render(du_zadero_effect_handle_t handle, du_zadero_human_action_t* human,
                               gx_effect_texture_t* in, gx_effect_texture_t* out) {
  gx_animal_face_t dog = {0};
  dog.animal_type = GX_ANIMAL_DOG;
  gx_effect_render_in_param_t input = {0};
  input.p_human = human;
  input.p_animal_face = &dog;
  input.animal_face_count = 1;
  input.p_tex = in;
  gx_effect_render_out_param_t output = {0};
  output.p_tex = out;
  return du_zadero_effect_render(handle, &input, &output);
}
