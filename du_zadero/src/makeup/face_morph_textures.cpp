// The makeup renderer's layer textures, lookup tables and life cycle.
#include <exception>
#include <iterator>
#include <map>
#include <string>

#include "makeup/face_morph_module.h"
#include "makeup/face_morph_renderer.h"
#include "utils/gx_exception.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

// True when one pixel of column width / 2 is not fully transparent.
bool MiddleColumnHasInk(const gx_image_t& image) {
  // A null or empty image counts as having no ink, so getMorphTexture would record its texture as
  // split.
  if (!image.data || image.width <= 0 || image.height <= 0) return false;
  // A stride of zero or less is read as tightly packed RGBA: a 300-pixel row then takes 1200
  // bytes. The 64-bit type keeps y * stride from overflowing int on large images.
  const int64_t stride = image.stride > 0 ? image.stride : static_cast<int64_t>(image.width) * 4;
  // Integer division picks the column just right of centre for even widths (4 gives 2) and the
  // exact centre for odd ones (5 gives 2). The + 3 below selects the alpha byte.
  const int64_t x = image.width / 2;
  for (int64_t y = 0; y < image.height; ++y)
    if (image.data[y * stride + x * 4 + 3] != 0) return true;
  return false;
}

bool IsCanvasTag(int tag) {
  return tag == MAKEUP_TAG_NOSE || tag == MAKEUP_TAG_LIP || tag == MAKEUP_TAG_FOUNDATION;
}

// The flags are keyed by texture name, and drivers need not hand a deleted
// name out again: without this, every texture a layer ever made (each cache
// made again, each removed package's layers) would keep its entry.
void DropFlagsOfDeletedTextures(std::map<int, bool>& flags) {
  // Key 0 has to be exempted because glIsTexture(0) is false, yet getMorphTexture stores an entry
  // under 0 for an image that is not there. Taking the iterator from erase keeps the loop valid
  // after a removal.
  for (auto it = flags.begin(); it != flags.end();)
    it = it->first != 0 && !glIsTexture(static_cast<GLuint>(it->first)) ? flags.erase(it)
                                                                         : std::next(it);
}

}  // namespace

// This makes GL calls, so the renderer must be destroyed on the GL thread with its context
// current.
FaceMorphRenderer::~FaceMorphRenderer() { releaseGLResources(); }

bool FaceMorphRenderer::ClearInitializer::initialize(GXGLTexture& texture, bool fillOnCpu,
                                                     unsigned level) {
  // Made on demand because releaseGLResources resets it; a cache that needs clearing afterwards
  // simply gets a new one.
  if (!owner_.textureInitializer) owner_.textureInitializer = std::make_unique<InitTextureUtil>();
  return owner_.textureInitializer->initialize(texture, fillOnCpu || owner_.uploadClear, level);
}

bool FaceMorphRenderer::ClearInitializer::needsMipmaps() {
  return mipmapped_ && CanMipmapAnySize();
}

int FaceMorphRenderer::getMorphTexture(MakeupModule* module, int faceId, uint32_t stamp) {
  try {
    if (!module) throw GXException("no makeup module");
    const int tag = module->tag();
    const int imageCount = module->imageCount();
    // 1. The module's slots; made again when its image count changed (a
    // removed resource image would otherwise leave indices past the slots).
    std::unique_ptr<GXTextureCacheArray>& cache = layerTextureCaches[module->getModuleId()];
    if (!cache || cache->size() != std::max(imageCount, 1)) {
      // Filter and initializer are fixed when the cache is made. Replacing the pointer destroys
      // the previous array, so its images have to be uploaded again.
      cache = std::make_unique<GXTextureCacheArray>(
          imageCount, tag == MAKEUP_TAG_SOFTLIGHT ? GL_NEAREST : GL_LINEAR,
          tag == MAKEUP_TAG_LIP ? &lipInitializer_ : &clearInitializer_);
      cache->setValidCount(1);
    }
    // 2-3.
    ar::effect::GXModuleInstanceState& state = module->morphState(faceId);
    // The position in the image sequence is kept per face while the slots belong to the module, so
    // two faces at the same index share one texture.
    const int index = state.getFrameIndex();
    int texture = static_cast<int>(cache->getTexture(stamp, index).m_textureId);
    const bool canvas = IsCanvasTag(tag);
    // 5. Upload the image of this frame.
    if (texture == 0) {
      ar::GXImagePtr image;
      if (module->requestImage(static_cast<int32_t>(stamp), index, image, canvas) && image) {
        const int32_t* position = module->position();
        const int32_t* size = module->standardSize();
        texture = static_cast<int>(
            cache->prepareTexture(stamp, index, *image, position[0], position[1], size[0], size[1],
                                  canvas)
                .m_textureId);
        // Pruning comes before the new flag is written. The flag is set at upload, while the
        // pixels are at hand; later cache hits rely on the stored entry.
        DropFlagsOfDeletedTextures(splitTextures);
        splitTextures[texture] = !MiddleColumnHasInk(*image);
      } else {
        splitTextures[0] = true;
      }
      module->releaseImage(index);
      // Leaving before the read-ahead keeps the state on this index, so the next call asks for the
      // same image again.
      if (texture == 0) return 0;
    }
    // 6. Read ahead; the state moves on only once the next image is here.
    const int next = state.getNextFrameIndex();
    // If image 3 is showing and 4 is not ready, the state stays at 3 and the next call returns 3
    // again: a slow decode holds the picture instead of leaving a gap.
    if (module->preloadImage(static_cast<int32_t>(stamp), next, canvas)) state.advanceFrame();
    return texture;
  } catch (const GXException& e) {
    DZ_LOGE("GXException: %s, while: %s", e.what(), "getMorphTexture");
  } catch (const std::exception& e) {
    DZ_LOGE("std exception: %s, while: %s", e.what(), "getMorphTexture");
  } catch (...) {
    DZ_LOGE("unknown exception while: %s", "getMorphTexture");
  }
  // Reached only from the handlers above, so no exception leaves this method and callers can tell
  // an error (-4) from an image still pending (0).
  return -4;
}

GLuint FaceMorphRenderer::getLipTableTexture(MakeupModule* module, uint32_t stamp) {
  if (!module) return 0;
  std::unique_ptr<GXGLTexture>& texture = lipTableTextures[module->getModuleId()];
  if (!texture) texture = std::make_unique<GXGLTexture>();
  // The table is uploaded once per module and kept until removeModules drops it. After a failed
  // read the entry stays with id 0, so the next call tries again.
  if (texture->m_textureId != 0) return texture->m_textureId;
  ar::GXImagePtr image;
  if (!module->requestLipTableImage(static_cast<int32_t>(stamp), 0, image) || !image ||
      !image->data || image->width <= 0 || image->height <= 0)
    return 0;
  if (!texture->createWithFilter(GL_RGBA, GL_LINEAR, image->width, image->height, image->data))
    return 0;
  return texture->m_textureId;
}

void FaceMorphRenderer::removeModules(const std::vector<int>& moduleIds) {
  for (int id : moduleIds) {
    layerTextureCaches.erase(id);
    lipTableTextures.erase(id);
    auto tag = moduleTags.find(id);
    if (tag == moduleTags.end()) continue;
    if (tag->second == MAKEUP_TAG_EYE_LASH) eyeLashProgram.release();
    moduleTags.erase(tag);
  }
  // Only the layer caches are tested, so this also runs when no module ever had one.
  if (layerTextureCaches.empty()) releaseGLResources();
}

void FaceMorphRenderer::releaseGLResources() {
  frameBuffer.release();
  smoothFrameBuffer.release();
  for (GXGLShaderProgram* program :
       {&copyProgram, &eyeMaskProgram, &eyeLashProgram, &morphBatchProgram, &mergeProgram})
    program->release();
  mergeSplitPrograms.clear();
  mergeSplitBits.clear();
  for (GXGLTexture* texture :
       {&eyeMaskTexture, &lipOccPlaceholder, &faceOccPlaceholder, &batchInputCopy_, &mergeScratch_})
    texture->release();
  textureInitializer.reset();
  for (GXGLBufferObj* buffer :
       {&positionBuffer, &faceTexCoordBuffer, &standardTexCoordBuffer, &standardTexCoordExtraBuffer,
        &standardTexCoordFullBuffer, &indexBuffer, &indexExtraBuffer, &indexFullBuffer,
        &eyeballTexCoordBuffer, &eyeballIndexBuffer, &eyeballPositionBuffer})
    buffer->release();
  // The index lists were made against those buffers' layout.
  eyeBandIndexBuffer.release();
  lipIndexBuffer.release();
  // No real face count is -1, so neither pair can match a later pass and pass off a released index
  // list as still built.
  eyeBandBuiltFor = lipBuiltFor = {-1, -1};
}

}  // namespace dovoradad
