// GPU meshes: client vertex and index arrays mirrored into one array buffer
// and one element-array buffer. A buffer whose name stopped being a GL buffer
// (lost context objects) is noticed with glIsBuffer and re-created.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gl/gl_headers.h"
#include "gxrender/math.h"

namespace gxrender {

// 96 bytes, every attribute GL_FLOAT. Locations: position 0, uv 3, normal 2,
// bone indices 6, bone weights 7, tangent 5, bitangent 8; uv2 is not bound.
struct Vertex {
  float position[3];
  float uv[2];
  float normal[3];
  float bone_indices[4];
  float bone_weights[4];
  float tangent[3];
  float bitangent[3];
  float uv2[2];
};
static_assert(sizeof(Vertex) == 96, "vertex layout is shared with every engine program");

class CVertexBuffer {
 public:
  CVertexBuffer(GLenum target = GL_ARRAY_BUFFER, GLenum usage = GL_STATIC_DRAW)
      : usage_(usage), target_(target) {}
  CVertexBuffer(const CVertexBuffer&) = delete;
  CVertexBuffer& operator=(const CVertexBuffer&) = delete;
  // Deletes the buffer when its name is still a GL buffer.
  virtual ~CVertexBuffer();

  // Makes sure a buffer exists (a stale name is reported and replaced), then
  // specifies its store. False when no name could be generated or the size
  // is outside 0..INT32_MAX.
  virtual bool create(GLenum target, GLenum usage, int64_t size, const void* data);
  // Writes into the existing store; a missing or stale buffer is created
  // first with offset + size bytes. A write past the recorded store at
  // offset 0 re-specifies the store with the data; elsewhere it is reported
  // and nothing is written.
  virtual void UpdateContent(int64_t offset, int64_t size, const void* data);

  GLuint name() const { return name_; }
  GLenum usage() const { return usage_; }
  GLenum target() const { return target_; }
  int32_t size() const { return size_; }
  bool IsValidBuffer() const { return name_ != 0 && glIsBuffer(name_); }

 private:
  GLuint name_ = 0;
  GLenum usage_;
  GLenum target_;
  int32_t size_ = 0;
};

// Takes 32-bit client indices and stores their low 16 bits.
class CIndexBuffer16 : public CVertexBuffer {
 public:
  CIndexBuffer16() : CVertexBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW) {}
  bool create(GLenum target, GLenum usage, int64_t size, const void* data) override;
  void UpdateContent(int64_t offset, int64_t size, const void* data) override;
};

class MeshBuffer {
 public:
  explicit MeshBuffer(bool use_32bit_indices);
  MeshBuffer(const MeshBuffer&) = delete;
  MeshBuffer& operator=(const MeshBuffer&) = delete;
  ~MeshBuffer();

  // Creates the missing or stale GL copies from the client arrays; valid
  // buffers are left as they are. Indices always use GL_STATIC_DRAW.
  bool UploadBuffers(GLenum usage);
  // Binds the vertex buffer, the seven attributes and the index buffer.
  void BindAttributes();
  // Draws draw_count indices (all when negative), then unbinds both buffers
  // and disables the attribute arrays.
  void Draw();

  GLenum primitive_mode = GL_TRIANGLES;
  CVertexBuffer vertex_buffer;
  std::unique_ptr<CVertexBuffer> index_buffer;
  uint32_t use_32bit_indices;
  std::vector<Vertex> vertices;
  std::vector<Vertex> rest_vertices;
  std::vector<uint32_t> indices;
  int32_t material_index = -1;
  BoundingBox bounds;
  int32_t draw_count = -1;
};

}  // namespace gxrender
