// Small steps shared by the entities that draw mesh buffers.
#pragma once

#include "gl/gl_headers.h"
#include "gxrender/math.h"

namespace gxrender {

class MeshBuffer;

// True when both GL buffers of the mesh exist; otherwise re-creates them from
// the client arrays (a stale name is reported by the upload) and answers
// whether that worked.
bool EnsureMeshBuffers(MeshBuffer& mesh, GLenum usage = GL_STATIC_DRAW);

// Blending and depth writes of a standard definition's render mode: 1
// cutout (blended only with cutoutBlend), 2 transparent, 3 fade; other modes
// change nothing.
void ApplyStandardRenderMode(int mode, bool cutoutBlend);

// A model matrix with a negative scale turns the winding over.
bool IsMirrored(const Mat4& model);

}  // namespace gxrender
