// The process-wide library of named GLSL pieces the generated material
// programs are assembled from. Built once on first request, read-only after.
#pragma once

#include <map>
#include <string>

namespace gxrender {

using ShaderChunkMap = std::map<std::string, std::string>;

class ShaderChunk {
 public:
  // A copy of the text under name; empty when the library has no such entry.
  static std::string GetChunk(const ShaderChunkMap* map, const std::string& name);
};

// Builds the library on the first call (one build per process, concurrent
// first callers wait for it) and returns it afterwards without locking.
const ShaderChunkMap* GetShaderChunks();

}  // namespace gxrender
