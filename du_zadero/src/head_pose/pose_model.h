// The head pose model: a small parametric 3-D face (mean shape plus blend
// shapes) with its camera and poses, fitted to the 106 landmarks of a face.
// A C-style library: functions return 0 or -1 and hand records out through
// out-parameters.
//
// Model format (little-endian, no header): int32 N (vertices, N >= 106;
// vertex i pairs with landmark i), int32 K (blend shapes), N x 3 float32 mean
// shape, K blocks of N x 3 float32 blend shapes: 8 + 12*N*(K + 1) bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace solve_pose {

// Model vertices of a fixed landmark subset, in subset order.
struct pose_subset_t {
  int32_t size = 0;
  int32_t K = 0;
  std::vector<float> mean;   // size x 3
  std::vector<float> blend;  // K blocks of size x 3
};

struct pose_model_t {
  int32_t N = 0;
  int32_t K = 0;
  std::vector<float> mean_shape;    // N x 3
  std::vector<float> blend_shapes;  // K x N x 3
  pose_subset_t subset13, subset14;
  std::vector<float> landmarks13;  // 13 x 2
  std::vector<float> landmarks14;  // 14 x 2
  std::vector<float> projected;      // point count x 2
  std::vector<float> projected_ndc;  // point count x 2
  int32_t projected_count = 0;
  bool buffers_pending = true;
  std::vector<float> coefficients;  // K zeros after a fit
  float scale[3] = {0, 0, 0};
  float rotation[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // column-major
  float translation[3] = {0, 0, 0};
  int32_t width = 0, height = 0;
  float prev_pose_perspective[7] = {0, 0, 0, 0, 0, 0, 0};
  // Perspective: P00, P11, P22, P23; orthographic: P00, P11, P03, P13.
  float projection[4] = {0, 0, 0, 0};
  float pose_perspective[7] = {0, 0, 0, 0, 0, 0, 0};
  float prev_pose_orthographic[7] = {0, 0, 0, 0, 0, 0, 0};
  float intrinsics[4] = {0, 0, 0, 0};  // fx, fy, cx, cy in pixels
  float pose_orthographic[7] = {0, 0, 0, 0, 0, 0, 0};
  bool first_frame = true;
  bool orthographic = false;
  bool camera_set = false;  // no fit before pose_model_set_camera
  bool fitted = false;      // no vertex query before a successful fit
};

extern const int kPoseSubset13[13];
extern const int kPoseSubset14[14];

// Builds a model from a record of `size` bytes. -1 (nothing allocated, *out
// untouched) for null arguments, N < 106, K < 0 or a record shorter than its
// counts imply.
int pose_model_create(pose_model_t** out, const void* data, int64_t size);
// The same from a file; "failed to open %s\n" on standard error when it
// cannot be opened.
int pose_model_load(pose_model_t** out, const char* path);
int pose_model_destroy(pose_model_t* model);
// Sets the projection (coefficients of the GL projection matrix) and the
// frame size, restarts the mode's pose and drops the prior.
int pose_model_set_camera(pose_model_t* model, bool orthographic, const float coefficients[4],
                          float width, float height);
int pose_model_reset(pose_model_t* model);

// Fits the model to `count` landmarks (x, y pixel pairs of the 106-point
// layout, 84 <= count <= N). result: scale, rotation row by row, translation.
// -1 (model untouched) for a point that is not finite.
int pose_model_fit(pose_model_t* model, const float* points, int count, float result[13]);
// All N vertices in image pixels (N x 3) after a successful fit; release with
// pose_model_free_vertices.
int pose_model_get_vertices(pose_model_t* model, float** vertices, int* count);
int pose_model_free_vertices(float* vertices);

}  // namespace solve_pose
