// What the uniform groups and programs need of a material pass: its named
// parameters, its texture-unit count and the groups it adds to a program.
// Material passes implement it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "gl/gl_headers.h"

namespace gxrender {

class CTexture;
class CCubeTexture;
class UniformBase;

using UniformGroupMap = std::unordered_map<std::string, std::unique_ptr<UniformBase>>;

class PassParameterSource {
 public:
  virtual ~PassParameterSource() = default;

  // Each getter answers true only when the pass holds a parameter of that
  // name and kind, and then writes the value. Texture getters also need a
  // texture to be present.
  virtual bool GetInt(const std::string& name, int* out) const = 0;
  virtual bool GetFloat(const std::string& name, float* out) const = 0;
  virtual bool GetVec2(const std::string& name, float out[2]) const = 0;
  virtual bool GetVec3(const std::string& name, float out[3]) const = 0;
  virtual bool GetVec4(const std::string& name, float out[4]) const = 0;
  virtual bool GetMat3(const std::string& name, float out[9]) const = 0;  // column-major
  virtual bool GetTexture(const std::string& name, CTexture** texture, int* unit) const = 0;
  virtual bool GetCubeTexture(const std::string& name, CCubeTexture** texture, int* unit) const = 0;
  // Units the pass handed to its own texture parameters.
  virtual int GetTextureUnitCount() const = 0;
  // Adds the pass's own groups, each with its locations already found.
  virtual void BuildUniformGroups(UniformGroupMap& groups, GLuint program) = 0;
};

}  // namespace gxrender
