// The sky box: a cube map from a file or six face images, and its pass,
// limited to the background by the mask texture when one is given.
#include <string>

#include "de3rido/de3rido.h"
#include "de3rido/frame_extras.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/camera_entity.h"
#include "gxrender/report.h"
#include "gxrender/shader.h"
#include "gxrender/sky_box_entity.h"
#include "gxrender/texture.h"
#include "handle_internal.h"
#include "resources/builtin_resource_store.h"

using namespace gxrender;

namespace {

// A missing cube map keeps the previous sky box.
int CreateSkyBox(gx_render_handle_t* handle, CCubeTexture* cube, const char* source, int blend, float value) {
  // The check comes before any change to the handle, so a failed load leaves both the old entity
  // and the old cube pointer in place.
  if (cube == nullptr) {
    GX3D_REPORT("==== de3rido error ==== [Fail]: fail to creat cube map from %s.", source ? source : "");
    return -1;
  }
  // The program is built on the first successful load and kept afterwards; neither a later load
  // nor gx_release_skybox rebuilds or drops it.
  if (!handle->sky_box_program) {
    handle->sky_box_program.reset(new CShader(dovoradad::GetBuiltinScriptString("vs_skybox_shader"),
                                              dovoradad::GetBuiltinScriptString("ps_skybox_shader")));
  }
  handle->sky_box.reset();
  handle->sky_box.reset(new CSkyBoxEntity(blend, value));
  handle->sky_box->CreateCube(cube);
  // The raw pointer is kept because gx_release_skybox needs the cube's name to remove it from the
  // cache.
  handle->sky_cube = cube;
  return 0;
}

// Six faces with pixels, all of the first face's positive size, each
// holding at least width x height RGBA pixels when it states its size.
bool FacesUsable(const gx_memory_image_t* faces) {
  const int32_t w = faces[0].width, h = faces[0].height;
  if (w <= 0 || h <= 0) return false;
  // Widened before multiplying: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32 bits and
  // let a tiny buffer pass.
  const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4u;
  for (int i = 0; i < 6; ++i) {
    const gx_memory_image_t& f = faces[i];
    if (f.pixels == nullptr || f.width != w || f.height != h) return false;
    // A size of 0 means the caller did not state one, so the buffer length goes unchecked here.
    if (f.size != 0 && f.size < bytes) return false;
  }
  return true;
}

}  // namespace

int gx_load_skybox_from_file(gx_render_handle_t* handle, const char* path, int blend, float value) {
  if (handle == nullptr || path == nullptr || !handle->cache) return -1;
  CCubeTexture* cube =
      handle->cache->LoadCubeTextureFromFiles(path, true, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  return CreateSkyBox(handle, cube, path, blend, value);
}

int gx_load_skybox_from_faces(gx_render_handle_t* handle, const gx_memory_image_t* faces, const char* name,
                              float value, uint8_t blend) {
  if (handle == nullptr || faces == nullptr || name == nullptr || !handle->cache) return -1;
  // Unusable faces take the same route as a failed load: a null cube gives the message and -1 and
  // keeps the previous sky box.
  if (!FacesUsable(faces)) return CreateSkyBox(handle, nullptr, name, blend, value);
  const unsigned char* pixels[6];
  for (int i = 0; i < 6; ++i) pixels[i] = faces[i].pixels;
  // One width and height can stand for all six faces because FacesUsable has required them to be
  // equal. Minification is plain GL_LINEAR, which reads no mip levels, unlike the filter used for
  // files.
  CCubeTexture* cube = handle->cache->LoadCubeTextureFromPixels(pixels, faces[0].width, faces[0].height, name, false,
                                                                GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR);
  return CreateSkyBox(handle, cube, name, blend, value);
}

int gx_release_skybox(gx_render_handle_t* handle) {
  if (handle == nullptr) return -2;
  // The name is read through sky_cube, so this must run before the pointer is cleared. With
  // nothing loaded the call still returns 0.
  if (handle->sky_cube != nullptr && handle->cache) handle->cache->RemoveCachedResource(1, handle->sky_cube->name);
  handle->sky_cube = nullptr;
  handle->sky_box.reset();
  return 0;
}

void gx_set_background_mask_enabled(gx_render_handle_t* handle, uint8_t on) {
  if (handle) handle->background_mask_pass = on != 0;
}

bool gx_is_background_mask_enabled(gx_render_handle_t* handle) { return handle && handle->background_mask_pass; }

namespace de3rido {

void SkyBoxPass(gx_render_handle_t* handle, uint32_t mask, int front_facing) {
  CShader* program = handle->sky_box_program.get();
  if (!handle->sky_box || program == nullptr) return;
  program->Use();
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  const bool blend = handle->sky_box->blend() != 0;
  if (blend) {
    glEnable(GL_BLEND);
    // The source colour counts as already multiplied by its alpha: 0.5 at alpha 0.5 over a
    // background of 1.0 gives 0.5 + 0.5 x 1.0 = 1.0.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Without a mask the whole frame is background.
  glActiveTexture(GL_TEXTURE1);
  if (mask != 0) {
    glBindTexture(GL_TEXTURE_2D, mask);
  } else if (CTexture* white = handle->cache ? handle->cache->GetWhiteColorTexture() : nullptr) {
    white->Bind(GL_TEXTURE1);
  }
  program->SetUniform1i("texBgMask", 1, -1);
  program->SetUniform1f("frontFacingCamera", -1, front_facing ? 1.0f : -1.0f);
  CCameraEntity& camera = *handle->cameras[1];
  handle->sky_box->Draw(program, camera.GetViewMatrix(), camera.projection());
  // Unit 1 is selected again so that the unbinding does not depend on which unit Draw left active;
  // unit 0 is then left as the active one.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  if (blend) glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // Culling returns to the handle's own setting, not to a state read from GL, so cull_back_faces
  // must stay in step with what other passes expect.
  if (handle->cull_back_faces) glEnable(GL_CULL_FACE);
  program->Unuse();
}

}  // namespace de3rido
