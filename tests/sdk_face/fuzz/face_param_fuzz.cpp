// Fuzz input: 3 bytes of network input shape (channels 0..3, height and width
// 0..15), 44 bytes of output shapes (eleven blobs of four extents 0..5), then
// the "param" document. An occlusion aligner and a box refiner are built from
// it; each that accepts its settings aligns (or refines) two faces of a colour
// frame once. Exceptions that the callers catch are fine; crashes, sanitizer
// reports and hangs are findings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AlignerOcclusion.h"
#include "Pose.h"
#include "User_Process_Exception.h"
#include "imgproc/cv_common_exception.h"
#include "cv_common_model.h"
#include "model_package.h"
#include "fuzz_scripts.h"
#include "scripted_network.h"

using face_fuzz::kShapeBytes;
using face_fuzz::Script;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_test::RegisterScriptedNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kShapeBytes) return 0;
  dz_test::ScriptBook::Instance().Clear();
  Script(data, "align");
  Script(data, "refine");
  const std::string doc(reinterpret_cast<const char*>(data) + kShapeBytes, size - kShapeBytes);
  const std::string bytes =
      dz_test::WriteDetectorPackage("M_Face_fuzz", {{"param", doc}}, {"align", "refine"});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);

  std::vector<uint8_t> pixels(48 * 40 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29);
  cv_image_t image{};
  image.data = pixels.data();
  image.pixel_format = CV_PIX_FMT_BGR888;
  image.width = 48;
  image.height = 40;
  const std::vector<cv_rect_t> boxes = {{4, 4, 30, 30}, {-10, 20, 60, 50}};
  try {
    vizov::AlignerOcclusion aligner(&package, data[0] & 1);
    vizov::landmarks_result a, c;
    vizov::landmarks_result* results[] = {&a, &c};
    aligner.AlignBatch(&image, boxes, results, 90 * (data[1] % 4));
    aligner.Align(&image, results, 2);
  } catch (const CV_Common_DEV_Exception&) {
  } catch (const User_Process_Exception&) {
  }
  try {
    vizov::Refine refine(&package);
    vizov::refined_box* out = nullptr;
    if (refine.GetRefine(&image, boxes, {10.f, -200.f}, &out) == 0) delete[] out;
  } catch (const CV_Common_DEV_Exception&) {
  }
  return 0;
}
