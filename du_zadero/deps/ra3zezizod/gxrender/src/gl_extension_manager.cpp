/*
 * Asks the current OpenGL context once for its version, extension list and limits, and keeps the
 * answers for later capability questions. The constructor runs the probe, so a context must be
 * current when the object is built. Version parsing comes before the limits because some of them
 * may be queried only on certain versions or with certain extensions.
 */
#include "gxrender/gl_extension_manager.h"

#include "gl/gl_headers.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {
int DigitAt(const std::string& text, size_t index) {
  if (index >= text.size()) return 0;
  char c = text[index];
  return (c >= '0' && c <= '9') ? c - '0' : 0;
}
const char* GLText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }
}  // namespace

// Expects one-digit numbers with one character between them: "OpenGL ES 3.2 x" gives ES 3 and 2,
// while "4.6.0 x" is read from index 0 as 4 and 6. Text without digits there gives 0.
GLVersion ParseGLVersion(const std::string& text) {
  static const std::string kES = "OpenGL ES ";
  GLVersion v;
  v.is_es = text.size() > 9 && text.compare(0, kES.size(), kES) == 0;
  const size_t base = v.is_es ? kES.size() : 0;
  v.major = DigitAt(text, base);
  v.minor = DigitAt(text, base + 2);
  return v;
}

CGLExtensionManager::CGLExtensionManager() {
  extensions_.max_load_factor(1.0f);
  Probe();
}

bool CGLExtensionManager::Probe() {
  const char* version = GLText(GL_VERSION);
  if (!version) {
    GX3D_REPORT("==== de3rido error ==== glGetString(GL_VERSION) return null.");
    return false;
  }
  version_ = version;
  if (version_.empty()) {
    GX3D_REPORT("==== de3rido error ==== OpenGL context invalid: %s", version);
    return false;
  }
  // Cleared only once a version string was read, so a probe that fails earlier keeps the previous
  // set.
  extensions_.clear();
  const char* list = GLText(GL_EXTENSIONS);
  if (!list) {
    GX3D_REPORT("==== de3rido error ==== glGetString(GL_EXTENSIONS) return null.");
    return false;
  }
  const std::string all(list);
  // Empty pieces from doubled or trailing spaces are skipped. The last name ends at all.size(),
  // which puts from one past it and stops the loop.
  for (size_t from = 0; from <= all.size();) {
    size_t space = all.find(' ', from);
    if (space == std::string::npos) space = all.size();
    if (space > from) extensions_.insert(all.substr(from, space - from));
    from = space + 1;
  }
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &max_texture_units_);
  if (const char* again = GLText(GL_VERSION)) version_ = again;
  GLVersion parsed = ParseGLVersion(version_);
  is_es_ = parsed.is_es;
  major_ = parsed.major;
  minor_ = parsed.minor;
  // Zeroed first, so a repeated probe cannot keep an old limit when the query is skipped.
  max_samples_ = 0;
  // GL_MAX_SAMPLES is an ES 3 query; on ES 2 only the multisample
  // extension defines it.
  if (major_ > 2 || HasExtension("GL_APPLE_framebuffer_multisample")) glGetIntegerv(GL_MAX_SAMPLES, &max_samples_);
  max_anisotropy_ = 0.0f;
  if (HasExtension("GL_EXT_texture_filter_anisotropic")) {
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy_);
  }
  npot_ = !(major_ <= 2 && !HasExtension("GL_OES_texture_npot"));
  return true;
}

bool CGLExtensionManager::IsGLES3() const { return is_es_ && version_.find("OpenGL ES 3") != std::string::npos; }

bool CGLExtensionManager::SupportsMultisample() const {
  return IsGLES3() || HasExtension("GL_APPLE_framebuffer_multisample");
}

bool CGLExtensionManager::SupportsUIntIndices() const {
  return !is_es_ || major_ > 2 || HasExtension("GL_OES_element_index_uint");
}

}  // namespace gxrender
