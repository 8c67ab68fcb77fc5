// The compiled-in texts of the shader-chunk library, one table per topic.
// The library map copies them when it is first built.
#pragma once

#include <cstddef>

namespace gxrender {

struct ShaderChunkText {
  const char* name;
  const char* text;
};

struct ShaderChunkTable {
  const ShaderChunkText* entries;
  size_t count;
};

// Texture maps, texture coordinates, vertex colour and alpha.
ShaderChunkTable SurfaceChunkTexts();
// Vertex transforms, skinning, morphing, clipping, fog and depth helpers.
ShaderChunkTable VertexChunkTexts();
// Constants and helpers, packing, encodings, fog and environment look-ups.
ShaderChunkTable CommonChunkTexts();
// BRDFs, light records, material set-up and the light loops.
ShaderChunkTable LightingChunkTexts();
// The root programs of the physically based materials.
ShaderChunkTable RootChunkTexts();
// The standard-shader port: its pieces and two roots.
ShaderChunkTable StandardPortChunkTexts();

}  // namespace gxrender
