// The converted open face networks through the occlusion aligner: the
// detector network's box on the bundled photograph aligned as a new face (in
// BGR and RGB order), then re-aligned from its own key points as a tracked
// face.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AlignerOcclusion.h"
#include "face_packages.h"
#include "face_reference.h"
#include "model_package.h"
#include "model_resource.h"

namespace {

caffe::NetParameter Member(ModelPackage* p, const std::string& name) {
  protector::EntryPtr e = protector::find_entry(*p->GetEntries(), name);
  caffe::NetParameter net;
  if (e == nullptr || e->Data() == nullptr || !net.ParseFromArray(e->Data(), static_cast<int>(e->Size())))
    ADD_FAILURE() << "member " << name;
  return net;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

TEST(RealModelsOcclusionAligner, PointsLandOnHandLabelledFeatures) {
  const std::string dir = DZ_REAL_MODELS_DIR;
  ASSERT_TRUE(ReadAll(dir + "/ERROR.txt").empty()) << ReadAll(dir + "/ERROR.txt");
  ModelPackage outer;
  ASSERT_EQ(outer.LoadFromFile((dir + "/face_video.model").c_str()), 0)
      << "run scripts/setup-deps.sh, then build the dz_real_models target";
  ModelPackage *detect = nullptr, *align = nullptr;
  ASSERT_EQ(outer.GetSubPackage("face_detect.model", &detect), 0);
  ASSERT_EQ(outer.GetSubPackage("face_align.model", &align), 0);

  const model_convert::RgbImage photo =
      model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  std::vector<unsigned char> bgr = photo.rgb;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
  cv_image_t frame{};
  frame.data = bgr.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = photo.width;
  frame.height = photo.height;
  cv_image_t rgb_frame = frame;
  rgb_frame.data = const_cast<unsigned char*>(photo.rgb.data());
  rgb_frame.pixel_format = CV_PIX_FMT_RGB888;

  // The detector network's own box, decoded as the network-level test does,
  // so both checks start from the same rectangle.
  int w = 0, h = 0;
  double scale = 0;
  const std::vector<float> blob = model_convert::DetectorInput(photo, 128, &w, &h, &scale);
  const auto det = model_convert::RunOnEngine(
      model_convert::ConvertedNet{Member(detect, "blazeface_rpn/rel.prototxt.bin"),
                                  Member(detect, "blazeface_rpn/model.bin"), {}},
      blob, 1, 3, h, w, {"score_s8", "delta_s8", "score_s16", "delta_s16"});
  const std::vector<model_convert::Detection> found = model_convert::DecodeDetector(det, w, h, scale, 0.7);
  ASSERT_FALSE(found.empty());
  const cv_rect_t box{static_cast<int>(found.front().box[0]), static_cast<int>(found.front().box[1]),
                      static_cast<int>(found.front().box[2]), static_cast<int>(found.front().box[3])};

  vizov::AlignerOcclusion aligner(align, 0);
  EXPECT_EQ(aligner.GetAlignmentPointCount(), 106);
  vizov::landmarks_result face, face_rgb;
  vizov::landmarks_result* results[] = {&face};
  aligner.AlignBatch(&frame, {box}, results, 0);
  vizov::landmarks_result* rgb_results[] = {&face_rgb};
  aligner.AlignBatch(&rgb_frame, {box}, rgb_results, 0);

  const nlohmann::json labels =
      nlohmann::json::parse(ReadAll(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json"));
  const std::pair<const char*, int> features[] = {{"left_pupil", 104},       {"right_pupil", 105},
                                                  {"mouth_left_corner", 84}, {"mouth_right_corner", 90},
                                                  {"nose_tip", 46},          {"chin", 16}};
  auto expect_on_labels = [&](const vizov::landmarks_result& r, const char* when) {
    EXPECT_GE(r.score, 5.0f) << when;  // the face flag's logit
    ASSERT_EQ(r.points.size(), 106u) << when;
    for (const auto& [name, index] : features) {
      const double x = r.points[index].x, y = r.points[index].y;
      EXPECT_LE(std::hypot(x - labels[name][0].get<double>(), y - labels[name][1].get<double>()), 4.0)
          << when << ": " << name << " at (" << x << ", " << y << ")";
    }
  };
  expect_on_labels(face, "new face");
  // The same frame in RGB order gives the same patch planes.
  for (size_t i = 0; i < face.points.size(); ++i) {
    EXPECT_NEAR(face_rgb.points[i].x, face.points[i].x, 1e-3);
    EXPECT_NEAR(face_rgb.points[i].y, face.points[i].y, 1e-3);
  }
  // Tracked: re-aligned from its own points on the mean pose.
  aligner.Align(&frame, results, 1);
  expect_on_labels(face, "tracked face");
}

}  // namespace
