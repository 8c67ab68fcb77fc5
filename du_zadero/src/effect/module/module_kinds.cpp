/*
 * Holds the process-wide table from module type to constructor, and beside it an atomic pointer to
 * the function that makes a package's 3D part.
 */
#include "effect/module/module_kinds.h"

#include <atomic>

namespace dovoradad {
namespace ar {
namespace effect {

bool ModuleKindRegistry::add(int type, ModuleConstructor make) {
  if (type < 0 || type > kMaxModuleType || !make || table_.count(type)) return false;
  table_[type] = make;
  return true;
}

// Unlike add, this checks no type range.
void ModuleKindRegistry::replace(int type, ModuleConstructor make) {
  if (make)
    table_[type] = make;
  else
    table_.erase(type);
}

ModuleConstructor ModuleKindRegistry::find(int type) const {
  const auto it = table_.find(type);
  return it == table_.end() ? nullptr : it->second;
}

namespace {
std::atomic<Package3DMaker> g_package3DMaker{nullptr};
}  // namespace

void SetPackage3DMaker(Package3DMaker make) { g_package3DMaker.store(make); }

Package3DMaker GetPackage3DMaker() { return g_package3DMaker.load(); }

// Built on first call, so a static initialiser in another file can register kinds whatever the
// initialisation order.
ModuleKindRegistry& ModuleKinds() {
  static ModuleKindRegistry registry;
  return registry;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
