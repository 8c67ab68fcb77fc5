#include "caffe_model_registry.h"

CaffeModelRegistry& CaffeModelRegistry::Instance() {
  static CaffeModelRegistry registry;
  return registry;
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
