/*
 * Answers tag-driven questions for the makeup draws: which triangles, which strength, which shader
 * texts and uniform names. The merge helpers share one table, in which a row's position is both
 * its bit in the merge key and its place in the shader prefix. MergeTagBit gives the bits, and
 * MergeFragmentPrefix turns their combination back into define lines. The other functions depend
 * on nothing but their arguments, so they can be called in any order.
 */
#include "makeup/makeup_pass_tables.h"

#include <cmath>

#include "makeup/face_mesh_inputs.h"

namespace dovoradad {

// Two strips of ten quads, two triangles per quad. The first joins row 106-116 to row 117-127, the
// second joins 128-138 to 139-149, so a point's partner is 11 higher.
const uint16_t kEyeBandIndices[120] = {
    117, 106, 118, 106, 107, 118, 118, 107, 119, 107, 108, 119, 119, 108, 120, 108, 109, 120,
    120, 109, 121, 109, 110, 121, 121, 110, 122, 110, 111, 122, 122, 111, 123, 111, 112, 123,
    123, 112, 124, 112, 113, 124, 124, 113, 125, 113, 114, 125, 125, 114, 126, 114, 115, 126,
    126, 115, 127, 115, 116, 127, 138, 137, 149, 137, 136, 149, 149, 136, 148, 136, 135, 148,
    148, 135, 147, 135, 134, 147, 147, 134, 146, 134, 133, 146, 146, 133, 145, 133, 132, 145,
    145, 132, 144, 132, 131, 144, 144, 131, 143, 131, 130, 143, 143, 130, 142, 130, 129, 142,
    142, 129, 141, 129, 128, 141, 141, 128, 140, 128, 139, 140};

// The first 96 indices join row 176-192 to row 193-209. The rest join 225-239 to 210-224 and close
// on the corner points 176/193 and 192/209, which both halves share.
const uint16_t kLipIndices[192] = {
    176, 193, 177, 177, 193, 194, 177, 194, 178, 178, 195, 179, 178, 194, 195, 179, 195, 196,
    179, 196, 180, 180, 196, 197, 180, 197, 181, 181, 197, 198, 181, 198, 182, 182, 198, 199,
    182, 199, 183, 183, 199, 200, 183, 200, 201, 183, 201, 184, 184, 201, 185, 185, 201, 202,
    185, 202, 203, 185, 203, 186, 186, 203, 204, 186, 204, 187, 187, 204, 205, 187, 205, 188,
    188, 205, 206, 188, 206, 189, 189, 206, 207, 189, 207, 190, 190, 207, 208, 190, 208, 191,
    191, 208, 209, 191, 209, 192, 176, 225, 193, 225, 210, 193, 225, 226, 210, 226, 211, 210,
    226, 227, 211, 227, 212, 211, 227, 228, 212, 228, 213, 212, 228, 229, 213, 229, 214, 213,
    229, 230, 214, 230, 215, 214, 230, 231, 215, 231, 216, 215, 231, 232, 216, 232, 217, 216,
    232, 218, 217, 232, 233, 218, 233, 219, 218, 233, 234, 219, 234, 220, 219, 234, 235, 220,
    235, 221, 220, 235, 236, 221, 236, 222, 221, 236, 237, 222, 237, 223, 222, 237, 238, 223,
    238, 224, 223, 238, 239, 224, 239, 209, 224, 239, 192, 209};

// Offsets are computed in 64 bits so the range test sees the true value before narrowing. With
// kLipIndices and 240 vertices per face, 273 faces end at index 65519; a 274th would reach 65759,
// and the whole list is dropped rather than returned in part.
std::vector<uint16_t> RepeatIndexList(const uint16_t* list, int length, int faceCount,
                                      int verticesPerFace) {
  std::vector<uint16_t> out;
  if (!list || length <= 0 || faceCount <= 0 || verticesPerFace <= 0) return out;
  out.reserve(static_cast<size_t>(length) * static_cast<size_t>(faceCount));
  for (int i = 0; i < faceCount; ++i) {
    const int64_t offset = static_cast<int64_t>(i) * verticesPerFace;
    for (int k = 0; k < length; ++k) {
      const int64_t v = list[k] + offset;
      if (v > 65535) return {};
      out.push_back(static_cast<uint16_t>(v));
    }
  }
  return out;
}

LipstickFinish LipstickFinishFor(const std::string& type, float lipArea) {
  const float a = lipArea / 16000.0f;
  // The radius grows with the lips up to a cap. For "lustre", an area of 8000 gives 0.5 * 10 = 5,
  // and from 20800 upwards it stays at 13.
  auto radius = [a](float cap, float scale) { return a < 0.0f ? 0.0f : std::fmin(a, cap) * scale; };
  if (type == "matte") return {2, 10.0f, 0.3f, 2, false};
  if (type == "lustre") return {3, radius(1.3f, 10.0f), 0.3f, 2, false};
  if (type == "frost") return {4, radius(1.6f, 2.5f), 2.0f, 2, false};
  // The noise texture takes unit 2 in drawLayer, so this finish moves its table to unit 3.
  if (type == "metal") return {5, radius(1.3f, 8.0f), 0.8f, 3, true};
  return {1, 0.0f, 0.0f, 2, false};
}

// NOSE and LIP ignore s and get fixed values. A blush of 0.8 at ratio 0.005 becomes 0.36.
float LayerProgramStrength(int tag, float s, float ratio) {
  const bool dark = ratio < 0.01f;
  switch (tag) {
    case MAKEUP_TAG_NONE: return s;
    case MAKEUP_TAG_EYE: case MAKEUP_TAG_EYE_SHADOW: case MAKEUP_TAG_EYE_LINER:
    case MAKEUP_TAG_EYE_LASH: case MAKEUP_TAG_EYE_PAINTING:
      return dark ? s * 0.2f : s;
    case MAKEUP_TAG_BLUSH: case MAKEUP_TAG_EYE_BROW: return dark ? s * 0.45f : s;
    case MAKEUP_TAG_NOSE: return 0.9f;
    case MAKEUP_TAG_LIP: return 0.66f;
    case MAKEUP_TAG_SOFTLIGHT: return dark || ratio > 0.95f ? s * 0.25f : s;
    case MAKEUP_TAG_LIPSTICK: return dark ? s * 0.15f : s;
    default: return s;
  }
}

float MergedLayerStrength(int tag, float s, float ratio) {
  const bool dark = ratio < 0.01f;
  if (tag == MAKEUP_TAG_EYE) return dark ? 0.2f : 1.0f;
  // At ratio 0.97 a contour of 0.8 stays 0.8 here, while LayerProgramStrength would give 0.2.
  if (tag == MAKEUP_TAG_SOFTLIGHT) return dark ? s * 0.25f : s;
  return LayerProgramStrength(tag, s, ratio);
}

namespace {

struct MergeTag {
  int tag;
  const char* define;
  const char* sampler;
  const char* strength;
};
// In the order of the program's define lines.
constexpr MergeTag kMergeTags[] = {
    {MAKEUP_TAG_EYE, "#define MAKEUP_EYE\n", "uEye", "uEyeStrength"},
    {MAKEUP_TAG_EYE_SHADOW, "#define MAKEUP_EYE_SHADOW\n", "uEyeShadow", "uEyeShadowStrength"},
    {MAKEUP_TAG_EYE_LINER, "#define MAKEUP_EYE_LINER\n", "uEyeLiner", "uEyeLinerStrength"},
    {MAKEUP_TAG_EYE_LASH, "#define MAKEUP_EYE_LASH\n", "uEyeLash", "uEyeLashStrength"},
    {MAKEUP_TAG_EYE_BROW, "#define MAKEUP_BROW\n", "uBrow", "uBrowStrength"},
    {MAKEUP_TAG_BLUSH, "#define MAKEUP_BLUSH\n", "uBlush", "uBlushStrength"},
    {MAKEUP_TAG_SOFTLIGHT, "#define MAKEUP_CONTOUR\n", "uSoftLight", "uSoftLightStrength"},
    {MAKEUP_TAG_LIPSTICK, "#define MAKEUP_LIPSTICK\n", "uMaskLut", "uMaskLutStrength"},
};

const MergeTag* FindMergeTag(int tag) {
  for (const MergeTag& m : kMergeTags)
    if (m.tag == tag) return &m;
  return nullptr;
}

}  // namespace

bool IsMergeableTag(int tag) { return FindMergeTag(tag) != nullptr; }

// BLUSH is at position 5 and gives 32. A tag outside the table gives 0, which adds nothing when
// bits are combined.
int MergeTagBit(int tag) {
  for (int k = 0; k < 8; ++k)
    if (kMergeTags[k].tag == tag) return 1 << k;
  return 0;
}

std::string MergeFragmentPrefix(int faceCount, int bits) {
  std::string text = "#define FACE_COUNT " + std::to_string(faceCount) + "\n";
  // The literal 8 here and in MergeTagBit must follow the table's length. Bits 33 add the
  // MAKEUP_EYE and MAKEUP_BLUSH lines.
  for (int k = 0; k < 8; ++k)
    if (bits & (1 << k)) text += kMergeTags[k].define;
  return text;
}

const char* MergeSamplerName(int tag) {
  const MergeTag* m = FindMergeTag(tag);
  return m ? m->sampler : nullptr;
}

const char* MergeStrengthName(int tag) {
  const MergeTag* m = FindMergeTag(tag);
  return m ? m->strength : nullptr;
}

// Code 0 gives {1, 1}, code 1 gives {0, 1} and code 3 gives {0, 0}.
void OcclusionVisibility(int code, float out[2]) {
  out[0] = (code & 1) ? 0.0f : 1.0f;
  out[1] = (code & 2) ? 0.0f : 1.0f;
}

const char* LayerVertexTextName(int tag) {
  return tag == MAKEUP_TAG_EYEBALL_BEAUTY ? "makeupEyeballVS" : "faceMorphVS";
}

const char* LayerFragmentTextName(int tag) {
  switch (tag) {
    case MAKEUP_TAG_NOSE: return "makeupNose";
    case MAKEUP_TAG_LIP: return "makeupLips";
    case MAKEUP_TAG_LIPSTICK: return "makeupLipLUT";
    case MAKEUP_TAG_EYEBALL_BEAUTY: return "makeupEyeball";
    default: return "faceMorph";
  }
}

}  // namespace dovoradad
