/*
 * Holds what one face stretch effect is set to do: a table of point indices with target
 * coordinates, and which of the vertex programs to use. parseJson or setNewPoints fills the table
 * and marks the module configured, which the renderer checks before it builds control points.
 * After a warp the renderer hands back the moved points through setOutputPoints, and getNewPoints
 * reads them.
 */
#include "face_effects/face_stretch_module.h"

#include <algorithm>
#include <cmath>

#include "dz/saturate.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// An index read from a number; anything outside 0-65535 (or not a number)
// becomes 65535, which no face list reaches, so the entry is skipped.
uint16_t StretchIndexFrom(double v) {
  if (!std::isfinite(v)) return 0xFFFF;
  const int32_t i = dz::saturate_f64_to_i32(std::trunc(v));
  return i < 0 || i > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(i);
}

}  // namespace

GXInsideFaceStretchModule::GXInsideFaceStretchModule(ZipManager* zipManager,
                                                     GXPackageManager* packageManager)
    : GXFaceTargetModule(zipManager, packageManager) {}

int GXInsideFaceStretchModule::parseJson(const Json& part, const std::string&) {
  StretchControlTable table;
  // A bad entry still takes its slot, because index j belongs to coordinates 2j and 2j + 1;
  // dropping it would shift the later targets onto the wrong points.
  for (const Json& v : JsonArray(JsonMember(part, "ctrlPointIndexTable")))
    table.indices.push_back(v.is_number() ? StretchIndexFrom(JsonNumber(v)) : 0xFFFF);
  for (const Json& v : JsonArray(JsonMember(part, "ctrlPointCoordTable")))
    table.coords.push_back(static_cast<float>(JsonNumber(v)));
  table_ = std::move(table);
  configured_ = true;
  setRenderIndexRange(3000, 0);
  return 0;
}

int GXInsideFaceStretchModule::applyPatch(const std::string& name, const Json& patch) {
  if (name == "patch1" && JsonHas(patch, "solution")) solution_ = JsonInt(JsonMember(patch, "solution"));
  return 0;
}

void GXInsideFaceStretchModule::setNewPoints(const std::vector<int16_t>& indices,
                                             const std::vector<float>& points) {
  StretchControlTable table;
  for (const int16_t i : indices) table.indices.push_back(i < 0 ? 0xFFFF : static_cast<uint16_t>(i));
  table.coords = points;
  table_ = std::move(table);
  configured_ = true;
}

bool GXInsideFaceStretchModule::getNewPoints(int count, float* out) {
  // count is in floats, not points: one face fills 212. Asking for more than was stored fails and
  // leaves out unwritten.
  if (count <= 0 || !out || output_.size() < static_cast<size_t>(count)) return false;
  std::copy(output_.begin(), output_.begin() + count, out);
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
