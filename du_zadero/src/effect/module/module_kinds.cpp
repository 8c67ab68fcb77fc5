#include "effect/module/module_kinds.h"

namespace dovoradad {
namespace ar {
namespace effect {

bool ModuleKindRegistry::add(int type, ModuleConstructor make) {
  if (type < 0 || type > kMaxModuleType || !make || table_.count(type)) return false;
  table_[type] = make;
  return true;
}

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

ModuleKindRegistry& ModuleKinds() {
  static ModuleKindRegistry registry;
  return registry;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
