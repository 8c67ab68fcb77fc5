// Fixed tables and small formulas of the makeup passes: the eye-band and lip
// index lists, the lipstick finishes, strength reductions on dark faces,
// occlusion codes and the names of the built-in texts each layer program is
// made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/mask_placement.h"

namespace dovoradad {

// Eye bands: 40 triangles over the eye-contour rows of one face's mesh.
extern const uint16_t kEyeBandIndices[120];
// Lips: 64 triangles over the lip points 176-239.
extern const uint16_t kLipIndices[192];

// The list for faceCount faces: face i's copy offset by i * verticesPerFace.
// Empty when an index would not fit 16 bits or an argument is not positive.
std::vector<uint16_t> RepeatIndexList(const uint16_t* list, int length, int faceCount,
                                      int verticesPerFace);

// The lipstick finish of a "lipstickType" for lips of bounding-box area
// lipArea (frame pixels squared).
struct LipstickFinish {
  int lipType;
  float smoothRadius;
  float specStrength;
  int tableUnit;
  bool noise;
};
LipstickFinish LipstickFinishFor(const std::string& lipstickType, float lipArea);

// A strength as a layer program receives it: reduced on dark faces
// (darkPixelRatio below 0.01; for a contour layer also above 0.95).
float LayerProgramStrength(int tag, float strength, float darkPixelRatio);
// As the merge program receives it: EYE always 1 (0.2 dark), the contour
// reduced only below 0.01.
float MergedLayerStrength(int tag, float strength, float darkPixelRatio);

// Mergeable tags in ascending order and their bit in the merge key.
bool IsMergeableTag(int tag);
int MergeTagBit(int tag);
// "#define FACE_COUNT <n>\n" and one MAKEUP_* line per tag of bits, in the
// merge program's order.
std::string MergeFragmentPrefix(int faceCount, int tagBits);
// The merge program's sampler and strength names of a mergeable tag.
const char* MergeSamplerName(int tag);
const char* MergeStrengthName(int tag);

// Occlusion code (bit 0 first half hidden, bit 1 second half) to the
// visibility of each half.
void OcclusionVisibility(int code, float out[2]);

// Built-in texts of a layer program.
const char* LayerVertexTextName(int tag);
const char* LayerFragmentTextName(int tag);

}  // namespace dovoradad
