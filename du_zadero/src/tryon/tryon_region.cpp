/*
 * Draws single-mask cosmetics through the face mesh, built on a small set of shared GL helpers. A
 * plain draw gets its program ready, fetches the mask through a per-module texture cache, then
 * runs beginMeshDraw(), the uniforms and endMeshDraw() in that order, since uniforms go to the
 * program in use. The eyelash kind swaps in its own mesh buffers and blends over what the output
 * already holds. The brow kind runs two passes, the second reading the texture the first one
 * wrote.
 */
#include "tryon/tryon_region.h"

#include <string>

#include "resources/builtin_resource_store.h"

namespace dovoradad {

// ---- drawing kit ----

bool EnsureTryOnProgram(GXGLShaderProgram& program, const char* vertexName,
                        const char* fragmentName, const char* fragmentPrefix) {
  // The names count only until the program has an id: later calls with other names or another
  // prefix keep the program as it is.
  if (program.id() != 0) return true;
  const std::string vertex = GetBuiltinScriptString(vertexName);
  const std::string fragment = fragmentPrefix + GetBuiltinScriptString(fragmentName);
  return program.create(vertex, fragment);
}

void PointMeshAttribute(GXGLShaderProgram& program, const char* name, GXGLBufferObj& buffer) {
  buffer.bind();
  // With a buffer bound, the null pointer means offset 0 into it. In OpenGL the attribute
  // remembers that buffer, so it can be unbound straight after.
  program.setVertexAttribute(name, 2, nullptr);
  buffer.unbind();
}

void DrawMeshTriangles(GXGLBufferObj& indices) {
  if (indices.getId() == 0) return;
  indices.bind();
  // The size is in bytes and an index takes two: 600 bytes give 300 indices, or 100 triangles.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.getSize() / 2), GL_UNSIGNED_SHORT,
                 nullptr);
  indices.unbind();
}

TryOnTexture FetchTryOnTexture(GXTextureCacheArray& cache, uint32_t stamp, int frameIndex,
                               const std::function<bool(ar::GXImagePtr&)>& fetch, bool mipmapped) {
  GXTextureCache& held = cache.getTexture(stamp, frameIndex);
  // A hit returns before fetch is called, and `mipmapped` has no effect on it: a held texture
  // keeps the filter it was given at upload.
  if (held.m_textureId != 0) return {held.m_textureId, held.m_width, held.m_height};
  ar::GXImagePtr image;
  // A failed or empty fetch uploads nothing, so the next call that finds no texture asks for the
  // image again.
  if (!fetch(image) || !image) return {};
  GXTextureCache& made = cache.prepareTexture(stamp, frameIndex, *image, 0, 0, 0, 0, false);
  if (mipmapped && made.m_textureId != 0 && CanMipmapAnySize()) {
    // The levels must exist before the mipmap filter is set for sampling; OpenGL treats a texture
    // with that filter and missing levels as incomplete.
    made.genMipmaps();
    made.setFilterMode(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  }
  return {made.m_textureId, made.m_width, made.m_height};
}

// `slots` and `onlyOne` matter only when the module's cache is made; later calls get that cache
// whatever they pass. The returned reference survives a rehash of the table, because the table
// holds the cache by pointer.
GXTextureCacheArray& TryOnCacheOf(TryOnCacheTable& table, int moduleId, int slots, bool onlyOne) {
  auto it = table.find(moduleId);
  if (it == table.end()) {
    table.max_load_factor(1.0f);
    auto cache = std::make_unique<GXTextureCacheArray>(slots, GL_LINEAR, nullptr);
    if (onlyOne) cache->setValidCount(1);
    it = table.emplace(moduleId, std::move(cache)).first;
  }
  return *it->second;
}

void SetMaskPlacement(GXGLShaderProgram& program, const TryOnTexture& mask,
                      const int32_t position[2], float scale, const char* sizeName,
                      const char* offsetName, const char* scaleName) {
  program.setUniform2f(sizeName, static_cast<float>(mask.width), static_cast<float>(mask.height));
  program.setUniform2f(offsetName, static_cast<float>(position[0]), static_cast<float>(position[1]));
  // The reciprocal goes out, so a scale of 0.5 is sent as 2; the scale must not be zero.
  program.setUniform1f(scaleName, 1.0f / scale);
}

// ---- single-region base ----

GXTryOnSingleRegion::GXTryOnSingleRegion() { maskCaches_.max_load_factor(1.0f); }

GXTryOnSingleRegion::~GXTryOnSingleRegion() {
  program_.release();
  framebuffer_.release();
  for (auto& entry : maskCaches_) entry.second->releaseTextures();
}

TryOnTexture GXTryOnSingleRegion::lookup(
    TryOnCacheTable& table, GXInsideTryOnModule& module, int faceId, uint32_t stamp, int slots,
    const std::function<bool(uint32_t, int, ar::GXImagePtr&)>& fetch, bool mipmapped) {
  // The table entry is made before the image is asked for, so a module whose fetch fails still has
  // a cache.
  GXTextureCacheArray& cache = TryOnCacheOf(table, module.getModuleId(), slots, true);
  const int frameIndex = module.getInstanceState(faceId).getFrameIndex();
  // Binds the stamp and frame index so that the three-argument fetch fits the one-argument form.
  // The references it captures hold because fetch runs, if at all, before this call returns.
  return FetchTryOnTexture(
      cache, stamp, frameIndex, [&](ar::GXImagePtr& image) { return fetch(stamp, frameIndex, image); },
      mipmapped);
}

TryOnTexture GXTryOnSingleRegion::getMaskTexture(GXInsideTryOnModule& module, int faceId,
                                                 uint32_t stamp, bool mipmapped) {
  return lookup(
      maskCaches_, module, faceId, stamp, module.getImageCount(),
      [&](uint32_t s, int index, ar::GXImagePtr& image) {
        return module.getImage(static_cast<int32_t>(s), index, image);
      },
      mipmapped);
}

// Must be paired with endMeshDraw(), which undoes the attribute and framebuffer state. The program
// is a parameter because the brow kind also draws with its fade program.
void GXTryOnSingleRegion::beginMeshDraw(GXGLShaderProgram& program, GXRenderFrameContext& frame,
                                        const TryOnBuffers& buffers, bool screenCoords) {
  framebuffer_.bindTexture(frame.outputTexture, frame.width, frame.height);
  program.use();
  PointMeshAttribute(program, "aPosition", *buffers[TRYON_BUF_POSITION]);
  if (screenCoords) PointMeshAttribute(program, "aTexCoord", *buffers[TRYON_BUF_SCREEN]);
  PointMeshAttribute(program, "aStandardFaceTexCoord", *buffers[TRYON_BUF_STANDARD]);
  program.setUniform2f("uStandardSize", kTryOnStandardSize[0], kTryOnStandardSize[1]);
}

void GXTryOnSingleRegion::endMeshDraw(GXGLShaderProgram& program, const TryOnBuffers& buffers) {
  DrawMeshTriangles(*buffers[TRYON_BUF_INDEX]);
  // Attributes are switched off so that the next program does not start with arrays it never set.
  program.disableVertexAttributes();
  framebuffer_.unbind(0);
}

void GXTryOnSingleRegion::setMaskColorStrength(GXInsideTryOnModule& module,
                                               const TryOnTexture& mask) {
  const float* color = module.getColor();
  // Writes to program_, which must already be in use. Unit 1 leaves unit 0 for the source image.
  program_.setTexture("uMaskTex", mask.id, 1);
  SetMaskPlacement(program_, mask, module.getPosition(), module.getImageScale());
  program_.setUniform3f("uTarColor", color[0], color[1], color[2]);
  program_.setUniform1f("uStrength", module.getStrength());
}

// ---- blush, foundation, stamp liner ----

void GXTryOnPlainRegion::createProgram(GXInsideTryOnModule&) {
  EnsureTryOnProgram(program_, "tryonVS", fragmentName_);
}

void GXTryOnPlainRegion::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                              GXRenderInstance& instance, const TryOnBuffers& buffers) {
  createProgram(module);
  // A missing mask does not stop the draw: it goes on with texture 0 and a mask size of 0 x 0.
  const TryOnTexture mask =
      getMaskTexture(module, instance.getTargetId(), static_cast<uint32_t>(frame.frameIndex));
  beginMeshDraw(program_, frame, buffers);
  program_.setTexture("uSrcTex", frame.inputTexture, 0);
  setMaskColorStrength(module, mask);
  endMeshDraw(program_, buffers);
}

// ---- eyelash ----

void GXTryOnEyelash::createProgram(GXInsideTryOnModule&) {
  EnsureTryOnProgram(program_, "tryon2VS", "tryonEyelashFS");
}

void GXTryOnEyelash::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                          GXRenderInstance& instance, const TryOnBuffers& buffers) {
  createProgram(module);
  const TryOnTexture mask =
      getMaskTexture(module, instance.getTargetId(), static_cast<uint32_t>(frame.frameIndex));
  framebuffer_.bindTexture(frame.outputTexture, frame.width, frame.height);
  program_.use();
  // The lash mesh has its own position and standard-face buffers and no screen coordinates, so
  // beginMeshDraw() does not fit here. No source texture is bound either: the frame must already
  // be in the output for the blend to work on.
  PointMeshAttribute(program_, "aPosition", *buffers[TRYON_BUF_EYELASH]);
  PointMeshAttribute(program_, "aStandardFaceTexCoord", *buffers[TRYON_BUF_STANDARD_LASH]);
  program_.setUniform2f("uStandardSize", kTryOnStandardSize[0], kTryOnStandardSize[1]);
  setMaskColorStrength(module, mask);
  glEnable(GL_BLEND);
  // Suits colour already multiplied by its alpha: source 0.3 at alpha 0.6 over 0.5 gives 0.3 + 0.5
  // * 0.4 = 0.5.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  endMeshDraw(program_, buffers);
  glDisable(GL_BLEND);
}

// ---- brow ----

GXTryOnBrow::~GXTryOnBrow() {
  // Releases only what this class adds; the base destructor runs next and releases program_,
  // framebuffer_ and the mask caches.
  fadeProgram_.release();
  intermediate_.release();
  for (auto& entry : effectCaches_) entry.second->releaseTextures();
}

void GXTryOnBrow::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                       GXRenderInstance& instance, const TryOnBuffers& buffers) {
  // 1. Programs and the intermediate texture at the frame size.
  EnsureTryOnProgram(fadeProgram_, "tryonVS", "tryonFadeBrowFS");
  // Both programs are made here, since createProgram() is empty for this kind.
  EnsureTryOnProgram(program_, "tryon2VS", "tryonBrowFS");
  // Kept between draws and remade only when the frame size changes, so that both passes work at
  // the same resolution.
  if (intermediate_.m_textureId == 0 || intermediate_.m_width != frame.width ||
      intermediate_.m_height != frame.height) {
    intermediate_.release();
    intermediate_.createWithFilter(GL_RGBA, GL_LINEAR, frame.width, frame.height, nullptr);
  }
  // 2-3. Settings, the face, the two images.
  const float* color = module.getColor();
  const int faceId = instance.getTargetId();
  const du_zadero_face_t* face = nullptr;
  if (frame.detection && frame.detection->p_face)
    for (int i = 0; i < frame.detection->face_count && !face; ++i)
      if (frame.detection->p_face[i].face106.ID == faceId) face = &frame.detection->p_face[i];
  // The fade pass needs the face's landmarks, so without the face nothing is drawn and the output
  // stays as it was.
  if (!face) return;
  const uint32_t stamp = static_cast<uint32_t>(frame.frameIndex);
  const TryOnTexture mask = getMaskTexture(module, faceId, stamp);
  // Needs a table of its own: both tables are keyed by module id, so sharing one would mix mask
  // and effect images.
  const TryOnTexture effect = lookup(effectCaches_, module, faceId, stamp, module.getExtraImageCount(),
                                     [&](uint32_t s, int index, ar::GXImagePtr& image) {
                                       return module.getExtraImage(static_cast<int32_t>(s), index, image);
                                     });
  // 4. Fade pass into the intermediate texture.
  GXRenderFrameContext fade = frame;
  // Only the copy's target changes; size and input stay those of the frame, and the caller's
  // context is untouched.
  fade.outputTexture = intermediate_.m_textureId;
  beginMeshDraw(fadeProgram_, fade, buffers);
  fadeProgram_.setTexture("uSrcTex", frame.inputTexture, 0);
  fadeProgram_.setTexture("uMaskTex", mask.id, 1);
  SetMaskPlacement(fadeProgram_, mask, module.getPosition(), module.getImageScale());
  const gx_pointf_t* p = face->face106.points_array;
  // The midpoint of landmarks 37 and 38, turned from pixels into 0-1 coordinates: x values 100 and
  // 120 in a 1000-pixel-wide frame give 0.11.
  fadeProgram_.setUniform2f("uSkinTexCoord", (p[37].x + p[38].x) / 2.0f / static_cast<float>(frame.width),
                            (p[37].y + p[38].y) / 2.0f / static_cast<float>(frame.height));
  endMeshDraw(fadeProgram_, buffers);
  // 5. Colour pass into the output.
  framebuffer_.bindTexture(frame.outputTexture, frame.width, frame.height);
  program_.use();
  PointMeshAttribute(program_, "aPosition", *buffers[TRYON_BUF_POSITION]);
  PointMeshAttribute(program_, "aStandardFaceTexCoord", *buffers[TRYON_BUF_STANDARD]);
  program_.setUniform2f("uStandardSize", kTryOnStandardSize[0], kTryOnStandardSize[1]);
  // Reads the fade result, so the framebuffer must have moved from the intermediate to the output
  // by now; OpenGL leaves reading a texture while drawing into it undefined.
  program_.setTexture("uSrcTex", intermediate_.m_textureId, 0);
  program_.setTexture("uEffectTex", effect.id, 1);
  // The effect image has its own position and scale, and this fragment program uses other uniform
  // names, "uTargetColor" included, so setMaskColorStrength() is not used.
  SetMaskPlacement(program_, effect, module.getEffectPosition(), module.getEffectScale(),
                   "uEffectSize", "uEffectOffset", "uEffectScale");
  program_.setUniform3f("uTargetColor", color[0], color[1], color[2]);
  program_.setUniform1f("uStrength", module.getStrength());
  endMeshDraw(program_, buffers);
}

}  // namespace dovoradad
