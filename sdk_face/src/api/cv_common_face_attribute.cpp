// Attribute, face-mesh and head-pose handles and the stateless face-point
// entries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "AffineTransform2D.h"
#include "AttributeFace.h"
#include "AttributeVerovida.h"
#include "FaceMesh.h"
#include "HeadPose.h"
#include "cv_common_face_analysis.h"
#include "face_entry_helpers.h"
#include "dz/saturate.h"
#include "imgproc/cv_common_guard.h"
#include "model_package.h"
#include "utils/log.h"

namespace {

using Values = std::vector<std::vector<float>>;

using ImagePtr = vizov::OwnedImage;


// Copies at most 31 characters and the terminator.
void CopyName(char (&dst)[32], const std::string& src) {
  // dst is taken as a reference to the array, so sizeof gives 32; with a pointer parameter it
  // would give the pointer's size. A 40-character name keeps its first 31 characters.
  const size_t n = std::min<size_t>(src.size(), sizeof dst - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Frees the label array of each record, then the record array. count has to be the one handed out
// with result: a smaller one leaks label arrays, a larger one reads past the end. Records whose
// labels are still null are fine, since delete[] ignores null.
void ReleaseCategories(cv_attribute_category_t* result, int count) {
  if (result == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] result[i].labels;
  delete[] result;
}

// One record per value list. A category writes the labels it declares: the
// first min(values, labels) get their value, the rest score 0; values past
// the labels have nowhere to go.
cv_attribute_category_t* attribute_results_to_records(const Values& values,
                                                      const doveded::CategoryList& categories,
                                                      int* count) {
  const size_t n = values.size();
  // The trailing parentheses zero every record, so labels is null until it is assigned. The
  // cleanup below relies on that when an allocation fails halfway.
  std::unique_ptr<cv_attribute_category_t[]> records(new cv_attribute_category_t[n]());
  // Frees the label arrays if an exception leaves the loop, because the unique_ptr only knows the
  // outer array. It is declared after records and therefore destroyed before it, while the records
  // can still be read.
  struct Partial {
    cv_attribute_category_t* r;
    size_t n;
    bool done = false;
    ~Partial() {
      if (!done)
        for (size_t i = 0; i < n; ++i) delete[] r[i].labels;
    }
  } partial{records.get(), n};
  for (size_t j = 0; j < n; ++j) {
    cv_attribute_category_t& rec = records[j];
    // Static so that the reference chosen below stays valid; a value list without a declared
    // category gets an empty name and no labels.
    static const std::vector<std::string> kNoLabels;
    const std::string name = j < categories.size() ? categories[j].first : std::string();
    const std::vector<std::string>& labels = j < categories.size() ? categories[j].second : kNoLabels;
    CopyName(rec.name, name);
    rec.label_count = static_cast<int>(labels.size());
    rec.labels = new cv_attribute_label_t[labels.size()]();
    // With labels {a, b, c} and values {0.2, 0.7}, common is 2: the scores become 0.2, 0.7 and 0,
    // and best is 1. With two labels and values {0.1, 0.2, 0.9}, the 0.9 is dropped and cannot
    // become best.
    const size_t common = std::min(labels.size(), values[j].size());
    for (size_t k = 0; k < labels.size(); ++k) {
      CopyName(rec.labels[k].label, labels[k]);
      if (k < common) rec.labels[k].score = values[j][k];
    }
    // The strict comparison keeps the earlier label on a tie. best is also 0 for a category
    // without labels, so label_count has to be looked at before best is used as an index.
    rec.best = 0;
    for (size_t k = 1; k < common; ++k)
      if (values[j][k] > values[j][static_cast<size_t>(rec.best)]) rec.best = static_cast<int>(k);
  }
  // From here nothing can throw, so the label arrays pass to the caller together with the records.
  partial.done = true;
  *count = static_cast<int>(n);
  return records.release();
}

// Shared body of the two attribute creates; Model selects the implementation. The code from Init
// is returned unchanged, and out is written only after Init succeeded, so a failed create leaves
// it as it was.
template <typename Model>
int CreateAttribute(cv_common_model_t package, vizov::AttributeBase** out, const char* what) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded(what, [&]() -> int {
    // Held by a unique_ptr until Init has passed, so a failing or throwing Init frees the
    // half-built model.
    auto model = std::make_unique<Model>();
    const int code = model->Init(static_cast<ModelPackage*>(package));
    if (code != 0) return code;
    *out = model.release();
    return 0;
  });
}

// Loads a package and passes it to one of the package-based create entries. A load failure is
// returned as it is and create is not called. A null out is noticed only by create, after the
// load.
template <typename Create, typename Out>
int CreateFromFile(const char* path, Out** out, Create create) {
  vizov::LoadedPackage holder;
  const int code = cv_common_model_load(path, &holder.package);
  if (code != 0) return code;
  return create(holder.package, out);
}

// Like CreateAttribute, but Init of a pose class reports a bool, so any failure becomes -8. out
// stays untouched unless Init succeeds.
template <typename Pose>
int CreatePose(cv_common_model_t package, doveded::PoseBase** out, const char* what) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded(what, [&]() -> int {
    auto pose = std::make_unique<Pose>();
    if (!pose->Init(static_cast<ModelPackage*>(package))) return -8;
    *out = pose.release();
    return 0;
  });
}

// Body of both estimate entries. It checks only for null and a negative count; whether the count
// suits the estimator is left to Estimate, whose code is returned. A count of 0 therefore reaches
// Estimate as an empty list.
int EstimatePose(doveded::PoseBase* handle, const float* points, int count, float* angles) {
  if (handle == nullptr) return -2;
  if (points == nullptr || angles == nullptr || count < 0) return -1;
  return cv_common_guarded("cv_common_pose_estimate", [&]() -> int {
    std::vector<imgbase::Point2f> list(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) list[static_cast<size_t>(i)] = {points[2 * i], points[2 * i + 1]};
    return handle->Estimate(list, angles);
  });
}

// Face box {x, y, width, height} from five points; false when the points
// give no transform (coincident points).
bool face_rect_from_5_points(const imgbase::Point2f p[5], int box[4]) {
  // The five points are reduced to three anchors: points 0 and 1 as they are, and the midpoint of
  // points 3 and 4. Point 2 has no influence on the box.
  const imgbase::Point2f src[3] = {p[0], p[1], {(p[3].x + p[4].x) * 0.5f, (p[3].y + p[4].y) * 0.5f}};
  // Where the three anchors lie in a 40 x 40 template square. The box is that square carried back
  // into the image.
  const imgbase::Point2f dst[3] = {{10.651996f, 10.455032f}, {29.486675f, 10.080263f}, {20.422268f, 30.324484f}};
  float forward[9];
  float inverse[9];
  // The fit throws when it has no solution. Catching it here turns that into a plain false, which
  // the callers report as -1 instead of the guard's or a crash's outcome.
  try {
    imgbase::findNonreflectiveSimilarity(src, dst, 3, forward, inverse);
  } catch (const std::exception& e) {
    DZ_LOGE("face rectangle: %s", e.what());
    return false;
  }
  // The template's corners. They go through inverse, which leads from template to image
  // coordinates; forward is only there because the fit produces both.
  const float corners[4][2] = {{0, 0}, {0, 40}, {40, 0}, {40, 40}};
  float c[4][2];
  for (int i = 0; i < 4; ++i) {
    const float w = inverse[6] * corners[i][0] + inverse[7] * corners[i][1] + inverse[8];
    c[i][0] = (inverse[0] * corners[i][0] + inverse[1] * corners[i][1] + inverse[2]) / w;
    c[i][1] = (inverse[3] * corners[i][0] + inverse[4] * corners[i][1] + inverse[5]) / w;
    // A nearly degenerate fit can yield infinities or NaN without throwing; they must not reach
    // the integer conversion below.
    if (!std::isfinite(c[i][0]) || !std::isfinite(c[i][1])) return false;
  }
  auto d2 = [&](int a, int b) {
    const float dx = c[a][0] - c[b][0];
    const float dy = c[a][1] - c[b][1];
    return dx * dx + dy * dy;
  };
  // The four pairs are the square's sides; the diagonals 0-3 and 1-2 are left out. Under a
  // similarity all sides are equal up to rounding, and the maximum settles the rest. Points at
  // five times the template's spacing give a side of about 200.
  const float side = std::sqrt(std::max({d2(0, 1), d2(0, 2), d2(3, 1), d2(3, 2)}));
  // Written as a negation so that a NaN side is refused along with zero.
  if (!(side > 0.f)) return false;
  const float cx = (c[0][0] + c[1][0] + c[2][0] + c[3][0]) / 4.f;
  const float cy = (c[0][1] + c[1][1] + c[2][1] + c[3][1]) / 4.f;
  // The box is upright and centred on the mapped square even when the face is rotated. Position
  // and side are converted separately: centre 50 and side 41.5 give left 29 (from 29.25) and width
  // 41.
  box[0] = dz::saturate_f32_to_i32(cx - side / 2.f);
  box[1] = dz::saturate_f32_to_i32(cy - side / 2.f);
  box[2] = box[3] = dz::saturate_f32_to_i32(side);
  return true;
}

// 0 with the rectangle, 1 for an unsupported count, -1 for coincident points.
int RectFromPoints(const float* points, int count, cv_rect_t* out) {
  imgbase::Point2f p[5];
  if (count == 5) {
    for (int i = 0; i < 5; ++i) p[i] = {points[2 * i], points[2 * i + 1]};
  } else if (count == 21 || count == 106) {
    float p21[42];
    if (count == 106) {
      doveded::points_106_to_21(points, p21);
    } else {
      std::copy(points, points + 42, p21);
    }
    // In the 21-point layout, entries 16 to 20 serve as the five points, in the order the box fit
    // expects. The 106-point layout is converted first so that both take this path.
    for (int i = 0; i < 5; ++i) p[i] = {p21[2 * (16 + i)], p21[2 * (16 + i) + 1]};
  } else {
    return 1;
  }
  int box[4];
  if (!face_rect_from_5_points(p, box)) return -1;
  // out is written only once the box exists, so a failure leaves the caller's rectangle unchanged.
  // Left 100 with side 200 gives right 300.
  out->left = box[0];
  out->top = box[1];
  // Added in 64 bits because left and width may both be near the top of the int range. No lower
  // clamp is needed, as the width is never negative.
  out->right = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(box[0]) + box[2], INT32_MAX));
  out->bottom = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(box[1]) + box[3], INT32_MAX));
  return 0;
}

// a and b are point indices, not float offsets: point 104 is read from floats 208 and 209.
float EyeDistance(const float* points, int a, int b) {
  const float dx = std::fabs(points[2 * a] - points[2 * b]);
  const float dy = std::fabs(points[2 * a + 1] - points[2 * b + 1]);
  return std::sqrt(dx * dx + dy * dy);
}

// The differences are taken in float and widened afterwards, so only the squares, the sum and the
// root have double precision.
double GapDistance(const float* points, int a, int b) {
  const double dx = static_cast<double>(points[2 * a] - points[2 * b]);
  const double dy = static_cast<double>(points[2 * a + 1] - points[2 * b + 1]);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

extern "C" {

int cv_common_attribute_create(cv_common_model_t package, vizov::AttributeBase** out) {
  return CreateAttribute<doveded::AttributeVerovida>(package, out, "cv_common_attribute_create");
}

int cv_common_attribute_create_from_file(const char* path, vizov::AttributeBase** out) {
  return CreateFromFile(path, out, cv_common_attribute_create);
}

// Runs the model over all images of the record and builds one result item for each. Input that is
// neither BGR888 nor RGBA8888 is converted to BGR888 first. out is set only on success; the caller
// then frees the array with the batch release entry.
int cv_common_attribute_detect_batch(vizov::AttributeBase* handle, const cv_image_t* image,
                                     cv_attribute_batch_t** out) {
  if (handle == nullptr) return -2;
  if (image == nullptr || out == nullptr || image->data == nullptr) return -1;
  return cv_common_guarded("cv_common_attribute_detect_batch", [&]() -> int {
    const int n = image->number > 0 ? image->number : 1;
    // Declared outside the branch because input may point at this image until DetectBatch has
    // returned.
    ImagePtr converted;
    const cv_image_t* input = image;
    if (image->pixel_format != CV_PIX_FMT_BGR888 && image->pixel_format != CV_PIX_FMT_RGBA8888) {
      cv_image_t* raw = nullptr;
      int code = cv_image_allocate_ex(n, image->width, image->height, 0, CV_PIX_FMT_BGR888,
                                      image->device, &raw);
      if (code != 0) return code;
      // Takes ownership before the conversion, so a failing conversion still releases the image.
      converted.reset(raw);
      if ((code = cv_common_color_convert(image, converted.get())) != 0) return code;
      input = converted.get();
    }
    std::vector<Values> results;
    const int code = handle->DetectBatch(input, results);
    if (code != 0) return code;
    // The array always has n items. If the model reports fewer results, the remaining items keep
    // null categories and count 0; surplus results are ignored.
    const size_t items = std::min<size_t>(results.size(), static_cast<size_t>(n));
    std::unique_ptr<cv_attribute_batch_t[]> batch(new cv_attribute_batch_t[static_cast<size_t>(n)]());
    // Covers an exception between two items: finished items are released, and untouched ones are
    // still zeroed, which ReleaseCategories accepts.
    struct Partial {
      cv_attribute_batch_t* b;
      int n;
      bool done = false;
      ~Partial() {
        if (!done)
          for (int i = 0; i < n; ++i) ReleaseCategories(b[i].categories, b[i].count);
      }
    } partial{batch.get(), n};
    for (size_t i = 0; i < items; ++i)
      batch[i].categories = attribute_results_to_records(results[i], handle->GetCategories(), &batch[i].count);
    partial.done = true;
    *out = batch.release();
    return 0;
  });
}

// Single-image form of the batch entry. The whole batch is still computed, so a record with
// several images costs as much as it does there, though only the first image's categories are
// returned.
int cv_common_attribute_detect(vizov::AttributeBase* handle, const cv_image_t* image,
                               cv_attribute_category_t** out, int* count) {
  if (handle == nullptr) return -2;
  if (image == nullptr || out == nullptr || count == nullptr) return -1;
  cv_attribute_batch_t* batch = nullptr;
  const int code = cv_common_attribute_detect_batch(handle, image, &batch);
  if (code != 0) return code;
  // Must follow the same rule as the batch entry, as this is the length of the array it allocated.
  // n is at least 1, so item 0 exists.
  const int n = image->number > 0 ? image->number : 1;
  *out = batch[0].categories;
  *count = batch[0].count;
  // The other images' categories are not handed out: release them.
  for (int i = 1; i < n; ++i) ReleaseCategories(batch[i].categories, batch[i].count);
  // Frees only the item array: the categories of item 0 now belong to the caller, who releases
  // them with the returned count.
  delete[] batch;
  return 0;
}

void cv_common_attribute_release_result(cv_attribute_category_t* result, int count) {
  ReleaseCategories(result, count);
}

// count is the number of images the batch was made for, with 0 images counting as 1, not the
// number of categories. The detect entry does not return it, so the caller has to keep it.
void cv_common_attribute_release_batch_result(cv_attribute_batch_t* result, int count) {
  if (result == nullptr) return;
  for (int i = 0; i < count; ++i) ReleaseCategories(result[i].categories, result[i].count);
  delete[] result;
}

void cv_common_attribute_destroy(vizov::AttributeBase* handle) { delete handle; }

int cv_common_attribute_label_create(cv_common_model_t package, vizov::AttributeBase** out) {
  return CreateAttribute<vizov::AttributeFace>(package, out, "cv_common_attribute_label_create");
}

int cv_common_attribute_label_create_from_file(const char* path, vizov::AttributeBase** out) {
  return CreateFromFile(path, out, cv_common_attribute_label_create);
}

// Cuts the face out by its landmarks, runs the network on the crop and turns the values into
// records. An error code from the crop or the network is passed on with out and count unchanged.
int cv_common_attribute_detect_labels(vizov::AttributeBase* handle, const cv_image_t* image,
                                      const cv_landmarks_t* face, cv_attribute_category_t** out,
                                      int* count) {
  if (handle == nullptr) return -2;
  if (face == nullptr || image == nullptr || out == nullptr || count == nullptr ||
      image->width < 1 || image->height < 1 || face->points == nullptr || face->point_count < 0)
    return -1;
  return cv_common_guarded("cv_common_attribute_detect_labels", [&]() -> int {
    // Landmarks are stored as x, y, z triples while the crop wants x, y pairs, so z is dropped:
    // point 2 moves from floats 6 and 7 to 4 and 5.
    std::vector<float> xy(static_cast<size_t>(face->point_count) * 2);
    for (int k = 0; k < face->point_count; ++k) {
      xy[2 * static_cast<size_t>(k)] = face->points[3 * k];
      xy[2 * static_cast<size_t>(k) + 1] = face->points[3 * k + 1];
    }
    cv_image_t* raw = nullptr;
    int code = cv_common_align_face_crop(image, xy.data(), face->point_count, &raw, 1);
    if (code != 0) return code;
    ImagePtr crop(raw);
    Values values;
    if ((code = handle->Detect(crop.get(), values)) != 0) return code;
    *out = attribute_results_to_records(values, handle->GetCategories(), count);
    return 0;
  });
}

// Hands the image to the network as it is, without the landmark and crop steps of
// cv_common_attribute_detect_labels, so the caller has to supply a face that is already aligned.
int cv_common_attribute_label_detect_aligned(vizov::AttributeBase* handle,
                                             const cv_image_t* image,
                                             cv_attribute_category_t** out, int* count) {
  if (handle == nullptr) return -2;
  if (image == nullptr || out == nullptr || count == nullptr || image->width < 1 || image->height < 1)
    return -1;
  return cv_common_guarded("cv_common_attribute_label_detect_aligned", [&]() -> int {
    Values values;
    const int code = handle->Detect(image, values);
    if (code != 0) return code;
    *out = attribute_results_to_records(values, handle->GetCategories(), count);
    return 0;
  });
}

void cv_common_attribute_label_release_result(cv_attribute_category_t* result, int count) {
  ReleaseCategories(result, count);
}

void cv_common_attribute_label_destroy(vizov::AttributeBase* handle) { delete handle; }

int cv_common_face_mesh_create(cv_common_model_t package, vizov::FaceMeshBase** out) {
  if (package == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_create", [&]() -> int {
    auto mesh = std::make_unique<vizov::FaceMesh>();
    if (!mesh->Init(static_cast<ModelPackage*>(package))) return -8;
    *out = mesh.release();
    return 0;
  });
}

int cv_common_face_mesh_get_triangles(vizov::FaceMeshBase* mesh, int** out, int* count) {
  // The triangle list belongs to the concrete class, not the base. The cast yields null for a null
  // handle as well as for another mesh type, so both give -2.
  auto* m = dynamic_cast<vizov::FaceMesh*>(mesh);
  if (m == nullptr) return -2;
  if (out == nullptr || count == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_get_triangles", [&]() -> int {
    const auto& faces = m->faces();
    // Three indices per triangle, while count reports triangles: a count of 10 means 30 ints. An
    // empty mesh still gives an array that has to be released, with count 0.
    int* triangles = new int[faces.size() * 3];
    for (size_t i = 0; i < faces.size(); ++i) std::copy(faces[i].begin(), faces[i].end(), triangles + 3 * i);
    *out = triangles;
    *count = static_cast<int>(faces.size());
    return 0;
  });
}

void cv_common_face_mesh_release_triangles(int* triangles) { delete[] triangles; }

int cv_common_face_mesh_detect(vizov::FaceMeshBase* mesh, const cv_landmarks_extra_t* face,
                               cv_landmarks_t* out) {
  if (mesh == nullptr) return -2;
  if (face == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_detect", [&]() { return mesh->Detect(face, out); });
}

int cv_common_face_mesh_detect_with_extra(vizov::FaceMeshBase* mesh,
                                          const cv_landmarks_extra_t* face,
                                          const cv_landmarks_t* extra, cv_landmarks_t* out) {
  if (mesh == nullptr) return -2;
  if (face == nullptr || extra == nullptr || out == nullptr) return -1;
  return cv_common_guarded("cv_common_face_mesh_detect_with_extra",
                           [&]() { return mesh->DetectWithExtra(face, extra, out); });
}

void cv_common_face_mesh_destroy(vizov::FaceMeshBase* mesh) { delete mesh; }

int cv_common_head_pose_create(cv_common_model_t package, doveded::PoseBase** out) {
  return CreatePose<doveded::Pose_21>(package, out, "cv_common_head_pose_create");
}
int cv_common_pose_21_create(cv_common_model_t package, doveded::PoseBase** out) {
  return CreatePose<doveded::Pose_21>(package, out, "cv_common_pose_21_create");
}
int cv_common_pose_106_create(cv_common_model_t package, doveded::PoseBase** out) {
  return CreatePose<doveded::Pose_106>(package, out, "cv_common_pose_106_create");
}
int cv_common_head_pose_106_create(cv_common_model_t package, doveded::PoseBase** out) {
  return CreatePose<doveded::Pose_106>(package, out, "cv_common_head_pose_106_create");
}
int cv_common_pose_21_create_from_file(const char* path, doveded::PoseBase** out) {
  return CreateFromFile(path, out, cv_common_pose_21_create);
}
int cv_common_head_pose_create_from_file(const char* path, doveded::PoseBase** out) {
  return CreateFromFile(path, out, cv_common_head_pose_create);
}
int cv_common_pose_106_create_from_file(const char* path, doveded::PoseBase** out) {
  return CreateFromFile(path, out, cv_common_pose_106_create);
}
int cv_common_head_pose_106_create_from_file(const char* path, doveded::PoseBase** out) {
  return CreateFromFile(path, out, cv_common_head_pose_106_create);
}

int cv_common_pose_estimate(doveded::PoseBase* handle, const float* points, int count,
                            float* angles) {
  return EstimatePose(handle, points, count, angles);
}
int cv_common_pose_estimate_alt(doveded::PoseBase* handle, const float* points, int count,
                                float* angles) {
  return EstimatePose(handle, points, count, angles);
}
void cv_common_pose_destroy(doveded::PoseBase* handle) { delete handle; }
void cv_common_pose_destroy_alt(doveded::PoseBase* handle) { delete handle; }

void cv_common_face_points_106_to_21(const float* points106, float* points21) {
  if (points106 == nullptr || points21 == nullptr) return;
  doveded::points_106_to_21(points106, points21);
}
void cv_common_face_points_106_to_21_alt(const float* points106, float* points21) {
  cv_common_face_points_106_to_21(points106, points21);
}

// Tells the two failures apart: an unsupported count gets its own code, coincident points give -1.
int cv_common_face_rect_from_points(const float* points, int count, cv_rect_t* out) {
  if (points == nullptr || out == nullptr) return -1;
  const int r = RectFromPoints(points, count, out);
  return r == 1 ? static_cast<int>(0x81a10001u) : r;
}

// Same rectangle as the entry above, but both failures become -1.
int cv_common_face_rect_from_points_alt(const float* points, int count, cv_rect_t* out) {
  if (points == nullptr || out == nullptr) return -1;
  return RectFromPoints(points, count, out) == 0 ? 0 : -1;
}

int cv_common_face_eye_distance(const float* points, int count, float* out) {
  if (points == nullptr || out == nullptr || (count != 21 && count != 106)) return -1;
  // The two eye points are neighbours in both layouts: 16 and 17 of 21, or 104 and 105 of 106.
  const int a = count == 21 ? 16 : 104;
  *out = EyeDistance(points, a, a + 1);
  return 0;
}

int cv_common_face_eye_distance_alt(const float* points, int count, float* out) {
  if (points == nullptr || out == nullptr || (count != 21 && count != 106)) return -1;
  const int a = count == 21 ? 16 : 104;
  // For eyes at (100.9, 50) and (40.2, 50.9) the differences 60.7 and -0.9 become 60 and 0, so the
  // result is 60, where the other form gives about 60.71.
  const float dx = static_cast<float>(dz::saturate_f32_to_i32(points[2 * a] - points[2 * a + 2]));
  const float dy = static_cast<float>(dz::saturate_f32_to_i32(points[2 * a + 1] - points[2 * a + 3]));
  *out = std::sqrt(dx * dx + dy * dy);
  return 0;
}

// Tests two point gaps, each divided by the eye distance so that the face's size in the image does
// not matter. out is 1 only when both ratios reach the threshold. With eye distance 60 and
// threshold 0.1, gaps of 9 and 5 give 0.15 and 0.083, hence 0.
int cv_common_face_test_gap_pairs(const float* points106, int* out, float threshold) {
  if (points106 == nullptr || out == nullptr) return -1;
  const float e = EyeDistance(points106, 104, 105);
  if (!(e > 0.f)) return -1;  // coincident eyes: no scale to compare with
  const float r1 = static_cast<float>(GapDistance(points106, 75, 76) / e);
  int pass = r1 >= threshold;
  // Computed only if the first pair passed. Both ratios are rounded to float before they meet the
  // float threshold.
  if (pass) pass = static_cast<float>(GapDistance(points106, 72, 73) / e) >= threshold;
  *out = pass;
  return 0;
}

// Tests the mean of three gaps against the threshold, so unlike the pair test one wide gap can
// make up for a narrow one. Gaps 3, 6 and 9 with eye distance 60 give 18 / 180 = 0.1, which passes
// a threshold of 0.08.
int cv_common_face_test_mean_gap(const float* points106, int* out, float threshold) {
  if (points106 == nullptr || out == nullptr) return -1;
  const float e = EyeDistance(points106, 104, 105);
  // The eye distance is the divisor; zero or NaN gives -1 and leaves out unset.
  if (!(e > 0.f)) return -1;
  const float sum = static_cast<float>(GapDistance(points106, 97, 103)) +
                    static_cast<float>(GapDistance(points106, 98, 102)) +
                    static_cast<float>(GapDistance(points106, 99, 101));
  *out = sum / (3.f * e) >= threshold;
  return 0;
}

// out is 1 when each angle's magnitude is within its own limit, the limit included: -20 passes a
// limit of 25. A NaN angle fails its comparison and gives 0, still with return code 0.
int cv_common_face_test_angles(const float* angles, int* out, float limit0, float limit1,
                               float limit2) {
  if (angles == nullptr || out == nullptr) return -1;
  *out = std::fabs(angles[0]) <= limit0 && std::fabs(angles[1]) <= limit1 &&
         std::fabs(angles[2]) <= limit2;
  return 0;
}

}  // extern "C"
