// Helpers of the shader tests: the physically based pass's prefixes, active
// uniform type checks and report joining.
#pragma once

#include <string>
#include <vector>

#include "gl/gl_headers.h"

namespace gxrender {
namespace testutil {

std::string Joined(const std::vector<std::string>& lines);

// Active uniforms whose GL type differs from what the engine uploads under
// that name, or that no group knows, one "name type" per line.
std::string UniformTypeMismatches(GLuint program);

struct PbrPassPrefix {
  std::string vertex;
  std::string fragment;
};
// The define prefixes of the physically based pass: render mode 0 cutout,
// 1 transparent, 2 fade; with `maps` every map, the environment map and
// the scroll mask are present.
PbrPassPrefix MakePbrPassPrefix(int mode, bool maps, int double_face);

}  // namespace testutil
}  // namespace gxrender
