// Base of handle classes that own GL or engine resources and must not be
// copied; derived classes stay movable only if they say so.
#pragma once

namespace dovoradad {

class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace dovoradad
