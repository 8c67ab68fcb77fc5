// Fuzz input: the network shapes of fuzz_scripts.h, then one settings
// document used as "param" of every part aligner, the deep aligner and the
// face mesh model, and as "parameters" of the cascade box tracker. Each model
// that initialises runs one call on a synthetic face; the tracker tracks two
// boxes once. Crashes, sanitizer reports and hangs are findings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AlignmentDeep.h"
#include "AlignmentLandmarkMouthMask.h"
#include "AlignmentLandmarkParts.h"
#include "August.h"
#include "EyeballAligner.h"
#include "FaceMesh.h"
#include "User_Process_Exception.h"
#include "cv_common_model.h"
#include "fuzz_scripts.h"
#include "imgproc/cv_common_exception.h"
#include "landmark_records.h"
#include "model_package.h"

// Runs a series of face models one after another on a single in-memory package whose networks all
// answer with the same scripted shapes. A model that refuses the settings is skipped and the next
// one still gets its turn, so one input can exercise several parsers. The part aligners, masks,
// eyeball aligner, mesh and tracker report refusal by a return value, while the deep aligner may
// throw. Whatever a successful call returns is released before the next model starts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dz_test::RegisterScriptedNetwork();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This also guarantees that data[0] to data[2], read again further down, exist.
  if (size < face_fuzz::kShapeBytes) return 0;
  dz_test::ScriptBook::Instance().Clear();
  // The same list names the scripts and the networks in the package, so the two cannot drift
  // apart.
  const char* nets[] = {"align", "segmentation", "arkit", "part1", "part2", "regressor"};
  for (const char* n : nets) face_fuzz::Script(data, n);
  const std::string doc(reinterpret_cast<const char*>(data) + face_fuzz::kShapeBytes,
                        size - face_fuzz::kShapeBytes);
  const std::string bytes = dz_test::WriteDetectorPackage(
      "M_Face_parts_fuzz", {{"param", doc}, {"parameters", doc}},
      std::vector<std::string>(std::begin(nets), std::end(nets)));
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (package.LoadFromMemory(b, b + bytes.size()) != 0) return 0;
  cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr);

  std::vector<uint8_t> pixels(64 * 48);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29);
  cv_image_t image{};
  image.data = pixels.data();
  image.pixel_format = CV_PIX_FMT_GRAY8;
  image.width = 64;
  image.height = 48;
  std::vector<float> xyz;
  // 282 points of x, y, z, with x below 40 and y below 30, so they lie inside the 64 by 48 image.
  for (int i = 0; i < 282; ++i) xyz.insert(xyz.end(), {static_cast<float>(i % 40), static_cast<float>(i % 30), 0.f});
  cv_landmarks_extra_t face{};
  const float m[9] = {1, 0, static_cast<float>(data[0] % 8), 0, 1, 0, 0, 0, 1};
  std::copy(m, m + 9, face.transform);
  face.extra_points = xyz.data();
  // An odd byte gives 282 points and an even one 106. The buffer holds 282 either way, so both
  // counts stay within it.
  face.extra_point_count = data[1] & 1 ? 282 : 106;

  const std::vector<std::function<vizov::AlignmentLandmarkBase*()>> parts = {
      [] { return new vizov::AlignmentLandmarkEyebrow(); }, [] { return new vizov::AlignmentLandmarkEyelid(); },
      [] { return new vizov::AlignmentLandmarkIris(); },    [] { return new vizov::AlignmentLandmarkMouth(); },
      [] { return new vizov::AlignmentLandmarkTongue(); },  [] { return new vizov::AlignmentLandmarkArkit(); }};
  for (const auto& make : parts) {
    std::unique_ptr<vizov::AlignmentLandmarkBase> aligner(make());
    if (!aligner->Init(&package)) continue;
    cv_landmarks_t out{};
    if (aligner->Align(&image, &face, 3, &out)) vizov::release_landmarks_record(out);
  }
  vizov::AlignmentLandmarkMouthMask mask;
  if (mask.Init(&package)) {
    cv_image_t map{};
    float origin[2], f[9], inv[9];
    if (mask.DetectMask(&image, &face, 1, &map, origin)) delete[] map.data;
    // Cleared so that the second call does not start out with a pointer that was just deleted.
    map = cv_image_t{};
    if (mask.DetectProbabilityMap(&image, &face, 1, &map, f, inv)) delete[] map.data;
  }
  vizov::EyeballAligner eyeball;
  if (eyeball.Init(&package)) eyeball.Align(&image, &face, 1, 112 + data[2] % 200, 112);
  vizov::FaceMesh mesh;
  if (mesh.Init(&package)) {
    cv_landmarks_t out{};
    if (mesh.Detect(&face, &out) == 0) vizov::release_landmarks_record(out);
  }
  try {
    vizov::AlignerDeep deep(&package);
    vizov::landmarks_result a, c;
    vizov::landmarks_result* results[] = {&a, &c};
    // The same byte also chose the point count: 5 gives 282 points and a turn of 90 degrees. The
    // second box reaches past the left and bottom edges of the image.
    deep.AlignBatch(&image, {{4, 4, 30, 30}, {-10, 20, 60, 50}}, results, 90 * (data[1] % 4));
    // Starts from the results that AlignBatch has just written, so it has to come second.
    deep.Align(&image, results, 2);
  } catch (const CV_Common_DEV_Exception&) {
  } catch (const User_Process_Exception&) {
  }
  vizov::august::August august;
  if (august.Init(&package)) {
    vizov::august::august_box box;
    // Between 20 and 69, so the box can end beyond the image's width of 64.
    box.right = 20 + data[2] % 50;
    box.bottom = 30;
    vizov::august::august_box edge = box;
    edge.left = -15;
    august.set_box_cache({box, edge}, true);
    // Track runs only after both the boxes and the image cache have been set.
    august.update_image_cache(&image);
    std::vector<std::vector<float>> marks;
    august.Track(&image, &marks);
  }
  return 0;
}
