/*
 * Builds one name-to-text map from six built-in tables on first use and shares it, read-only, with
 * all threads. Lookups of an unknown name, or on a null map, give an empty string.
 */
#include "gxrender/shader_chunk.h"

#include <atomic>
#include <mutex>

#include "chunks/shader_chunk_texts.h"

namespace gxrender {
namespace {

std::atomic<const ShaderChunkMap*> g_chunks{nullptr};
std::mutex g_chunks_mutex;

const ShaderChunkMap* BuildChunks() {
  auto* map = new ShaderChunkMap();
  for (const ShaderChunkTable& table : {SurfaceChunkTexts(), VertexChunkTexts(), CommonChunkTexts(),
                                        LightingChunkTexts(), RootChunkTexts(), StandardPortChunkTexts()}) {
    // emplace keeps the first entry, so for a duplicate name the earlier table wins.
    for (size_t i = 0; i < table.count; ++i) map->emplace(table.entries[i].name, table.entries[i].text);
  }
  return map;
}

}  // namespace

std::string ShaderChunk::GetChunk(const ShaderChunkMap* map, const std::string& name) {
  if (!map) return std::string();
  auto it = map->find(name);
  return it == map->end() ? std::string() : it->second;
}

const ShaderChunkMap* GetShaderChunks() {
  const ShaderChunkMap* chunks = g_chunks.load(std::memory_order_acquire);
  if (chunks) return chunks;
  std::lock_guard<std::mutex> lock(g_chunks_mutex);
  // Checked again because another thread may have built the map while this one waited for the
  // lock.
  chunks = g_chunks.load(std::memory_order_relaxed);
  if (!chunks) {
    // Lives until the process ends.
    chunks = BuildChunks();
    g_chunks.store(chunks, std::memory_order_release);
  }
  return chunks;
}

}  // namespace gxrender
