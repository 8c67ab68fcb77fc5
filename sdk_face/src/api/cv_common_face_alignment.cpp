/*
 * C entry points that create, run and destroy the face-part aligners and release their results.
 * Arguments are checked first, then the work runs in a lambda under cv_common_guarded. The codes
 * set here are -1 for a bad argument, -2 for a null handle, -3 for failed memory, -8 for an
 * aligner that does not initialise and -1000 for a request the aligner does not support. A handle
 * from a create call belongs to the caller until the matching destroy, and results hold heap
 * arrays that need the release function of their kind.
 */
#include "cv_common_face_alignment.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>
#include <vector>

#include "AlignmentDeep.h"
#include "AlignmentLandmarkMouthMask.h"
#include "AlignmentLandmarkParts.h"
#include "EyeballAligner.h"
#include "face/vizov/FaceGeometry.h"
#include "face_model_common.h"
#include "face_records.h"
#include "imgproc/cv_common_guard.h"
#include "landmark_records.h"
#include "model_package.h"

namespace {

// Fewest points a face must bring; the landmark entry point also uses exactly this many and
// ignores further ones.
constexpr int kFacePoints = 106;

// An unchecked cast: the handle must really point to a ModelPackage.
ModelPackage* AsPackage(cv_common_model_t handle) { return static_cast<ModelPackage*>(handle); }

bool FaceUsable(const cv_landmarks_extra_t* face) {
  return face != nullptr && vizov::FacePoints(*face) != nullptr &&
         vizov::FacePointCount(*face) >= kFacePoints;
}

// Shared body of the part creators. T must derive from AlignmentLandmarkBase and offer Init, which
// reports failure by returning false.
template <typename T>
int CreatePart(const char* what, cv_common_model_t package, vizov::AlignmentLandmarkBase** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded(what, [&] {
    // Owns the aligner until Init has succeeded, so a failure or an exception frees it and leaves
    // *out untouched.
    std::unique_ptr<T> aligner(new T());
    if (!aligner->Init(AsPackage(package))) return -8;
    *out = aligner.release();
    return 0;
  });
}

// The handle must not be null, since typeid on a dereferenced null pointer throws; callers test it
// first. Null comes back for any other aligner type.
vizov::AlignmentLandmarkMouthMask* AsMouthMask(vizov::AlignmentLandmarkBase* handle) {
  // Exactly the mouth-mask aligner, not a class derived from it.
  if (typeid(*handle) != typeid(vizov::AlignmentLandmarkMouthMask)) return nullptr;
  return static_cast<vizov::AlignmentLandmarkMouthMask*>(handle);
}

}  // namespace

extern "C" {

// The constructor does all the set-up, so there is no -8 here. If it throws, the language frees
// the memory and *out is not assigned.
int cv_common_alignment_deep_create(cv_common_model_t package, vizov::AlignerDeep** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_alignment_deep_create", [&] {
    *out = new vizov::AlignerDeep(AsPackage(package));
    return 0;
  });
}

int cv_common_alignment_deep_create_alt(cv_common_model_t package, vizov::AlignerDeep** out) {
  return cv_common_alignment_deep_create(package, out);
}

int cv_common_alignment_deep_create_from_file(const char* path, vizov::AlignerDeep** out) {
  cv_common_model_t package = nullptr;
  const int code = cv_common_model_load(path, &package);
  if (code != 0) return code;
  // A null out is noticed only here, after loading, so that the package is still destroyed below.
  // A load error therefore takes precedence over a null out.
  const int result = out == nullptr ? -1 : cv_common_alignment_deep_create(package, out);
  // The package handle is given up whether or not creation worked; the caller never sees it and
  // has nothing to destroy but the aligner.
  cv_common_model_destroy(package);
  return result;
}

int cv_common_alignment_eyeball_create(cv_common_model_t package, vizov::EyeballAligner** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_alignment_eyeball_create", [&] {
    std::unique_ptr<vizov::EyeballAligner> aligner(new vizov::EyeballAligner());
    if (!aligner->Init(AsPackage(package))) return -8;
    *out = aligner.release();
    return 0;
  });
}

// Finds the eye points of one face and writes them to out as x, y, 0 triples. Any image that is
// not grey is converted first, and the code of a failed allocation or conversion is returned with
// out unchanged.
int cv_common_alignment_eyeball_align(vizov::EyeballAligner* handle, const cv_image_t* image,
                                      int crop_width, int crop_height,
                                      const cv_landmarks_extra_t* face, int face_id,
                                      cv_landmarks_t* out) {
  if (handle == nullptr) return -2;
  if (image == nullptr || face == nullptr || out == nullptr || vizov::FacePoints(*face) == nullptr)
    return -1;
  return cv_common_guarded("cv_common_alignment_eyeball_align", [&] {
    const cv_image_t* grey = image;
    // Declared outside the branch so that the grey copy lives until Align has finished.
    // cv_image_release runs on every way out, and not at all when no copy was made.
    std::unique_ptr<cv_image_t, void (*)(cv_image_t*)> converted(nullptr, cv_image_release);
    if (image->pixel_format != CV_PIX_FMT_GRAY8) {
      cv_image_t* made = nullptr;
      const int code = cv_image_allocate(image->width, image->height, CV_PIX_FMT_GRAY8, &made);
      if (code != 0) return code;
      // Ownership is taken before the conversion, so its early return frees the image too.
      converted.reset(made);
      const int converted_code = cv_common_color_convert(image, made);
      if (converted_code != 0) return converted_code;
      grey = made;
    }
    const std::vector<imgbase::Point2f> eyes =
        handle->Align(grey, face, face_id, crop_width, crop_height);
    // No eyes means a null array with point_count 0, and the call still returns 0.
    std::unique_ptr<float[]> points(eyes.empty() ? nullptr : new float[eyes.size() * 3]);
    for (size_t i = 0; i < eyes.size(); ++i) {
      points[3 * i] = eyes[i].x;
      points[3 * i + 1] = eyes[i].y;
      points[3 * i + 2] = 0.f;
    }
    // Released only once the array is full, and nothing after it can throw. Every pointer in out
    // is overwritten without being freed, so release an earlier result before reusing the record.
    out->points = points.release();
    out->occlusion = nullptr;
    out->point_count = static_cast<int>(eyes.size());
    out->label = 0;
    out->score = 0.f;
    out->label_score = 0.f;
    out->extra = nullptr;
    out->point_values = nullptr;
    return 0;
  });
}

// Frees the arrays but not the record, which stays with the caller. Clearing the pointers makes a
// second call do nothing; point_count keeps its old value, so do not read points by it afterwards.
void cv_common_alignment_eyeball_release_result(cv_landmarks_t* result) {
  if (result == nullptr) return;
  delete[] result->points;
  delete[] result->point_values;
  result->points = nullptr;
  result->point_values = nullptr;
}

void cv_common_alignment_eyeball_destroy(vizov::EyeballAligner* handle) { delete handle; }

// The seven part creators differ only in the aligner type and the name passed on; CreatePart holds
// the rules for arguments and ownership.
int cv_common_alignment_landmark_create_arkit(cv_common_model_t package,
                                              vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkArkit>("cv_common_alignment_landmark_create_arkit",
                                                   package, out);
}
int cv_common_alignment_landmark_create_eyebrow(cv_common_model_t package,
                                                vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkEyebrow>(
      "cv_common_alignment_landmark_create_eyebrow", package, out);
}
int cv_common_alignment_landmark_create_eyelid(cv_common_model_t package,
                                               vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkEyelid>("cv_common_alignment_landmark_create_eyelid",
                                                    package, out);
}
int cv_common_alignment_landmark_create_iris(cv_common_model_t package,
                                             vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkIris>("cv_common_alignment_landmark_create_iris",
                                                  package, out);
}
int cv_common_alignment_landmark_create_mouth(cv_common_model_t package,
                                              vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkMouth>("cv_common_alignment_landmark_create_mouth",
                                                   package, out);
}
int cv_common_alignment_landmark_create_tongue(cv_common_model_t package,
                                               vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkTongue>("cv_common_alignment_landmark_create_tongue",
                                                    package, out);
}
// Returns the common base type like the others, but this is the one kind of handle that the
// mouth_mask calls accept.
int cv_common_alignment_landmark_create_mouth_mask(cv_common_model_t package,
                                                   vizov::AlignmentLandmarkBase** out) {
  return CreatePart<vizov::AlignmentLandmarkMouthMask>(
      "cv_common_alignment_landmark_create_mouth_mask", package, out);
}

// Works for every part aligner, since Align is called through the base type. The face needs at
// least 106 points.
int cv_common_alignment_landmark_detect(vizov::AlignmentLandmarkBase* handle,
                                        const cv_image_t* image, const cv_landmarks_extra_t* face,
                                        int face_id, cv_landmarks_t* out) {
  if (handle == nullptr) return -2;
  if (image == nullptr || out == nullptr || !FaceUsable(face)) return -1;
  return cv_common_guarded("cv_common_alignment_landmark_detect", [&] {
    handle->Align(image, face, face_id, out);
    return 0;
  });
}

// For callers that have image landmarks but no face record. The points are fitted to the aligner's
// mean shape, the resulting transform and the points mapped through it form a temporary record,
// and Align runs on that as in cv_common_alignment_landmark_detect.
int cv_common_alignment_landmark_detect_from_landmarks(vizov::AlignmentLandmarkBase* handle,
                                                       const cv_image_t* image,
                                                       const cv_landmarks_t* landmarks,
                                                       int face_id, cv_landmarks_t* out) {
  if (handle == nullptr) return -2;
  if (image == nullptr || landmarks == nullptr || out == nullptr || landmarks->points == nullptr ||
      landmarks->point_count < kFacePoints)
    return -1;
  // Not an invalid handle: the aligner cannot make a face frame from
  // landmarks without a mean shape to align them to.
  if (handle->mean_shape_106().size() != kFacePoints) return -1000;
  if (image->data == nullptr || image->width < 1 || image->height < 1) return -1;
  // Stride 0 stands for packed rows and a negative one counts by its magnitude. Widening to 64
  // bits first matters for INT32_MIN, whose magnitude 2147483648 does not fit an int and is turned
  // away by the next test.
  const int64_t stride = image->stride == 0 ? image->width : std::llabs(static_cast<int64_t>(image->stride));
  if (stride < image->width || stride > INT32_MAX) return -1;
  return cv_common_guarded("cv_common_alignment_landmark_detect_from_landmarks", [&] {
    const imgbase::CImageRef<unsigned char> view(image->data, image->width, image->height,
                                                 static_cast<int>(stride));
    // One list, because there is one face; prepare_landmark_patches needs a transform for each
    // list and throws when there are fewer.
    std::vector<std::vector<imgbase::Point3f>> lists(1);
    for (int i = 0; i < kFacePoints; ++i)
      lists[0].push_back({landmarks->points[3 * i], landmarks->points[3 * i + 1], 0.f});
    std::vector<AlignTransform> transforms(1);
    // Called for the transform alone; the returned patches are dropped at once.
    vizov::prepare_landmark_patches(view, lists, handle->mean_shape_106(), handle->input_width(),
                                    handle->input_height(), transforms, true, 0.02f);
    const float* M = transforms[0].image_to_patch;
    // The nothrow form makes failed memory a plain -3 instead of an exception.
    std::unique_ptr<float[]> points(new (std::nothrow) float[3 * kFacePoints]);
    if (!points) return -3;
    for (int i = 0; i < kFacePoints; ++i) {
      const imgbase::Point3f& p = lists[0][static_cast<size_t>(i)];
      // Moves each point from image to patch coordinates, so the points agree with the transform
      // stored beside them.
      vizov::MapPoint(M, p.x, p.y, &points[3 * i], &points[3 * i + 1]);
      points[3 * i + 2] = 0.f;
    }
    // Zeroed first, so that fields not set below hold no stray values.
    cv_landmarks_extra_t face{};
    std::copy(M, M + 9, face.transform);
    // Borrowed, not handed over: points frees the array when the lambda ends, which is after Align
    // has returned.
    face.extra_points = points.get();
    face.extra_point_count = kFacePoints;
    handle->Align(image, &face, face_id, out);
    return 0;
  });
}

int cv_common_alignment_landmark_set_run_mode(vizov::AlignmentLandmarkBase* handle, int mode) {
  if (handle == nullptr) return -2;
  // Every part aligner has one way to run its network; storing another mode
  // that nothing reads would only hide that.
  return mode == 0 ? 0 : -1000;
}

// Frees what the record holds, not the record; null is ignored.
void cv_common_landmarks_release(cv_landmarks_t* result) {
  if (result != nullptr) vizov::release_landmarks_record(*result);
}

void cv_common_alignment_landmark_destroy(vizov::AlignmentLandmarkBase* handle) { delete handle; }

// Fills mask and the two floats of offset. The handle has the base type, so a handle of another
// part passes the null test and is refused with -1 by AsMouthMask.
int cv_common_alignment_mouth_mask_detect_region(vizov::AlignmentLandmarkBase* handle,
                                                 const cv_image_t* image,
                                                 const cv_landmarks_extra_t* face, int face_id,
                                                 cv_image_t* mask, float offset[2]) {
  if (handle == nullptr) return -2;
  if (image == nullptr || mask == nullptr || offset == nullptr || !FaceUsable(face)) return -1;
  vizov::AlignmentLandmarkMouthMask* aligner = AsMouthMask(handle);
  if (aligner == nullptr) return -1;
  return cv_common_guarded("cv_common_alignment_mouth_mask_detect_region", [&] {
    aligner->DetectMask(image, face, face_id, mask, offset);
    return 0;
  });
}

// Unlike the region call, this fills a probability map and two matrices of nine floats each, so
// forward and inverse must both have room for nine.
int cv_common_alignment_mouth_mask_detect(vizov::AlignmentLandmarkBase* handle,
                                          const cv_image_t* image,
                                          const cv_landmarks_extra_t* face, int face_id,
                                          cv_image_t* map, float forward[9], float inverse[9]) {
  if (handle == nullptr) return -2;
  if (image == nullptr || map == nullptr || forward == nullptr || inverse == nullptr ||
      !FaceUsable(face))
    return -1;
  vizov::AlignmentLandmarkMouthMask* aligner = AsMouthMask(handle);
  if (aligner == nullptr) return -1;
  return cv_common_guarded("cv_common_alignment_mouth_mask_detect", [&] {
    aligner->DetectProbabilityMap(image, face, face_id, map, forward, inverse);
    return 0;
  });
}

// Both outputs are required, even when the caller wants one of them.
int cv_common_alignment_mouth_mask_get_occ_threshold(vizov::AlignmentLandmarkBase* handle,
                                                     float* first, float* second) {
  if (handle == nullptr) return -2;
  if (first == nullptr || second == nullptr) return -1;
  vizov::AlignmentLandmarkMouthMask* aligner = AsMouthMask(handle);
  if (aligner == nullptr) return -1;
  aligner->GetOccThresholds(first, second);
  return 0;
}

// Frees the pixels with delete[], so use it only on an image whose data came from new[]. The
// cv_image_t itself stays with the caller, and its size fields are left as they were.
void cv_common_alignment_mouth_mask_release_result(cv_image_t* mask) {
  if (mask == nullptr) return;
  delete[] mask->data;
  mask->data = nullptr;
}

// Same effect as cv_common_alignment_landmark_destroy; call one of the two, once per handle.
void cv_common_alignment_mouth_mask_destroy(vizov::AlignmentLandmarkBase* handle) { delete handle; }

}  // extern "C"
