// The lit cube standing on the ground plane z = 0 with its planar shadow,
// drawn through the 3D engine interface over the demo photograph
// (3d_cube_shadow.png): a camera looking down at the ground, light 0 high
// and to one side, the shadow map fitted to the cube every frame.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "cube_scene.h"
#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "demo.h"

int main(int argc, char** argv) {
  Demo demo({"3d_cube_shadow.png"});
  std::vector<unsigned char> photo;
  int width = 0, height = 0;
  if (!demo_photo::ArgumentsFit(argc, argv, 1, "[output folder]")) return 1;
  if (!OpenCubeDemo(argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR, DZ_DEMO_DATA_DIR, demo, photo, width, height)) return 1;
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  gx_render_handle_t* handle = gx_create_render_handle(545);
  const float diffuse[4] = {0.1f, 0.7f, 0.65f, 1.0f}, ambient[4] = {0.03f, 0.2f, 0.18f, 1.0f};
  if (gx_render_object_t* cube = AddPaintedCube(demo, handle, "3d_cube_shadow.gltf", diffuse, ambient)) {
    gx_set_perspective(handle, 40.0f, float(width) / float(height), 0.1f, 100.0f);
    const float eye[3] = {0.0f, -9.0f, 6.0f}, target[3] = {0.0f, 0.0f, 0.6f}, up[3] = {0.0f, 0.0f, 1.0f};
    gx_set_camera_lookat(handle, eye, target, up, 1);
    const float light_diffuse[4] = {1, 1, 1, 1}, light_specular[4] = {0.6f, 0.6f, 0.6f, 1};
    gx_set_light_colors(handle, 0, light_diffuse, light_specular);
    const float key[3] = {-3.0f, -2.0f, 8.0f};
    gx_set_light_position(handle, 0, key[0], key[1], key[2]);
    // A dim fill from the other side (it casts no shadow).
    const float fill[4] = {0.3f, 0.3f, 0.3f, 1};
    gx_set_light_colors(handle, 1, fill, fill);
    gx_set_light_position(handle, 1, 8.0f, -6.0f, 3.0f);
    // The shadow light keeps its distance from the fitted target along this
    // direction (towards the light).
    const float length = std::sqrt(key[0] * key[0] + key[1] * key[1] + key[2] * key[2]);
    for (int k = 0; k < 3; ++k) handle->lights[0].direction[k] = key[k] / length;
    gx_scale_render_object(handle, cube, 0, 0.8f, 0.8f, 0.8f);
    gx_rotate_render_object(handle, cube, 0, 0.0f, 0.0f, 30.0f);
    gx_translate_render_object(handle, cube, 0, 0.6f, -0.6f, 1.0f);
    gx_set_shadow_intensity(handle, 0.55f);
    gx_set_shadow_state(handle, 1, 1);
  }
  RenderOverPhoto(demo, handle, photo, width, height, "3d_cube_shadow.png", "cube with its planar shadow");
  gx_destroy_render_handle(handle);
  return demo.failures == 0 ? 0 : 1;
}
