/*
 * Keeps one mesh's vertex and index lists with their GL buffers and draws them as indexed
 * primitives. The constructor fixes the index width, UploadBuffers must have succeeded before
 * Draw, and Draw attaches the attributes through BindAttributes and undoes the bindings
 * afterwards.
 */
#include <cstddef>

#include "gxrender/mesh_buffer.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {
// One float attribute of Vertex: shader location, component count and byte offset. Vertex::uv2 has
// no entry in the table; the face-mesh draw feeds location 9 from a client array instead.
struct Attribute {
  GLuint location;
  GLint components;
  size_t offset;
};
// Fixed legacy locations shared by every engine program, in enabling order.
constexpr Attribute kAttributes[] = {
    {0, 3, offsetof(Vertex, position)},     {3, 2, offsetof(Vertex, uv)},
    {2, 3, offsetof(Vertex, normal)},       {6, 4, offsetof(Vertex, bone_indices)},
    {7, 4, offsetof(Vertex, bone_weights)}, {5, 3, offsetof(Vertex, tangent)},
    {8, 3, offsetof(Vertex, bitangent)},
};
}  // namespace

MeshBuffer::MeshBuffer(bool use_32bit_indices_)
    : vertex_buffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW), use_32bit_indices(use_32bit_indices_ ? 1u : 0u) {
  if (use_32bit_indices_) {
    index_buffer.reset(new CVertexBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW));
  } else {
    index_buffer.reset(new CIndexBuffer16());
  }
}

MeshBuffer::~MeshBuffer() {
  indices.clear();
  rest_vertices.clear();
  vertices.clear();
  index_buffer.reset();
  // vertex_buffer's destructor deletes its GL buffer.
}

// Creates only the buffers that are missing, so a call after an index failure keeps the vertex
// buffer and retries the index buffer alone. The usage argument applies to vertices; indices are
// uploaded as GL_STATIC_DRAW.
bool MeshBuffer::UploadBuffers(GLenum usage) {
  if (!vertex_buffer.IsValidBuffer()) {
    // create() reports a stale name itself.
    const int64_t bytes = static_cast<int64_t>(vertices.size()) * static_cast<int64_t>(sizeof(Vertex));
    if (!vertex_buffer.create(GL_ARRAY_BUFFER, usage, bytes, vertices.data())) {
      GX3D_REPORT("==== de3rido error ==== allocate vertex buffer failed, vertex number: %zu", vertices.size());
      return false;
    }
  }
  if (index_buffer->IsValidBuffer()) return true;
  const int64_t bytes = static_cast<int64_t>(indices.size()) * 4;
  if (!index_buffer->create(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, bytes, indices.data())) {
    GX3D_REPORT("==== de3rido error ==== allocate index buffer failed, face index number: %zu", indices.size());
    return false;
  }
  return true;
}

void MeshBuffer::BindAttributes() {
  glBindBuffer(vertex_buffer.target(), vertex_buffer.name());
  for (const Attribute& a : kAttributes) {
    glEnableVertexAttribArray(a.location);
    // With a buffer bound to GL_ARRAY_BUFFER the pointer argument is a byte offset into it, which
    // is why the bind comes first.
    glVertexAttribPointer(a.location, a.components, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(a.offset));
  }
  glBindBuffer(index_buffer->target(), index_buffer->name());
}

void MeshBuffer::Draw() {
  BindAttributes();
  // A negative draw_count means the whole index list; 0 draws nothing and 6 draws the first six
  // indices.
  const GLsizei count = draw_count >= 0 ? draw_count : static_cast<GLsizei>(indices.size());
  glDrawElements(primitive_mode, count, use_32bit_indices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  for (const Attribute& a : kAttributes) glDisableVertexAttribArray(a.location);
}

}  // namespace gxrender
