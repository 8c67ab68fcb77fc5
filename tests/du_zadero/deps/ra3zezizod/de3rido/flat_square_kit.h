// A flat-coloured square render object for the engine's frame tests: a
// glTF quad loaded through the engine whose materials draw with the test's
// own one-colour program.
#pragma once

#include <memory>
#include <string>

#include "de3rido/de3rido.h"
#include "gxrender/shader.h"

namespace gxtest {

// A program that draws the material's diffuse colour ("matColorDiffuse")
// at "position" under "matProjViewModel"; null, with a test failure, when it
// does not link.
std::unique_ptr<gxrender::CShader> FlatColourProgram();

// A square of half side `half` in the plane z (counter-clockwise seen from
// +z) written to dir/name.gltf and loaded under `name`; every material draws
// opaque in `rgba` with `program`. Null, with a test failure, when the
// engine refuses it.
gx_render_object_t* AddFlatSquare(gx_render_handle_t* handle, const std::string& dir, const std::string& name,
                                  float half, float z, gxrender::CShader* program, const float rgba[4]);

}  // namespace gxtest
