// A human-action handle on one converted package of the real-network tests
// (DZ_REAL_MODELS_DIR), owned: the tests that open one the same way share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "du_zadero_human_action.h"

namespace real_packages {

using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;

// A handle of `config` holding `package` (a file name in the converted
// packages' folder); null when it cannot be made.
inline Handle Open(const char* package, uint32_t config) {
  du_zadero_handle_t raw = nullptr;
  const std::string path = std::string(DZ_REAL_MODELS_DIR) + "/" + package;
  if (du_zadero_human_action_create(path.c_str(), config, &raw) != 0) raw = nullptr;
  return Handle(raw, du_zadero_human_action_destroy);
}

}  // namespace real_packages
