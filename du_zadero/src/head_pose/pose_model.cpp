/*
 * Creates, loads, configures and frees the head model. A file is read whole and goes through
 * pose_model_create, which checks the record's counts against its length before copying the shapes
 * and extracting two landmark subsets. pose_model_set_camera must follow before a fit, since it
 * supplies the projection, frame size and starting pose; pose_model_reset only marks the next fit
 * as a first frame.
 */
#include "head_pose/pose_model.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dz/regular_file.h"
#include "dz/saturate.h"

namespace solve_pose {

// Entries are vertex numbers, equal to landmark numbers, and their order fixes the row order of
// the subset. Each must stay below 106, the smallest N accepted, or BuildSubset would read past
// the shapes.
const int kPoseSubset13[13] = {78, 79, 43, 44, 45, 46, 49, 82, 83, 55, 58, 52, 61};
const int kPoseSubset14[14] = {52, 73, 55, 58, 76, 61, 78, 79, 43, 44, 45, 46, 49, 16};

namespace {

constexpr int32_t kMinVertices = 106;

// Gathers the chosen vertices into compact arrays, keeping one block per blend shape. For 13
// indices and N = 106, shape 1 of entry 2 (vertex 43) moves from float 3 * (106 + 43) = 447 to 3 *
// (13 + 2) = 45.
template <size_t S>
void BuildSubset(const pose_model_t& m, const int (&indices)[S], pose_subset_t& subset) {
  const size_t size = S, N = static_cast<size_t>(m.N);
  subset.size = static_cast<int32_t>(size);
  subset.K = m.K;
  subset.mean.assign(3 * size, 0.0f);
  subset.blend.assign(3 * size * static_cast<size_t>(m.K), 0.0f);
  for (size_t j = 0; j < size; ++j) {
    const size_t v = static_cast<size_t>(indices[j]);
    std::memcpy(&subset.mean[3 * j], &m.mean_shape[3 * v], 3 * sizeof(float));
    for (size_t k = 0; k < static_cast<size_t>(m.K); ++k)
      std::memcpy(&subset.blend[3 * (k * size + j)], &m.blend_shapes[3 * (k * N + v)],
                  3 * sizeof(float));
  }
}

}  // namespace

int pose_model_create(pose_model_t** out, const void* data, int64_t size) {
  if (!out || !data || size < 8) return -1;
  int32_t N = 0, K = 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::memcpy(&N, bytes, 4);
  std::memcpy(&K, bytes + 4, 4);
  if (N < kMinVertices || K < 0) return -1;
  // 8 + 12*N*(K + 1) <= size, without overflow: N*(K + 1) < 2^62.
  const uint64_t vertices = static_cast<uint64_t>(N) * (static_cast<uint64_t>(K) + 1);
  // Dividing the size avoids overflow in the byte count. N = 106 with K = 1 gives 212 vertices and
  // needs 2552 bytes; a longer record is accepted and its tail ignored.
  if (vertices > static_cast<uint64_t>(size - 8) / 12) return -1;

  pose_model_t* model = new (std::nothrow) pose_model_t;
  if (!model) return -1;
  // The vectors can throw when memory runs out; catching that here frees the half-built model and
  // keeps the interface to return codes.
  try {
    model->N = N;
    model->K = K;
    const size_t meanCount = 3 * static_cast<size_t>(N);
    model->mean_shape.resize(meanCount);
    model->blend_shapes.resize(meanCount * static_cast<size_t>(K));
    std::memcpy(model->mean_shape.data(), bytes + 8, meanCount * sizeof(float));
    if (K > 0)
      std::memcpy(model->blend_shapes.data(), bytes + 8 + meanCount * sizeof(float),
                  model->blend_shapes.size() * sizeof(float));
    BuildSubset(*model, kPoseSubset13, model->subset13);
    BuildSubset(*model, kPoseSubset14, model->subset14);
    model->landmarks13.assign(26, 0.0f);
    model->landmarks14.assign(28, 0.0f);
  } catch (const std::bad_alloc&) {
    delete model;
    return -1;
  }
  *out = model;
  return 0;
}

int pose_model_load(pose_model_t** out, const char* path) {
  if (!out || !path) return -1;
  FILE* file = nullptr;
  uint64_t size = 0;
  if (dz::OpenRegularFile(path, &file, &size) != dz::FileOpen::kOpened) {
    std::fprintf(stderr, "failed to open %s\n", path);
    return -1;
  }
  // The whole file goes through the same checks as a record in memory, so a
  // file shorter than its counts fails instead of leaving shapes unread.
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end and on an error, so the error flag has to be read before the
  // file is closed. An empty file passes here and fails the size check in pose_model_create.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return -1;
  return pose_model_create(out, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The signature matches the deleter of HeadPoseModelHolder, which calls it on the model it owns.
int pose_model_destroy(pose_model_t* model) {
  if (!model) return -1;
  delete model;
  return 0;
}

int pose_model_set_camera(pose_model_t* model, bool orthographic, const float coefficients[4],
                          float width, float height) {
  if (!model || !coefficients) return -1;
  model->buffers_pending = true;
  model->width = dz::saturate_f32_to_i32(width);
  model->height = dz::saturate_f32_to_i32(height);
  std::memcpy(model->projection, coefficients, 4 * sizeof(float));
  // The perspective start pose is written in both modes, the orthographic one and the intrinsics
  // only in orthographic mode.
  const float start_perspective[7] = {1, 0, 0, 0, 0, 0, -15.6f};
  std::memcpy(model->pose_perspective, start_perspective, sizeof(start_perspective));
  model->orthographic = orthographic;
  model->first_frame = true;
  if (orthographic) {
    // Both focal lengths are the mean of the sides: a 720 x 1280 frame gives 1000, with the centre
    // at (360, 640).
    model->intrinsics[0] = model->intrinsics[1] = (width + height) / 2.0f;
    model->intrinsics[2] = width / 2.0f;
    model->intrinsics[3] = height / 2.0f;
    const float start_orthographic[7] = {1, 0, 0, 0, 0, 0, 5.6f};
    std::memcpy(model->pose_orthographic, start_orthographic, sizeof(start_orthographic));
  }
  model->camera_set = true;
  return 0;
}

int pose_model_reset(pose_model_t* model) {
  if (!model) return -1;
  // The stored poses and camera stay; only the flag changes.
  model->first_frame = true;
  return 0;
}

}  // namespace solve_pose
