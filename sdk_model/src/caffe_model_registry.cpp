#include "caffe_model_registry.h"

#include "mvrwrapper/x86_arm/registration.h"

// Lives for the process: a thread still loading a package when the
// application exits must not find it destroyed.
CaffeModelRegistry& CaffeModelRegistry::Unfilled() {
  static CaffeModelRegistry* const registry = new CaffeModelRegistry();
  return *registry;
}

CaffeModelRegistry& CaffeModelRegistry::Instance() {
  hpc::mvrwrapper::ensureEngineRegistrations();
  return Unfilled();
}

void CaffeModelRegistry::Register(int id, Creator creator) { creators_[id] = std::move(creator); }

protector::CaffeModel* CaffeModelRegistry::Create(int id) const {
  const auto it = creators_.find(id == 0 ? default_id_ : id);
  if (it == creators_.end()) return nullptr;
  return it->second();  // an empty creator throws std::bad_function_call
}

std::vector<int> CaffeModelRegistry::GetIds() const {
  std::vector<int> ids;
  for (const auto& pair : creators_) ids.push_back(pair.first);
  return ids;
}
