// Feature blobs owned by the tests.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "cv_common_face_analysis.h"
#include "feature_blob.h"

namespace face_test {

struct FeatureFree {
  void operator()(cv_feature_header_t* b) const { cv_common_release_buffer(b); }
};
using Feature = std::unique_ptr<cv_feature_header_t, FeatureFree>;

// A plain blob of the values with the given flags.
inline Feature MakeFeature(const std::vector<float>& values, uint32_t flags) {
  Feature b(vizov::feature::NewBlob(static_cast<int64_t>(values.size())));
  b->flags = flags;
  if (!values.empty()) std::memcpy(vizov::feature::Values(b.get()), values.data(), values.size() * 4);
  return b;
}

}  // namespace face_test
