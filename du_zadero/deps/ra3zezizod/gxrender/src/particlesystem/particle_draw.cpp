// Quads and trail ribbons of one emitter instance: CPU geometry into arrays
// the renderer makes at its first build, one upload into buffers it keeps
// for its whole life, and the two draws with their blend tables.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gl/gl_headers.h"
#include "gxrender/engine_common.h"
#include "gxrender/game_object.h"
#include "gxrender/particlesystem/particle_system_renderer.h"
#include "gxrender/render_context.h"
#include "gxrender/report.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"
#include "particle_math.h"

namespace gxrender {

using particles::TransformPoint;
using particles::TransformVector;

ParticleSystemRenderer::ParticleSystemRenderer(GameObject* owner) : Component(owner) {}

// About 7 MB of arrays per renderer: made at the first geometry build, not
// when a scene document attaches a system that may never be drawn.
void ParticleSystemRenderer::PrepareDrawBuffers() {
  // A non-empty vertex array doubles as the mark that the quads are prepared, so later calls cost
  // almost nothing.
  if (quadVertices.empty()) {
    quadVertices.assign(kQuadVertices, ParticleVertex{});
    quadIndices.resize(kQuadIndices);
    for (uint32_t q = 0; q < kMaxQuads; ++q) {
      // Quad 1 starts at vertex 4 and gets the indices 4, 5, 6, 4, 6, 7: two triangles sharing the
      // diagonal from its first to its third corner. The pattern never depends on the particles,
      // so Draw does not upload these indices again.
      const uint32_t b = 4 * q;
      const uint32_t pattern[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      std::copy(pattern, pattern + 6, quadIndices.begin() + 6 * q);
    }
  }
  if (system_ && system_->trail) PrepareTrailBuffers();
}

void ParticleSystemRenderer::PrepareTrailBuffers() {
  if (!trailVertices.empty()) return;
  trailVertices.assign(kTrailVertices, ParticleVertex{});
  trailIndices.resize(kTrailIndices);
  // Vertices come in pairs, one on each side of the ribbon, so each step moves on by two. Segment
  // 1 gets 2, 4, 5, 2, 5, 3. The loop condition admits only whole groups of six.
  for (uint32_t k = 0; 6 * k + 6 <= kTrailIndices; ++k) {
    const uint32_t b = 2 * k;
    const uint32_t pattern[6] = {b, b + 2, b + 3, b, b + 3, b + 1};
    std::copy(pattern, pattern + 6, trailIndices.begin() + 6 * k);
  }
  // The arrays are new, so EnsureGpuBuffers must create matching buffers even if the quads were
  // already uploaded.
  trailGpuReady_ = false;
}

// The GPU copies are made on the first draw, where a GL context is current.
void ParticleSystemRenderer::EnsureGpuBuffers() {
  PrepareDrawBuffers();
  // Buffers are created at the full size of the arrays, which lets later updates rewrite just the
  // used front part. The index buffer is tried only after the vertex buffer succeeded, and a
  // failure leaves the flag false so that the next draw tries again.
  if (!gpuReady_ || !quadVertexBuffer_.IsValidBuffer()) {
    gpuReady_ = quadVertexBuffer_.create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW,
                                         int64_t(quadVertices.size() * sizeof(ParticleVertex)), quadVertices.data()) &&
                quadIndexBuffer_.create(GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW,
                                        int64_t(quadIndices.size() * sizeof(uint32_t)), quadIndices.data());
  }
  if (!trailVertices.empty() && (!trailGpuReady_ || !trailVertexBuffer_.IsValidBuffer())) {
    trailGpuReady_ =
        trailVertexBuffer_.create(GL_ARRAY_BUFFER, GL_DYNAMIC_DRAW,
                                  int64_t(trailVertices.size() * sizeof(ParticleVertex)), trailVertices.data()) &&
        trailIndexBuffer_.create(GL_ELEMENT_ARRAY_BUFFER, GL_DYNAMIC_DRAW,
                                 int64_t(trailIndices.size() * sizeof(uint32_t)), trailIndices.data());
  }
}

namespace {
void Put(ParticleVertex& v, const Vec3& p, const Vec4& c, float u, float w) {
  v.position[0] = p.x;
  v.position[1] = p.y;
  v.position[2] = p.z;
  v.color[0] = c.x;
  v.color[1] = c.y;
  v.color[2] = c.z;
  v.color[3] = c.w;
  v.uv[0] = u;
  v.uv[1] = w;
}
Vec3 Hadamard(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
}  // namespace

// Packs the particles whose owner equals key into the front of the arrays and returns the counts
// that Draw uploads and draws. Output is indexed by g.quads and not by i, because particles of
// other owners are skipped. PrepareDrawBuffers must have run, as the arrays are written by index.
ParticleSystemRenderer::Geometry ParticleSystemRenderer::BuildVertices(const RenderContext& context, uint64_t key) {
  Geometry g;
  if (!system_) return g;
  PrepareDrawBuffers();
  const ParticleRenderModule& render = *system_->render;
  const ParticleUVModule* uv = system_->uv.get();
  const bool trails = system_->trail != nullptr && !trailVertices.empty();
  const Vec3 s = OwnerScale(scalingMode);
  const Mat4 w = OwnerEmitterMatrix();
  const Mat4& cam = context.camera_world;
  // Billboard centres are taken as they stand only when simulationSpace is 1 and this is not a
  // sub-emitter; otherwise they go through the emitter matrix.
  const bool mapped = IsSubEmitter() || simulationSpace != 1;
  bool trailsFull = false;
  for (size_t i = 0; i < store.Count() && g.quads < kMaxQuads; ++i) {
    if (store.owner[i] != key) continue;
    const float half = store.size[i] / 2.0f;
    const Vec3 a(s.x * half, s.z * half, s.y * half);
    Vec3 q[4];
    if (render.renderMode == 0) {
      const float theta = store.rotation[i].z;
      // With theta 0, k1 is -1 and k2 is 1, so e1 points to the upper left and e2 to the upper
      // right in camera axes. Adding and then subtracting them gives the corners upper left, upper
      // right, lower right, lower left, the order the texture coordinates below expect.
      const float k1 = std::sin(theta) - std::cos(theta), k2 = std::sin(theta) + std::cos(theta);
      const Vec3 e1 = Hadamard(a, TransformVector(cam, Vec3(k1, k2, 0.0f)));
      const Vec3 e2 = Hadamard(a, TransformVector(cam, Vec3(k2, -k1, 0.0f)));
      const Vec3 c = mapped ? TransformPoint(w, store.position[i]) : store.position[i];
      q[0] = c + e1;
      q[1] = c + e2;
      q[2] = c - e1;
      q[3] = c - e2;
    } else if (render.renderMode == 1) {
      const Vec3& v = store.startVelocity[i];
      const float l = v.Length();
      // The tail lies behind the head by the speed times velocityScale plus startSize times
      // lengthScale. With speed 2 and the other three at 1, m is 1.5 and the offset is 3. A
      // near-zero speed has no direction to stretch along, so m is 0, which also avoids the
      // division.
      const float m = l > kEpsilon ? render.velocityScale + (store.startSize[i] * render.lengthScale) / l : 0.0f;
      const Vec3 h = TransformPoint(w, store.position[i]);
      const Vec3 t = TransformPoint(w, store.position[i] - v * m);
      q[0] = Vec3(h.x + a.x, h.y + a.y, h.z);
      q[1] = Vec3(t.x + a.x, t.y + a.y, t.z);
      q[2] = Vec3(t.x - a.x, t.y - a.y, t.z);
      q[3] = Vec3(h.x - a.x, h.y - a.y, h.z);
    }
    float u0 = 0.0f, top = 1.0f, du = 1.0f, dv = 1.0f;
    if (uv) {
      // Frames run left to right from the top row. On a sheet of 4 by 2, frame 5 is column 1 of
      // row 1, so u0 is 0.25 and top is 0.5. TilesX and TilesY must not return 0.
      const uint32_t tx = uv->TilesX(), f = uint32_t(store.sheetFrame[i]);
      du = 1.0f / float(tx);
      dv = 1.0f / float(uv->TilesY());
      u0 = du * float(f % tx);
      top = 1.0f - dv * float(f / tx);
    }
    const Vec4& colour = store.color[i];
    ParticleVertex* out = &quadVertices[4 * g.quads];
    Put(out[0], q[0], colour, u0, top);
    Put(out[1], q[1], colour, u0 + du, top);
    Put(out[2], q[2], colour, u0 + du, top - dv);
    Put(out[3], q[3], colour, u0, top - dv);
    ++g.quads;
    const ParticleTrail& trail = store.trail[i];
    const size_t n = trail.points.size();
    if (!trails || trail.noTrail || n == 0 || trailsFull) continue;
    // Once one trail does not fit, no further trails are tried in this build, even shorter ones,
    // while quads go on. The counts advance only after success, so a refused trail leaves no gap.
    if (!BuildTrailVertices(context, i, g.trailVertices)) {
      trailsFull = true;
      continue;
    }
    const uint32_t b = uint32_t(g.trailVertices);
    uint32_t* index = &trailIndices[3 * g.trailTriangles];
    // Indices are written anew for each trail because its length varies, and starting from b keeps
    // one ribbon from joining the next. Three points give 6 vertices and 4 triangles; a single
    // point gives 2 vertices and no triangle.
    for (uint32_t j = 0; j + 1 < n; ++j, index += 6) {
      const uint32_t pattern[6] = {b + 2 * j, b + 2 * j + 2, b + 2 * j + 3, b + 2 * j, b + 2 * j + 3, b + 2 * j + 1};
      std::copy(pattern, pattern + 6, index);
    }
    g.trailVertices += 2 * n;
    g.trailTriangles += 2 * n - 2;
  }
  return g;
}

bool ParticleSystemRenderer::BuildTrailVertices(const RenderContext& context, size_t i, size_t base) {
  const ParticleTrailModule& module = *system_->trail;
  const ParticleTrail& trail = store.trail[i];
  const size_t n = trail.points.size();
  // The check comes before any write, so a trail is stored whole or not at all. The report is made
  // once per renderer, not on each frame.
  if (base + 2 * n > kTrailVertexLimit) {
    if (!trailLimitLogged_) {
      trailLimitLogged_ = true;
      GX3D_REPORT("==== de3rido error ==== particle trails stop at %d vertices", int(kTrailVertexLimit));
    }
    return false;
  }
  const float width = module.sizeAffectsWidth ? trail.width * store.size[i] : trail.width;
  const Vec3 s = OwnerScale(0);
  const Mat4 w = OwnerEmitterMatrix();
  // The velocity is taken into view space, turned a quarter turn in the screen plane and brought
  // back to world axes, which makes the ribbon's width face the camera. One direction serves all
  // points of the trail.
  const Vec3 u = TransformVector(Mat4::Multiply(context.view, w), store.velocity[i]);
  const Vec3 n3 = TransformVector(context.camera_world, Vec3(-u.y, u.x, 0.0f)).Normalized();
  const float d = module.minVertexDistance;
  float step = 1.0f;
  // Spreads the texture over the ribbon, with the last segment counted by its share of the squared
  // minimum distance. With 4 points, d 0.5 and a last spacing of 0.125, that share is 0.5 and step
  // is 0.4, so the points get 0, 0.4, 0.8 and 1.2; mode 0 cuts the last to 1. Mode 3, short trails
  // and a zero distance keep one repeat per segment.
  if (module.textureMode != 3 && n >= 3 && d > 0.0f)
    step = 1.0f / (float(n - 2) + trail.points.back().spacing / (d * d));
  const float hw = width / 2.0f;
  const Vec3 o(hw * s.x * n3.x, hw * s.y * n3.y, hw * s.z * n3.z);
  ParticleVertex* out = &trailVertices[base];
  for (size_t k = 0; k < n; ++k) {
    const TrailPoint& point = trail.points[k];
    const Vec3 p = TransformPoint(w, point.position);
    float along = step * float(k);
    if (module.textureMode == 0) along = std::min(along, 1.0f);
    const Vec4 colour = MultiplyColors(trail.color, point.color);
    Put(out[2 * k], p + o, colour, along, 1.0f);
    Put(out[2 * k + 1], p - o, colour, along, 0.0f);
  }
  return true;
}

namespace {
constexpr GLsizei kStride = sizeof(ParticleVertex);

// The pointers refer to the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
// DrawIndexed binds the vertices first. Attribute locations 0, 1 and 3 have to match the shaders.
void BindParticleAttributes() {
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(offsetof(ParticleVertex, position)));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(offsetof(ParticleVertex, color)));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(offsetof(ParticleVertex, uv)));
}

void DrawIndexed(const CVertexBuffer& vertices, const CVertexBuffer& indices, size_t count) {
  glBindBuffer(GL_ARRAY_BUFFER, vertices.name());
  BindParticleAttributes();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.name());
  glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Falls back to the context's legacy shader when there is no material, no manager or no such
// program. That can be null as well, so callers test the result.
CShader* ProgramFor(const RenderContext& context, const LegacyMaterial* material) {
  CShader* program = nullptr;
  if (material && context.shader_manager) program = context.shader_manager->GetParticleShader(material->shaderName);
  return program ? program : context.legacy_shader;
}

void SetMatrix(CShader* program, const RenderContext& context) {
  // No model matrix is multiplied in, because the vertices were already placed in the world when
  // they were built.
  const Mat4 pv = Mat4::Multiply(context.projection, context.view);
  program->SetUniformMatrix4fv("matProjViewModel", 1, false, pv.m, program->matProjViewModel);
}

// Source and destination factors of blend modes 1 to 4 (0 turns blending off).
constexpr GLenum kQuadBlend[4][2] = {
    {GL_ONE, GL_ONE}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, {GL_ZERO, GL_SRC_COLOR}, {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}};
// Differs from the quad table in modes 1 and 2, where the source colour is scaled by its alpha
// instead of being added at full strength.
constexpr GLenum kTrailBlend[4][2] = {{GL_SRC_ALPHA, GL_ONE},
                                      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                                      {GL_ZERO, GL_SRC_COLOR},
                                      {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}};
// False for a mode outside 0 to 4: blending is then on with the factors unchanged.
bool ApplyBlend(const GLenum (&table)[4][2], int32_t mode) {
  if (mode == 0) {
    glDisable(GL_BLEND);
    return true;
  }
  glEnable(GL_BLEND);
  if (mode < 1 || mode > 4) return false;
  glBlendFunc(table[mode - 1][0], table[mode - 1][1]);
  return true;
}

void BindDiffuse(CShader* program, const LegacyMaterial& material) {
  if (!material.diffuseTexture) return;
  if (program->SetUniform1i("texture0", 0, program->texture0)) material.diffuseTexture->Bind(GL_TEXTURE0);
}
}  // namespace

void ParticleSystemRenderer::SetTrailUniforms(CShader* program, const RenderContext& context,
                                              const LegacyMaterial& material) {
  SetMatrix(program, context);
  program->SetUniform4fv("matColorDiffuse", 1, material.diffuse, program->matColorDiffuse);
  BindDiffuse(program, material);
  program->SetUniform4fv("tintColor", 1, material.tint, program->tintColor);
}

// Builds, uploads and draws one owner's particles. The early returns all come before the depth and
// blend state is changed, so they have nothing to restore.
void ParticleSystemRenderer::Draw(const RenderContext* context, uint64_t key) {
  if (!ParticlesEnabled()) return;
  CheckGLError("beforeDrawParticles");
  if (store.Count() == 0 || !system_ || !context) return;
  EnsureGpuBuffers();
  if (!gpuReady_) return;
  const Geometry g = BuildVertices(*context, key);
  // Only the part filled in this frame is sent. Trail indices go up together with the trail
  // vertices because they depend on the trail lengths.
  quadVertexBuffer_.UpdateContent(0, int64_t(4 * g.quads * sizeof(ParticleVertex)), quadVertices.data());
  if (g.trailVertices > 0 && trailGpuReady_) {
    trailVertexBuffer_.UpdateContent(0, int64_t(g.trailVertices * sizeof(ParticleVertex)), trailVertices.data());
    trailIndexBuffer_.UpdateContent(0, int64_t(3 * g.trailTriangles * sizeof(uint32_t)), trailIndices.data());
  }
  const ParticleRenderModule& render = *system_->render;
  const LegacyMaterial* material = render.particleMaterial.get();
  CShader* program = ProgramFor(*context, material);
  if (program) {
    program->Use();
    // Depth writes are off so that blended particles do not hide one another by draw order; they
    // are turned on again at the end.
    glDepthMask(GL_FALSE);
    SetMatrix(program, *context);
    if (material) {
      program->SetUniform4fv("matColorDiffuse", 1, material->diffuse, program->matColorDiffuse);
      program->SetUniform4fv("tintColor", 1, material->tint, program->tintColor);
      program->SetUniform2fv("scroll", 1, material->uvScroll, program->scroll);
      program->SetUniform2fv("uvScale", 1, material->diffuseTilingOffset, program->uvScale);
      // The array holds the tiling in its first two floats and the offset in the next two.
      program->SetUniform2fv("uvOffset", 1, material->diffuseTilingOffset + 2, program->uvOffset);
      program->SetUniform1f("Time", program->Time, float(gx3d_now_seconds()));
      BindDiffuse(program, *material);
      if (!ApplyBlend(kQuadBlend, material->blendMode))
        GX3D_REPORT("==== de3rido error ==== unsupported blend mode: %d", material->blendMode);
    }
    glDisable(GL_CULL_FACE);
    DrawIndexed(quadVertexBuffer_, quadIndexBuffer_, 6 * g.quads);
    program->Unuse();
  }
  // Uses the counts from the same build, and runs after the quads so that it can bind a program of
  // its own.
  DrawTrails(*context, g);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  CheckGLError("afterDrawParticles");
}

void ParticleSystemRenderer::DrawTrails(const RenderContext& context, const Geometry& g) {
  const LegacyMaterial* material = system_->render->trailMaterial.get();
  // Trails need a material of their own; the particle material is not used in its place.
  if (!material || g.trailTriangles == 0 || !trailGpuReady_) return;
  CShader* program = ProgramFor(context, material);
  if (!program) return;
  program->Use();
  ApplyBlend(kTrailBlend, material->blendMode);
  SetTrailUniforms(program, context, *material);
  DrawIndexed(trailVertexBuffer_, trailIndexBuffer_, 3 * g.trailTriangles);
  program->Unuse();
}

}  // namespace gxrender
