// The batch pass's merge draw: the eye, brow, blush, contour and lipstick
// layers of every face in one program, with per-face occlusion codes.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "makeup/makeup_pass_tables.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// Visibility below this counts as hidden for the eye and cheek points; the mouth test compares
// with exactly zero instead.
constexpr float kHidden = 0.001f;

bool Hidden(const du_zadero_face_t& face, int k) { return face.face106.visibility_array[k] < kHidden; }

// A half whose key points are hidden more than `limit` times.
bool HalfHidden(const du_zadero_face_t& face, const int* points, int count, int limit) {
  int hidden = 0;
  for (int k = 0; k < count; ++k) hidden += Hidden(face, points[k]) ? 1 : 0;
  return hidden > limit;
}

float PointDistance(const du_zadero_face_t& face, int a, int b) {
  const gx_pointf_t p = face.face106.points_array[a], q = face.face106.points_array[b];
  return std::hypot(p.x - q.x, p.y - q.y);
}

// Indices into the 106 face points. The first eye and cheek feed bit 1 of the occlusion code, the
// second ones bit 2.
constexpr int kFirstEye[9] = {52, 53, 54, 55, 56, 57, 72, 73, 74};
constexpr int kSecondEye[9] = {58, 59, 60, 61, 62, 63, 75, 76, 77};
constexpr int kFirstCheek[8] = {3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kSecondCheek[8] = {22, 23, 24, 25, 26, 27, 28, 29};

}  // namespace

// Works out which halves of a layer are hidden on one face and leaves the result in
// currentOcclusionCode, plus the per-face maps in batch mode. The maps are filled with emplace, so
// the first code for a face stays until the caller clears them; that is needed between layers.
void FaceMorphRenderer::computeOcclusionCode(int tag, const du_zadero_face_t& face, int texture,
                                             int faceIndex) {
  if (tag == MAKEUP_TAG_LIPSTICK) {
    mouthFactor = 1.0f;
    // Counts over the 20 points 84 to 103: the tenth one with zero visibility turns the mouth
    // factor to 0, while nine still leave it at 1.
    int closed = 0;
    for (int k = 84; k <= 103; ++k)
      if (face.face106.visibility_array[k] == 0.0f && ++closed == 10) mouthFactor = 0.0f;
    if (batchMode) mouthFactors.emplace(faceIndex, mouthFactor);
  }
  int code = 0;
  // A texture not yet in the map is entered as not split and gets code 0, so halves are hidden
  // only for textures already marked as split.
  const bool split = splitTextures.emplace(texture, false).first->second;
  if (split) {
    bool first = false, second = false;
    if ((tag >= MAKEUP_TAG_EYE && tag <= MAKEUP_TAG_EYE_LASH) || tag == MAKEUP_TAG_EYEBALL_BEAUTY) {
      // More than 3 means at least four of the nine eye points must be hidden; the cheeks below
      // need six of eight.
      first = HalfHidden(face, kFirstEye, 9, 3);
      second = HalfHidden(face, kSecondEye, 9, 3);
      if (tag == MAKEUP_TAG_EYEBALL_BEAUTY) {
        // The eyeball layer has further conditions: a yaw beyond 45 either way hides both halves,
        // and a point pair less than 4 apart hides its own half even when all points are visible.
        if (std::fabs(face.face106.yaw) > 45.0f) first = second = true;
        if (PointDistance(face, 72, 73) < 4.0f) first = true;
        if (PointDistance(face, 75, 76) < 4.0f) second = true;
      }
    } else if (tag == MAKEUP_TAG_BLUSH) {
      first = HalfHidden(face, kFirstCheek, 8, 5);
      second = HalfHidden(face, kSecondCheek, 8, 5);
    }
    // Only the second half hidden gives 2, both give 3, neither gives 0.
    code = (first ? 1 : 0) | (second ? 2 : 0);
  }
  currentOcclusionCode = code;
  if (batchMode || tag == MAKEUP_TAG_EYEBALL_BEAUTY) faceOcclusionCodes.emplace(faceIndex, code);
}

// The face count and the set of layer bits are compiled into the fragment text, so the program
// fits only that combination. After a failure the caller's use() check ends the pass.
bool FaceMorphRenderer::buildMergeProgram(GXGLShaderProgram& program, int faceCount, int bits) {
  // Whatever happens, the program of the old tag set does not stay: it
  // would sample the new layers with the old samplers.
  program.release();
  const std::string vertex = GetBuiltinScriptString("faceMorphVS");
  const std::string merge = GetBuiltinScriptString("makeupMerge");
  if (vertex.empty() || merge.empty()) return false;
  return program.create(vertex, MergeFragmentPrefix(faceCount, bits) + merge);
}

// Splits the merged layers into draws that fit the texture units and returns lists of tags. The
// result always has at least one list, which is empty if there are no layers, so the caller checks
// for that first.
std::vector<std::vector<int>> FaceMorphRenderer::mergeDraws() const {
  // The frame takes one unit, every layer one and the lipstick's table one
  // more; layers in tag order fill a draw until the next one would not fit
  // (GL ES 2 promises only eight units).
  int units = maxTextureUnits;
  if (units <= 0) glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
  // Three units are the least that hold the frame, the lipstick and its table, so every layer fits
  // in a draw of its own.
  units = std::max(units, 3);
  std::vector<std::vector<int>> draws(1);
  int used = 1;
  for (const auto& entry : mergedLayerTextures) {
    const int need = entry.first == MAKEUP_TAG_LIPSTICK ? 2 : 1;
    // With eight units and six layers already placed, `used` is 7; a lipstick needs two more,
    // which makes 9, so it opens a new draw that again starts with the frame's unit.
    if (used + need > units && !draws.back().empty()) {
      draws.emplace_back();
      used = 1;
    }
    draws.back().push_back(entry.first);
    used += need;
  }
  return draws;
}

// Expects the target framebuffer to be bound and to hold a copy of the source, since a split pass
// reads that framebuffer back between draws. The lip table and smoothing flag must already be set
// for this frame.
void FaceMorphRenderer::renderMergedLayers(GLuint source, const du_zadero_face_t* faces, bool dense,
                                           int faceCount) {
  if (!faces || faceCount <= 0) return;
  // A lipstick without its table cannot be merged: its colour comes from
  // the table.
  if (mergedLayerTextures.count(MAKEUP_TAG_LIPSTICK) && lipTableTexture == 0) {
    DZ_LOGW("lipstick layer without lookup table left out of the merged pass");
    mergedLayerTextures.erase(MAKEUP_TAG_LIPSTICK);
  }
  if (mergedLayerTextures.empty()) return;
  mouthFactors.clear();
  // Per-face codes of each group; within the eye group the lowest tag decides.
  std::map<int, int> eyeCodes, browCodes, blushCodes;
  for (const auto& entry : mergedLayerTextures) {
    // Cleared for each layer, or the codes of the previous tag would be kept for the same faces.
    faceOcclusionCodes.clear();
    for (int i = 0; i < faceCount; ++i) computeOcclusionCode(entry.first, faces[i], entry.second, i);
    std::map<int, int>* group = entry.first <= MAKEUP_TAG_EYE_LASH    ? &eyeCodes
                                : entry.first == MAKEUP_TAG_EYE_BROW ? &browCodes
                                : entry.first == MAKEUP_TAG_BLUSH    ? &blushCodes
                                                                      : nullptr;
    // The tags come in ascending order and emplace keeps the first code. If the lowest eye tag
    // gives face 0 code 0 and a later one gives 2, the group stays at 0.
    if (group)
      for (const auto& code : faceOcclusionCodes) group->emplace(code.first, code.second);
  }
  const std::vector<std::vector<int>> draws = mergeDraws();
  if (draws.size() > 1 && !EnsureFrameTexture(mergeScratch_, frameWidth, frameHeight)) {
    DZ_LOGE("merged makeup: no texture to carry one draw's result to the next, not drawn");
    return;
  }
  // The first draw uses mergeProgram and draw d uses slot d - 1 here. The programs are kept
  // between frames, so an unchanged split does not compile again.
  mergeSplitPrograms.resize(draws.size() - 1);
  for (auto& program : mergeSplitPrograms)
    if (!program) program = std::make_unique<GXGLShaderProgram>();
  // No tag set yields -1, so a new slot always differs from its first set of bits and is built.
  mergeSplitBits.resize(draws.size() - 1, -1);
  GXGLBufferObj& standard = dense ? standardTexCoordFullBuffer : standardTexCoordBuffer;
  GXGLBufferObj& indices = dense ? indexFullBuffer : indexBuffer;
  const bool lipstick = mergedLayerTextures.count(MAKEUP_TAG_LIPSTICK) != 0;
  for (size_t d = 0; d < draws.size(); ++d) {
    int bits = 0;
    for (int tag : draws[d]) bits |= MergeTagBit(tag);
    GXGLShaderProgram& program = d == 0 ? mergeProgram : *mergeSplitPrograms[d - 1];
    int& builtBits = d == 0 ? mergeLayerBits : mergeSplitBits[d - 1];
    // Bits and face count are both part of the program text, so a change in either forces a
    // rebuild; id 0 retries a build that failed.
    if (program.id() == 0 || faceCount != facesInLastPass || bits != builtBits) {
      builtBits = bits;
      buildMergeProgram(program, faceCount, bits);
    }
    if (!program.use()) return;
    if (!attachFaceMesh(program, standard, indices)) {
      DZ_LOGE("merged makeup: mesh buffers missing, not drawn");
      program.disableVertexAttributes();
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      return;
    }
    // Later draws read what the earlier ones left in the target.
    const GLuint frame = d > 0 ? mergeScratch_.m_textureId
                         : lipstick && lipSmoothEnabled ? smoothedLipTexture.m_textureId
                                                        : source;
    // The smoothed frame enters at the first draw even if the lipstick falls into a later one, and
    // reaches it through mergeScratch_. Reading the scratch copy avoids sampling the target while
    // drawing to it.
    program.setTexture("uSrcFace", frame, 0);
    setMergeUniforms(program, draws[d], eyeCodes, browCodes, blushCodes);
    indices.bind();
    drawTriangles(static_cast<GLsizei>(dense ? passDenseIndicesB.size() : passIndices.size()));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    program.disableVertexAttributes();
    // Only a draw with a successor is copied; the last result stays in the target.
    if (d + 1 < draws.size()) {
      // The target is the bound framebuffer.
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, mergeScratch_.m_textureId);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, frameWidth, frameHeight);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
  }
}

// Sets the textures, placements and strengths of one draw's tags, then the occlusion values of the
// groups present in it. The codes cover all merged layers, while a split draw may hold only some
// of the groups.
void FaceMorphRenderer::setMergeUniforms(GXGLShaderProgram& program, const std::vector<int>& tags,
                                         const std::map<int, int>& eyeCodes,
                                         const std::map<int, int>& browCodes,
                                         const std::map<int, int>& blushCodes) {
  // Unit 0 holds the frame. An eye layer followed by the lipstick takes unit 1 for the eye image,
  // 2 for the table and 3 for the lipstick image, the same number mergeDraws reserved.
  int unit = 1, bits = 0;
  for (int tag : tags) {
    bits |= MergeTagBit(tag);
    if (tag == MAKEUP_TAG_LIPSTICK) program.setTexture("uTableTex", lipTableTexture, unit++);
    program.setTexture(MergeSamplerName(tag), static_cast<GLuint>(mergedLayerTextures[tag]), unit++);
    // Placed as the single-face draw places the same image.
    float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
    const auto module = layerModules.find(tag);
    if (module != layerModules.end() && module->second) LayerPlacement(*module->second, a, b);
    const std::string sampler = MergeSamplerName(tag);
    program.setUniform4fv((sampler + "PlaceA").c_str(), a);
    program.setUniform4fv((sampler + "PlaceB").c_str(), b);
    const auto strength = layerStrengths.find(tag);
    // A tag without a recorded strength counts as full strength, 1.0.
    program.setUniform1f(
        MergeStrengthName(tag),
        MergedLayerStrength(tag, strength != layerStrengths.end() ? strength->second : 1.0f,
                            darkPixelRatio));
  }
  // The prefix ends with the open bracket, so face 2 of the eye group becomes "uEyeOcc[2]". Each
  // code is turned into two floats, one per half.
  auto setCodes = [&program](const char* prefix, const std::map<int, int>& codes) {
    for (const auto& code : codes) {
      float visible[2];
      OcclusionVisibility(code.second, visible);
      program.setUniform2fv((prefix + std::to_string(code.first) + "]").c_str(), visible);
    }
  };
  if (bits & (MergeTagBit(1) | MergeTagBit(2) | MergeTagBit(3) | MergeTagBit(4)))
    setCodes("uEyeOcc[", eyeCodes);
  if (bits & MergeTagBit(MAKEUP_TAG_EYE_BROW)) setCodes("uBrowOcc[", browCodes);
  if (bits & MergeTagBit(MAKEUP_TAG_BLUSH)) setCodes("uBlushOcc[", blushCodes);
  // mouthFactors gets entries only in batch mode, when the lipstick's codes are computed, so this
  // relies on that step having run for every face.
  if (bits & MergeTagBit(MAKEUP_TAG_LIPSTICK))
    for (const auto& factor : mouthFactors)
      program.setUniform1f("uMouthOcc[" + std::to_string(factor.first) + "]", factor.second);
}

}  // namespace dovoradad
