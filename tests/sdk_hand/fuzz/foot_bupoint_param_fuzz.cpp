// Any bytes as the "parameters" document of a bottom-up key-point package
// and as the "param" document of a foot package, through both Inits; what
// an Init accepts runs once on a small frame with scripted networks.
// Nothing may crash, hang or leak.
#include <cstdint>
#include <string>
#include <vector>

#include "detection/DetectorBUPoint.h"
#include "foot/AlignerFoot.h"
#include "imgproc/cv_common_exception.h"
#include "cv_common_detection.h"
#include "cv_common_model.h"
#include "model_package.h"
#include "scripted_network.h"

namespace {

void PrepareFootFuzz() {
  dz_test::RegisterScriptedNetwork();
  auto& book = dz_test::ScriptBook::Instance();
  book["model"].input_shape = {1, 3, 16, 16};
  book["model"].runs = {{dz_test::MakeBlob("heatmaps", {1, 8, 8, 8}, 0.5f),
                         dz_test::MakeBlob("score", {1, 2, 1, 1}, 0.1f),
                         dz_test::MakeBlob("occlusion", {1, 11, 2, 1})}};
  book["model"].runs[0][0].name = "points";
  book["model"].named = {dz_test::MakeBlob("heatmaps", {1, 8, 8, 8}, 0.5f)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = (PrepareFootFuzz(), true);
  (void)prepared;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> pixels(40 * 30 * 3, 90);
  cv_image_t frame{};
  frame.data = pixels.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = 40;
  frame.height = 30;
  for (const char* entry : {"parameters", "param"}) {
    const std::string bytes = dz_test::WriteDetectorPackage("Foot_fuzz", {{entry, text}}, {"model"});
    ModelPackage package;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (package.LoadFromMemory(b, b + bytes.size()) != 0) continue;
    cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
    if (entry[1] == 'a' && entry[4] == 'm' && entry[5] == 'e') {  // "parameters"
      vizov::detection::DetectorBUPointResult detector;
      if (!detector.Init(&package)) continue;
      // Keep the fuzzed sizes small enough to run.
      if (int64_t{detector.input_width} * detector.input_height > 4096) continue;
      if (detector.size_divisor > 64) continue;
      const auto& f = detector.image_scale_factor;
      if (!f.empty() && (f.front() > 4.f || f.front() / f.back() > 16.f)) continue;
      cv_detection_result_t* out = nullptr;
      int count = 0;
      detector.Detect(&frame, &out, &count);
      cv_common_detection_release_result(out);
    } else {
      try {
        vizov::AlignerFoot aligner(&package, -1);
        vizov::landmarks_result r;
        vizov::landmarks_result* rp = &r;
        std::vector<float> scores;
        aligner.AlignNewTargets(&frame, {{5, 5, 30, 25}}, {1}, &rp, &scores);
      } catch (const CV_Common_Exception&) {
      }
    }
  }
  return 0;
}
