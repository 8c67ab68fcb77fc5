// The pinch result document: resources, camera, coloured assets, controller
// values, model transformation and fitting scales around the editor's own
// pinch data.
#include <algorithm>

#include "avatar/avatar_json.h"
#include "avatar/gx_utils.h"
#include "effect/package/package_json.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {

// Widens each float to double, the library's own number type, and keeps the order of the array.
template <size_t N>
Json PinchFloats(const std::array<float, N>& values) {
  Json array = Json::array();
  for (float v : values) array.push_back(static_cast<double>(v));
  return array;
}

// The position in the list decides the key, so the order of the names matters. With one name "a"
// the result holds "a" for pinchAIModel and empty texts for the other two.
Json PinchResources(const std::vector<std::string>& names) {
  // A list shorter than three names writes the missing ones as empty texts
  // rather than reading past its end.
  auto name = [&](size_t i) { return i < names.size() ? names[i] : std::string(); };
  return Json{{"pinchAIModel", name(0)}, {"pinchConfigZip", name(1)}, {"pinchModelZip", name(2)}};
}

// Both projections are written whatever the camera uses. Each brace list becomes a JSON object
// because every element is a pair that starts with a text; an element of another shape would turn
// the whole list into an array.
Json PinchCamera(const PinchExport& r) {
  Json lookat{{"position", PinchFloats(r.cameraPosition)},
              {"target", PinchFloats(r.cameraTarget)},
              {"up", PinchFloats(r.cameraUp)}};
  Json perspective{{"fov", r.perspectiveFov},
                   {"near", r.perspectiveNear},
                   {"far", r.perspectiveFar},
                   {"asp", r.perspectiveAspect}};
  Json orthographic{{"near", r.orthoNear}, {"far", r.orthoFar},       {"left", r.orthoLeft},
                    {"right", r.orthoRight}, {"bottom", r.orthoBottom}, {"top", r.orthoTop}};
  return Json{{"lookat", std::move(lookat)},
              {"perspective", std::move(perspective)},
              {"orthographic", std::move(orthographic)}};
}

}  // namespace

// The pinch data is parsed before the document is put together, so a failure returns with the text
// still empty from the clear at the top.
int GXUtils::exportPinchResult(const PinchExport& result, std::string& out) {
  out.clear();
  // Assets stored as A, B, C come out as C, B, A.
  Json assets = Json::array();
  // The document lists the assets last first; ids stay out of it.
  for (auto it = result.assets.rbegin(); it != result.assets.rend(); ++it) {
    Json color = Json::array();
    for (float v : it->color) color.push_back(static_cast<double>(v));
    assets.push_back(Json{{"path", it->path}, {"color", std::move(color)}});
  }
  // Two parallel arrays: the id at one position belongs to the value at the same position, so both
  // must be filled in the same pass.
  Json ids = Json::array(), values = Json::array();
  for (const auto& [id, value] : result.controllerValues) {
    ids.push_back(id);
    values.push_back(static_cast<double>(value));
  }

  Json pinch;
  std::string error;
  if (ParsePackageJson(result.pinchData.data(), result.pinchData.size(), &pinch, &error) != 0) {
    DZ_LOGE("parse pinch json string failed: %s", error.c_str());
    return kAvatarBadDocument;
  }
  // Valid JSON that is not an object, such as [1, 2], is replaced by an empty object, so
  // pinchExported is an object in each document written.
  if (!pinch.is_object()) pinch = Json::object();

  // The arrays built above are moved in, not copied, and must not be used after this statement.
  Json document{{"version", result.version},
                {"pinchResource", PinchResources(result.resourceNames)},
                {"camera", PinchCamera(result)},
                {"assets", std::move(assets)},
                {"controllers", Json{{"ids", std::move(ids)}, {"values", std::move(values)}}},
                {"transformation", PinchFloats(result.transformation)},
                {"fittingScale", Json{{"upBodyIKEnabled", result.upBodyIKEnabled},
                                      {"head", result.headScale},
                                      {"upbody", result.upBodyScale}}},
                {"pinchExported", std::move(pinch)}};
  out = DumpAvatarJson(document);
  return kAvatarOk;
}

void GXUtils::removePinchAsset(PinchExport& result, int32_t id) {
  const auto it = std::find_if(result.assets.begin(), result.assets.end(),
                               [id](const PinchAsset& asset) { return asset.id == id; });
  // The end check is required: erasing the end iterator is undefined. Later assets move down one
  // place and keep their order.
  if (it != result.assets.end()) result.assets.erase(it);
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
