/*
 * Gives the tracker's worker its own copy of a frame, with pixels and timestamps, and logs worker
 * failures.
 */
#include <memory>

#include "utils/log.h"
#include "vizov/compact_track/TrackerTwoThread.h"

namespace vizov {

std::shared_ptr<cv_image_t> CopyFrameForWorker(const cv_image_t* frame) {
  cv_image_t* copy = nullptr;
  int rc = cv_image_allocate_with_stride(frame->width, frame->height, frame->stride,
                                         frame->pixel_format, &copy);
  OwnedImage owned(copy);
  // Success without an image counts as out of memory, so the conversion below is not handed a null
  // target.
  if (rc == CV_OK && copy == nullptr) rc = CV_E_OUTOFMEMORY;
  if (rc == CV_OK) rc = cv_common_color_convert(frame, copy);
  if (rc != CV_OK) {
    DZ_LOGE("tracker: cannot copy a %d x %d frame of format %d for the worker (%d)",
            frame->width, frame->height, frame->pixel_format, rc);
    return nullptr;
  }
  copy->timestamp_sec = frame->timestamp_sec;
  copy->timestamp_usec = frame->timestamp_usec;
  // Ownership passes from owned to the shared pointer, which frees with ImageReleaser.
  return std::shared_ptr<cv_image_t>(owned.release(), ImageReleaser());
}

void LogTrackerWorkerFailure(int code, const char* what) {
  DZ_LOGE("tracker worker stopped with %d: %s", code, what);
}

}  // namespace vizov
