// The full-screen background (camera image or two-plane video frame) and
// the occluder passes that fill depth before the content is drawn.
#include <cmath>

#include "de3rido/de3rido.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/shader.h"
#include "handle_internal.h"

using namespace gxrender;

namespace {

// Re-creates missing or stale buffers; false leaves the quad undrawn.
void DrawQuad(gx_render_handle_t* handle) {
  if (!handle->background_quad || handle->background_quad->meshes.empty()) return;
  MeshBuffer* quad = handle->background_quad->meshes[0];
  if (!quad->vertex_buffer.IsValidBuffer() || !quad->index_buffer->IsValidBuffer()) {
    if (!quad->UploadBuffers(GL_STATIC_DRAW)) return;
  }
  quad->Draw();
}

void UploadModelMatrix(CShader& program, int rotation, int flip) {
  const Mat4 m = de3rido::BackgroundMatrix(rotation, flip);
  program.SetUniformMatrix4fv("modelMatrix", 1, false, m.m, -1);
}

}  // namespace

namespace de3rido {

// Rotates about z in quarter turns, in column-major order, with m[0] and m[1] as the first column.
// Rotation 1 gives an angle of 90 degrees, so c is about 0 and s is 1, and the x axis lands on y.
// Cosine and sine are periodic, so rotation 5 acts like rotation 1.
Mat4 BackgroundMatrix(int rotation, int flip) {
  const float angle = float(rotation) * 90.0f * 3.14159265358979f / 180.0f;
  const float c = std::cos(angle), s = std::sin(angle);
  Mat4 m;
  m[0] = c;
  m[1] = s;
  m[4] = -s;
  m[5] = c;
  if (flip) m[5] = -m[5];
  return m;
}

void BackgroundPass(gx_render_handle_t* handle, uint32_t texture, int rotation, int flip) {
  CShader* program = handle->background_program.get();
  if (program == nullptr) return;
  program->Use();
  // Culling and blending are recorded here and restored below as they were found. Depth testing
  // and depth writes are instead switched on at the end, whatever their state was before.
  const bool cull = glIsEnabled(GL_CULL_FACE), blend = glIsEnabled(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // With depth writes off, the full-screen quad leaves the depth buffer untouched, so content
  // drawn later is not hidden behind it.
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  UploadModelMatrix(*program, rotation, flip);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  program->SetUniform1i("texture0", 0, -1);
  DrawQuad(handle);
  program->Unuse();
  if (blend) glEnable(GL_BLEND);
  if (cull) glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void VideoBackgroundPass(gx_render_handle_t* handle, uint32_t luma, uint32_t chroma, int rotation, int flip) {
  CShader* program = handle->video_program.get();
  if (program == nullptr) return;
  program->Use();
  glDepthMask(GL_FALSE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, luma);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, chroma);
  const bool cull = glIsEnabled(GL_CULL_FACE);
  glDisable(GL_CULL_FACE);
  UploadModelMatrix(*program, rotation, flip);
  // The sampler values are texture unit numbers, not texture names: luma was bound on unit 0 and
  // chroma on unit 1.
  program->SetUniform1i("videoFrameY", 0, -1);
  program->SetUniform1i("videoFrameUV", 1, -1);
  DrawQuad(handle);
  glDepthMask(GL_TRUE);
  // Unit 1 is cleared before unit 0 so that unit 0 is the active one afterwards.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (cull) glEnable(GL_CULL_FACE);
  program->Unuse();
}

void OccluderPasses(gx_render_handle_t* handle) {
  CShader* face = FaceProgram(handle);
  if (handle->visible_occluders) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    // With all colour channels masked the occluders still write depth, so they hide later content
    // without being seen themselves.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  }
  // Occluders bound to scene nodes replace the occluder list for the frame.
  bool drew_bound = false;
  const RenderContext selected = BuildRenderContext(handle, int(handle->projection_selection), false, nullptr);
  for (gx_render_object_t* o : handle->render_objects) {
    if (o->occluder_node_name.empty() || o->game_object == nullptr) continue;
    // Set before the program and the slots are checked, so one bound occluder suppresses the list
    // even if nothing of it is drawn.
    drew_bound = true;
    if (face == nullptr) continue;
    // The node's renderers draw their occlusion meshes with the face program,
    // which must be in use, under the selected camera.
    face->Use();
    for (int i = 0; i < kGxInstanceSlots; ++i) {
      if (o->visible[i])
        o->game_object->DrawOccluders(face, selected.view, selected.projection, o->matrices[i]);
    }
    face->Unuse();
  }
  if (!drew_bound) {
    for (gx_render_object_t* o : handle->occluders) {
      // An object with no visible slot or no mesh is skipped whole, so its callback does not run
      // either.
      bool any = false;
      for (uint8_t v : o->visible) any = any || v;
      if (!any || !o->mesh_entity) continue;
      const RenderContext context =
          BuildRenderContext(handle, int(handle->projection_selection), handle->engine_lighting, nullptr);
      if (o->draw_callback) o->draw_callback(handle, o, 2, 0.1f);
      // Set after the callback, which can change GL state; without depth writes the occluder would
      // hide nothing.
      glDepthMask(GL_TRUE);
      const MaskInput mask{static_cast<GLuint>(o->user_int), o->user_float};
      for (int i = 0; i < kGxInstanceSlots; ++i) {
        if (!o->visible[i]) continue;
        // The matrix is stored on the entity that all slots share, so it has to be set again
        // before each slot's draw.
        o->mesh_entity->set_model_matrix(o->matrices[i]);
        o->mesh_entity->DrawWithShader(&context, face, &mask);
      }
      if (o->draw_callback) o->draw_callback(handle, o, 4, 0.1f);
    }
  }
  if (handle->visible_occluders) {
    glDisable(GL_BLEND);
    if (!handle->cull_back_faces) glDisable(GL_CULL_FACE);
  } else {
    // Colour writes must come back on, or later draws would leave no colour in the frame.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
}

}  // namespace de3rido
