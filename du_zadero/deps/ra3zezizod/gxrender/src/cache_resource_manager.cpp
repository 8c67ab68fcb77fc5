/*
 * Caches textures, cube maps and particle systems by name and hands out raw pointers to objects
 * that the cache goes on owning. Entries sit in a global record or in one record per pak, and the
 * pak chosen with SetCurrentPak decides which record the Load methods use. Load methods look the
 * name up there before they build and register a new object, while a Create method called directly
 * leaves the result with its caller. Small built-in textures are made on first request. One
 * processing mutex guards the set of pak records and the global scene map, and loading must be
 * stopped before everything is freed.
 */
#include "gxrender/cache_resource_manager.h"

#include <assimp/scene.h>

#include <cstdio>
#include <cstdlib>

#include "gxrender/engine_common.h"
#include "gxrender/file_path.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/material_defs.h"
#include "gxrender/report.h"
#include "gxrender/texture.h"

namespace gxrender {

namespace {
// Decoded image buffers are released with std::free, not delete. Holding them in Pixels frees them
// on each return path, including the early error returns.
struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Pixels = std::unique_ptr<unsigned char, FreeDeleter>;

// An empty folder leaves the name untouched, so no leading slash turns a relative path into an
// absolute one. Folder "a" and name "b.png" give "a/b.png".
std::string JoinFolder(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// Takes ownership of the object only when it returns true. On a null object or a name already in
// the map it returns false, keeps the old entry, and the caller still owns what it passed in.
template <typename Map, typename T>
bool Register(Map& map, const std::string& name, T* object) {
  if (!object || map.count(name)) return false;
  map[name].reset(object);
  return true;
}

// Uses find instead of operator[], so a miss does not insert an empty entry that would make a
// later Register refuse the name. The returned pointer is borrowed and dies with its map entry.
template <typename Map>
auto Lookup(Map& map, const std::string& name) -> decltype(map.begin()->second.get()) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : it->second.get();
}

// The position of a suffix is the index its image gets in the face array passed to Create, so
// reordering this table swaps cube faces. The trailing dot joins directly onto the file extension.
const char* const kCubeSuffixes[6] = {"_right.", "_left.", "_up.", "_down.", "_front.", "_back."};
}  // namespace

// Assimp's scene header is included above, so aiScene is a complete type here and delete runs its
// destructor.
void CCacheResourceManager::SceneDeleter::operator()(aiScene* scene) const { delete scene; }

// Each row of sizes is a width and a height. Rows 0 to 5 are either six square faces or six levels
// of a strip cube; rows 6 and 7 are read only for a strip.
CubeFaceCheck CheckCubeFaces(const int sizes[8][2]) {
  CubeFaceCheck check;
  const int w = sizes[0][0], h = sizes[0][1];
  if (w <= 0 || h <= 0) return check;
  // The first image alone decides the layout: 256x256 is read as a face and 256x1536 as a strip.
  // The product is taken in 64 bits so that a huge width cannot overflow int.
  check.strip = static_cast<int64_t>(w) * 2 < h;
  if (!check.strip) {
    for (int i = 0; i < 6; ++i) {
      if (sizes[i][0] != w || sizes[i][1] != w || h != w) return check;
    }
    check.ok = true;
    return check;
  }
  // Image i of a strip must be the base width halved i times and six times as tall as it is wide.
  // With a base of 256x1536, image 1 is 128x768 and image 5 is 8x48. The test for s >= 1 rejects a
  // base narrower than 32, where image 5 would shrink to zero.
  auto level_fits = [&](int i) {
    const int s = w >> i;
    return s >= 1 && sizes[i][0] == s && static_cast<int64_t>(sizes[i][1]) == 6 * static_cast<int64_t>(s);
  };
  for (int i = 0; i < 6; ++i) {
    if (!level_fits(i)) return check;
  }
  check.ok = true;
  // The two extra levels are optional, so a bad size drops them without failing the cube. A base
  // width of 64 allows level 6 (1x6) but not level 7, since 64 >> 7 is 0.
  check.use_level6 = level_fits(6);
  // Level 7 counts only when level 6 does, which keeps the chain of levels free of gaps.
  check.use_level7 = check.use_level6 && level_fits(7);
  return check;
}

// The name is both input and output: on an inexact match it is overwritten with the key that was
// found, so callers that still need the requested name must pass a copy. The returned image still
// belongs to the map.
const PackImage* FindMemoryPackImage(std::string& name, const std::map<std::string, PackImage>& images) {
  auto exact = images.find(name);
  if (exact != images.end()) return &exact->second;
  if (images.empty()) return nullptr;
  // An empty name selects the first image in key order. It needs its own branch after the
  // empty-map test, because begin() of an empty map must not be dereferenced.
  if (name.empty()) {
    name = images.begin()->first;
    return &images.begin()->second;
  }
  // Falls back to the first key, in sorted order, that contains the name anywhere: "wood" finds
  // "tex/wood.png". A short name can match several keys, and the smallest one wins.
  for (const auto& entry : images) {
    if (entry.first.find(name) != std::string::npos) {
      name = entry.first;
      return &entry.second;
    }
  }
  return nullptr;
}

CCacheResourceManager::CCacheResourceManager(CGLExtensionManager* extensions) : extensions_(extensions) {
  // A null manager is reported but tolerated: later uses test the pointer, then take NPOT textures
  // as supported and pass an anisotropy of 0.
  if (!extensions_) GX3D_REPORT("==== de3rido error ==== FATAL, ExtensionManager passed to CCacheResourceManager is null!");
}

CCacheResourceManager::~CCacheResourceManager() {
  // A running import registers into the maps: no thread may outlive them.
  Stop();
  FreeAll();
}

// Resetting the slots also makes the getters build fresh textures on their next call. Pointers
// obtained before this point are dead.
void CCacheResourceManager::FreeBuiltinTextures() {
  black_color_.reset();
  white_color_.reset();
  black_opacity_.reset();
  white_transparent_.reset();
  default_normal_.reset();
  black_cube_.reset();
  white_cube_.reset();
  grid_.reset();
}

// Both callers run Stop first, so no import can register a scene while the maps are being emptied.
// The current pak name is kept, and its record is made again on the next CurrentRecord call.
void CCacheResourceManager::FreeAll() {
  FreeBuiltinTextures();
  std::lock_guard<std::mutex> lock(processing_mutex());
  global_.textures.clear();
  global_.cubes.clear();
  global_.scenes.clear();
  global_.particles.clear();
  paks_.clear();
}

void CCacheResourceManager::ReleaseAll() {
  Stop();
  FreeAll();
  Start();
}

// Records are made and removed under the processing mutex, since loader
// threads look packages up when they register scenes; a record's texture
// maps belong to the GL thread alone.
CCacheResourceManager::PakRecord* CCacheResourceManager::Record(const std::string& pak) {
  // The global record is a member and not an entry of paks_, so it needs no lock. An unknown pak
  // gives null here, whereas CurrentRecord would create it.
  if (pak.empty()) return &global_;
  std::lock_guard<std::mutex> lock(processing_mutex());
  auto it = paks_.find(pak);
  return it == paks_.end() ? nullptr : it->second.get();
}

CCacheResourceManager::PakRecord& CCacheResourceManager::CurrentRecord() {
  if (current_pak_.empty()) return global_;
  // Takes a std::mutex, which is not recursive, so this must not be called with the processing
  // mutex already held.
  std::lock_guard<std::mutex> lock(processing_mutex());
  // The map holds pointers, so the returned reference stays valid while other paks are added. It
  // ends when this pak is released or FreeAll runs.
  std::unique_ptr<PakRecord>& record = paks_[current_pak_];
  if (!record) {
    record.reset(new PakRecord());
    record->name = current_pak_;
  }
  return *record;
}

void CCacheResourceManager::SetCurrentPak(const std::string& name) {
  current_pak_ = name;
  // Creates the record right away, so that Record can find the pak by name before anything has
  // been loaded into it.
  if (!name.empty()) CurrentRecord();
}

void CCacheResourceManager::ReleasePak(const std::string& name) {
  CheckPakProcessing(name);
  // Declared outside the locked block so that the record, with all its textures, is destroyed
  // after the mutex is released. Loader threads then wait only for the map erase.
  std::unique_ptr<PakRecord> doomed;
  {
    std::lock_guard<std::mutex> lock(processing_mutex());
    auto it = paks_.find(name);
    if (it == paks_.end()) return;
    doomed = std::move(it->second);
    paks_.erase(it);
  }
}

// ---- built-in textures ----

CTexture* CCacheResourceManager::Builtin(std::unique_ptr<CTexture>& slot, int size, const unsigned char* pixels) {
  // The pixels are used only on the first call for a slot; later calls return the cached texture
  // and ignore size and pixels. The buffer must hold size * size * 4 bytes.
  if (!slot) {
    slot.reset(new CTexture());
    slot->Create(GL_TEXTURE_2D, size, size, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, pixels,
                 extensions_ ? extensions_->GetMaxAnisotropy() : 0.0f, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR,
                 GL_LINEAR, false, 0, 0);
  }
  return slot.get();
}

CCubeTexture* CCacheResourceManager::BuiltinCube(std::unique_ptr<CCubeTexture>& slot, const unsigned char pixel[4],
                                                 const char* name) {
  if (!slot) {
    slot.reset(new CCubeTexture());
    // The cube is 1x1, so all six faces can point at the same four bytes.
    const void* faces[6] = {pixel, pixel, pixel, pixel, pixel, pixel};
    slot->Create(GL_TEXTURE_CUBE_MAP, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, faces, GL_REPEAT, GL_REPEAT,
                 GL_LINEAR, GL_LINEAR, false, 0, 0, nullptr, nullptr);
    slot->name = name;
  }
  return slot.get();
}

CTexture* CCacheResourceManager::GetWhiteColorTexture() {
  static const unsigned char kPixel[4] = {255, 255, 255, 255};
  return Builtin(white_color_, 1, kPixel);
}
CTexture* CCacheResourceManager::GetBlackColorTexture() {
  // Alpha is zero here as well. Black with full alpha comes from GetBlackOpacityTexture.
  static const unsigned char kPixel[4] = {0, 0, 0, 0};
  return Builtin(black_color_, 1, kPixel);
}
CTexture* CCacheResourceManager::GetWhiteTransparentTexture() {
  static const unsigned char kPixel[4] = {255, 255, 255, 0};
  return Builtin(white_transparent_, 1, kPixel);
}
CTexture* CCacheResourceManager::GetBlackOpacityTexture() {
  static const unsigned char kPixel[4] = {0, 0, 0, 255};
  return Builtin(black_opacity_, 1, kPixel);
}
CTexture* CCacheResourceManager::GetDefaultNormalTexture() {
  // Under the usual mapping of c / 255 * 2 - 1 this decodes to about (0.004, 0.004, 1), a
  // tangent-space normal that points straight out of the surface and so leaves the shading
  // unperturbed.
  static const unsigned char kPixel[4] = {128, 128, 255, 255};
  return Builtin(default_normal_, 1, kPixel);
}
CCubeTexture* CCacheResourceManager::GetWhiteCubeTexture() {
  static const unsigned char kPixel[4] = {255, 255, 255, 255};
  return BuiltinCube(white_cube_, kPixel, "white_cube_texture");
}
CCubeTexture* CCacheResourceManager::GetBlackCubeTexture() {
  static const unsigned char kPixel[4] = {0, 0, 0, 0};
  return BuiltinCube(black_cube_, kPixel, "black_cube_texture");
}
CTexture* CCacheResourceManager::GetGridTexture() {
  // Checked here as well as in Builtin, to avoid filling the pixel array again on each call.
  if (grid_) return grid_.get();
  unsigned char pixels[16 * 16 * 4];
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      // Integer division splits the image into four 8x8 blocks, black where both halves agree. Row
      // 3, column 5 gives 0 == 0 and is black; row 3, column 12 gives 0 against 1 and is white,
      // written at byte (3 * 16 + 12) * 4 = 240.
      unsigned char v = (row / 8 == col / 8) ? 0 : 255;
      unsigned char* p = pixels + (row * 16 + col) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  }
  return Builtin(grid_, 16, pixels);
}

// ---- 2D textures ----

CTexture* CCacheResourceManager::MakeTexture(const unsigned char* rgba, int width, int height, bool mipmaps,
                                             GLenum wrap_s, GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  const bool npot = extensions_ ? extensions_->SupportsNPOT() : true;
  // Without NPOT support, wrapping is clamped whatever the size, and mipmaps are dropped when a
  // side is not a power of two: 300x256 loses them, 256x256 keeps them. The filter has to change
  // with them, because a mipmap filter on a texture without mip levels makes it incomplete in GL.
  if (!npot) {
    wrap_s = wrap_t = GL_CLAMP_TO_EDGE;
    if (mipmaps && !(IsPowerOfTwo(static_cast<uint32_t>(width)) && IsPowerOfTwo(static_cast<uint32_t>(height)))) {
      mipmaps = false;
      min_filter = GL_LINEAR;
    }
  }
  CTexture* texture = new CTexture();
  texture->Create(GL_TEXTURE_2D, static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, GL_RGBA, rgba, extensions_ ? extensions_->GetMaxAnisotropy() : 0.0f, wrap_s,
                  wrap_t, min_filter, mag_filter, mipmaps, 0, 0);
  return texture;
}

CTexture* CCacheResourceManager::CreateTextureFromPixels(const unsigned char* rgba, int width, int height,
                                                         const std::string& name, bool mipmaps, GLenum wrap_s,
                                                         GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  // Nothing is cached here: the caller owns the returned texture and keeps ownership of the pixel
  // buffer.
  if (!rgba || width <= 0 || height <= 0) {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture: %s...<", name.c_str());
    return nullptr;
  }
  return MakeTexture(rgba, width, height, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
}

CTexture* CCacheResourceManager::LoadTextureFromPixels(const unsigned char* rgba, int width, int height,
                                                       const std::string& name, bool mipmaps, GLenum wrap_s,
                                                       GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  PakRecord& record = CurrentRecord();
  // A hit returns the cached texture as it is; the new pixels, size and filters are ignored. To
  // replace the image, the entry has to be removed first.
  if (CTexture* hit = Lookup(record.textures, name)) return hit;
  CTexture* texture = CreateTextureFromPixels(rgba, width, height, name, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
  if (texture) Register(record.textures, name, texture);
  return texture;
}

CTexture* CCacheResourceManager::CreateTextureFromFile(const std::string& path, bool mipmaps, GLenum wrap_s,
                                                       GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  int width = 0, height = 0;
  Pixels pixels(LoadImageFile(path.c_str(), &width, &height, 4));
  if (!pixels) {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture: %s ...<", path.c_str());
    return nullptr;
  }
  return MakeTexture(pixels.get(), width, height, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
}

CTexture* CCacheResourceManager::LoadTextureFromFile(const std::string& path, bool mipmaps, GLenum wrap_s,
                                                     GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  PakRecord& record = CurrentRecord();
  // The path itself is the cache key, so two spellings of one file give two entries.
  if (CTexture* hit = Lookup(record.textures, path)) return hit;
  if (path.empty()) return nullptr;
  CTexture* texture = CreateTextureFromFile(path, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
  if (texture) Register(record.textures, path, texture);
  return texture;
}

namespace {
// Returns an empty Pixels after reporting the failure, so callers only need to test the result and
// return.
Pixels DecodeRGBA(const unsigned char* data, size_t length, const std::string& name, int* width, int* height) {
  Pixels pixels(DecodeImageFromMemory(data, length, width, height, 4));
  if (!pixels) {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture: %s...<", name.c_str());
  }
  return pixels;
}
}  // namespace

CTexture* CCacheResourceManager::LoadTextureFromMemory(const unsigned char* data, size_t length,
                                                       const std::string& name, bool mipmaps, GLenum wrap_s,
                                                       GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  int width = 0, height = 0;
  // Decoding comes before the cache lookup, which happens in LoadTextureFromPixels. Data that
  // fails to decode therefore gives null even if the name is already cached.
  Pixels pixels = DecodeRGBA(data, length, name, &width, &height);
  if (!pixels) return nullptr;
  return LoadTextureFromPixels(pixels.get(), width, height, name, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
}

CTexture* CCacheResourceManager::CreateTextureFromMemory(const unsigned char* data, size_t length,
                                                         const std::string& name, bool mipmaps, GLenum wrap_s,
                                                         GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  int width = 0, height = 0;
  Pixels pixels = DecodeRGBA(data, length, name, &width, &height);
  if (!pixels) return nullptr;
  return CreateTextureFromPixels(pixels.get(), width, height, name, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
}

CTexture* CCacheResourceManager::LoadTexture(MetaScene* scene, const std::string& name, const std::string& folder) {
  // With a memory pack set, the folder is ignored and the disk is not tried: decoded images are
  // searched first, then encoded files by exact name.
  if (memory_pack_) {
    const bool mipmaps = scene && scene->need_mipmap;
    // The search may rewrite its argument, so it gets a copy. The texture is cached under the
    // requested name, which is what FindTexture will be asked for.
    std::string found_name = name;
    if (const PackImage* image = FindMemoryPackImage(found_name, memory_pack_->images)) {
      return LoadTextureFromPixels(image->pixels, image->width, image->height, name, mipmaps, GL_REPEAT, GL_REPEAT,
                                   GL_LINEAR, GL_LINEAR);
    }
    auto file = memory_pack_->files.find(name);
    if (file == memory_pack_->files.end()) return nullptr;
    return LoadTextureFromMemory(file->second.data, static_cast<size_t>(file->second.size), name, mipmaps,
                                 GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR);
  }
  return LoadTextureFromFile(JoinFolder(folder, name), false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR);
}

CTexture* CCacheResourceManager::FindTexture(const std::string& pak, const std::string& name) {
  PakRecord* record = Record(pak);
  // Only the named pak is searched; a miss does not fall back to the global record.
  return record ? Lookup(record->textures, name) : nullptr;
}

bool CCacheResourceManager::AddTexture(const std::string& pak, const std::string& name, CTexture* texture) {
  PakRecord* record = Record(pak);
  // On false, whether from an unknown pak, a null texture or a taken name, the caller still owns
  // the texture.
  return record && Register(record->textures, name, texture);
}

bool CCacheResourceManager::RemoveCachedResource(int kind, const std::string& name) {
  bool removed = false;
  // Works on the global record only. Kind 0 is textures, 1 cube maps and 2 scenes; another value
  // removes nothing and is reported like a missing name.
  if (kind == 0) {
    removed = global_.textures.erase(name) != 0;
  } else if (kind == 1) {
    removed = global_.cubes.erase(name) != 0;
  } else if (kind == 2) {
    // Scenes alone need the lock, because loader threads register them; the texture and cube maps
    // are touched only on the GL thread.
    std::lock_guard<std::mutex> lock(processing_mutex());
    removed = global_.scenes.erase(name) != 0;
  }
  if (!removed) {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] cache resource not found for %s...<\n",
                name.c_str());
  }
  return removed;
}

// ---- cube maps ----

CCubeTexture* CCacheResourceManager::LoadCubeTexture(const std::string& name, const std::string& folder,
                                                     bool no_mipmaps) {
  return LoadCubeTextureFromFiles(JoinFolder(folder, name), !no_mipmaps, GL_REPEAT, GL_REPEAT,
                                  GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
}

CCubeTexture* CCacheResourceManager::LoadCubeTextureFromFiles(const std::string& path, bool mipmaps, GLenum wrap_s,
                                                              GLenum wrap_t, GLenum min_filter, GLenum mag_filter) {
  PakRecord& record = CurrentRecord();
  if (CCubeTexture* hit = Lookup(record.cubes, path)) return hit;
  CCubeTexture* cube = CreateCubeTextureFromFiles(path, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
  if (cube) Register(record.cubes, path, cube);
  return cube;
}

CCubeTexture* CCacheResourceManager::CreateCubeTextureFromFiles(const std::string& path, bool mipmaps,
                                                                GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
                                                                GLenum mag_filter) {
  const size_t dot = path.rfind('.');
  const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
  // Decoded from files: released here. Pack images belong to the pack.
  std::vector<Pixels> owned;
  const unsigned char* images[8] = {};
  int sizes[8][2] = {};
  // Fills one slot of images and sizes. For stem "sky/day" and extension "png", index 0 looks for
  // "sky/day_right.png", first in the pack and then on disk. A pack entry without pixels counts as
  // a failure and does not fall through to the file.
  auto load = [&](int index, const char* suffix) {
    std::string name = stem + suffix + extension;
    if (memory_pack_) {
      if (const PackImage* image = FindMemoryPackImage(name, memory_pack_->images)) {
        images[index] = image->pixels;
        sizes[index][0] = image->width;
        sizes[index][1] = image->height;
        return image->pixels != nullptr;
      }
    }
    Pixels pixels(LoadImageFile(name.c_str(), &sizes[index][0], &sizes[index][1], 4));
    images[index] = pixels.get();
    // Moving the owner does not move the buffer, so the raw pointer in images stays valid until
    // owned is destroyed on return, after Create has run.
    if (pixels) owned.push_back(std::move(pixels));
    return images[index] != nullptr;
  };
  auto fail = [&]() -> CCubeTexture* {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture cube map: %s...<",
                path.c_str());
    return nullptr;
  };
  for (int face = 5; face >= 0; --face) {
    if (!load(face, kCubeSuffixes[face])) return fail();
  }
  // The same strip test as in CheckCubeFaces, needed earlier because the two extra images must be
  // loaded before the sizes are checked.
  if (static_cast<int64_t>(sizes[0][0]) * 2 < sizes[0][1]) {
    if (!load(6, "_surplus1.")) {
      // The result of fail is dropped on purpose here: a missing extra level is reported, but the
      // cube is still built from the six required images. The second extra is not tried without
      // the first.
      fail();
    } else if (!load(7, "_surplus2.")) {
      fail();
    }
  }
  CubeFaceCheck check = CheckCubeFaces(sizes);
  if (!check.ok) return fail();
  if (images[6] && !check.use_level6) fail();
  CCubeTexture* cube = new CCubeTexture();
  const void* faces[6] = {images[0], images[1], images[2], images[3], images[4], images[5]};
  cube->Create(GL_TEXTURE_CUBE_MAP, static_cast<uint32_t>(sizes[0][0]), static_cast<uint32_t>(sizes[0][1]), GL_RGBA,
               GL_UNSIGNED_BYTE, GL_RGBA, faces, wrap_s, wrap_t, min_filter, mag_filter, mipmaps, 0, 0,
               check.use_level6 ? images[6] : nullptr, check.use_level7 ? images[7] : nullptr);
  cube->name = path;
  return cube;
}

CCubeTexture* CCacheResourceManager::CreateCubeTextureFromPixels(const unsigned char* const faces[6], int width,
                                                                 int height, const std::string& name, bool mipmaps,
                                                                 GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
                                                                 GLenum mag_filter) {
  bool complete = width > 0 && width == height;
  // The test of faces comes before the index, so a null array is rejected without being read.
  for (int i = 0; i < 6; ++i) complete = complete && faces && faces[i];
  if (!complete) {
    GX3D_REPORT("==== de3rido error ==== CCacheResourceManager: [ERROR] could not load texture cube map: %s...<",
                name.c_str());
    return nullptr;
  }
  CCubeTexture* cube = new CCubeTexture();
  const void* pointers[6] = {faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]};
  cube->Create(GL_TEXTURE_CUBE_MAP, static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, GL_RGBA, pointers, wrap_s, wrap_t, min_filter, mag_filter, mipmaps, 0, 0, nullptr,
               nullptr);
  cube->name = name;
  return cube;
}

CCubeTexture* CCacheResourceManager::LoadCubeTextureFromPixels(const unsigned char* const faces[6], int width,
                                                               int height, const std::string& name, bool mipmaps,
                                                               GLenum wrap_s, GLenum wrap_t, GLenum min_filter,
                                                               GLenum mag_filter) {
  PakRecord& record = CurrentRecord();
  if (CCubeTexture* hit = Lookup(record.cubes, name)) {
    // Unlike a 2D texture, a cached cube is refreshed from the new pixels. When the size matches,
    // only the faces are uploaded and the wrap and filter arguments are not used.
    const void* pointers[6] = {};
    for (int i = 0; i < 6 && faces; ++i) pointers[i] = faces[i];
    if (width > 0 && height > 0 && hit->width() == static_cast<uint32_t>(width) &&
        hit->height() == static_cast<uint32_t>(height)) {
      hit->UpdateFaces(GL_UNSIGNED_BYTE, GL_RGBA, pointers, mipmaps, 0);
      return hit;
    }
    // Faces of another size cannot go into the cached storage (the upload
    // would read the cached size from the caller's buffers): rebuild the
    // cube in place, so whoever holds it sees the new faces.
    bool complete = width > 0 && width == height;
    for (int i = 0; i < 6; ++i) complete = complete && pointers[i] != nullptr;
    // Checked before Create, so a refused rebuild leaves the cached cube with its old contents
    // even though null is returned.
    if (!complete) {
      std::printf("[Fail]: invalide cube texture data.\n");
      return nullptr;
    }
    hit->Create(GL_TEXTURE_CUBE_MAP, static_cast<uint32_t>(width), static_cast<uint32_t>(height), GL_RGBA,
                GL_UNSIGNED_BYTE, GL_RGBA, pointers, wrap_s, wrap_t, min_filter, mag_filter, mipmaps, 0, 0, nullptr,
                nullptr);
    return hit;
  }
  for (int i = 0; i < 6; ++i) {
    if (!faces || !faces[i]) {
      std::printf("[Fail]: invalide cube texture data.\n");
      return nullptr;
    }
  }
  CCubeTexture* cube =
      CreateCubeTextureFromPixels(faces, width, height, name, mipmaps, wrap_s, wrap_t, min_filter, mag_filter);
  if (cube) Register(record.cubes, name, cube);
  return cube;
}

CCubeTexture* CCacheResourceManager::FindCubeTexture(const std::string& pak, const std::string& name) {
  PakRecord* record = Record(pak);
  return record ? Lookup(record->cubes, name) : nullptr;
}

bool CCacheResourceManager::AddCubeTexture(const std::string& pak, const std::string& name, CCubeTexture* cube) {
  PakRecord* record = Record(pak);
  return record && Register(record->cubes, name, cube);
}

// ---- particle systems ----

bool CCacheResourceManager::AddParticleSystem(const std::string& name, ParticleSystemBase* system) {
  // Goes to the current pak's record, unlike AddTexture and AddCubeTexture, which take a pak name.
  // The cache owns the system only if this returns true.
  return Register(CurrentRecord().particles, name, system);
}

ParticleSystemBase* CCacheResourceManager::FindParticleSystem(const std::string& pak, const std::string& name) {
  PakRecord* record = Record(pak);
  return record ? Lookup(record->particles, name) : nullptr;
}

}  // namespace gxrender
