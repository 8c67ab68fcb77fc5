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

// A model matrix with a negative scale turns the winding over.
bool IsMirrored(const Mat4& model);

}  // namespace gxrender
