// A frame's result: 4 faces with 134 extra points and 2422-vertex meshes,
// 2 hands, 2 feet and a 320x180 figure mask.
//  - steady copy into the same destination against one memcpy of the bytes
//    the result holds (the bar is 2);
//  - mirror + rotate + resize in place, absolute time (the bar is 0.5 ms);
//  - the mask's quarter turn against cv::rotate.
#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "du_zadero_human_action.h"
#include "dz_bench.h"
#include "human_action/restore_points.h"
#include "utils/image/utils_image.h"

namespace {

constexpr int kFaces = 4, kHands = 2, kFeet = 2, kMeshVertices = 2422;
constexpr int kMaskW = 320, kMaskH = 180;

// Owns all the memory that result points to, including mask, figure and segments inside the object
// itself. A copied Frame would still point into its source, so it is used only through the
// reference from TheFrame.
struct Frame {
  std::vector<du_zadero_face_t> faces = std::vector<du_zadero_face_t>(kFaces);
  std::vector<gx_hand_record_t> hands = std::vector<gx_hand_record_t>(kHands);
  std::vector<gx_foot_record_t> feet = std::vector<gx_foot_record_t>(kFeet);
  std::vector<std::vector<gx_pointf_t>> points;
  std::vector<std::vector<gx_point3f_t>> points3;
  std::vector<du_zadero_face_mesh_t> meshes = std::vector<du_zadero_face_mesh_t>(kFaces);
  std::vector<unsigned char> mask_pixels = std::vector<unsigned char>(kMaskW * kMaskH);
  gx_image_t mask{};
  gx_segment_entry_t figure{};
  gx_segment_set_t segments{};
  du_zadero_human_action_t result{};
  // Bytes held by the result, added up as the parts are built. It sets the size of the memcpy
  // peer, so an array added to the frame has to be counted here too.
  size_t payload = 0;

  gx_pointf_t* Points(int n, std::mt19937& rng) {
    // A list's elements stay at their address while later lists are added, so the returned pointer
    // stays valid. The constructor makes 12 lists here and 8 in Points3, within the reserved 64
    // and 16.
    points.emplace_back(static_cast<size_t>(n));
    for (auto& p : points.back()) p = {float(rng() % 640), float(rng() % 360)};
    payload += sizeof(gx_pointf_t) * static_cast<size_t>(n);
    return points.back().data();
  }
  gx_point3f_t* Points3(int n, std::mt19937& rng) {
    points3.emplace_back(static_cast<size_t>(n));
    for (auto& p : points3.back()) p = {float(rng() % 640), float(rng() % 360), float(rng() % 50)};
    payload += sizeof(gx_point3f_t) * static_cast<size_t>(n);
    return points3.back().data();
  }

  Frame() {
    // The fixed seed gives the same frame in every run.
    std::mt19937 rng(3);
    points.reserve(64);
    points3.reserve(16);
    for (int i = 0; i < kFaces; ++i) {
      du_zadero_face_t& f = faces[static_cast<size_t>(i)];
      f.face106.rect = {100 * i, 50, 100 * i + 80, 130};
      for (auto& p : f.face106.points_array) p = {float(rng() % 640), float(rng() % 360)};
      f.extra_face_points_count = 134;
      f.p_extra_face_points = Points(134, rng);
      du_zadero_face_mesh_t& m = meshes[static_cast<size_t>(i)];
      m.vertex_count = kMeshVertices;
      m.p_vertices = Points3(kMeshVertices, rng);
      m.p_normals = Points3(kMeshVertices, rng);
      m.p_texcoords = Points(kMeshVertices, rng);
      // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so this is the identity.
      for (int k = 0; k < 16; ++k) m.reference_matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
      f.p_face_mesh = &m;
      payload += sizeof(m);
    }
    payload += sizeof(du_zadero_face_t) * kFaces;
    for (auto& h : hands) {
      h.key_points_count = 21;
      h.p_key_points = Points(21, rng);
    }
    payload += sizeof(gx_hand_record_t) * kHands;
    for (auto& f : feet) {
      f.key_points_count = 11;
      f.p_key_points = Points(11, rng);
    }
    payload += sizeof(gx_foot_record_t) * kFeet;
    for (auto& b : mask_pixels) b = static_cast<unsigned char>(rng());
    mask = {mask_pixels.data(), GX_PIX_FMT_GRAY8, kMaskW, kMaskH, kMaskW, 0.0};
    figure.p_segment = &mask;
    // Four times the 320 x 180 mask is 1280 x 720, the frame size the mirror and rotate calls use.
    figure.scale = {4.0f, 4.0f};
    segments.p_figure = &figure;
    payload += mask_pixels.size() + sizeof(mask) + sizeof(figure) + sizeof(segments);
    result.p_face = faces.data();
    result.face_count = kFaces;
    result.p_hand = hands.data();
    result.hand_count = kHands;
    result.p_feet = feet.data();
    result.feet_count = kFeet;
    result.p_segments = &segments;
    payload += sizeof(result);
  }
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_copy_ours(benchmark::State& state) {
  // Starts zeroed, so the first copy finds no earlier arrays in it.
  du_zadero_human_action_t dst{};
  du_zadero_human_action_copy(&TheFrame().result, &dst);  // first copy allocates
  for (auto _ : state) {
    du_zadero_human_action_copy(&TheFrame().result, &dst);
    benchmark::ClobberMemory();
  }
  du_zadero_human_action_delete(&dst);
}

void BM_copy_memcpy(benchmark::State& state) {
  const size_t bytes = TheFrame().payload;
  // Both buffers are filled before the loop, so first-touch page faults stay out of the time. One
  // contiguous block makes this a strict bar, as the real result is spread over many arrays.
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.counters["payload_bytes"] = static_cast<double>(bytes);
}

void BM_mirror_rotate_resize(benchmark::State& state) {
  du_zadero_human_action_t r{};
  // Works on a private copy, because the calls below change the result in place and the other
  // benchmarks share TheFrame.
  du_zadero_human_action_copy(&TheFrame().result, &r);
  int turn = 0;
  for (auto _ : state) {
    du_zadero_human_action_mirror(1280, &r);
    // Alternate the turn and its inverse so the shapes stay the same.
    const bool back = (turn++ & 1) != 0;
    // Even iterations turn by 1 and odd ones by 3, four quarter turns together.
    du_zadero_human_action_rotate(back ? 720 : 1280, back ? 1280 : 720, back ? 3 : 1, 1, &r);
    // The factors 2 and 0.5 cancel over two iterations. Doubling each time would multiply
    // coordinates by 2^128 after 128 iterations, beyond the range of float.
    du_zadero_human_action_resize(back ? 0.5f : 2.0f, &r);
    benchmark::ClobberMemory();
  }
  du_zadero_human_action_delete(&r);
}

void BM_mask_turn_ours(benchmark::State& state) {
  // A copy, so the turns leave the shared mask alone. Both orientations need the same 57600 bytes,
  // so the buffer fits either one.
  std::vector<unsigned char> pixels = TheFrame().mask_pixels;
  gx_image_t image = {pixels.data(), GX_PIX_FMT_GRAY8, kMaskW, kMaskH, kMaskW, 0.0};
  for (auto _ : state) {
    dovoradad::utils_rotate_image_in_place(&image, 1);
    benchmark::ClobberMemory();
  }
}

void BM_mask_turn_opencv(benchmark::State& state) {
  // This setting is process-wide and stays in force for benchmarks that run later.
  cv::setNumThreads(1);
  cv::Mat image(kMaskH, kMaskW, CV_8UC1, TheFrame().mask_pixels.data());
  cv::Mat turned;
  // Until here the header wraps the shared mask. Without the clone, the swap would make that
  // memory the destination of the second turn and overwrite it.
  image = image.clone();
  for (auto _ : state) {
    // In place like ours: the turned mask becomes the next input.
    cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
    // Exchanges only the headers, no pixels. The old input already has the shape of the next
    // output, so after the first turn nothing is allocated.
    cv::swap(image, turned);
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("result_copy_steady", BM_copy_ours, BM_copy_memcpy);
BENCHMARK(BM_mirror_rotate_resize)->Name("result_mirror_rotate_resize")->Unit(benchmark::kMicrosecond);
DZ_BENCH_PAIR("mask_turn_320x180", BM_mask_turn_ours, BM_mask_turn_opencv);
