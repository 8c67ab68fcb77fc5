// Fuzz input: the scripted network's shapes as in fuzz_scripts.h (both
// network inputs share the input shape; blobs "b0" .. "b10" can be named as
// the shared tensor), then the template network's "param" document. A
// template network that accepts its settings takes templates of two boxes of
// a colour frame and tracks them once. Exceptions that the callers catch are
// fine; crashes, sanitizer reports and hangs are findings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TemplateCore.h"
#include "User_Process_Exception.h"
#include "cv_common_model.h"
#include "fuzz_scripts.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "scripted_network.h"

using face_fuzz::kShapeBytes;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_test::RegisterScriptedNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kShapeBytes) return 0;
  dz_test::ScriptBook::Instance().Clear();
  face_fuzz::Script(data, "track");
  const std::string doc(reinterpret_cast<const char*>(data) + kShapeBytes, size - kShapeBytes);
  const std::string bytes = dz_test::WriteDetectorPackage("M_Template_fuzz", {{"param", doc}}, {"track"});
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
  try {
    vizov::TemplateCore core(&package);
    std::vector<float> angles = {350.f, -30.f};
    const std::vector<cv_rect_t> boxes = {{4, 4, 30, 30}, {-10, 20, 60, 50}};
    if (core.RefineAngle(&image, boxes, angles) != 0) return 0;
    std::vector<vizov::track_state> states;
    if (core.InitTemplate(&image, boxes, angles, states) == 0) core.Track(&image, states);
  } catch (const CV_Common_DEV_Exception&) {
  } catch (const User_Process_Exception&) {
  }
  return 0;
}
