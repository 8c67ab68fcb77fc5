// The module factory and the package description reader of the package
// manager.
#include <cmath>
#include <limits>

#include "effect/module/effect_tables.h"
#include "effect/module/inside_sound_module.h"
#include "effect/module/module_hooks.h"
#include "effect/module/module_kinds.h"
#include "effect/module/module_types.h"
#include "effect/module/package_manager.h"
#include "effect/module_version.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"
#include "utils/string_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Part names of packages of version 2 and below carry their section folder.
const char* VersionTwoPrefix(int type) {
  // The legacy transition reader names a part section + "/" + key, so these prefixes have to agree
  // with it: the sound part "ding" becomes "soundParts/ding". Types without a prefix keep the name
  // they are given.
  switch (type) {
    case 0: return "parts/";
    case 1: return "soundParts/";
    case 2: return "beautifyParts/";
    case 11: return "faceMattingPart/";
    case 16: return "maskFill/";
    case 17: return "headAnimationParts/";
    default: return "";
  }
}

bool HasWord(const std::vector<std::string>& words, const char* word) {
  for (const std::string& w : words)
    if (w == word) return true;
  return false;
}

// A memory estimate that cannot switch the budget off: below 0, or not
// finite, counts 0.
float SanitizedMemory(double mb) {
  if (!std::isfinite(mb) || mb < 0.0) return 0.0f;
  const double top = std::numeric_limits<float>::max();
  return static_cast<float>(mb > top ? top : mb);
}

}  // namespace

// State of one PackageReader call, passed by reference through its parts. major picks the naming
// rule, and folders gathers the preload lists that go to the zip manager once reading ends.
struct GXPackageManager::ReadContext {
  int32_t id;
  std::string packageName;
  std::string version;
  int major;
  std::map<std::string, PreloadList> folders;
};

GXInsideBaseModule* GXPackageManager::ModuleTypeFactory(int type, int32_t packageId,
                                                        const std::string& packageName) {
  const ModuleConstructor make =
      type == 13 || type == 20 ? nullptr : ModuleKinds().find(type);
  if (!make) {
    DZ_LOGE("TODO, tobe implemented module type: %s", ModuleTypeName(type).c_str());
    return nullptr;
  }
  // Made once, before the constructor runs, so the module being built can already fetch it from
  // the manager; later modules of the type share it.
  if (type == kHeadAnimationType && !headAnimation_)
    headAnimation_ = std::make_shared<HeadAnimationCommon>();
  if (type == kMicroPlasticType && !renderManager_)
    DZ_LOGE("no render manager for 3D micro plastic creation.: %p, %p", nullptr, nullptr);
  GXInsideBaseModule* module = make(GXModuleArgs{zipManager_, this, packageName});
  if (!module) return nullptr;
  if (type == kPersonCloneType) hasDoubleganger_ = true;
  // From here the registry owns the module and the returned pointer is only borrowed; whoever
  // gives the module up goes through removeModule, not delete.
  registerModule(module, packageId, packageName);
  return module;
}

GXInsideBaseModule* GXPackageManager::readPart(int type, const std::string& partName,
                                               const Json& part, ReadContext& context) {
  GXInsideBaseModule* module = ModuleTypeFactory(type, context.id, context.packageName);
  if (!module) return nullptr;
  module->setPackageName(context.packageName);
  // The type 1 part "ding" is named "soundParts/ding" under version 2 and plain "ding" under
  // version 3. The name is set before parsing and the key below reads it back afterwards, so a
  // name that parsing changes is the one that counts.
  module->setName(context.major <= 2 ? VersionTwoPrefix(type) + partName : partName);
  const int result = module->parseBaseJson(JsonObject(part), context.version, renderIndexCompat_);
  if (result != 0) {
    DZ_LOGE("parse json failed %d for %s", result, partName.c_str());
    // The factory has already registered the module, so a failed parse has to take it out again.
    // Null lets the caller go on with the next part; the package itself does not fail.
    removeModule(module->getModuleId());
    return nullptr;
  }
  if (JsonHas(part, "totalMem"))
    module->setMemoryMB(SanitizedMemory(JsonNumber(JsonMember(part, "totalMem"))));
  // The transition readers look modules up by this key, so it must stay package name, slash,
  // module name. A second part with the same key replaces the first in the maps, though both
  // modules stay registered.
  const std::string key = context.packageName + "/" + module->getName();
  context.folders[key] = PreloadList{module->getMemoryMB(), module->getImageFiles()};
  moduleIdByFolder_[key] = module->getModuleId();
  detectConfigByFolder_[key] = module->detectConfig();
  // Sounds are also found by sound name, across packages: this map is not cleared for each read,
  // and a later module with the same sound name takes the entry over.
  if (type == 1)
    if (auto* sound = dynamic_cast<GXInsideSoundModule*>(module))
      soundModuleByName_[sound->getSoundName()] = module->getModuleId();
  return module;
}

void GXPackageManager::read3DPart(GXInsideBaseModule* module, const Json& part,
                                  ReadContext& context, GX3DPackageLink* package3D) {
  // Callers pass the factory's result straight in, so null is an ordinary case here: the type
  // could not be built and the element is skipped.
  if (!module) return;
  module->setPackageName(context.packageName);
  const int result = module->parseBaseJson(JsonObject(part), context.version, renderIndexCompat_);
  if (result != 0) {
    DZ_LOGE("parse 3DSticker json failed: %d", result);
    removeModule(module->getModuleId());
    return;
  }
  // Unlike readPart this sets no name and adds no preload list. The name is whatever the module
  // holds after parsing, and the transition reader expects it to equal Part3DName of the same
  // element.
  const std::string key = context.packageName + "/" + module->getName();
  moduleIdByFolder_[key] = module->getModuleId();
  detectConfigByFolder_[key] = module->detectConfig();
  if (auto* hooks = dynamic_cast<GX3DModuleHooks*>(module)) hooks->set3DPackage(package3D);
}

GX3DPackageLink* GXPackageManager::get3DPackage(int32_t packageId) const {
  const auto it = package3DParts_.find(packageId);
  return it == package3DParts_.end() ? nullptr : it->second.get();
}

int GXPackageManager::readFilterOnlyPackage(int32_t id, const std::string& packageName) {
  // The container is only needed while the style loads; a refused package
  // must not keep its name taken either.
  struct ReleaseContainer {
    ZipManager* zip;
    const std::string& name;
    ~ReleaseContainer() {
      if (zip) zip->ReleaseModelContainer(name);
    }
  } release{zipManager_, packageName};
  GXInsideBaseModule* module = ModuleTypeFactory(kFilterType, id, packageName);
  if (!module) return -4;
  module->setPackageName(packageName);
  const int32_t moduleId = module->getModuleId();
  int code = 0;
  // Another registered module bearing the package's name refuses the load with -33. The new module
  // is registered by now and must be left out of the comparison.
  for (const auto& entry : modules_)
    if (entry.first != moduleId && entry.second->getName() == packageName) code = -33;
  if (code == 0) {
    auto* style = dynamic_cast<GXFilterStyleHooks*>(module);
    void* container = zipManager_ ? zipManager_->GetModelContainer(packageName) : nullptr;
    if (!style || !container || !style->loadStyle(container)) code = -8;
  }
  if (code != 0) {
    // Nothing of the refused package stays behind.
    OperationScope scope(*this);
    removeModule(moduleId);
    const auto record = packages_.find(id);
    if (record != packages_.end()) {
      retiredPackages_.push_back(std::move(record->second));
      packages_.erase(record);
    }
    return code;
  }
  return id;
}

int GXPackageManager::PackageReader(const PackageDescription& description,
                                    const std::string& packageName) {
  Json object = Json::object();
  for (const auto& entry : description) object[entry.first] = entry.second;
  return PackageReader(object, packageName);
}

int GXPackageManager::PackageReader(const Json& description, const std::string& packageName) {
  OperationScope scope(*this);
  const int32_t id = NextPackageId();
  // The two maps describe just the package read last, so its transitions have to be read before
  // the next PackageReader call clears them.
  moduleIdByFolder_.clear();
  detectConfigByFolder_.clear();
  if (!description.is_object() || description.empty())
    return readFilterOnlyPackage(id, packageName);

  recordOf(id, packageName);

  // With neither key the version is "3.0", so part names get no section folder. "version2" wins
  // when both are present.
  ReadContext context{id, packageName, "3.0", 0, {}};
  if (JsonHas(description, "version2"))
    context.version = JsonString(description, "version2");
  else if (JsonHas(description, "version"))
    context.version = JsonString(description, "version");
  context.major = ParseMajorVersion(context.version);
  // "facemeshEffect_cat" gives two words: the first picks model type 23, the second turns on
  // catModelList.
  const std::vector<std::string> words =
      split_string(JsonString(description, "stickerType"), "_");

  for (const auto& section : PartSectionTypeMap()) {
    const Json& parts = JsonObject(JsonMember(description, section.first));
    for (auto it = parts.begin(); it != parts.end(); ++it)
      readPart(section.second, it.key(), *it, context);
  }

  const Json deformations = ReadDeformations(zipManager_, packageName, description);
  // Version 2 names are "deformation_0", "deformation_1" and so on, by position in the list.
  // readLegacyTransitions rebuilds the same names from the same list, so order and spelling must
  // agree.
  for (size_t i = 0; i < deformations.size(); ++i)
    readPart(kDeformationType, context.major <= 2 ? "deformation_" + std::to_string(i) : std::string(),
             deformations[i], context);

  for (const Json& makeup : JsonArray(JsonMember(JsonMember(description, "faceMorph"), "makeups")))
    if (!readPart(kMakeupType, "", makeup, context)) DZ_LOGE("create face morph module failed\n");

  const Json& tryOn = JsonMember(description, "tryOn");
  for (const Json& type : JsonArray(JsonMember(tryOn, "types")))
    if (!readPart(kTryOnType, "", type, context)) DZ_LOGE("create tryon module failed.\n");
  const Json& tryOnPatches = JsonObject(JsonMember(tryOn, "patchSet"));
  for (auto it = tryOnPatches.begin(); it != tryOnPatches.end(); ++it)
    for (const Json& type : JsonArray(JsonMember(*it, "types")))
      if (!readPart(kTryOnType, "", type, context)) DZ_LOGE("create patch tryon module failed.\n");

  if (JsonHas(description, "parts3d")) {
    // A second 3D package loses its 3D parts but still loads the rest and returns its id.
    if (!packages3D_.empty()) {
      DZ_LOGE(
          "currently, 3d sticker donot support multiple packages, 3dsticker module skipped.");
    } else {
      packages3D_.insert(id);
      const Json& parts3d = JsonMember(description, "parts3d");
      GX3DPackageLink* package3D = nullptr;
      if (const Package3DMaker make = GetPackage3DMaker()) {
        std::shared_ptr<GX3DPackageLink> made =
            make(zipManager_, packageName, waitingMaterialLoaded_, parts3d);
        // The raw pointer is taken before the move empties made; package3DParts_ then keeps the
        // object alive for the modules that receive it. Without a maker the pointer stays null and
        // the models are still read.
        package3D = made.get();
        if (made) package3DParts_[id] = std::move(made);
      }
      if (package3D && renderManager_) renderManager_->retainPackage3D(id, package3D);
      // The words are tested in order of precedence: "avatar_facemeshEffect" gives 23, not 9, and
      // no known word leaves 7.
      int modelType = 7;
      if (HasWord(words, "facemeshEffect"))
        modelType = 23;
      else if (HasWord(words, "3dfacematte"))
        modelType = 18;
      else if (HasWord(words, "avatar"))
        modelType = 9;
      auto readList = [&](const char* key, int type) {
        for (const Json& element : JsonArray(JsonMember(parts3d, key)))
          read3DPart(ModuleTypeFactory(type, id, packageName), element, context, package3D);
      };
      readList("modelList", modelType);
      if (HasWord(words, "cat")) readList("catModelList", 24);
      if (HasWord(words, "dog")) readList("dogModelList", 25);
      readList("particleList", 8);
      readList("shoesList", 26);
      readList("wristList", 27);
      if (JsonHas(parts3d, "skybox"))
        read3DPart(ModuleTypeFactory(12, id, packageName), JsonMember(parts3d, "skybox"), context,
                   package3D);
    }
  }

  // The legacy transition reader uses the same "__backgroundEdge" name, and a failure here costs
  // only this part.
  if (JsonHas(description, "backgroundEdge") &&
      !readPart(kBackgroundEdgeType, "__backgroundEdge", JsonMember(description, "backgroundEdge"),
                context))
    DZ_LOGE("create background edge module failed\n");
  if (JsonHas(description, "faceExchange"))
    readPart(kFaceExchangeType, "faceExchange", JsonMember(description, "faceExchange"), context);

  if (!context.folders.empty() && zipManager_) zipManager_->SetPreloadLists(context.folders);
  return id;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
