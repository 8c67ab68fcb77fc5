#include "caffe_model_registry.h"

#include "mvrwrapper/x86_arm/registration.h"

CaffeModelRegistry& CaffeModelRegistry::Unfilled() {
  static CaffeModelRegistry registry;
  return registry;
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
