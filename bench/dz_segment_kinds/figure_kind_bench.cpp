// The figure kind on 1280x720 video: one frame of the segment kind (input
// preparation, the segmentation engine's steps, mask and entry) with a
// scripted network that hands back a ready map, against 33 ms.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "human_action/segment/GXSegment.h"
#include "scripted_network.h"
#include "utils/log.h"

namespace {

constexpr int kW = 1280, kH = 720;

void BM_figure_frame(benchmark::State& state) {
  dovoradad::Logger::instance().set_threshold(5);
  // A standing figure in the middle third; the map is made once per shape
  // and handed out as a copy (the engine may work on its outputs in place).
  auto cached = std::make_shared<std::unique_ptr<protector::ShadowBlob>>();
  seg_test::SetScript([cached](const protector::ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    std::unique_ptr<protector::ShadowBlob>& blob = *cached;
    if (!blob || blob->shape_[2] != h || blob->shape_[3] != w || blob->shape_[0] != in.shape_[0])
      blob = std::make_unique<protector::ShadowBlob>(
          seg_test::MakeBlob(in.shape_[0], 1, h, w, [w](int, int, int, int x) {
            return x > w / 3 && x < 2 * w / 3 ? 6.0f : -6.0f;
          }));
    return std::map<std::string, protector::ShadowBlob>{{"seg", blob->Clone()}};
  });
  auto package = seg_test::MakePackage(
      R"({"width": 256, "height": 256, "output_name": ["seg"], "max_hwratio": 1})", "", false,
      "M_SegmentFigure");
  GXMattingSegment figure(DU_ZADERO_SEG_BACKGROUND, true);
  if (figure.CreateHandle(&package->package) != 0) {
    state.SkipWithError("no figure handle");
    return;
  }
  figure.m_work_width = kW;
  figure.m_work_height = kH;
  std::vector<unsigned char> bytes(static_cast<size_t>(kW) * kH * 3);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 31) % 253);
  cv_image_t frame{};
  frame.data = bytes.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = kW;
  frame.height = kH;
  frame.stride = 3 * kW;
  for (auto _ : state) {
    const int code = figure.Process(&frame, DU_ZADERO_SEG_BACKGROUND, nullptr, nullptr, 1.0f, 1.0f);
    benchmark::DoNotOptimize(code);
  }
}

void BM_figure_frame_budget(benchmark::State& state) {
  for (auto _ : state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(33000);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
}

}  // namespace

DZ_BENCH_PAIR("figure_kind_frame_1280x720_vs_33ms", BM_figure_frame, BM_figure_frame_budget);
