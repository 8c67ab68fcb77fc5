// A lit cube through the 3D engine interface over the demo photograph: the
// demo writes a glTF cube (24 vertices with face normals), loads it as a
// render object of a render handle, turns it, lights it and renders one
// frame with the photograph as background into an RGBA texture
// (3d_cube.png). It uses the engine's components directly, as the tests do.
#include <cstdio>
#include <string>
#include <vector>

#include "app_context.h"
#include "cube_scene.h"
#include "de3rido/de3rido.h"
#include "demo.h"

int main(int argc, char** argv) {
  Demo demo({"3d_cube.png"});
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
  const float diffuse[4] = {1.0f, 0.55f, 0.1f, 1.0f}, ambient[4] = {0.25f, 0.14f, 0.03f, 1.0f};
  if (gx_render_object_t* cube = AddPaintedCube(demo, handle, "3d_cube.gltf", diffuse, ambient)) {
    gx_set_perspective(handle, 40.0f, float(width) / float(height), 0.1f, 100.0f);
    const float light_diffuse[4] = {1, 1, 1, 1}, light_specular[4] = {0.6f, 0.6f, 0.6f, 1};
    gx_set_light_colors(handle, 0, light_diffuse, light_specular);
    gx_set_light_position(handle, 0, -4.0f, 6.0f, 10.0f);
    // A dim fill from the other side, so that the faces turned away from
    // the key light are shaded rather than black.
    const float fill[4] = {0.3f, 0.3f, 0.3f, 1};
    gx_set_light_colors(handle, 1, fill, fill);
    gx_set_light_position(handle, 1, 8.0f, 1.0f, 5.0f);
    // Over the suit, beside the face.
    gx_scale_render_object(handle, cube, 0, 0.8f, 0.8f, 0.8f);
    gx_rotate_render_object(handle, cube, 0, -25.0f, 35.0f, 0.0f);
    gx_translate_render_object(handle, cube, 0, 1.1f, 0.2f, 0.0f);
  }
  RenderOverPhoto(demo, handle, photo, width, height, "3d_cube.png", "lit cube over the photograph");
  gx_destroy_render_handle(handle);
  return demo.failures == 0 ? 0 : 1;
}
