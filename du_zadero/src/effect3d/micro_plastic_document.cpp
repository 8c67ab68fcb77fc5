/*
 * Parses a face-shaping part into groups of blend shapes, reads the text table that maps vertex
 * indices, and limits the strength given to a group. Each shape's starting weight is worked out
 * while parsing, from its own bounds and the weight of its group. The document is filled step by
 * step, so a failed parse can leave part of it set and the return code must be checked.
 */
#include "effect3d/micro_plastic_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "utils/log.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// One entry of "groupBlendShapes"; false when its bounds are unusable.
bool ReadMicroBlendShape(const Json& object, const std::string& groupName, float groupWeight,
                         GX3DMicroPlasticBlendShape& out) {
  out.groupName = groupName;
  out.name = JsonString(object, "name");
  out.blendshapeIndex = JsonInt(object, "blendshapeIndex", 3);
  out.submeshIndex = JsonInt(object, "submeshIndex", -1);
  const float given = static_cast<float>(JsonNumber(object, "weight", 0.0));
  out.minWeight = static_cast<float>(JsonNumber(object, "minWeight", 0.0));
  out.maxWeight = static_cast<float>(JsonNumber(object, "maxWeight", 0.0));
  out.negative = JsonBool(object, "isNegativeBS", false);
  // Bounds beyond float range would make every driven weight infinite or NaN.
  if (out.minWeight > out.maxWeight || !std::isfinite(out.minWeight) ||
      !std::isfinite(out.maxWeight)) {
    DZ_LOGE("the bs %s weight min max value error. minValue: %f, maxValue: %f", out.name.c_str(),
            static_cast<double>(out.minWeight), static_cast<double>(out.maxWeight));
    return false;
  }
  // The shape's own "weight" holds unless the sign of the group weight fits the shape. A group
  // weight of -0.4 drives a negative shape with 0.4, and -2 drives it with 1; a positive shape in
  // the same group keeps its given weight.
  float w = given;
  if (out.negative && groupWeight < 0.0f)
    w = MicroDrivenWeight(out, std::min(std::fabs(groupWeight), 1.0f));
  else if (!out.negative && groupWeight >= 0.0f)
    w = MicroDrivenWeight(out, std::min(groupWeight, 1.0f));
  out.initialWeight = w;
  out.weight = w;
  return true;
}

}  // namespace

int ParseMicroPlasticDocument(const Json& part, GXMicroPlasticDocument& out) {
  if (!JsonHas(part, "fbx")) {
    DZ_LOGE("no fbx path in json.");
    return -8;
  }
  out.fbxPath = JsonString(part, "fbx");
  const Json& groups = JsonArray(JsonMember(part, "plasticArray"));
  if (groups.empty()) {
    DZ_LOGE("no 3d beautify parts in json.");
    return -8;
  }
  int32_t g = 0;
  for (const Json& groupObject : groups) {
    GX3DMicroPlasticGroup group;
    group.name = JsonHas(groupObject, "groupName") ? JsonString(groupObject, "groupName")
                                                   : std::string("empty");
    const float gw = static_cast<float>(JsonNumber(groupObject, "groupWeight", 0.0));
    int32_t k = 0;
    for (const Json& shapeObject : JsonArray(JsonMember(groupObject, "groupBlendShapes"))) {
      GX3DMicroPlasticBlendShape shape;
      const bool accepted = ReadMicroBlendShape(shapeObject, group.name, gw, shape);
      if (shape.negative) group.negativePositions.push_back(k);
      ++k;
      if (!accepted) continue;
      // The document's flat list and the group each get their own copy, so a later change to one
      // does not show in the other.
      out.blendShapes.push_back(shape);
      group.blendShapes.push_back(shape);
    }
    group.defaultWeight = gw;
    group.weight = gw;
    group.index = g;
    // Groups are keyed by their order in the array, and emplace keeps an existing entry, so the
    // document passed in should be empty.
    out.groups.emplace(g, std::move(group));
    ++g;
  }
  // Checked after the groups are read, so on this error they are already in the document.
  if (!JsonHas(part, "faceMeshName")) {
    DZ_LOGE("no fbx mesh name in json.");
    return -8;
  }
  out.faceMeshName = JsonString(part, "faceMeshName");
  out.hasIndexDictionary = JsonHas(part, "indexDicPath");
  out.indexDictionaryPath = JsonString(part, "indexDicPath");
  return 0;
}

// Reads lines of the form "a:b" and returns how many new keys were added. The first entry for a
// key wins: "12:40" followed by "12:41" leaves 12 mapped to 40 and returns 1. Null text gives 0.
int ReadMicroIndexDictionary(const char* text, size_t length, std::map<int32_t, int32_t>& map) {
  int added = 0;
  if (!text) return 0;
  // Copies by length, so the text needs no terminating zero.
  const std::string all(text, length);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = all.size();
    const std::vector<std::string> pieces = split_string(all.substr(start, end - start), ":");
    start = end + 1;
    if (pieces.size() != 2) continue;
    // Read in 64 bits: a negative vertex would pass every later "below the
    // count" test and index before the arrays, and one past int32 would read
    // as the int limit.
    const int64_t a = string_to_int64(pieces[0]);
    const int64_t b = string_to_int64(pieces[1]);
    if (a < 0 || b < 0 || a > INT32_MAX || b > INT32_MAX) {
      DZ_LOGE("index dictionary line %lld:%lld names a vertex outside 0..2^31-1, dropped.",
              static_cast<long long>(a), static_cast<long long>(b));
      continue;
    }
    if (map.emplace(static_cast<int32_t>(a), static_cast<int32_t>(b)).second) ++added;
  }
  return added;
}

bool MicroClampGroupStrength(const GX3DMicroPlasticGroup& group, float v, float* clamped) {
  const float lower = group.hasNegativeShapes() ? -1.0f : 0.0f;
  if (!group.hasNegativeShapes() && v < 0.0f) return false;
  // NaN compares false both ways: it would pass through to every weight.
  if (std::isnan(v)) v = 0.0f;
  *clamped = v < lower ? lower : std::min(v, 1.0f);
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
