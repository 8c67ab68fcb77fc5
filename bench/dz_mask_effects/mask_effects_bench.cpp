// The ribbon against cv::findContours on the same 320x180 figure mask (the
// ribbon does the search and more, so the ratio bounds its overhead), and
// the head animation's frame of work: update (matrices and four face copies
// with their meshes) and the merge into a copy of the detection.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <vector>

#include "dz_bench.h"
#include "human_action/result_copy.h"
#include "mask_effects/background_edge_ribbon.h"
#include "mask_effects/head_animation_module.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kW = 320, kH = 180;

// A figure: a head disc over a shoulder block touching the bottom.
std::vector<uint8_t> FigureMask() {
  // The disc fills rows 26 to 94 and the block starts at row 101, so the two regions don't touch.
  // The block's half-width limit grows from 90 - 79 / 4 = 71 at row 101 to 90 at row 179.
  std::vector<uint8_t> mask(kW * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool head = std::hypot(x - 160.0, y - 60.0) < 35.0;
      const bool body = y > 100 && std::abs(x - 160) < 90 - (180 - y) / 4;
      mask[static_cast<size_t>(y * kW + x)] = head || body ? 255 : 0;
    }
  return mask;
}

void BM_ribbon(benchmark::State& state) {
  const std::vector<uint8_t> mask = FigureMask();
  for (auto _ : state) {
    // Built and destroyed inside the loop, so its allocations are timed, as are those of the
    // peer's matrix and contours.
    EdgeRibbon ribbon = BuildEdgeRibbon(mask.data(), kW, kH, kW, 30, false);
    benchmark::DoNotOptimize(ribbon.positions.data());
  }
}

void BM_find_contours(benchmark::State& state) {
  const std::vector<uint8_t> mask = FigureMask();
  for (auto _ : state) {
    cv::Mat binary(kH, kW, CV_8UC1);
    // Inverts the mask, so the background is what gets traced. The flat index works because a
    // newly created Mat has no padding between rows.
    for (int i = 0; i < kW * kH; ++i) binary.data[i] = mask[static_cast<size_t>(i)] < 128 ? 255 : 0;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    benchmark::DoNotOptimize(contours.data());
  }
}

DZ_BENCH_PAIR("sticker_flow_ribbon_320x180", BM_ribbon, BM_find_contours);

void BM_head_animation_frame(benchmark::State& state) {
  // The segment structs only point at one another and at these pixels, so all of them stay as
  // locals until the loop has ended.
  std::vector<uint8_t> headPixels(64 * 64, 255);
  gx_image_t headImage{headPixels.data(), GX_PIX_FMT_GRAY8, 64, 64, 64, 0.0};
  gx_segment_entry_t head{};
  head.p_segment = &headImage;
  head.scale = {4, 4};
  head.face_id = 1;
  gx_segment_set_t set{};
  set.p_head_segment = &head;
  set.head_segment_count = 1;
  du_zadero_human_action_t detection{};
  detection.p_segments = &set;
  detection.face_count = 1;
  detection.p_face = new du_zadero_face_t[1]();
  du_zadero_face_t& face = detection.p_face[0];
  // Equal to head.face_id above, which ties the head segment to this face.
  face.face106.ID = 1;
  for (int k = 0; k < 106; ++k) face.face106.points_array[k] = {500.0f + k, 300.0f + k % 17};
  face.p_face_mesh = new du_zadero_face_mesh_t();
  // Must equal the length of both arrays allocated below.
  face.p_face_mesh->vertex_count = 2422;
  face.p_face_mesh->p_vertices = new gx_point3f_t[2422]();
  face.p_face_mesh->p_normals = new gx_point3f_t[2422]();
  // Indices 0, 5, 10 and 15 are the diagonal, giving an identity matrix.
  for (int i = 0; i < 16; ++i) face.p_face_mesh->reference_matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;

  auto common = std::make_shared<HeadAnimationCommon>();
  // Runs on the shared state before the module receives it.
  GXHeadAnimationCommon::selectHeadFace(*common, &detection);
  GXInsideHeadAnimationModule module(nullptr, nullptr, common);
  Json animations = Json::array(), ids = Json::array();
  // The four heads cross over: c = 0 moves in x from -1.5 to 1.5, while c = 3 moves from 1.5 to
  // -1.5 and turns from 30 to -30. Each id also goes into ids, which the group below lists as its
  // children.
  for (int c = 0; c < 4; ++c) {
    animations.push_back(Json{{"id", c}, {"loop", 0}, {"key_frames",
        {Json{{"time", 0}, {"transform", {{"visible", true}, {"position", {{"x", c - 1.5}, {"y", 0.2}}}, {"scale", 0.8}, {"rotate", 10 * c}}}},
         Json{{"time", 1000}, {"transform", {{"visible", true}, {"position", {{"x", 1.5 - c}, {"y", 0}}}, {"scale", 1.2}, {"rotate", -10 * c}}}}}}});
    ids.push_back(c);
  }
  module.parseJson(Json{{"head_animations", animations},
                        {"group_head", {Json{{"delay", 0}, {"child_id", ids}, {"loop", 0},
                                             {"key_frames", {Json{{"time", 0}, {"transform", {{"visible", true}, {"position", {{"x", 0}, {"y", 0}}}, {"scale", 1}, {"rotate", 0}}}}}}}}}},
                   "3.0");
  module.updateInstances(&detection);
  GXEventList events;
  GXPlayingParam playing;
  // Playback starts only once the animations are parsed and the instances updated.
  module.setInstanceState(GX_STATE_PLAYING, &playing, events, 1);
  int frame = 0;
  for (auto _ : state) {
    // Emptied each round so events don't pile up over the iterations.
    events.clear();
    module.update(++frame, 1280, 720, &detection, events, 0, 33.0f);
    // A new copy every round, because the merge changes the result it is given and detection must
    // stay the same for the next update. Allocating, copying and freeing it are all part of the
    // measured time.
    du_zadero_human_action_t merged{};
    merged.face_count = 1;
    merged.p_face = new du_zadero_face_t[1]();
    dovoradad::copy_face_array(merged.p_face, detection.p_face, 1);
    module.appendAnimatedFaces(&merged, nullptr);
    benchmark::DoNotOptimize(merged.p_face);
    // Frees by the pointer and count merged holds after the merge, not by the single face set
    // above.
    dovoradad::free_face_array(&merged.p_face, &merged.face_count);
  }
  state.counters["copies"] = module.copyCount();
  dovoradad::free_face_array(&detection.p_face, &detection.face_count);
}

// Registered without a peer, so it reports a plain time. The name stands for four animations on a
// mesh of 2422 vertices.
BENCHMARK(BM_head_animation_frame)->Name("head_animation_update_merge_4x2422")->Unit(benchmark::kMicrosecond);

}  // namespace
