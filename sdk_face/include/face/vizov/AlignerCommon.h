// Face-patch preparation shared by the aligners: a detection rectangle at a
// quarter turn, a rectangle at any angle (rotated square crop) or the previous
// key points (aligned to a mean shape) become float patches of the network's
// input size, with the patch <-> image transform of each target.
//
// Every crop runs the same steps: warp the source into a patch of the source's
// own pixel layout (outside pixels 127, alpha 255), convert it to 1 (grey) or
// 3 channels (planes B, G, R whatever the source order), widen to floats and
// normalise each plane. Sources: unsigned char (grey), Pixel_BGR_888,
// Pixel_BGRA_8888, Pixel_RGB_888, Pixel_RGBA_8888.
//
// Arguments a caller gets wrong (degree, channel count, list lengths, a
// normalisation table that does not fit) throw CV_Common_Exception (-1);
// memory exhaustion throws as each function says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CImageRef.h"
#include "ImagePoints.h"
#include "cv_common_image_ops.h"
#include "landmark_helpers.h"
#include "vizov/compact_track/tracking_records.h"

namespace vizov {

enum PatchNormalization { kNormZscore = 0, kNormStandard = 1, kNormStatic = 2 };
// Interpolation code 1 samples the nearest pixel; any other value is bilinear.
constexpr int kInterpNearest = 1;

// Runs body over ranges that together cover [0, units) once, side by side
// where the caller has threads for it (a network's CaffeModel::SplitWork),
// work_per_unit element operations a unit; an empty one runs the whole
// range on the calling thread.
using RangeSplit = std::function<void(int64_t units, int64_t work_per_unit,
                                      const std::function<void(int64_t, int64_t)>& body)>;

// Appends one square rectangle (side max(w, h)) per input rectangle.
void make_square_rects(const std::vector<cv_rect_t>& in, std::vector<cv_rect_t>& out);

// Warps `rect` of the source, turned by degree, onto the whole patch; fills
// the record (when given) with the patch-to-image affine and its inverse.
template <typename T>
void crop_resize_rect(const imgbase::CImageRef<T>& src, imgbase::CImageRef<T>& patch,
                      const imgbase::Rect& rect, bool bilinear, AlignTransform* record,
                      int degree);

// One target from a rectangle widened by crop_ratio on every side.
template <typename T>
void fast_align_getZscore_deep(const imgbase::CImageRef<T>& src, const cv_rect_t& rect, int W,
                               int H, int C, float* patch_data, AlignTransform* record,
                               float crop_ratio, int degree, int normalization,
                               const std::vector<float>& norm_mean,
                               const std::vector<float>& norm_std, int interpolation);

// All rectangles, target-major, C * H * W floats each. An allocation failure
// throws CV_Common_DEV_Exception (-1, "fast_align_getZscore_batch_deep new
// error").
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_batch_deep(
    const imgbase::CImageRef<T>& src, const std::vector<cv_rect_t>& rects, int W, int H, int C,
    std::vector<AlignTransform>& transforms, int degree, int normalization, float crop_ratio,
    const std::vector<float>& norm_mean, const std::vector<float>& norm_std, int interpolation);

// One target as a square crop about the rectangle's centre turned by degree
// (any angle); W must equal H.
template <typename T>
void fast_align_getZscore_rarc_deep(const imgbase::CImageRef<T>& src, const cv_rect_t& rect,
                                    int W, int H, int C, float* patch_data,
                                    AlignTransform* record, float degree, float crop_ratio,
                                    int normalization, const std::vector<float>& norm_mean,
                                    const std::vector<float>& norm_std, int interpolation);

template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_rarc_batch_deep(
    const imgbase::CImageRef<T>& src, const std::vector<cv_rect_t>& rects,
    const std::vector<float>& degrees, int W, int H, int C,
    std::vector<AlignTransform>& transforms, int normalization, float crop_ratio,
    const std::vector<float>& norm_mean, const std::vector<float>& norm_std, int interpolation);

// One target per point list: the similarity (or perspective) transform from
// the points onto the mean pose replaces transforms[i] only when the crop
// moved by more than `threshold` relative to its diagonal. The patch rows
// are warped in bands through `split`; the patches are the same either way.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_landmark_deep(
    const imgbase::CImageRef<T>& src, const std::vector<std::vector<imgbase::Point3f>>& points,
    const std::vector<imgbase::Point2f>& mean_pose, int W, int H, int C,
    std::vector<AlignTransform>& transforms, bool use_similarity, float threshold,
    int normalization, const std::vector<float>& norm_mean, const std::vector<float>& norm_std,
    int interpolation, const RangeSplit& split = RangeSplit());

// One target through a given patch-to-image matrix (row-major 3 x 3, with the
// projective divide): warped, converted to C planes and normalised into
// patch_data (C * H * W floats).
template <typename T>
void fast_align_getZscore_matrix_deep(const imgbase::CImageRef<T>& src,
                                      const float* patch_to_image, int W, int H, int C,
                                      float* patch_data, int normalization,
                                      const std::vector<float>& norm_mean,
                                      const std::vector<float>& norm_std, int interpolation);

// One target per transform, through its patch_to_image matrix.
template <typename T>
std::unique_ptr<float[]> fast_align_getZscore_crops_batch_deep(
    const imgbase::CImageRef<T>& src, const std::vector<AlignTransform>& transforms, int W, int H,
    int C, int normalization, const std::vector<float>& norm_mean,
    const std::vector<float>& norm_std, int interpolation);

// The transforms of targets' held image-to-patch matrices (the first 9
// values); fewer values or no finite inverse throws CV_Common_Exception (-1).
std::vector<AlignTransform> held_crop_transforms(landmarks_result* const* results, int count);

// The view of a caller's image for its format (0 GRAY8, 4 BGRA, 5 BGR, 6 RGBA,
// 7 RGB): f is called with a CImageRef of the matching pixel type. Stride 0
// means packed rows; a negative stride counts by its magnitude. A null image or
// pixel pointer, a negative size, rows shorter than the width or another format
// throw CV_Common_Exception (-1); `unsupported` is the text printed for a format.
template <typename F>
void with_image_view(const cv_image_t* image, const char* unsupported, F&& f);

}  // namespace vizov

#include "face/vizov/AlignerCommon.inl"
