/*
 * Prepares, loads and draws the painted cube for the demos that show it over the photograph.
 * OpenCubeDemo comes first, since it sets the output folder that the model file and the picture
 * are written to; AddPaintedCube then turns the generated glTF text into a render object, and
 * RenderOverPhoto draws and saves one frame. The last step makes GL calls, so a context must be
 * current by then. Failures gather in the shared Demo, which decides whether the picture is
 * written.
 */
#include "cube_scene.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demo_gl.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"

namespace {

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // A missing second or third byte is padded, so the length stays a multiple of four. The cube's
    // 648 bytes divide evenly by three and give 864 characters without padding.
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

// A unit cube (-1..1): four vertices per face so every face keeps its own
// normal; positions, then normals, then 16-bit indices in one buffer.
std::string CubeGltf() {
  std::vector<float> positions, normals;
  std::vector<uint16_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign : {1, -1}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      // Number of vertices before this face, which shifts the face's local corners 0 to 3 to their
      // place in the shared arrays: the second face starts at 4 and gets the indices 4, 5, 6, 4,
      // 6, 7.
      const uint16_t base = uint16_t(positions.size() / 3);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = float(sign);
        p[u] = c[0] * float(sign);
        p[v] = c[1];
        n[axis] = float(sign);
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), n, n + 3);
      }
      for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + k));
    }
  }
  std::vector<uint8_t> buffer;
  auto append = [&](const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), b, b + size);
  };
  // The order of these three calls must match the buffer views in the JSON: 288 bytes of positions
  // at offset 0, 288 of normals at 288, and 72 of indices at 576. The values are copied as they
  // lie in memory, and glTF reads them as little-endian, so the host must be little-endian too.
  append(positions.data(), positions.size() * 4);
  append(normals.data(), normals.size() * 4);
  append(indices.data(), indices.size() * 2);
  const size_t count = positions.size() / 3, p_size = positions.size() * 4, i_size = indices.size() * 2;
  char text[2048];
  std::snprintf(text, sizeof text,
                R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "cube", "mesh": 0}],
  "meshes": [{"name": "cube", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
  "materials": [{"name": "paint"}],
  "buffers": [{"byteLength": %zu, "uri": "data:application/octet-stream;base64,%s"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": %zu}, {"buffer": 0, "byteOffset": %zu, "byteLength": %zu},
                  {"buffer": 0, "byteOffset": %zu, "byteLength": %zu}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": %zu, "type": "VEC3", "min": [-1, -1, -1], "max": [1, 1, 1]},
                {"bufferView": 1, "componentType": 5126, "count": %zu, "type": "VEC3"},
                {"bufferView": 2, "componentType": 5123, "count": %zu, "type": "SCALAR"}]})",
                buffer.size(), "%s", p_size, p_size, p_size, 2 * p_size, i_size, count, count, indices.size());
  std::string json = text;
  json.replace(json.find("%s"), 2, Base64(buffer));
  return json;
}


// Both colours must hold four floats. A failure also marks the current result as failed in the
// Demo, so even if the caller goes on to render without the cube, Write refuses to save that
// frame.
gx_render_object_t* AddPaintedCube(Demo& demo, gx_render_handle_t* handle, const std::string& file,
                                   const float diffuse[4], const float ambient[4]) {
  const std::string model = demo.out_dir + "/" + file;
  const std::string text = CubeGltf();
  std::string why;
  // Fail only records the step and prints nothing, hence the message here; Check further down
  // prints its own.
  if (!demo_photo::WriteDemoFile(model, text.data(), text.size(), why)) {
    std::fprintf(stderr, "cannot write %s: %s\n", model.c_str(), why.c_str());
    demo.Fail("writing " + file);
    return nullptr;
  }
  gx_render_object_t* cube = nullptr;
  if (!demo.Check(gx_create_render_object(handle, &cube, model.c_str(), "cube", nullptr, 1, 0, 1),
                  "gx_create_render_object")) {
    return nullptr;
  }
  // Every material in the mesh group is repainted through its pointer, so the colours reach the
  // loaded object itself.
  for (gxrender::LegacyMaterial* m : cube->mesh_entity->mesh()->meshGroup->materials) {
    std::memcpy(m->diffuse, diffuse, 4 * sizeof(float));
    std::memcpy(m->ambient, ambient, 4 * sizeof(float));
    m->reflectivity = 0.0f;  // no environment map to reflect
    // The model carries no picture: a white one lets the colour through.
    m->diffuseTexture = handle->cache->GetWhiteColorTexture();
  }
  return cube;
}

// The photo must hold width * height * 4 bytes of RGBA. The destination starts without pixels and
// is read back only after a successful render; both textures are deleted either way.
void RenderOverPhoto(Demo& demo, gx_render_handle_t* handle, const std::vector<unsigned char>& photo, int width,
                     int height, const char* name, const char* what) {
  // The photograph's first row sits in texture row 0; flip 1 keeps it there
  // in the destination, and turns the 3D content the same way.
  const GLuint source = MakeRgbaTexture(width, height, photo.data());
  const GLuint destination = MakeRgbaTexture(width, height, nullptr);
  const int64_t frame = 1;
  // The frame number is set and the objects are updated before the draw, so that changes the
  // caller made to the cube go into this frame.
  gx_set_frame_number(handle, &frame);
  gx_update_render_objects(handle);
  if (demo.Check(gx_render_objects_to_texture(handle, source, uint32_t(width), uint32_t(height), 0, 1, 0, 1, 0,
                                              destination, nullptr, nullptr),
                 "gx_render_objects_to_texture")) {
    const std::vector<unsigned char> out = ReadTexture(destination, width, height);
    demo.Write(name, out.data(), width, height, 4, width * 4, what);
  }
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &destination);
}

// The folder is set before Open, which uses it and clears the demo's earlier pictures there. The
// photograph is read only if that succeeds, so an unreadable one still leaves no old picture
// behind.
bool OpenCubeDemo(const std::string& out_dir, const std::string& data_dir, Demo& demo,
                  std::vector<unsigned char>& photo, int& width, int& height) {
  demo.out_dir = out_dir;
  return demo.Open() && LoadPhoto(data_dir + "/astronaut.png", photo, width, height);
}
