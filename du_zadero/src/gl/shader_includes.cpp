// "#include <piece>" expansion of shader sources.
#include "gl/gl_shader_program.h"
#include "resources/builtin_resource_store.h"
#include "utils/log.h"

namespace dovoradad {

std::string ExpandShaderIncludes(const std::string& source, const ShaderPieceLookup& lookup) {
  static const std::string kDirective = "#include";
  std::string text = source;
  // Every pass restarts at the beginning, so pieces may include pieces; the
  // count bounds a piece that (indirectly) includes itself.
  for (int expanded = 0;; ++expanded) {
    const size_t at = text.find(kDirective);
    if (at == std::string::npos) return text;
    const size_t open = text.find('<', at);
    if (open == std::string::npos) return text;
    const size_t close = text.find('>', open);
    if (close == std::string::npos) return text;
    if (expanded >= kMaxShaderIncludes) {
      DZ_LOGE("shader include expansion stopped after %d pieces, include cycle?",
              kMaxShaderIncludes);
      return text;
    }
    const std::string name = text.substr(open + 1, close - open - 1);
    const std::string piece = lookup ? lookup(name) : std::string();
    if (piece.empty()) {
      // Dropping the directive lets the expansion go on (and end).
      DZ_LOGE("shader piece: %s is empty.", name.c_str());
    }
    text = text.substr(0, at) + piece + text.substr(close + 1);
  }
}

std::string ExpandShaderIncludes(const std::string& source) {
  return ExpandShaderIncludes(
      source, [](const std::string& name) { return GetBuiltinScriptString(name.c_str()); });
}

}  // namespace dovoradad
