// The handle's GL post-processing of segment masks: one post-processor made
// on first use, kept across frames for its per-kind histories, dropped by
// releaseGlResources or destroy, and made anew after a reset.
#include "beautify/mask/segment_post_processor.h"
#include "human_action/GXHumanActionHandle.h"

namespace dovoradad {

beautify::SegmentPostProcessor& GXHumanActionHandle::postProcessorLocked() {
  // A reset cannot free GL objects off their thread: the first call after
  // it drops the histories of the frames before it here.
  if (segmentHistoriesStale_.exchange(false)) dropPostProcessorLocked("segment post-process");
  if (!postProcessor_) {
    RecordGLContext(postProcessorContext_);
    postProcessor_ = std::make_unique<beautify::SegmentPostProcessor>();
  }
  return *postProcessor_;
}

void GXHumanActionHandle::dropPostProcessorLocked(const char* operation) {
  ReleaseInOwnGLContext(postProcessorContext_, operation, [this] { postProcessor_.reset(); });
  postProcessorContext_.reset();
}

int GXHumanActionHandle::postProcessSegment(const gx_segment_entry_t* entry, uint64_t kind,
                                            const du_zadero_texture_t* target) {
  if (!valid()) return -2;
  std::lock_guard<std::mutex> lock(glLock_);
  return postProcessorLocked().process(entry, kind, target);
}

int GXHumanActionHandle::refineSegmentOnGpu(const gx_segment_entry_t* entry,
                                            const du_zadero_texture_t* source, uint64_t kind,
                                            const du_zadero_texture_t* target) {
  if (!valid()) return -2;
  std::lock_guard<std::mutex> lock(glLock_);
  // The caller's colour texture is upright: no turn between map and frame.
  return postProcessorLocked().refineOnGpu(entry, source, 0, kind, target);
}

int GXHumanActionHandle::releaseGlResources() {
  if (!valid()) return -2;
  std::lock_guard<std::mutex> lock(glLock_);
  dropPostProcessorLocked("du_zadero_human_action_release_gl_resource");
  return 0;
}

}  // namespace dovoradad
