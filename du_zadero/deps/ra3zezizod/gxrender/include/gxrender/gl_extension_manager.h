// What the current GL context offers, read once: version, extensions and a
// few limits. Made on the GL thread while the handle's context is current.
#pragma once

#include <string>
#include <unordered_set>

namespace gxrender {

struct GLVersion {
  bool is_es = false;
  int major = 0;
  int minor = 0;
};

// "OpenGL ES M.m..." (ES) or "M.m..." (desktop); each number is its first
// digit, a missing or non-digit character reads 0.
GLVersion ParseGLVersion(const std::string& text);

class CGLExtensionManager {
 public:
  CGLExtensionManager();

  // False when GL gives no usable version or extension string; the fields
  // read so far stay, the others keep their defaults.
  bool Probe();
  bool HasExtension(const std::string& name) const { return extensions_.count(name) != 0; }
  bool IsGLES() const { return is_es_; }
  bool IsGLES3() const;
  bool IsGL3OrHigher() const { return major_ > 2; }
  bool SupportsMultisample() const;
  bool SupportsUIntIndices() const;
  int GetMaxSamples() const { return max_samples_; }
  float GetMaxAnisotropy() const { return max_anisotropy_; }
  bool SupportsNPOT() const { return npot_; }
  int GetMaxTextureUnits() const { return max_texture_units_; }
  int GetMajorVersion() const { return major_; }
  int GetMinorVersion() const { return minor_; }
  const std::string& GetVersionText() const { return version_; }

 private:
  std::unordered_set<std::string> extensions_;
  std::string version_;
  float max_anisotropy_ = 0.0f;
  int max_samples_ = -1;
  int max_texture_units_ = 8;
  bool npot_ = true;
  int major_ = 0;
  int minor_ = 0;
  bool is_es_ = false;
};

}  // namespace gxrender
