#include "AlignmentLandmarkMouthMask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "WarpPespective.h"
#include "dz/saturate.h"
#include "face/vizov/AlignerCommon.h"
#include "face_model_common.h"
#include "imgproc/cv_common_exception.h"
#include "json_params.h"
#include "json_read.h"
#include "model_package.h"
#include "utils/log.h"

namespace vizov {

namespace {

// The caller's record receives w x h pixels of `bytes_per_pixel`: an empty
// record gets a new[] buffer, a filled one must already match.
unsigned char* OutputBuffer(cv_image_t* image, int format, int w, int h, int bytes_per_pixel) {
  const int64_t stride = static_cast<int64_t>(w) * bytes_per_pixel;
  if (image->data == nullptr) {
    image->data = new unsigned char[static_cast<size_t>(stride) * static_cast<size_t>(h)];
    image->pixel_format = format;
    image->width = w;
    image->height = h;
    image->stride = static_cast<int>(stride);
    return image->data;
  }
  const bool fits = image->pixel_format == format && image->width == w && image->height == h &&
                    (image->stride == stride || image->stride == 0);
  if (!fits) {
    DZ_LOGE("mouth mask: the output record holds a buffer of another size or format");
    return nullptr;
  }
  return image->data;
}

}  // namespace

bool AlignmentLandmarkMouthMask::Init(ModelPackage* package) {
  if (!LoadNetwork(package, "segmentation")) return false;
  stab_threshold_.push_back(0.1f);
  crop_ratio_ = 1.5f;
  occ_threshold_[0] = occ_threshold_[1] = 0.5f;
  use_mask_ = false;
  if (!package->ReadCustomModelFiles(
          "param",
          [](const char*, std::istream& in, void* user) {
            const nlohmann::json doc = protector::ParseJsonDocument(in);
            if (doc.is_discarded()) return false;
            auto* self = static_cast<AlignmentLandmarkMouthMask*>(user);
            // Numbers given are taken; a short list keeps 0.5 for the rest.
            const nlohmann::json& occ = hunter_json::List(hunter_json::Member(doc, "occ_threshold"));
            for (size_t i = 0; i < 2 && i < occ.size(); ++i)
              if (occ[i].is_number()) self->occ_threshold_[i] = hunter_json::Float(occ[i]);
            const nlohmann::json& ratio = hunter_json::Member(doc, "crop_ratio");
            if (ratio.is_number()) self->crop_ratio_ = hunter_json::Float(ratio);
            const nlohmann::json& use = hunter_json::Member(doc, "use_mask");
            if (use.is_boolean()) self->use_mask_ = use.get<bool>();
            return true;
          },
          this))
    return false;
  // Such a model expects its mask made by an image pipeline this library
  // does not have: refused here, with a reason, rather than at every face.
  if (use_mask_) {
    DZ_LOGE("mouth mask: a \"use_mask\" model cannot run here");
    return false;
  }
  // The mouth region is the mouth's extent times this scale: 0 or below
  // crops nothing, past the float range no finite patch.
  if (!(crop_ratio_ > 0.f) || !std::isfinite(crop_ratio_)) {
    DZ_LOGE("mouth mask: \"crop_ratio\" not above 0 and finite");
    return false;
  }
  SetRegionParams(0, crop_ratio_);
  return CheckRunnable();
}

bool AlignmentLandmarkMouthMask::GetOccThresholds(float* first, float* second) {
  if (first == nullptr || second == nullptr) return false;
  *first = occ_threshold_[0];
  *second = occ_threshold_[1];
  return true;
}

bool AlignmentLandmarkMouthMask::Prepare(const cv_image_t* image, const cv_landmarks_extra_t* face,
                                         int face_id, bool mask, int* rows, int* cols) {
  if (!PrepareFaceFrame(face)) return false;
  if (mask && face_point_count_ != 106 && face_point_count_ != 282) return false;
  try {
    if (!PlaceItems(face_id)) return false;
    if (!CropAndRun(image)) return false;
  } catch (const CV_Common_DEV_Exception& e) {
    DZ_LOGE("mouth mask: %s", e.what());
    return false;
  }
  if (outputs_.empty()) return false;
  const std::array<int, 4>& shape = outputs_[0].shape_;
  if (shape[2] < 1 || shape[3] < 1 || OutputValues(0, static_cast<int64_t>(shape[2]) * shape[3]) == nullptr) {
    DZ_LOGE("mouth mask: the first output holds no plane");
    return false;
  }
  *rows = shape[2];
  *cols = shape[3];
  return true;
}

bool AlignmentLandmarkMouthMask::DetectProbabilityMap(const cv_image_t* image,
                                                      const cv_landmarks_extra_t* face,
                                                      int face_id, cv_image_t* map, float* forward,
                                                      float* inverse) {
  if (image == nullptr || map == nullptr || forward == nullptr || inverse == nullptr) return false;
  int h = 0, w = 0;
  if (!Prepare(image, face, face_id, false, &h, &w)) return false;
  if (static_cast<int64_t>(w) * h * 4 > INT32_MAX) return false;
  unsigned char* data = OutputBuffer(map, CV_PIX_FMT_GRAYF32, w, h, 4);
  if (data == nullptr) return false;
  std::memcpy(data, outputs_[0].data(), static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  std::copy(item_transform_[0].begin(), item_transform_[0].begin() + 9, forward);
  std::copy(item_transform_[0].begin() + 9, item_transform_[0].end(), inverse);
  return true;
}

bool AlignmentLandmarkMouthMask::DetectMask(const cv_image_t* image,
                                            const cv_landmarks_extra_t* face, int face_id,
                                            cv_image_t* mask, float* origin) {
  if (image == nullptr || mask == nullptr || origin == nullptr) return false;
  int h = 0, w = 0;
  if (!Prepare(image, face, face_id, true, &h, &w)) return false;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  float* plane = static_cast<float*>(outputs_[0].data());
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[n]);
  for (size_t i = 0; i < n; ++i) {
    plane[i] *= 255.f;
    bytes[i] = dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(plane[i]));
  }
  // The map's corners in the image.
  const float* inv = item_transform_[0].data() + 9;
  const float corners[4][2] = {{0, 0}, {0, static_cast<float>(h)},
                               {static_cast<float>(w), static_cast<float>(h)},
                               {static_cast<float>(w), 0}};
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const auto& c : corners) {
    float x, y;
    MapPoint(inv, c[0], c[1], &x, &y);
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
  const int64_t x0 = dz::saturate_f32_to_i32(min_x), y0 = dz::saturate_f32_to_i32(min_y);
  const int64_t width = static_cast<int64_t>(dz::saturate_f32_to_i32(max_x)) - x0;
  const int64_t height = static_cast<int64_t>(dz::saturate_f32_to_i32(max_y)) - y0;
  if (!std::isfinite(min_x + min_y + max_x + max_y) || width <= 0 || height <= 0 ||
      width * height > INT32_MAX) {
    DZ_LOGE("mouth mask: the mask extent is empty or too large");
    return false;
  }
  const float* f = item_transform_[0].data();
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float to_crop[9] = {f[0], f[1], f[2] + fx0 * f[0] + fy0 * f[1],
                            f[3], f[4], f[5] + fx0 * f[3] + fy0 * f[4],
                            f[6], f[7], f[8]};
  unsigned char* data = OutputBuffer(mask, CV_PIX_FMT_GRAY8, static_cast<int>(width),
                                     static_cast<int>(height), 1);
  if (data == nullptr) return false;
  const imgbase::CImageRef<unsigned char> src(bytes.get(), w, h);
  imgbase::CImageRef<unsigned char> dst(data, static_cast<int>(width), static_cast<int>(height));
  const unsigned char outside = 0;
  imgbase::warpPerspectiveBilinear<unsigned char, unsigned char>(
      src, dst, to_crop, imgbase::WARP_BORDER_CONSTANT, &outside);
  origin[0] = fx0;
  origin[1] = fy0;
  return true;
}

}  // namespace vizov
