// The lit cube standing on the ground plane z = 0 with its planar shadow,
// drawn through the 3D engine interface over the demo photograph
// (3d_cube_shadow.png): a camera looking down at the ground, light 0 high
// and to one side, the shadow map fitted to the cube every frame.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_context.h"
#include "cube_gltf.h"
#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "demo.h"
#include "demo_gl.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"

int main(int argc, char** argv) {
  Demo demo;
  demo.out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  ::mkdir(demo.out_dir.c_str(), 0755);
  std::vector<unsigned char> photo;
  int width = 0, height = 0;
  if (!LoadPhoto(std::string(DZ_DEMO_DATA_DIR) + "/astronaut.png", photo, width, height)) return 1;
  AppContext context;
  if (!context.ready()) {
    std::fprintf(stderr, "no GL context\n");
    return 1;
  }
  const std::string model = demo.out_dir + "/3d_cube_shadow.gltf";
  if (FILE* f = std::fopen(model.c_str(), "wb")) {
    const std::string text = CubeGltf();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  gx_render_handle_t* handle = gx_create_render_handle(545);
  gx_render_object_t* cube = nullptr;
  if (demo.Check(gx_create_render_object(handle, &cube, model.c_str(), "cube", nullptr, 1, 0, 1),
                 "gx_create_render_object")) {
    for (gxrender::LegacyMaterial* m : cube->mesh_entity->mesh()->meshGroup->materials) {
      const float teal[4] = {0.1f, 0.7f, 0.65f, 1.0f}, dim[4] = {0.03f, 0.2f, 0.18f, 1.0f};
      std::memcpy(m->diffuse, teal, sizeof teal);
      std::memcpy(m->ambient, dim, sizeof dim);
      m->reflectivity = 0.0f;
      m->diffuseTexture = handle->cache->GetWhiteColorTexture();
    }
    gx_set_perspective(handle, 40.0f, float(width) / float(height), 0.1f, 100.0f);
    const float eye[3] = {0.0f, -9.0f, 6.0f}, target[3] = {0.0f, 0.0f, 0.6f}, up[3] = {0.0f, 0.0f, 1.0f};
    gx_set_camera_lookat(handle, eye, target, up, 1);
    const float light_diffuse[4] = {1, 1, 1, 1}, light_specular[4] = {0.6f, 0.6f, 0.6f, 1};
    gx_set_light_colors(handle, 0, light_diffuse, light_specular);
    gx_set_light_position(handle, 0, -3.0f, -2.0f, 8.0f);
    // The shadow light keeps its distance from the fitted target along this
    // direction (towards the light).
    const float length = std::sqrt(3.0f * 3.0f + 2.0f * 2.0f + 8.0f * 8.0f);
    handle->lights[0].direction[0] = -3.0f / length;
    handle->lights[0].direction[1] = -2.0f / length;
    handle->lights[0].direction[2] = 8.0f / length;
    gx_scale_render_object(handle, cube, 0, 0.8f, 0.8f, 0.8f);
    gx_rotate_render_object(handle, cube, 0, 0.0f, 0.0f, 30.0f);
    gx_translate_render_object(handle, cube, 0, 0.0f, 0.0f, 1.0f);
    gx_set_shadow_intensity(handle, 0.55f);
    gx_set_shadow_state(handle, 1, 1);
  }
  const GLuint source = MakeRgbaTexture(width, height, photo.data());
  const GLuint destination = MakeRgbaTexture(width, height, nullptr);
  const int64_t frame = 1;
  gx_set_frame_number(handle, &frame);
  gx_update_render_objects(handle);
  if (demo.Check(gx_render_objects_to_texture(handle, source, uint32_t(width), uint32_t(height), 0, 1, 0, 1, 0,
                                              destination, nullptr, nullptr),
                 "gx_render_objects_to_texture")) {
    const std::vector<unsigned char> out = ReadTexture(destination, width, height);
    demo.Write("3d_cube_shadow.png", out.data(), width, height, 4, width * 4, "cube with its planar shadow");
  }
  gx_destroy_render_handle(handle);
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &destination);
  return demo.failures == 0 ? 0 : 1;
}
