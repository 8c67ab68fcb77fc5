// Process-wide table from network backend id to the creator of a network
// model. Filled at load time by the engine backend's registration function,
// read-only afterwards.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "caffe_model.h"

class CaffeModelRegistry {
 public:
  using Creator = std::function<protector::CaffeModel*()>;

  // The table after the engine's load-time registrations.
  static CaffeModelRegistry& Instance();
  // The table as it stands, for the registration function itself (Instance
  // would wait for the registrations it is part of).
  static CaffeModelRegistry& Unfilled();

  // Inserts, or replaces the creator of an id already present.
  void Register(int id, Creator creator);
  // A new model (owned by the caller), or null when nothing is registered
  // under the id; 0 selects the default id.
  protector::CaffeModel* Create(int id) const;
  std::vector<int> GetIds() const;
  void SetDefault(int id) { default_id_ = id; }
  int GetDefault() const { return default_id_; }

 private:
  CaffeModelRegistry() = default;
  std::map<int, Creator> creators_;
  int default_id_ = 1;
};
