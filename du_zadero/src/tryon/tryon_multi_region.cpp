/*
 * Paints all layers of a module with one mesh draw: draw() gets the program ready, binds the
 * output texture, points the mesh attributes, sends each layer's texture and uniforms, then draws
 * the index buffer once. Materials below getParamMaterialCount() go out as masks, the rest as
 * effects. Layer images come through getMaterialTexture(), which keeps a list of texture caches,
 * one per material, under the module id.
 */
#include "tryon/tryon_multi_region.h"

#include <algorithm>
#include <string>

namespace dovoradad {

namespace {

std::string Indexed(const char* name, int i) { return name + std::to_string(i); }
// The caller passes the opening bracket and this adds the closing one: "uScale[" with 2 gives
// "uScale[2]", while Indexed() turns "uMaskTex" with 2 into "uMaskTex2".
std::string Element(const char* name, int i) { return name + std::to_string(i) + "]"; }

}  // namespace

GXTryOnMultiRegion::GXTryOnMultiRegion(const char* fragmentName, bool contour, bool invertMaskScale)
    : fragmentName_(fragmentName), contour_(contour), invertMaskScale_(invertMaskScale) {
  caches_.max_load_factor(1.0f);
}

GXTryOnMultiRegion::~GXTryOnMultiRegion() {
  framebuffer_.release();
  program_.release();
  for (auto& entry : caches_)
    for (auto& cache : entry.second) cache->releaseTextures();
}

void GXTryOnMultiRegion::createProgram(GXInsideTryOnModule&) {
  // The fragment name is fixed at construction, so one program serves every module drawn by this
  // object.
  EnsureTryOnProgram(program_, "tryonVS", fragmentName_);
}

TryOnTexture GXTryOnMultiRegion::getMaterialTexture(GXInsideTryOnModule& module, int faceId,
                                                    uint32_t stamp, int materialCount,
                                                    int material) {
  auto it = caches_.find(module.getModuleId());
  if (it == caches_.end()) {
    std::vector<std::unique_ptr<GXTextureCacheArray>> list;
    // Each material gets an entry, even one past the layer limits, so that the list index equals
    // the material index.
    for (int i = 0; i < materialCount; ++i)
      list.push_back(std::make_unique<GXTextureCacheArray>(module.getMaterialImageCount(i), GL_LINEAR, nullptr));
    it = caches_.emplace(module.getModuleId(), std::move(list)).first;
  }
  // Materials added after the module's first draw have no cache: not drawn.
  if (material < 0 || material >= static_cast<int>(it->second.size())) return {};
  // The frame comes from the face's own state, so two faces can show different frames out of the
  // same caches.
  const int frameIndex = module.getInstanceState(faceId).getFrameIndex();
  return FetchTryOnTexture(*it->second[static_cast<size_t>(material)], stamp, frameIndex,
                           [&](ar::GXImagePtr& image) {
                             return module.getMaterialImage(static_cast<int32_t>(stamp), frameIndex,
                                                            image, material);
                           });
}

void GXTryOnMultiRegion::draw(GXInsideTryOnModule& module, GXRenderFrameContext& frame,
                              GXRenderInstance& instance, const TryOnBuffers& buffers) {
  createProgram(module);
  framebuffer_.bindTexture(frame.outputTexture, frame.width, frame.height);
  program_.use();
  PointMeshAttribute(program_, "aPosition", *buffers[TRYON_BUF_POSITION]);
  PointMeshAttribute(program_, "aTexCoord", *buffers[TRYON_BUF_SCREEN]);
  PointMeshAttribute(program_, "aStandardFaceTexCoord", *buffers[TRYON_BUF_STANDARD]);
  program_.setUniform2f("uStandardSize", kTryOnStandardSize[0], kTryOnStandardSize[1]);
  program_.setTexture("uSrcTex", frame.inputTexture, 0);
  const float S = module.getStrength();
  const int M = module.getMaterialCount();
  const int params = std::clamp(module.getParamMaterialCount(), 0, M);
  const int N = std::min(params, kTryOnMaxMaskLayers);
  // With M = 12 and params = 9, N is 8 and E is 3: materials 0-7 are masks, material 8 is left
  // out, and 9-11 are effects. The clamp on params keeps M - params from going negative.
  const int E = std::min(M - params, kTryOnMaxEffectLayers);
  const int faceId = instance.getTargetId();
  const uint32_t stamp = static_cast<uint32_t>(frame.frameIndex);
  program_.setUniform1i("uMaskCount", N);
  for (int i = 0; i < N; ++i) {
    const ar::effect::TryOnMaterial& m = module.getMaterial(i);
    const TryOnTexture T = getMaterialTexture(module, faceId, stamp, M, i);
    if (contour_) program_.setUniform1i(Indexed("type", i), m.notShadow);
    // Unit 0 holds the source, so mask i sits on unit i + 1. A layer without an image still counts
    // in uMaskCount and goes out with texture 0 and size 0 x 0.
    program_.setTexture(Indexed("uMaskTex", i).c_str(), T.id, i + 1);
    program_.setUniform2f(Element("uTexSize[", i), static_cast<float>(T.width), static_cast<float>(T.height));
    program_.setUniform2f(Element("uTexOffset[", i), static_cast<float>(m.position[0]),
                          static_cast<float>(m.position[1]));
    // For an imageScale of 2, the inverted kinds send 0.5 here and 2 in the effect loop; the
    // others send 2 here and 0.5 there.
    program_.setUniform1f(Element("uScale[", i), invertMaskScale_ ? 1.0f / m.imageScale : m.imageScale);
    program_.setUniform3f(Element("uColor[", i), m.color[0], m.color[1], m.color[2]);
    program_.setUniform1f(Element("uStrength[", i), S * m.strength);
  }
  program_.setUniform1i("uEffectCount", E);
  for (int j = 0; j < E; ++j) {
    // Effects start at params, not at N, or masks cut off by the limit would be taken for effects.
    const ar::effect::TryOnMaterial& m = module.getMaterial(params + j);
    const TryOnTexture U = getMaterialTexture(module, faceId, stamp, M, params + j);
    // Effect units follow the masks in use: with N = 3 the first effect is on unit 4. At the
    // limits the last one is on unit 12.
    program_.setTexture(Indexed("uEffectTex", j).c_str(), U.id, N + 1 + j);
    program_.setUniform2f(Element("uEffectTexSize[", j), static_cast<float>(U.width),
                          static_cast<float>(U.height));
    program_.setUniform2f(Element("uEffectTexOffset[", j), static_cast<float>(m.position[0]),
                          static_cast<float>(m.position[1]));
    program_.setUniform1f(Element("uEffectScale[", j), invertMaskScale_ ? m.imageScale : 1.0f / m.imageScale);
    program_.setUniform1f(Element("uEffectStrength[", j), S * m.strength);
  }
  DrawMeshTriangles(*buffers[TRYON_BUF_INDEX]);
  program_.disableVertexAttributes();
  framebuffer_.unbind(0);
}

}  // namespace dovoradad
