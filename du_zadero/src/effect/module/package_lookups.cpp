// The package manager's lookups by cosmetic type: makeup and try-on package
// lists with the operations behind a type, and the default 3D micro-reshape
// package.
#include <cstring>
#include <vector>

#include "effect/module/json_read.h"
#include "effect/module/lookup_hooks.h"
#include "effect/module/module_types.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Returns a copy, so callers may change the lists while walking the result. An unlisted type gives
// an empty list and adds no entry.
std::vector<int32_t> ListOf(const std::map<int32_t, std::vector<int32_t>>& lists, int32_t type) {
  const auto it = lists.find(type);
  return it == lists.end() ? std::vector<int32_t>() : it->second;
}

}  // namespace

std::vector<int32_t> GXPackageManager::getMakeupPackages(int32_t type) const {
  return ListOf(makeupPackagesByType_, type);
}

void GXPackageManager::eraseMakeupType(int32_t type) { makeupPackagesByType_.erase(type); }

// Only the modules the package has at this moment are told the type, so the package should be
// loaded first. Adding the same id twice lists it twice.
void GXPackageManager::addMakeupPackage(int32_t type, int32_t packageId) {
  makeupPackagesByType_[type].push_back(packageId);
  for (GXInsideBaseModule* module : getModulesOfPackage(packageId))
    if (module->moduleType() == kMakeupType)
      if (auto* hooks = dynamic_cast<GXMakeupTypeHooks*>(module)) hooks->setMakeupTypeOfList(type);
}

std::vector<int32_t> GXPackageManager::getTryOnPackages(int32_t type) const {
  return ListOf(tryOnPackagesByType_, type);
}

void GXPackageManager::eraseTryOnType(int32_t type) { tryOnPackagesByType_.erase(type); }

// Modules are not told the type here; getTryOnParam asks them for their own.
void GXPackageManager::addTryOnPackage(int32_t type, int32_t packageId) {
  tryOnPackagesByType_[type].push_back(packageId);
}

std::string GXPackageManager::getMakeupTypeName(int32_t type) {
  static const char* const kNames[] = {
      "GX_MAKEUP_TYPE_EYE",  "GX_MAKEUP_TYPE_FACE",     "GX_MAKEUP_TYPE_LIP",
      "GX_MAKEUP_TYPE_NOSE", "GX_MAKEUP_TYPE_BROW",     "GX_MAKEUP_TYPE_EYELINER",
      "GX_MAKEUP_TYPE_EYELASH", "GX_MAKEUP_TYPE_EYEBALL"};
  // Types start at 1 and the table at 0, so type 3 reads entry 2, the lip name.
  if (type >= 1 && type <= 8) return kNames[type - 1];
  return "Unknown Makeup Type: " + std::to_string(type);
}

// Reaches all modules of the listed packages, whatever their kind; the smooth strength below goes
// only to those with the makeup interface.
void GXPackageManager::setMakeupStrength(int32_t type, float strength) {
  const auto it = makeupPackagesByType_.find(type);
  if (it == makeupPackagesByType_.end()) {
    DZ_LOGE("There's no package for type %s yet.", getMakeupTypeName(type).c_str());
    return;
  }
  for (const int32_t id : it->second)
    for (GXInsideBaseModule* module : getModulesOfPackage(id)) module->setStrength(strength);
}

// The first module of the first listed package speaks for the whole type. On -1 the output is left
// untouched.
int GXPackageManager::getMakeupStrength(int32_t type, float* out) {
  if (!out) return -1;
  const auto it = makeupPackagesByType_.find(type);
  if (it == makeupPackagesByType_.end()) {
    DZ_LOGE("There's no package for type %s yet.", getMakeupTypeName(type).c_str());
    return -1;
  }
  if (it->second.empty()) return -1;
  const std::vector<GXInsideBaseModule*> modules = getModulesOfPackage(it->second.front());
  if (modules.empty()) return -1;
  *out = modules.front()->getStrength();
  return 0;
}

void GXPackageManager::setMakeupSmoothStrength(int32_t type, float strength) {
  const auto it = makeupPackagesByType_.find(type);
  if (it == makeupPackagesByType_.end()) {
    DZ_LOGE("There's no package for type %d yet.", type);
    return;
  }
  for (const int32_t id : it->second)
    for (GXInsideBaseModule* module : getModulesOfPackage(id))
      if (auto* hooks = dynamic_cast<GXMakeupTypeHooks*>(module))
        hooks->setSmoothStrengthOfType(strength);
}

void GXPackageManager::setMakeupResource(int32_t type, int32_t packageId,
                                         const unsigned char* pixels, int32_t width,
                                         int32_t height) {
  const auto it = makeupPackagesByType_.find(type);
  if (it == makeupPackagesByType_.end()) {
    DZ_LOGE("There's no packages for type %d yet.", type);
    return;
  }
  if (std::find(it->second.begin(), it->second.end(), packageId) == it->second.end()) {
    DZ_LOGE("There's no package %d for type %d yet.", packageId, type);
    return;
  }
  // Being listed does not prove that the package exists, as addMakeupPackage does not check it, so
  // this comes before the record is fetched.
  if (!hasPackage(packageId)) return;
  const PackageRecord& record = getPackageRecord(packageId);
  if (record.moduleIds.empty() || !getModule(record.moduleIds.front())) return;
  if (record.moduleIds.size() > 1) {
    DZ_LOGE("There are too many module in this package.");
    return;
  }
  auto* hooks = dynamic_cast<GXMakeupTypeHooks*>(getModule(record.moduleIds.front()));
  if (!hooks) return;
  // The call names no image, so the package must have exactly one module holding exactly one
  // image; 0 images is refused too.
  if (hooks->imageCountOfType() != 1) {
    DZ_LOGE("There are too many pics for this type.");
    return;
  }
  // Sides and their byte count checked before the module copies anything.
  if (pixels && (width < 1 || height < 1 ||
                 static_cast<int64_t>(width) * height * 4 > static_cast<int64_t>(INT32_MAX))) {
    DZ_LOGE("makeup resource of %d x %d refused", width, height);
    return;
  }
  hooks->replaceImageOfType(pixels, width, height);
}

// Works in two passes: all modules are asked before the first is changed, so if the third of three
// refuses, the first two keep their old parameters. False means a refused record; a type without
// packages is logged and still returns true.
bool GXPackageManager::setTryOnParam(int32_t type, const void* param) {
  const auto it = tryOnPackagesByType_.find(type);
  if (it == tryOnPackagesByType_.end()) {
    DZ_LOGE("no tryon package for type: %d", type);
    return true;
  }
  std::vector<GXTryOnTypeHooks*> modules;
  for (const int32_t id : it->second)
    for (GXInsideBaseModule* module : getModulesOfPackage(id))
      if (auto* hooks = dynamic_cast<GXTryOnTypeHooks*>(module)) modules.push_back(hooks);
  for (GXTryOnTypeHooks* hooks : modules)
    if (!hooks->takesTryOnParam(type, param)) {
      DZ_LOGE("tryon param of type %d refused: a value it reads is not finite", type);
      return false;
    }
  for (GXTryOnTypeHooks* hooks : modules) hooks->setTryOnParam(type, param);
  return true;
}

// Matches the type the module reports, not the key its package is listed under, so all lists are
// searched. The record is written once per package with a match, so the last such package in
// ascending key order decides what the caller reads.
int GXPackageManager::getTryOnParam(int32_t type, void* param) {
  bool found = false;
  for (const auto& entry : tryOnPackagesByType_)
    for (const int32_t id : entry.second)
      for (GXInsideBaseModule* module : getModulesOfPackage(id)) {
        auto* hooks = dynamic_cast<GXTryOnTypeHooks*>(module);
        if (!hooks || hooks->tryOnType() != type) continue;
        hooks->getTryOnParam(type, param);
        found = true;
        // Leaves only the module loop: the first matching module of a package is the one read.
        break;  // the next package
      }
  if (!found) {
    DZ_LOGE("no tryon type: %d", type);
    return -31;
  }
  return 0;
}

// ---- default 3D micro-reshape package ----

int GXPackageManager::loadDefaultMicroPackage(const std::string& path, const void* buffer,
                                              int64_t length) {
  // Nothing to load keeps the loaded package: it is checked before the
  // current module goes.
  if (path.empty() && (buffer == nullptr || length <= 0)) {
    DZ_LOGE("no 3D micro path or bytes given; the loaded package stays");
    return -4;
  }
  // Module ids start at 1: an id above 0 is a loaded module, here as in the
  // lookups below.
  if (defaultMicroModuleId_ > 0) {
    // The old module goes before the package it was made from. From here on a failure leaves no
    // default package loaded, as the old one is not brought back.
    removeModule(defaultMicroModuleId_);
    if (zipManager_) zipManager_->ReleasePackage(defaultMicroPackageName_);
    defaultMicroPackageName_.clear();
    defaultMicroModuleId_ = -1;
  }
  if (!zipManager_) return -4;
  // A path wins when both a path and bytes are given.
  if (!path.empty()) {
    const int r = zipManager_->LoadPackageFromFile(path, defaultMicroPackageName_, -1.0f);
    if (r != 0) {
      DZ_LOGE("input 3D micro path %s not valid %d", path.c_str(), r);
      return r;
    }
  } else {
    // The caller's bytes, neither copied nor freed by the store.
    auto wrapped = std::make_shared<GXMemoryBuffer>(
        const_cast<void*>(buffer), static_cast<uint64_t>(length), nullptr);
    // As the bytes are not copied, the caller must keep them valid for as long as the package
    // stays loaded.
    const int r = zipManager_->LoadPackageFromBuffer(wrapped, defaultMicroPackageName_, 1, -1.0f);
    if (r != 0) {
      DZ_LOGE("input 3D micro resource not vaild %d", r);
      return r;
    }
  }
  GXInsideBaseModule* module = ModuleTypeFactory(kMicroPlasticType, -1, defaultMicroPackageName_);
  if (!module) return -4;
  // Undoes a load that failed after the module was made, module first and then package.
  // defaultMicroModuleId_ is not set yet at that point, so the lookups go on reporting that
  // nothing is loaded.
  auto fail = [&](int code) {
    removeModule(module->getModuleId());
    zipManager_->ReleasePackage(defaultMicroPackageName_);
    return code;
  };
  Json description = Json::object();
  for (const auto& entry : zipManager_->GetPackageDescription(defaultMicroPackageName_))
    description[entry.first] = entry.second;
  // "version2" wins over "version", and "3.0" stands in when neither is present: with "3.2" and
  // "2.0" given, the parts are parsed as "3.2".
  std::string version = "3.0";
  if (JsonHas(description, "version2"))
    version = JsonString(description, "version2");
  else if (JsonHas(description, "version"))
    version = JsonString(description, "version");
  const std::string stickerType = JsonString(description, "stickerType");
  // A substring test, so a longer type string that contains this name passes as well.
  if (stickerType.find("3DMicroPlastic") == std::string::npos) {
    DZ_LOGE("default 3D micro resource type incorrect. %s", stickerType.c_str());
    return fail(-4);
  }
  // A missing section becomes a null value, which the object test below turns away together with
  // sections of another type.
  const Json section = JsonHas(description, "3dMicroPlastic") ? description["3dMicroPlastic"]
                                                              : Json();
  if (!section.is_object()) {
    DZ_LOGE("default 3D micro resource content incorrect.");
    return fail(-4);
  }
  // Must come before begin().value() below, which needs at least one member.
  if (section.empty()) {
    DZ_LOGE("no 3d micro plastic parts in 3D micro section.");
    return fail(-4);
  }
  // "defaultParts" is used when it is an object; otherwise the section's first member is taken as
  // the part.
  const Json part = section.contains("defaultParts") && section["defaultParts"].is_object()
                        ? section["defaultParts"]
                        : section.begin().value();
  if (protect_) protect_(-1);
  module->setPackageName(defaultMicroPackageName_);
  const int r = module->parseBaseJson(part, version, renderIndexCompat_);
  if (r != 0) {
    DZ_LOGE("parse json failed %d for default3DMicro", r);
    return fail(r);
  }
  // Stored last, so an id above 0 stands for a module whose description was parsed.
  defaultMicroModuleId_ = module->getModuleId();
  return 0;
}

// Checks the module as well as the id, since the id can outlast its module.
bool GXPackageManager::hasDefaultMicroModule() const {
  return defaultMicroModuleId_ > 0 && getModule(defaultMicroModuleId_) != nullptr;
}

int GXPackageManager::getMicroParts(std::vector<gx_effect_3d_beauty_part_t>& out) {
  if (defaultMicroModuleId_ <= 0) {
    DZ_LOGE("3D micro resource not loaded yet");
    return -4;
  }
  // dynamic_cast gives null for a null pointer too, so a module that is gone and one of another
  // kind end the same way. Clearing the id makes later calls stop at the first check.
  auto* hooks = dynamic_cast<GXMicroReshapeHooks*>(getModule(defaultMicroModuleId_));
  if (!hooks) {
    DZ_LOGE("module %d is not a loaded 3d micro module.", defaultMicroModuleId_);
    defaultMicroModuleId_ = -1;
    return -4;
  }
  const std::vector<GXMicroGroup> groups = hooks->microGroups();
  // Records start zeroed and the copy stops one short of the array, so a name that is too long is
  // cut but still ends in a zero byte. On failure the caller's vector is unchanged.
  out.assign(groups.size(), gx_effect_3d_beauty_part_t{});
  for (size_t i = 0; i < groups.size(); ++i) {
    std::strncpy(out[i].name, groups[i].name.c_str(), sizeof(out[i].name) - 1);
    out[i].part_index = groups[i].id;
    out[i].strength = groups[i].strength;
    // Groups that accept negative strengths report -1 to 1, the others 0 to 1.
    out[i].strength_min = groups[i].acceptsNegative ? -1.0f : 0.0f;
    out[i].strength_max = 1.0f;
  }
  return 0;
}

int GXPackageManager::setMicroPartStrength(int32_t groupId, float strength) {
  if (defaultMicroModuleId_ <= 0) {
    DZ_LOGE("3D beauty resource not loaded yet.");
    return -4;
  }
  auto* hooks = dynamic_cast<GXMicroReshapeHooks*>(getModule(defaultMicroModuleId_));
  if (!hooks) {
    DZ_LOGE("module %d is not default 3d micro module.", defaultMicroModuleId_);
    defaultMicroModuleId_ = -1;
    return -4;
  }
  // The strength is passed on as given; the range reported by getMicroParts is not applied here.
  return hooks->setGroupStrength(groupId, strength);
}

int GXPackageManager::setMicroMeshWeight(const std::string& shape, float weight) {
  if (defaultMicroModuleId_ <= 0) {
    DZ_LOGE("3D beauty resource not loaded yet.");
    return -4;
  }
  auto* hooks = dynamic_cast<GXMicroReshapeHooks*>(getModule(defaultMicroModuleId_));
  if (!hooks) {
    DZ_LOGE("module %d is not created yet.", defaultMicroModuleId_);
    defaultMicroModuleId_ = -1;
    return -4;
  }
  // The mesh is fixed, so callers choose only the shape and its weight.
  return hooks->setMeshWeight("M_FaceMesh", shape, weight);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
