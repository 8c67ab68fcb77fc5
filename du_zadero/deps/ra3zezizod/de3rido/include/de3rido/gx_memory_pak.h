// The in-memory package the 3D engine loads scenes, models, materials and
// textures from instead of from disk. Every pointer points into a buffer that
// the caller keeps alive while the engine reads it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// One decoded RGBA image (4 bytes per pixel, rows packed). Also the record of
// one sky-box face.
struct gx_memory_image_t {
  unsigned char* pixels = nullptr;
  uint64_t size = 0;  // width * height * 4 (or height * row stride)
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved = -1;
};
static_assert(sizeof(gx_memory_image_t) == 32, "the face record is 32 bytes");

// One file of the scene, undecoded.
struct gx_memory_file_t {
  unsigned char* data = nullptr;
  uint64_t size = 0;
};

struct gx_memory_pak_t {
  // The ".metascene" document (metascene layout) or the ".fbx" model (legacy
  // layout); null and 0 when absent.
  unsigned char* scene_data = nullptr;
  uint64_t scene_size = 0;
  // The material side file of the legacy layout.
  unsigned char* material_data = nullptr;
  uint64_t material_size = 0;
  // Decoded images by full path.
  std::map<std::string, gx_memory_image_t> images;
  // Other files by name relative to the scene folder.
  std::map<std::string, gx_memory_file_t> files;
};
