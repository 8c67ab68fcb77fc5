/*
 * Turns the JSON part of a deformation module into the shape and tables its renderer draws from.
 * parseJson checks the required members while filling a local shape, stores it once no check is
 * left, then raises the flag that makes the renderer rebuild its table texture. A part it refuses
 * gives -8.
 */
#include "face_effects/deformation_module.h"

#include "effect/module_version.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

std::vector<float> DeformNumbers(const Json& array) {
  std::vector<float> out;
  for (const Json& v : JsonArray(array)) out.push_back(static_cast<float>(JsonNumber(v)));
  return out;
}

}  // namespace

GXInsideDeformationModule::GXInsideDeformationModule(ZipManager* zipManager,
                                                     GXPackageManager* packageManager)
    : GXFaceTargetModule(zipManager, packageManager) {}

int GXInsideDeformationModule::parseJson(const Json& part, const std::string& packageVersion) {
  if (ParseMajorVersion(packageVersion) >= 3) {
    if (!JsonMember(part, "name").is_string()) {
      DZ_LOGE("no name in package version: 3.0");
      return -8;
    }
    setName(JsonString(part, "name"));
  }
  // Filled locally, so a part refused below leaves the previous shape_, offset table and change
  // flag in place.
  DeformationShape shape;
  const Json& indices = JsonMember(JsonMember(part, "originRef"), "indices");
  // A list that is missing, empty or not an array fails here, and one bad index fails the whole
  // list: [43, 106] is refused for its 106.
  bool indicesOk = indices.is_array() && !indices.empty();
  for (const Json& v : JsonArray(indices)) {
    // Only indices of the 106 face points can name an origin.
    if (!v.is_number() || JsonInt(v) < 0 || JsonInt(v) > 105) indicesOk = false;
    shape.originIndices.push_back(JsonInt(v));
  }
  if (!indicesOk) {
    DZ_LOGE("parse deformation json [originRef/indices] error");
    return -8;
  }
  if (shape.originIndices.size() < 2)
    DZ_LOGE("too few origin reference index: %d", static_cast<int>(shape.originIndices.size()));
  const Json& offset = JsonMember(part, "centerOffset");
  // Optional: without at least two entries the shape keeps its default offset.
  if (offset.is_array() && offset.size() >= 2) {
    shape.centerOffset[0] = static_cast<float>(JsonNumber(offset[0]));
    shape.centerOffset[1] = static_cast<float>(JsonNumber(offset[1]));
  }
  const Json& scaleRef = JsonMember(part, "scaleRef");
  if (JsonHas(scaleRef, "length"))
    shape.referenceLength = static_cast<float>(JsonNumber(JsonMember(scaleRef, "length")));
  const Json& size = JsonMember(part, "deformSize");
  if (!size.is_array() || size.size() != 2) {
    DZ_LOGE("parse deformation json [deformSize] error");
    return -8;
  }
  shape.deformSize = static_cast<float>(JsonNumber(size[0]));
  shape.transfer = JsonBool(part, "transfer", false);
  // A radial table takes precedence: transfer is turned off even when the part asks for it.
  if (JsonHas(part, "radialTable")) {
    shape.radialTable = DeformNumbers(JsonMember(part, "radialTable"));
    shape.transfer = false;
  }
  shape_ = std::move(shape);
  secondSize_ = static_cast<float>(JsonNumber(size[1]));
  offsetTable_ = DeformNumbers(JsonMember(part, "offsetTable"));
  // Raised on every successful parse, since the texture is built from both tables and deformSize.
  tableChanged_ = true;
  shape_.deformFactor = 1.0f;
  setRenderIndexRange(3000, 0);
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
