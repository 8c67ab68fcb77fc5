/*
 * Turns the "parts3d" JSON of an effect package into lights, model names, a background and image
 * sequence nodes. MakeGX3DPackage builds the package and runs parseScene once, which passes the
 * scene, the background image and the sequences to the shared resource manager. Values missing
 * from the JSON keep their defaults, and loading errors are logged rather than returned, so the
 * factory hands back a package even when a file is absent. In synchronous mode the scene's files
 * are read inside parseScene; otherwise they stay pending until the manager is polled.
 */
#include "effect3d/gx3d_package.h"

#include "effect3d/json3d.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// The first `want` numbers of an array into out[0..want); a missing or short
// array is logged with its length and leaves out alone.
template <size_t N>
void Read3DNumberArray(const Json& object, const char* key, size_t want, std::array<float, N>& out) {
  // `want` must not exceed N; callers pass 3 or 4 for four-element colours and 3 for positions.
  // Numbers past `want` are ignored.
  const Json& array = JsonArray(JsonMember(object, key));
  if (array.size() < want) {
    DZ_LOGE("json array size error, expect - %zu, extrue - %zu", want, array.size());
    return;
  }
  for (size_t i = 0; i < want; ++i) out[i] = JsonFloat(array[i]);
}

// The order here is the order in which parseScene appends the names.
constexpr const char* k3DModelLists[] = {"modelList",   "particleList", "shoesList",
                                       "wristList",   "catModelList", "dogModelList"};

}  // namespace

GXLightSet DefaultLightSet() {
  GXLightSet set;
  set.enabled = true;
  set.ambient = {{0.4f, 0.4f, 0.4f, 1.0f}};
  // ReadLightSet indexes lights 0 to 2 without a size check, so the set must hold three. Each
  // initialiser gives position, diffuse, specular.
  set.lights.resize(3);
  set.lights[0] = {{{0.0f, 100.0f, 100.0f}}, {{0.8f, 0.8f, 0.8f, 1.0f}}, {{0.6f, 0.6f, 0.6f, 1.0f}}};
  set.lights[1] = {{{-50.0f, -100.0f, 100.0f}}, {{0.2f, 0.2f, 0.2f, 1.0f}}, {{0.0f, 0.0f, 0.0f, 1.0f}}};
  set.lights[2] = {{{50.0f, -100.0f, 100.0f}}, {{0.2f, 0.2f, 0.2f, 1.0f}}, {{0.0f, 0.0f, 0.0f, 1.0f}}};
  return set;
}

void ReadLightSet(const Json& lights, GXLightSet& out) {
  out = DefaultLightSet();
  out.enabled = JsonBool(lights, "enable", out.enabled);
  // A disabled set still carries the default lights, but nothing else from the JSON is read.
  if (!out.enabled) return;
  // Only three numbers are read into a four-element colour, so alpha stays at the default 1. For
  // example [0.2, 0.2, 0.2] gives (0.2, 0.2, 0.2, 1.0).
  if (JsonHas(lights, "envLight")) Read3DNumberArray(lights, "envLight", 3, out.ambient);
  for (int i = 0; i < 3; ++i) {
    const std::string key = "light" + std::to_string(i);
    if (!JsonHas(lights, key)) continue;
    const Json& light = JsonMember(lights, key);
    GXLight& target = out.lights[static_cast<size_t>(i)];
    Read3DNumberArray(light, "diffuse", 3, target.diffuse);
    Read3DNumberArray(light, "specular", 3, target.specular);
    Read3DNumberArray(light, "position", 3, target.position);
  }
}

void ReadBackground(const Json& background, GXBackground& out) {
  const std::string mode = JsonString(background, "mode");
  if (mode == "color") {
    out.kind = GX_BACKGROUND_COLOR;
    // An array with fewer than four numbers leaves the colour as it was, white for a fresh
    // GXBackground.
    Read3DNumberArray(background, "color", 4, out.color);
  } else if (mode == "image") {
    out.kind = GX_BACKGROUND_IMAGE;
    if (JsonHas(background, "imagePath")) out.imagePath = JsonString(background, "imagePath");
  } else {
    out.kind = GX_BACKGROUND_NONE;
  }
  // Set for an unknown or missing mode too, so it tells that a "background" object was read, not
  // that there is something to draw.
  out.parsed = 1;
}

std::string JoinPackagePath(const std::string& packageName, const std::string& path) {
  if (packageName.empty()) return path;
  if (packageName.back() == '/') return packageName + path;
  return packageName + "/" + path;
}

// The manager is built from the parameter, not from packageName_, because that member is declared
// after resources_ and is not constructed yet at this point.
GX3DPackage::GX3DPackage(ZipManager* store, const std::string& packageName, bool synchronous)
    : lights_(DefaultLightSet()),
      resources_(std::make_shared<GX3DResourceManager>(store, packageName, synchronous)),
      packageName_(packageName) {}

GX3DPackage::~GX3DPackage() = default;

std::shared_ptr<GX3DPackageLink> MakeGX3DPackage(ZipManager* store, const std::string& packageName,
                                                 bool synchronous, const Json& parts3d) {
  auto package = std::make_shared<GX3DPackage>(store, packageName, synchronous);
  package->parseScene(parts3d);
  return package;
}

int GX3DPackage::parseScene(const Json& parts3d) {
  metaScenePath_ = JsonString(parts3d, "metaScenePath");
  if (JsonHas(parts3d, "lights")) ReadLightSet(JsonMember(parts3d, "lights"), lights_);
  if (!metaScenePath_.empty()) {
    // Names are gathered only when there is a metascene. An element without a name is skipped, and
    // a name found in two lists is kept twice.
    modelNames_.clear();
    for (const char* list : k3DModelLists)
      for (const Json& element : JsonArray(JsonMember(parts3d, list))) {
        const std::string name = JsonString(element, "name");
        if (!name.empty()) modelNames_.push_back(name);
      }
    // The result is dropped: a missing metascene is logged by the manager, and parsing goes on
    // with the background and the sequences.
    resources_->loadMetaScene(metaScenePath_);
  }
  if (JsonHas(parts3d, "background")) {
    ReadBackground(JsonMember(parts3d, "background"), background_);
    if (background_.kind == GX_BACKGROUND_IMAGE && !background_.imagePath.empty())
      resources_->fetchInPackage(background_.imagePath);
  }
  clearDepth_ = JsonBool(parts3d, "clearDepth", true);
  for (const Json& element : JsonArray(JsonMember(parts3d, "texSequenceObjects"))) {
    if (!JsonHas(element, "gameObject")) {
      DZ_LOGE("no #gameObject in #texSequenceObjects element.");
      continue;
    }
    if (!JsonHas(element, "texSequencePath")) {
      DZ_LOGE("no #texSequencePath in #texSequenceObjects element.");
      continue;
    }
    // A missing rate and a rate of zero or less both end as 24, so the node is given a positive
    // rate.
    int fps = JsonInt(element, "targetFPS", 24);
    if (fps <= 0) {
      DZ_LOGE("targetFPS error: %d, should be greater than 0.", fps);
      fps = 24;
    }
    const bool allowDiscard = JsonBool(element, "allowDiscardFrame", true);
    // The sequence node reads from the store itself and needs the full path: package "fx" and
    // "seq/run" give "fx/seq/run".
    const std::string path =
        JoinPackagePath(packageName_, JsonString(element, "texSequencePath"));
    auto node = std::make_shared<TextureSequenceNode>(JsonString(element, "gameObject"), path,
                                                      resources_->store());
    node->setPlayback(allowDiscard, fps);
    resources_->addTextureSequence(node);
  }
  return 0;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
