// The "3dMicroPlastic" part document: the FBX, the face sub-mesh name, the
// optional index dictionary and the strength groups with their blend shapes;
// the index dictionary's text; the strength rules of a group.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "effect/module/json_read.h"
#include "effect3d/micro_plastic_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

struct GXMicroPlasticDocument {
  std::string fbxPath;
  std::string faceMeshName;
  bool hasIndexDictionary = false;
  std::string indexDictionaryPath;
  std::vector<GX3DMicroPlasticBlendShape> blendShapes;  // every accepted entry, in order
  std::map<int32_t, GX3DMicroPlasticGroup> groups;      // by position in "plasticArray"
};

// 0, or -8 (logged) without "fbx", a non-empty "plasticArray" or
// "faceMeshName". A blend shape whose bounds are reversed (or not finite) is
// dropped with a log line; its negative mark still counts for its group.
int ParseMicroPlasticDocument(const Json& part, GXMicroPlasticDocument& out);

// Lines "a:b" (FBX face vertex a is default-mesh vertex b) into map; the
// first line for a vertex wins and entries already in the map stay. Lines of
// another shape are ignored; lines with a negative a or b are dropped
// (logged). Returns the number of entries added.
int ReadMicroIndexDictionary(const char* text, size_t length, std::map<int32_t, int32_t>& map);

// The strength a group stores for a request v: v below the group's lower
// bound (-1 with negative shapes, else 0) is raised to it, v above 1 is 1.
// False for a negative v on a group without negative shapes.
bool MicroClampGroupStrength(const GX3DMicroPlasticGroup& group, float v, float* clamped);

// min + (max - min) * x, the weight of a blend shape driven by x.
inline float MicroDrivenWeight(const GX3DMicroPlasticBlendShape& shape, float x) {
  return shape.minWeight + (shape.maxWeight - shape.minWeight) * x;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
