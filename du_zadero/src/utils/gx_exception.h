// The exception type of the GL layer and the effect engine. It carries only
// its message and needs no GL header, so export guards can catch it.
#pragma once

#include <stdexcept>
#include <string>

namespace dovoradad {

class GXException : public std::runtime_error {
 public:
  explicit GXException(const std::string& message) : std::runtime_error(message) {}
  explicit GXException(const char* message) : std::runtime_error(message) {}
  ~GXException() override = default;
};

}  // namespace dovoradad
