// Test kit: ASCII FBX documents built from plain data. The models of 3D test
// packages are written here through the scene library's own "fbxa" exporter
// so that the importer the engine uses reads them back as a real tool's file.
//
// What the round trip keeps and changes (seen with the library's 5.2 release;
// ascii_fbx_kit_test.cpp holds it):
// - Only the ASCII form re-imports. The binary exporter's output is refused
//   by the importer of the same release ("FBX-Tokenize ... block offset is
//   out of range"), so this kit writes "fbxa".
// - The importer splits vertices per face corner: a square of 4 vertices and
//   2 triangles comes back with 6 vertices. Compare positions as sets, or per
//   corner through the faces, never by vertex index.
// - Blend shapes come back as anim meshes of the same name (one per shape,
//   as many vertices as the split mesh) only when the shape carries normals:
//   a shape written without normals is silently dropped on import. The kit
//   fills a shape's normals with the base normals when the caller gives none.
// - The document's root is the importer's "RootNode"; the mesh nodes come
//   back under it with their names, and each mesh takes its node's name.
// - Positions come back unscaled in the axes they were written in (the
//   document says Y up, Z front), so no axis choice is needed.
// - The engine hands the importer a NUL-terminated copy of the text;
//   ReimportFbx does the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace dz_test {

// One blend shape: the target positions of every vertex of its mesh (xyz),
// optionally their normals (xyz; empty = the base mesh's normals).
struct FbxBlendShape {
  std::string name;
  std::vector<float> positions;
  std::vector<float> normals;
};

// One mesh, placed by a node of the same name under the root. `normals`
// empty = per-vertex averages of the face normals; `uvs` empty = none.
struct FbxMesh {
  std::string name;
  std::vector<float> positions;   // xyz per vertex
  std::vector<float> normals;     // xyz per vertex
  std::vector<float> uvs;         // uv per vertex
  std::vector<uint32_t> triangles;
  std::vector<FbxBlendShape> shapes;
  int material = -1;  // index into FbxDocument::materials; -1 = a plain grey one
};

// A material; `texture` (a file name relative to the model) is its diffuse map.
struct FbxMaterial {
  std::string name = "material";
  std::string texture;
  float diffuse[3] = {0.8f, 0.8f, 0.8f};
};

// Meshes become nodes directly under the root, in order.
struct FbxDocument {
  std::vector<FbxMesh> meshes;
  std::vector<FbxMaterial> materials;
};

// A square of half side `half` in the plane z = `z`, facing +z, with uvs.
FbxMesh FbxSquare(const std::string& name, float half, float z = 0.0f);

// Builds the scene the exporter takes (caller deletes it).
aiScene* BuildFbxScene(const FbxDocument& document);

// The ASCII FBX text of `document`; empty with `*error` set on failure.
std::string AsciiFbx(const FbxDocument& document, std::string* error = nullptr);

// Reads `text` back as the engine's loader does (triangulated, uvs flipped);
// null with `*error` set on failure. The scene belongs to `importer`.
const aiScene* ReimportFbx(Assimp::Importer& importer, const std::string& text,
                           std::string* error = nullptr);

}  // namespace dz_test
