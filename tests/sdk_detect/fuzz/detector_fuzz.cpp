// Fuzz input: 24 bytes of network output shapes (six blobs of four extents
// 0..7), then the "parameters" document. Every network of the package answers
// with those blobs (also by the names the decoders ask for), and the detector
// runs on a colour and a grey frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DetectionHunter.h"
#include "cv_common_detection.h"
#include "model_package.h"
#include "scripted_network.h"

namespace {

constexpr size_t kShapeBytes = 24;
const char* const kNames[6] = {"s0", "d0", "s1", "d1", "conv", "orient"};
const char* const kNets[4] = {"rpn", "det", "filter", "face_deploy_x48_bbox"};

// The highest index read is 4 * 5 + 3 = 23, so shapes must point at no fewer than kShapeBytes
// bytes. The modulo keeps each extent in 0..7, which bounds a blob's extents at 7 * 7 * 7 * 7 =
// 2401 elements and lets zero extents through.
void Script(const uint8_t* shapes) {
  std::vector<dz_test::ScriptedBlob> blobs;
  uint32_t seed = 7;
  for (int b = 0; b < 6; ++b) {
    std::array<int, 4> shape;
    for (int k = 0; k < 4; ++k) shape[k] = shapes[4 * b + k] % 8;
    dz_test::ScriptedBlob blob = dz_test::MakeBlob(kNames[b], shape);
    for (float& v : blob.values) {
      // The sequence restarts from 7 for each input but runs on across the six blobs, so a given
      // input replays with identical values. The top 16 bits map to -0.5 up to just under 1.5, so
      // scores below zero and above one both occur.
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 16) / 32768.f - 0.5f;
    }
    blobs.push_back(blob);
  }
  for (const char* net : kNets) {
    dz_test::NetworkScript& script = dz_test::ScriptBook::Instance()[net];
    script.runs = {blobs};
    script.named = blobs;
  }
}

void Run(cv_detector_hunter_t* detector, int w, int h, int format, int channels) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * channels);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31);
  cv_image_t image{};
  image.data = pixels.data();
  image.pixel_format = format;
  image.width = w;
  image.height = h;
  cv_detection_result_t* out = nullptr;
  int count = 0;
  // A refused frame is a valid outcome for fuzzed shapes; only success with a negative count stops
  // the run.
  if (cv_common_detection_detect(detector, &image, &out, &count) == 0 && count < 0)
    __builtin_trap();
  cv_common_detection_release_result(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kShapeBytes) return 0;
  static bool registered = [] {
    dz_test::RegisterScriptedNetwork();
    return true;
  }();
  (void)registered;
  // The script book is one shared instance, so scripts of the previous input would carry over
  // without this.
  dz_test::ScriptBook::Instance().Clear();
  Script(data);
  const std::string doc(reinterpret_cast<const char*>(data) + kShapeBytes, size - kShapeBytes);
  const std::string bytes = dz_test::WriteDetectorPackage(
      "M_Hunter_fuzz",
      {{"parameters", doc},
       {"stage2_parameters", R"({"score_threshold": [0, 0, 0.1], "nms_threshold": 0.1})"},
       {"stage2_mean_std", std::string(64, '\1')}},
      {kNets[0], kNets[1], kNets[2], kNets[3]});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  // The backend is chosen after loading and before the detector is created from this package.
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);
  int kind = 0;
  // Neither the result nor the kind is used: the call is here to run the probe on the fuzzed
  // document.
  cv_common_detection_kind_from_package(&package, &kind);
  cv_detector_hunter_t* detector = nullptr;
  if (cv_common_detection_hunter_create(&package, &detector) != 0) return 0;
  Run(detector, 40, 30, CV_PIX_FMT_BGR888, 3);
  Run(detector, 24, 18, CV_PIX_FMT_GRAY8, 1);
  cv_common_detection_hunter_destroy(detector);
  return 0;
}
