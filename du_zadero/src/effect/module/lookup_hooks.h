// Operations of the makeup, try-on and 3D micro-reshape modules that the
// package manager's lookups by cosmetic type reach. A kind implements the
// interface of its type; the lookups find it with dynamic_cast and leave
// modules without it alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

// Makeup (type 5).
class GXMakeupTypeHooks {
 public:
  virtual ~GXMakeupTypeHooks() = default;
  virtual void setMakeupTypeOfList(int32_t makeupType) = 0;
  virtual void setSmoothStrengthOfType(float strength) = 0;
  virtual int imageCountOfType() = 0;
  // Copies width x height x 4 bytes; null pixels only reset the stored size.
  virtual int replaceImageOfType(const unsigned char* pixels, int32_t width, int32_t height) = 0;
};

// Try-on (type 19); the parameter record is the try-on kind's.
class GXTryOnTypeHooks {
 public:
  virtual ~GXTryOnTypeHooks() = default;
  virtual int32_t tryOnType() = 0;
  virtual void setTryOnParam(int32_t type, const void* param) = 0;
  // Whether the record can be taken whole: a record the module would take
  // only in part is refused for every module of the type.
  virtual bool takesTryOnParam(int32_t type, const void* param) {
    (void)type;
    return param != nullptr;
  }
  virtual void getTryOnParam(int32_t type, void* param) = 0;
};

// One strength group of the 3D micro-reshape module (type 22).
struct GXMicroGroup {
  std::string name;
  int32_t id = 0;
  float strength = 0.0f;
  bool acceptsNegative = false;
};

class GXMicroReshapeHooks {
 public:
  virtual ~GXMicroReshapeHooks() = default;
  virtual std::vector<GXMicroGroup> microGroups() = 0;
  virtual int setGroupStrength(int32_t groupId, float strength) = 0;
  virtual int setMeshWeight(const std::string& mesh, const std::string& shape, float weight) = 0;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
