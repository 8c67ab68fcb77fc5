// The batch makeup pass: every layer of every face in at most four layer
// passes (merged layers, LIP, EYEBALL_BEAUTY, whole-face NONE), all faces of
// the frame drawn together in each.
#include <algorithm>
#include <string>
#include <vector>

#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

// Collects the layers from batchInstances, builds all face meshes, prepares the lips, then runs
// the passes as a chain from source to target. The draw methods read the layer maps, frame size
// and lip state set here, so the steps cannot be reordered freely. The return value is 0 in every
// case.
int FaceMorphRenderer::renderBatch(const FaceMorphFrame& frame) {
  LogGLError("before faceMorph renderBatch");
  if (!textureInitializer) textureInitializer = std::make_unique<InitTextureUtil>();
  GXGLCapabilityGuard blend(GL_BLEND, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard cull(GL_CULL_FACE, GXGLCapabilityGuard::kDisable);
  GXGLCapabilityGuard depth(GL_DEPTH_TEST, GXGLCapabilityGuard::kDisable);
  // The occlusion codes of this pass are recorded per face.
  frameWidth = frame.width;
  frameHeight = frame.height;
  frameRotation = frame.rotation;
  const bool wasBatch = batchMode;
  batchMode = true;
  // The maps are filled with emplace, which keeps existing entries, so leftovers of the last frame
  // would win over this frame's layers.
  for (auto* map : {&mergedLayerTextures, &separateLayerTextures, &morphedFaceTextures})
    map->clear();
  layerModules.clear();
  morphedFaceModules.clear();
  layerInstances.clear();
  layerStrengths.clear();

  const du_zadero_human_action_t* detection = frame.detection;
  // A missing detection, a missing face array or a negative count all become zero faces; the frame
  // is then only copied to the target.
  int faceCount = detection && detection->p_face ? std::max(0, detection->face_count) : 0;
  // drawMorphBatch refuses a count above this limit, so the cap has to come before anything is
  // built for the faces.
  if (faceCount > kMaxBatchFaces) {
    DZ_LOGW("makeup batch: %d faces, the first %d drawn", faceCount, kMaxBatchFaces);
    faceCount = kMaxBatchFaces;
  }
  const bool frameOk = frame.width > 0 && frame.height > 0;

  // 3. The layers: the first instance of a tag wins; a layer without a
  // texture this frame is left out.
  if (faceCount > 0 && frameOk) {
    for (const FaceMorphBatchEntry& entry : batchInstances) {
      int faceIndex = -1;
      if (!entry.module || !FindFaceById(detection, entry.faceId, &faceIndex) ||
          faceIndex >= faceCount)
        continue;
      const int tag = entry.module->tag();
      const int texture = getMorphTexture(entry.module, entry.faceId, frame.stamp);
      // Skipping before the maps are touched leaves the tag open for a later instance that does
      // have a texture. Once taken, a tag's texture, module and strength serve all faces: if two
      // faces bring a blush, the first entry's image and strength are used on both. Only the NONE
      // tag also keeps a texture per face.
      if (texture <= 0) continue;
      (IsMergeableTag(tag) ? mergedLayerTextures : separateLayerTextures).emplace(tag, texture);
      layerModules.emplace(tag, entry.module);
      layerInstances.emplace(tag, entry.module->meshLayer());
      layerStrengths.emplace(tag, entry.module->getStrength());
      // The module is stored only when the texture was newly inserted, so a face's texture and its
      // placement come from the same instance.
      if (tag == MAKEUP_TAG_NONE && morphedFaceTextures.emplace(faceIndex, texture).second)
        morphedFaceModules.emplace(faceIndex, entry.module);
    }
  }

  // 4-5, 8. The meshes of all faces, one variant for the pass.
  bool ready = false;
  bool dense = false;
  if (faceCount > 0 && frameOk) {
    dense = PassIsDense(nullptr, detection->p_face, faceCount);
    // Compared with the detection's own count, not the capped one, because the entries are matched
    // to faces by index. A list of any other length is ignored for the whole frame.
    const bool perFace = frame.extraInfo &&
                         frame.extraInfo->size() == static_cast<size_t>(detection->face_count);
    for (int i = 0; i < faceCount; ++i) {
      std::vector<ExtraFacePoints> one;
      if (perFace) one.push_back((*frame.extraInfo)[static_cast<size_t>(i)]);
      buildFaceMesh(nullptr, detection->p_face[i], frame.width, frame.height, i, faceCount,
                    perFace ? &one : nullptr, dense ? 1 : 0);
    }
    ready = passReady();
  }

  // 6. Lipstick table and lip smoothing.
  lipTableTexture = 0;
  // Reset each frame: a zero table makes renderMergedLayers drop the lipstick, and a zero flag
  // makes it read the unsmoothed source.
  lipSmoothEnabled = 0;
  if (ready && mergedLayerTextures.count(MAKEUP_TAG_LIPSTICK)) {
    MakeupModule* lipstick = layerModules[MAKEUP_TAG_LIPSTICK];
    lipTableTexture = getLipTableTexture(lipstick, frame.stamp);
    // Runs only after the meshes are ready, since the smoothing draws the lip triangles from the
    // uploaded positions.
    lipSmoothEnabled = smoothLip(frame.source, frame.width, frame.height, faceCount,
                                 lipstick->smoothStrength());
  }

  // 9. The passes that run, each over the previous one's output.
  enum Pass { kMerge, kLip, kEyeball, kNone };
  std::vector<Pass> passes;
  // Without complete meshes the list stays empty, and the target gets the plain frame through the
  // copy further down.
  if (ready) {
    if (!mergedLayerTextures.empty()) passes.push_back(kMerge);
    if (separateLayerTextures.count(MAKEUP_TAG_LIP)) passes.push_back(kLip);
    if (separateLayerTextures.count(MAKEUP_TAG_EYEBALL_BEAUTY)) passes.push_back(kEyeball);
    if (separateLayerTextures.count(MAKEUP_TAG_NONE)) passes.push_back(kNone);
  }
  // A single pass writes straight to the target and needs no work texture. If one cannot be made
  // for a longer chain, all passes are given up and the frame is passed on without makeup.
  if (passes.size() > 1 && (!EnsureFrameTexture(workTextureA, frame.width, frame.height) ||
                            !EnsureFrameTexture(workTextureB, frame.width, frame.height)))
    passes.clear();
  GLuint source = frame.source;
  // Reading and writing one texture in a draw is undefined: draw from a copy.
  if (!passes.empty() && frame.source == frame.target &&
      EnsureFrameTexture(batchInputCopy_, frame.width, frame.height) &&
      frameBuffer.bindTexture(batchInputCopy_.m_textureId, frame.width, frame.height)) {
    copyTexture(frame.source);
    frameBuffer.unbind(-1);
    source = batchInputCopy_.m_textureId;
  }
  for (size_t p = 0; p < passes.size(); ++p) {
    const bool last = p + 1 == passes.size();
    // The work textures alternate so that no pass reads the one it writes. Four passes write A, B,
    // A and the target, and the third reads B while writing A.
    const GLuint target = last ? frame.target
                               : (p % 2 == 0 ? workTextureA.m_textureId : workTextureB.m_textureId);
    bool eyeOk = false;
    if (passes[p] == kEyeball) {
      // The merged pass leaves its own codes in this map, and emplace would keep them in place of
      // the eyeball codes.
      faceOcclusionCodes.clear();
      const int texture = separateLayerTextures[MAKEUP_TAG_EYEBALL_BEAUTY];
      for (int i = 0; i < faceCount; ++i)
        computeOcclusionCode(MAKEUP_TAG_EYEBALL_BEAUTY, detection->p_face[i], texture, i);
      // Done before the target is bound, because the mask pass binds and unbinds the same
      // frameBuffer.
      eyeOk = genEyeMask(frame.width, frame.height, faceCount);
    }
    if (!frameBuffer.bindTexture(target, frame.width, frame.height)) break;
    // The layers cover only the face meshes, so the copy carries the rest of the picture along. It
    // also means that a layer that is not drawn, such as the eyeballs without a mask, still passes
    // the previous result on.
    copyTexture(source);
    switch (passes[p]) {
      case kMerge: renderMergedLayers(source, detection->p_face, dense, faceCount); break;
      case kLip:
        drawLayer(*layerModules[MAKEUP_TAG_LIP], source,
                  static_cast<GLuint>(separateLayerTextures[MAKEUP_TAG_LIP]), dense, 0);
        break;
      case kEyeball:
        if (eyeOk)
          drawEyeballLayer(*layerModules[MAKEUP_TAG_EYEBALL_BEAUTY], source,
                           static_cast<GLuint>(separateLayerTextures[MAKEUP_TAG_EYEBALL_BEAUTY]));
        break;
      case kNone: drawMorphBatch(MAKEUP_TAG_NONE, source, dense, faceCount); break;
    }
    frameBuffer.unbind(-1);
    source = target;
  }
  // No layer pass: the target still gets the frame.
  if (passes.empty() && frameOk && frame.source != frame.target &&
      frameBuffer.bindTexture(frame.target, frame.width, frame.height)) {
    copyTexture(frame.source);
    frameBuffer.unbind(-1);
  }
  // Updated only after the passes, which compare it with the current count to decide whether their
  // programs must be rebuilt.
  facesInLastPass = faceCount;
  // The instances last for one call; the caller adds them again for each frame.
  batchInstances.clear();
  batchMode = wasBatch;
  LogGLError("end faceMorph renderBatch");
  return 0;
}

// Draws the whole-face layer, with one texture slot per face, over the copy already in the bound
// target. The caller binds the target; source goes to unit 0 and the slots start at unit 1.
void FaceMorphRenderer::drawMorphBatch(int tag, GLuint source, bool dense, int faceCount) {
  if (faceCount <= 0 || faceCount > kMaxBatchFaces) return;
  // The frame takes one unit and every face of a draw one more: faces beyond
  // what the units hold go to further draws over the same target (GL ES 2
  // promises only eight units).
  int units = maxTextureUnits;
  if (units <= 0) glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  // Eight units leave seven for faces, so nine faces would take two draws, starting at faces 0 and
  // 7.
  const int perDraw = std::min(faceCount, std::max(1, units - 1));
  // The slot count is compiled into the program as FACE_COUNT, so a change of perDraw needs a new
  // build.
  if (morphBatchProgram.id() == 0 || faceCount != facesInLastPass ||
      perDraw != morphBatchFaces_) {
    morphBatchFaces_ = perDraw;
    const std::string vertex = GetBuiltinScriptString("faceMorphVS");
    const std::string fragment = GetBuiltinScriptString("faceMorphBatch");
    if (!vertex.empty() && !fragment.empty())
      morphBatchProgram.create(vertex,
                               "#define FACE_COUNT " + std::to_string(perDraw) + "\n" + fragment);
  }
  auto module = layerModules.find(tag);
  const bool openMouth = dense && module != layerModules.end() && module->second->useOpenMouth();
  if (!morphBatchProgram.use()) return;
  // Coordinates, index buffer and the index count passed to the draw must follow the same choice
  // of variant; a mixed set would pair indices with the wrong mesh.
  GXGLBufferObj& standard = openMouth ? standardTexCoordFullBuffer
                            : dense   ? standardTexCoordExtraBuffer
                                      : standardTexCoordBuffer;
  GXGLBufferObj& indices = openMouth ? indexFullBuffer : dense ? indexExtraBuffer : indexBuffer;
  if (!attachFaceMesh(morphBatchProgram, standard, indices)) {
    DZ_LOGE("batched face layer: mesh buffers missing, not drawn");
    morphBatchProgram.disableVertexAttributes();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }
  morphBatchProgram.setTexture("uSrcFace", source, 0);
  indices.bind();
  // Each round draws the full index list again; only uFirstFace and the contents of the slots
  // change.
  for (int first = 0; first < faceCount; first += perDraw) {
    morphBatchProgram.setUniform1f("uFirstFace", static_cast<float>(first));
    // Every slot gets a sampler: a face without a layer texture (or a slot
    // past the last face) reads a transparent texture, not unit 0 (the frame).
    for (int j = 0; j < perDraw; ++j) {
      // With nine faces and seven slots, the second round has faces 7 and 8 in slots 0 and 1, and
      // slots 2 to 6 get the transparent texture.
      const int face = first + j;
      auto texture = tag == MAKEUP_TAG_NONE && face < faceCount ? morphedFaceTextures.find(face)
                                                                : morphedFaceTextures.end();
      const bool has = texture != morphedFaceTextures.end();
      const GLuint id = has ? static_cast<GLuint>(texture->second)
                            : placeholder(transparentTexture, GL_RGBA);
      const std::string slot = "[" + std::to_string(j) + "]";
      morphBatchProgram.setTexture(("uMorphedFace" + slot).c_str(), id, 1 + j);
      float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
      const auto owner = morphedFaceModules.find(face);
      if (has && owner != morphedFaceModules.end() && owner->second)
        LayerPlacement(*owner->second, a, b);
      morphBatchProgram.setUniform4fv(("uMorphedPlaceA" + slot).c_str(), a);
      morphBatchProgram.setUniform4fv(("uMorphedPlaceB" + slot).c_str(), b);
    }
    drawTriangles(static_cast<GLsizei>(openMouth ? passDenseIndicesB.size()
                                       : dense   ? passDenseIndicesA.size()
                                                 : passIndices.size()));
  }
  morphBatchProgram.disableVertexAttributes();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

}  // namespace dovoradad
