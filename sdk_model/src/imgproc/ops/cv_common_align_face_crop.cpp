// The 178 x 218 aligned face crop: eyes and mouth centre of a landmark set are
// warped onto fixed reference positions.
#include "color_convert/export_guard.h"
#include "cv_common_image_ops.h"

namespace {

// Reference positions in crop coordinates: first eye, second eye, mouth centre.
constexpr float kReferencePoints[6] = {70.745f, 112.0f, 108.237f, 112.0f, 89.4324f, 153.514f};

struct FaceCropIndices {
  int first_eye;
  int second_eye;
  int mouth_left;
  int mouth_right;
};

constexpr FaceCropIndices k21PointIndices = {16, 17, 19, 20};
constexpr FaceCropIndices k106PointIndices = {104, 105, 84, 90};

}  // namespace

static int AlignFaceCrop(const cv_image_t* image, const float* points, int count, cv_image_t** out,
                         int border_mode) {
  if (image == nullptr || points == nullptr || out == nullptr || (count != 21 && count != 106)) {
    return CV_E_INVALIDARG;
  }
  const FaceCropIndices& idx = count == 21 ? k21PointIndices : k106PointIndices;
  const float source[6] = {
      points[2 * idx.first_eye],
      points[2 * idx.first_eye + 1],
      points[2 * idx.second_eye],
      points[2 * idx.second_eye + 1],
      (points[2 * idx.mouth_left] + points[2 * idx.mouth_right]) * 0.5f,
      (points[2 * idx.mouth_left + 1] + points[2 * idx.mouth_right + 1]) * 0.5f,
  };
  int format = CV_PIX_FMT_BGR888;
  if (image->pixel_format == CV_PIX_FMT_GRAY8) format = CV_PIX_FMT_GRAY8;
  if (image->pixel_format == CV_PIX_FMT_RGBA8888) format = CV_PIX_FMT_RGBA8888;
  *out = nullptr;
  cv_image_t* crop = nullptr;
  const int images = image->number < 1 ? 1 : image->number;
  int result = cv_image_allocate_ex(images, kFaceCropWidth, kFaceCropHeight, 0, format,
                                    CV_DEVICE_CPU, &crop);
  if (result != CV_OK) return result;
  result = cv_common_warp_by_points(image, source, 3, kReferencePoints, crop, border_mode);
  // A failed crop is released here: the caller gets a record only on success.
  if (result != CV_OK) {
    cv_image_release(crop);
    return result;
  }
  *out = crop;
  return CV_OK;
}

extern "C" int cv_common_align_face_crop(const cv_image_t* image, const float* points, int count,
                                         cv_image_t** out, int border_mode) {
  return dovoradad::RunExportGuarded(
      "cv_common_align_face_crop",
      [&] { return AlignFaceCrop(image, points, count, out, border_mode); },
      CV_E_INVALIDARG, CV_E_OUTOFMEMORY);
}
