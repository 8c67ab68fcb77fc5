// Any bytes as the "parameters" document of a hand package, through every
// reader of it (2D and multi-key-point aligners, fingertip tracker,
// multi-point fingertip aligner); what a reader accepts then runs once on a
// small frame with scripted networks. Nothing may crash or leak.
#include <cstdint>
#include <string>
#include <vector>

#include "align2d/HandMultiKeyPointsAligner.h"
#include "cv_common_exception.h"
#include "cv_common_hand.h"
#include "model_package.h"
#include "scripted_network.h"

namespace {

std::vector<dz_test::ScriptedBlob> Outputs() {
  dz_test::ScriptedBlob box = dz_test::MakeBlob("box", {1, 10, 1, 1}, 3.f);
  dz_test::ScriptedBlob score = dz_test::MakeBlob("score", {1, 2, 1, 1}, 0.5f);
  dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {1, 3, 1, 1}, 0.2f);
  dz_test::ScriptedBlob tips = dz_test::MakeBlob("tips", {1, 10, 1, 1}, 1.f);
  return {box, score, cls, tips};
}

void Prepare() {
  dz_test::RegisterScriptedNetwork();
  auto& book = dz_test::ScriptBook::Instance();
  for (const char* entry : {"track_model", "track_detect_model"}) {
    book[entry].runs = {Outputs()};
    book[entry].input_shape = {1, 3, 16, 16};
    for (const char* name : {"t", "f", "m", "r", "l"})
      book[entry].named.push_back(dz_test::MakeBlob(name, {1, 2, 1, 1}, 0.5f));
  }
}

// The scripted networks record every input they are run on. The scripts
// live across inputs, so without this the records grew with every input:
// each input then looked like a leak to the fuzzer (a heap scan per input)
// and the run index into the script depended on the inputs before it.
struct HandFuzzForgetRuns {
  ~HandFuzzForgetRuns() {
    auto& book = dz_test::ScriptBook::Instance();
    for (const char* entry : {"track_model", "track_detect_model"}) {
      book[entry].inputs.clear();
      book[entry].set_blobs.clear();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = (Prepare(), true);
  (void)prepared;
  const HandFuzzForgetRuns forget;
  const std::string bytes = dz_test::WriteDetectorPackage(
      "Hand_fuzz", {{"parameters", std::string(reinterpret_cast<const char*>(data), size)}},
      {"track_model", "track_detect_model"});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);

  std::vector<uint8_t> pixels(48 * 32 * 3, 100);
  cv_image_t frame{};
  frame.data = pixels.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = 48;
  frame.height = 32;

  handsdk::Hand2dAligner hand;
  handsdk::HandMultiKeyPointsAligner multi;
  for (handsdk::Hand2dAligner* aligner : {&hand, static_cast<handsdk::Hand2dAligner*>(&multi)}) {
    try {
      aligner->Init(&package);
    } catch (const CV_Common_Exception&) {
      continue;
    }
    // Huge accepted inputs cost time, not safety: keep the runs small.
    if (aligner->config().input_size > 256) continue;
    cv_rect_t rect{4, 4, 30, 28};
    vizov::landmarks_result result;
    aligner->AlignRect(&frame, &rect, &result, true);
  }

  cv_fingertip_tracker_t* tracker = nullptr;
  if (cv_common_fingertip_tracker_create(&package, &tracker) == 0) {
    cv_target_t* r = nullptr;
    if (cv_common_fingertip_tracker_track(tracker, &frame, &r) == 0)
      cv_common_fingertip_tracker_release_result(r);
    cv_common_fingertip_tracker_destroy(tracker);
  }
  cv_fingertip_multipoint_t* points = nullptr;
  if (cv_common_fingertip_multipoint_create(&package, &points) == 0) {
    cv_rect_t box{4, 4, 30, 28};
    cv_landmarks_t* r = nullptr;
    if (cv_common_fingertip_multipoint_detect(points, &frame, &box, &r) == 0)
      cv_common_fingertip_multipoint_release_result(r);
    cv_common_fingertip_multipoint_destroy(points);
  }
  return 0;
}
