// Module constructors by module type id. The table is filled once by
// RegisterModuleKinds (in the component that links every module kind), in
// the order listed there, and read-only afterwards; the module factory makes
// nothing for a type without a constructor.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "effect/module/package_manager.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kMaxModuleType = 28;

using ModuleConstructor = GXInsideBaseModule* (*)(const GXModuleArgs& args);

class ModuleKindRegistry {
 public:
  // False, and the table unchanged, for a type outside 0 to kMaxModuleType,
  // a null constructor or a type that already has one.
  bool add(int type, ModuleConstructor make);
  // Test kits: installs or (with null) removes a constructor whatever was
  // there.
  void replace(int type, ModuleConstructor make);
  ModuleConstructor find(int type) const;
  const std::map<int, ModuleConstructor>& entries() const { return table_; }

 private:
  std::map<int, ModuleConstructor> table_;
};

// The 3D part of a package ("parts3d"), made by the package reader before the
// package's 3D modules, which receive a pointer to it.
class GX3DPackageLink {
 public:
  virtual ~GX3DPackageLink() = default;
};
// Makes and reads the 3D part; null when it cannot be made.
using Package3DMaker = std::shared_ptr<GX3DPackageLink> (*)(ZipManager* store,
                                                            const std::string& packageName,
                                                            bool synchronous,
                                                            const Json& parts3d);
// Installed with the module kinds; null until then.
void SetPackage3DMaker(Package3DMaker make);
Package3DMaker GetPackage3DMaker();

// The process-wide table the module factory reads.
ModuleKindRegistry& ModuleKinds();

// Fills a table with every module kind of the library (defined with the
// kinds; a static initialiser there runs it on ModuleKinds() at load time).
void RegisterModuleKinds(ModuleKindRegistry& registry);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
