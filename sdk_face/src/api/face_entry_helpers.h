// Small pieces the face analysis C entries share.
#pragma once

#include "cv_common_model.h"
#include "vizov/compact_track/detection_image.h"

namespace vizov {

// A package loaded by a from-file entry, released when the entry returns.
struct LoadedPackage {
  cv_common_model_t package = nullptr;
  ~LoadedPackage() { cv_common_model_destroy(package); }
};

}  // namespace vizov
