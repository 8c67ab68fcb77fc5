/*
 * Builds the GL target and the model text the scene tests work on. A target creates its GL objects
 * on the first Begin, which also binds and clears it; the caller then draws, and Pixels or Pixel
 * copies the result back to memory. Begin has to come before any read, because only it creates the
 * framebuffer. WriteGltf turns plain vertex arrays into one self-contained glTF string, with the
 * binary data as a base64 URI, and TwoMeshModel feeds it two fixed quads.
 */
#include "scene_gl_kit.h"

#include <algorithm>
#include <cstring>

#include "gxrender_test_kit.h"

namespace gxtest {

RenderTarget::RenderTarget() = default;

// Made on first use: fixtures construct their members before the test's
// context is current.
void RenderTarget::Create() {
  // A non-zero framebuffer_ doubles as the "already created" mark, so repeated Begin calls reuse
  // the same three GL objects.
  if (framebuffer_ != 0) return;
  texture_ = dz_test::RawTexture(kSize, kSize, nullptr);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RenderTarget::~RenderTarget() {
  // A target that was never begun makes no GL calls here, so it can be destroyed without a
  // context. Otherwise the context that created the objects must still be current.
  if (framebuffer_ == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &depth_);
  glDeleteTextures(1, &texture_);
}

void RenderTarget::Begin(float r, float g, float b, float a) {
  Create();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, kSize, kSize);
  glClearColor(r, g, b, a);
  // glClear obeys the depth mask. If an earlier draw left depth writes off, the old depth values
  // would survive the clear and hide new geometry.
  glDepthMask(GL_TRUE);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<uint8_t> RenderTarget::Pixels() const {
  // 64 * 64 * 4 = 16384 bytes. A row takes 256 bytes, a multiple of four, so the default pack
  // alignment adds no padding.
  std::vector<uint8_t> out(kSize * kSize * 4);
  GLint bound = 0;
  // The current binding is saved and put back below, so a read in the middle of a test does not
  // redirect the draws that follow.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
  return out;
}

std::vector<uint8_t> RenderTarget::Pixel(int x, int y) const {
  const std::vector<uint8_t> all = Pixels();
  // Pixel (10, 2) starts at byte (2 * 64 + 10) * 4 = 552. Both coordinates must lie in 0..63. Each
  // call reads back the whole target, so use Pixels when many samples are needed.
  const size_t at = (static_cast<size_t>(y) * kSize + x) * 4;
  return std::vector<uint8_t>(all.begin() + at, all.begin() + at + 4);
}

std::string WriteGltf(const std::vector<GltfMesh>& meshes, const std::vector<std::string>& materials) {
  std::vector<uint8_t> bytes;
  std::string views, accessors, nodes, mesh_list, node_ids;
  int view = 0;
  // Appends one array to the buffer together with one bufferView and one accessor. The two lists
  // grow in step, so the returned number is a valid index into both. Every array holds 4-byte
  // elements, which keeps each offset a multiple of four.
  auto add_view = [&](const void* data, size_t size, int component, size_t count, const char* type,
                      const std::string& extra) {
    const size_t offset = bytes.size();
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    views += std::string(view ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(size) + "}";
    accessors += std::string(view ? "," : "") + "{\"bufferView\":" + std::to_string(view) +
                 ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) +
                 ",\"type\":\"" + type + "\"" + extra + "}";
    return view++;
  };
  for (size_t m = 0; m < meshes.size(); ++m) {
    const GltfMesh& mesh = meshes[m];
    const size_t n = mesh.positions.size() / 3;
    // The starting values lie outside any expected coordinate, so the first vertex replaces them.
    // glTF requires min and max on POSITION accessors; the left quad of TwoMeshModel gives
    // (-1,-1,0) and (0,1,0).
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < n; ++i) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], mesh.positions[3 * i + k]);
        hi[k] = std::max(hi[k], mesh.positions[3 * i + k]);
      }
    }
    auto list = [](const float v[3]) {
      return "[" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "]";
    };
    const std::vector<float> normals = [&] {
      std::vector<float> out;
      for (size_t i = 0; i < n; ++i) out.insert(out.end(), {0.0f, 0.0f, 1.0f});
      return out;
    }();
    // Each mesh adds four views in a fixed order. In TwoMeshModel the left mesh takes views 0 to 3
    // at offsets 0, 48, 96 and 128, and the right mesh starts at offset 152 with view 4.
    const int p = add_view(mesh.positions.data(), mesh.positions.size() * 4, 5126, n, "VEC3",
                           ",\"min\":" + list(lo) + ",\"max\":" + list(hi));
    const int nr = add_view(normals.data(), normals.size() * 4, 5126, n, "VEC3", "");
    const int uv = add_view(mesh.uvs.data(), mesh.uvs.size() * 4, 5126, n, "VEC2", "");
    const int ix = add_view(mesh.indices.data(), mesh.indices.size() * 4, 5125, mesh.indices.size(), "SCALAR", "");
    mesh_list += std::string(m ? "," : "") + "{\"name\":\"" + mesh.name +
                 "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                 ",\"NORMAL\":" + std::to_string(nr) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                 "},\"indices\":" + std::to_string(ix) + ",\"material\":" + std::to_string(mesh.material) + "}]}";
    // Node m refers to mesh m, so one index serves both lists and the scene's node ids.
    nodes += std::string(m ? "," : "") + "{\"name\":\"" + mesh.name + "\",\"mesh\":" + std::to_string(m) + "}";
    node_ids += std::string(m ? "," : "") + std::to_string(m);
  }
  std::string material_list;
  for (size_t i = 0; i < materials.size(); ++i) {
    material_list += std::string(i ? "," : "") + "{\"name\":\"" + materials[i] + "\"}";
  }
  // Names go into the JSON without escaping, so they must not contain quotes or backslashes.
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + node_ids +
         "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + mesh_list + "],\"materials\":[" + material_list +
         "],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) +
         ",\"uri\":\"data:application/octet-stream;base64," + Base64(bytes.data(), bytes.size()) +
         "\"}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}";
}

std::string TwoMeshModel() {
  GltfMesh left{"left", {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0}, {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, 0};
  // Vertices 0 and 3 share a position but carry uvs (0,0) and (0.5,0.5), and vertices 2 and 4
  // likewise differ only in uv. Making those uvs equal would allow the vertices to be merged.
  GltfMesh right{"right",
                 {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, -1, 0, 1, 1, 0, 0, 1, 0},
                 {0, 0, 1, 0, 1, 1, 0.5f, 0.5f, 0.25f, 0.25f, 0.75f, 0.75f},
                 {0, 1, 2, 3, 4, 5},
                 1};
  return WriteGltf({left, right}, {"opaque", "glass"});
}

}  // namespace gxtest
