// The face library's C entries for face analysis: attributes (over the
// verification engine's features or over an attribute network of their own),
// the dense face mesh, head pose, stateless face-point helpers, feature
// blobs, the verification engine and the feature-search handle.
// Codes: 0 success, -1 invalid argument, -2 null handle, -3 out of memory,
// -4 a computation that cannot be done (no model, zero norm) or an unexpected
// failure, -8 a model that does not initialise, 0x81900004 a packed value
// that is not a code 0..511, 0x81a10001 an unsupported point count. No
// exception leaves an entry. Calls on one handle must be serialised.
#pragma once

#include <stdint.h>

#include "cv_common_alignment.h"
#include "cv_common_image_ops.h"
#include "cv_common_model.h"

// Header of a feature blob; (len - 12) / 4 four-byte values follow it.
typedef struct cv_feature_header_t {
  uint32_t flags;    // bit 31: packed; bits 0-19: feature version
  int32_t reserved;  // 0
  int32_t len;       // bytes, header included
} cv_feature_header_t;

typedef struct cv_attribute_label_t {
  char label[32];
  float score;
} cv_attribute_label_t;

typedef struct cv_attribute_category_t {
  char name[32];
  int best;         // first label with the largest score
  int label_count;  // entries of labels
  cv_attribute_label_t* labels;
} cv_attribute_category_t;

typedef struct cv_attribute_batch_t {
  cv_attribute_category_t* categories;
  int count;
} cv_attribute_batch_t;

namespace vizov {
class AttributeBase;
class FaceMeshBase;
}  // namespace vizov
namespace doveded {
class PoseBase;
}  // namespace doveded
namespace verif_engine {
class Engine;
}  // namespace verif_engine
class FeatureDatabase;

extern "C" {

// Attributes over the verification engine's features.
int cv_common_attribute_create(cv_common_model_t package, vizov::AttributeBase** out);
int cv_common_attribute_create_from_file(const char* path, vizov::AttributeBase** out);
// One batch item per image of the record (0 images read as 1).
int cv_common_attribute_detect_batch(vizov::AttributeBase* handle, const cv_image_t* image,
                                     cv_attribute_batch_t** out);
int cv_common_attribute_detect(vizov::AttributeBase* handle, const cv_image_t* image,
                               cv_attribute_category_t** out, int* count);
void cv_common_attribute_release_result(cv_attribute_category_t* result, int count);
void cv_common_attribute_release_batch_result(cv_attribute_batch_t* result, int count);
void cv_common_attribute_destroy(vizov::AttributeBase* handle);

// Attributes over an attribute network.
int cv_common_attribute_label_create(cv_common_model_t package, vizov::AttributeBase** out);
int cv_common_attribute_label_create_from_file(const char* path, vizov::AttributeBase** out);
// face: 21 or 106 points; the face is cut out as an aligned 178 x 218 crop.
int cv_common_attribute_detect_labels(vizov::AttributeBase* handle, const cv_image_t* image,
                                      const cv_landmarks_t* face, cv_attribute_category_t** out,
                                      int* count);
int cv_common_attribute_label_detect_aligned(vizov::AttributeBase* handle,
                                             const cv_image_t* image,
                                             cv_attribute_category_t** out, int* count);
void cv_common_attribute_label_release_result(cv_attribute_category_t* result, int count);
void cv_common_attribute_label_destroy(vizov::AttributeBase* handle);

// Face mesh.
int cv_common_face_mesh_create(cv_common_model_t package, vizov::FaceMeshBase** out);
// out: new[] 3 x count vertex indices; release with
// cv_common_face_mesh_release_triangles.
int cv_common_face_mesh_get_triangles(vizov::FaceMeshBase* mesh, int** out, int* count);
void cv_common_face_mesh_release_triangles(int* triangles);
int cv_common_face_mesh_detect(vizov::FaceMeshBase* mesh, const cv_landmarks_extra_t* face,
                               cv_landmarks_t* out);
int cv_common_face_mesh_detect_with_extra(vizov::FaceMeshBase* mesh,
                                          const cv_landmarks_extra_t* face,
                                          const cv_landmarks_t* extra, cv_landmarks_t* out);
void cv_common_face_mesh_destroy(vizov::FaceMeshBase* mesh);

// Head pose: the 21-point estimator (21 or 106 points) and the 106-point one.
int cv_common_head_pose_create(cv_common_model_t package, doveded::PoseBase** out);
int cv_common_pose_21_create(cv_common_model_t package, doveded::PoseBase** out);
int cv_common_pose_106_create(cv_common_model_t package, doveded::PoseBase** out);
int cv_common_head_pose_106_create(cv_common_model_t package, doveded::PoseBase** out);
int cv_common_pose_21_create_from_file(const char* path, doveded::PoseBase** out);
int cv_common_head_pose_create_from_file(const char* path, doveded::PoseBase** out);
int cv_common_pose_106_create_from_file(const char* path, doveded::PoseBase** out);
int cv_common_head_pose_106_create_from_file(const char* path, doveded::PoseBase** out);
// points: count (x, y) pairs; angles: yaw, pitch, roll in degrees.
int cv_common_pose_estimate(doveded::PoseBase* handle, const float* points, int count,
                            float* angles);
int cv_common_pose_estimate_alt(doveded::PoseBase* handle, const float* points, int count,
                                float* angles);
void cv_common_pose_destroy(doveded::PoseBase* handle);
void cv_common_pose_destroy_alt(doveded::PoseBase* handle);

// Face points (x, y pairs).
void cv_common_face_points_106_to_21(const float* points106, float* points21);
void cv_common_face_points_106_to_21_alt(const float* points106, float* points21);
// count 5, 21 or 106; another count gives 0x81a10001 (the _alt form -1).
int cv_common_face_rect_from_points(const float* points, int count, cv_rect_t* out);
int cv_common_face_rect_from_points_alt(const float* points, int count, cv_rect_t* out);
int cv_common_face_eye_distance(const float* points, int count, float* out);
// Each coordinate difference truncated toward zero first.
int cv_common_face_eye_distance_alt(const float* points, int count, float* out);
int cv_common_face_test_gap_pairs(const float* points106, int* out, float threshold);
int cv_common_face_test_mean_gap(const float* points106, int* out, float threshold);
int cv_common_face_test_angles(const float* angles, int* out, float limit0, float limit1,
                               float limit2);

// Feature blobs.
// out: ((len + 2) / 3) x 4 characters and a NUL.
int cv_common_feature_to_string(const cv_feature_header_t* feature, char* out);
// A new blob from its text form, or null.
cv_feature_header_t* cv_common_feature_from_string(const char* text);
float* cv_common_feature_get_data(cv_feature_header_t* feature);
int cv_common_release_buffer(void* buffer);
int cv_common_feature_release_array(cv_feature_header_t** features, int count);
int cv_common_feature_normalize(cv_feature_header_t* feature);
int cv_common_feature_compress(cv_feature_header_t* feature);
int cv_common_feature_decompress(const cv_feature_header_t* feature, cv_feature_header_t** out);
int cv_common_feature_compare(const cv_feature_header_t* a, const cv_feature_header_t* b,
                              float* score);

// Verification engine.
int cv_common_verify_create(cv_common_model_t package, verif_engine::Engine** out);
int cv_common_verify_create_from_file(const char* path, verif_engine::Engine** out);
int cv_common_verify_clone(verif_engine::Engine* engine, verif_engine::Engine** out);
void cv_common_verify_destroy(verif_engine::Engine* engine);
int cv_common_verify_get_version(verif_engine::Engine* engine, int* out);
int cv_common_verify_get_feature(verif_engine::Engine* engine, const cv_image_t* image,
                                 int compress, cv_feature_header_t** out);
int cv_common_verify_get_feature_batch(verif_engine::Engine* engine, const cv_image_t* image,
                                       int compress, cv_feature_header_t*** out);
int cv_common_verify_get_feature_with_landmarks(verif_engine::Engine* engine,
                                                const cv_image_t* image,
                                                const cv_landmarks_t* faces, int count,
                                                int compress, cv_feature_header_t*** out);
int cv_common_verify_get_feature_length(verif_engine::Engine* engine, int* out);
void cv_common_verify_release_nets(verif_engine::Engine* engine);

// Feature search.
int cv_common_feature_search_create(cv_common_model_t package, FeatureDatabase** out);
int cv_common_feature_search_create_from_file(const char* path, FeatureDatabase** out);
void cv_common_feature_search_destroy(FeatureDatabase* handle);
int cv_common_feature_search_normalize_score(FeatureDatabase* handle, float* out, float score);
int cv_common_feature_score_map(const float* knots, const float* mapped, int count, float* out,
                                float score);
// Blends the new feature into the stored one (same length, both plain).
int cv_common_feature_update(FeatureDatabase* handle, cv_feature_header_t* stored,
                             const cv_feature_header_t* feature, float score);
// type 1 update threshold, 2 low score, 4 weight at score 1, 8 weight at the
// low score.
int cv_common_feature_search_set_param(FeatureDatabase* handle, int type, float value);
int cv_common_feature_search_get_param(FeatureDatabase* handle, int type, float* out);

}  // extern "C"
