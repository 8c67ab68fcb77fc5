// The eyeball aligner and the face mesh model with scripted networks, and
// once each on the engine with random weights.
#include <gtest/gtest.h>

#include <cmath>

#include "EyeballAligner.h"
#include "FaceMesh.h"
#include "ImageResize.h"
#include "detect_test_kit.h"
#include "face_kit.h"
#include "landmark_records.h"
#include "package_writer.h"
#include "random_net.h"

namespace eyeball_mesh_test {
namespace {

using detect_test::json;
using dz_test::MakeBlob;
using dz_test::ScriptedBlob;
using face_test::Blob;
using face_test::FaceRecord;

constexpr int kW = 16;

// Eyes 40 apart at (60 + dx, 50) and (100 + dx, 50).
std::vector<imgbase::Point2f> EyesApart40(float dx, int count = 106) {
  std::vector<imgbase::Point2f> p = face_test::FacePoints(0, 0, count);
  const int i0 = count == 21 ? 16 : 104;
  p[static_cast<size_t>(i0)] = {60 + dx, 50};
  p[static_cast<size_t>(i0 + 1)] = {100 + dx, 50};
  return p;
}

struct Record {
  cv_landmarks_t r{};
  ~Record() { vizov::release_landmarks_record(r); }
};

class EyeballTest : public detect_test::ScriptedTest {
 protected:
  std::unique_ptr<vizov::EyeballAligner> Make(std::vector<std::vector<ScriptedBlob>> runs) {
    dz_test::NetworkScript& s = Script("align");
    s.input_shape = {1, 1, kW, kW};
    s.runs = std::move(runs);
    package_ = std::make_unique<detect_test::Package>(
        "M_Eyeball", std::vector<std::pair<std::string, std::string>>{}, std::vector<std::string>{"align"});
    auto aligner = std::make_unique<vizov::EyeballAligner>();
    EXPECT_TRUE(aligner->Init(package_->get()));
    return aligner;
  }
  std::vector<imgbase::Point2f> AlignAt(vizov::EyeballAligner& a, float dx, int id, int wa = 112,
                                        int count = 106) {
    FaceRecord face(EyesApart40(dx, count));
    return a.Align(&grey_, face.get(), id, wa, 112);
  }
  std::vector<uint8_t> pixels_ = std::vector<uint8_t>(160 * 120, 90);
  cv_image_t grey_ = detect_test::ImageOver(pixels_, 160, 120, CV_PIX_FMT_GRAY8);
  std::unique_ptr<detect_test::Package> package_;
};

TEST_F(EyeballTest, TheEyeMidpointLandsAtTheCropCentre) {
  // The network answers the crop centre (floor(W / 2) - 0.5) and its corner.
  auto aligner = Make({{Blob("eyes", {1, 4, 1, 1}, {7.5f, 7.5f, 0, 0})}});
  const auto eyes = AlignAt(*aligner, 0, -1);
  ASSERT_EQ(eyes.size(), 2u);
  EXPECT_NEAR(eyes[0].x, 80.f, 1e-3);
  EXPECT_NEAR(eyes[0].y, 50.f, 1e-3);
  // One crop pixel is half an image pixel (the record frame is scaled by 2).
  EXPECT_NEAR(eyes[1].x, 76.25f, 1e-3);
  EXPECT_NEAR(eyes[1].y, 46.25f, 1e-3);
  // A 21-point record reads its eyes at 16 and 17.
  const auto from21 = AlignAt(*aligner, 0, -1, 112, 21);
  ASSERT_EQ(from21.size(), 2u);
  EXPECT_NEAR(from21[0].x, 80.f, 1e-3);

  // a = 224: a 2W x H reference patch resized to W x H; the answer maps
  // through the resize first.
  const auto wide = AlignAt(*aligner, 0, -1, 224);
  const auto& in = Script("align").inputs.back().at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 1, kW, kW}));
  float P[9];
  imgbase::get_rect_crop_affine(kW, kW, imgbase::Rect{0, 0, 2 * kW, kW}, 0, P);
  const float rx = P[0] * 7.5f + P[1] * 7.5f + P[2], ry = P[3] * 7.5f + P[4] * 7.5f + P[5];
  // Crop = 2 * image + (5 - (80 * 2 + 5 - 16 + 0.5), -3 - (50 * 2 - 3 - 8 + 0.5)).
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_NEAR(wide[0].x, (rx + 144.5f) / 2, 1e-3);
  EXPECT_NEAR(wide[0].y, (ry + 92.5f) / 2, 1e-3);
}

TEST_F(EyeballTest, TheCropStaysWhileTheEyesMoveLittle) {
  auto aligner = Make({{Blob("eyes", {1, 4, 1, 1}, {7.5f, 7.5f, 7.5f, 7.5f})}});
  // Eye distance 40: a 1 px move of both gives d = 2 / 40.1, kept; the next
  // frames compare against the first: 2 px is d = 4 / 40.1, kept; 3 px is
  // d = 6 / 40.1, re-cropped.
  const float expect[] = {80, 80, 80, 83};
  for (int step = 0; step < 4; ++step) {
    const auto eyes = AlignAt(*aligner, static_cast<float>(step), 5);
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_NEAR(eyes[0].x, expect[step], 1e-3) << step;
  }
  // The re-crop at 3 px also moved the eyes compared with: 3.5 px is half a
  // pixel from them, kept.
  EXPECT_NEAR(AlignAt(*aligner, 3.5f, 5)[0].x, 83.f, 1e-3);
  // Id -1 follows every move.
  EXPECT_NEAR(AlignAt(*aligner, 1, -1)[0].x, 81.f, 1e-3);
  // Just past the limit: 2.025 px of both gives d = 4.05 / 40.1 = 0.101,
  // re-cropped (the distance plus 0.1, not more, in the divisor).
  ASSERT_EQ(AlignAt(*aligner, 0, 6).size(), 2u);
  EXPECT_NEAR(AlignAt(*aligner, 2.025f, 6)[0].x, 82.025f, 1e-3);
}

TEST_F(EyeballTest, UnusableInputsGiveNoPoints) {
  auto aligner = Make({{Blob("eyes", {1, 4, 1, 1}, {})}, {Blob("eyes", {1, 2, 1, 1}, {})}, {}});
  FaceRecord face50(face_test::FacePoints(0, 0, 50));
  const float singular[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  FaceRecord flat(face_test::FacePoints(), singular);
  FaceRecord face(face_test::FacePoints());
  EXPECT_TRUE(aligner->Align(&grey_, face50.get(), -1, 112, 112).empty());
  EXPECT_TRUE(aligner->Align(&grey_, flat.get(), -1, 112, 112).empty());
  EXPECT_TRUE(aligner->Align(&grey_, face.get(), -1, 0, 112).empty());
  EXPECT_TRUE(aligner->Align(&grey_, face.get(), -1, 112, 1 << 30).empty());  // patch too large
  EXPECT_EQ(aligner->Align(&grey_, face.get(), -1, 112, 112).size(), 2u);
  EXPECT_TRUE(aligner->Align(&grey_, face.get(), -1, 112, 112).empty());  // 2 values
  EXPECT_TRUE(aligner->Align(&grey_, face.get(), -1, 112, 112).empty());  // no output
  EXPECT_EQ(Script("align").inputs.size(), 3u);
}

class FaceMeshTest : public detect_test::ScriptedTest {
 protected:
  std::unique_ptr<vizov::FaceMesh> Make(int n, const json& settings, std::vector<ScriptedBlob> outputs) {
    dz_test::NetworkScript& s = Script("align");
    s.input_shape = {1, 2 * n, 1, 1};
    s.runs = {std::move(outputs)};
    package_ = std::make_unique<detect_test::Package>(
        "M_Mesh", std::vector<std::pair<std::string, std::string>>{{"param", settings.dump()}},
        std::vector<std::string>{"align"});
    auto mesh = std::make_unique<vizov::FaceMesh>();
    return mesh->Init(package_->get()) ? std::move(mesh) : nullptr;
  }
  json Settings() { return {{"faces", {{0, 1, 2}, {1, 2, 3}}}, {"crop_padding_ratio", "0.2"}}; }
  // Points 40 wide (100 .. 140) and 60 tall (50 .. 110), in the record frame.
  std::vector<imgbase::Point2f> Spread(int count) {
    std::vector<imgbase::Point2f> p(static_cast<size_t>(count), imgbase::Point2f{120, 80});
    p[0] = {100, 50};
    p[1] = {140, 110};
    return p;
  }
  std::unique_ptr<detect_test::Package> package_;
};

TEST_F(FaceMeshTest, VerticesAreScaledBackAndMappedIntoTheImage) {
  // Square: side 60 from (90, 50). Vertex 0 is (30, 40, 8) before the face
  // matrix a = d = 2, tx = 10, ty = 20 maps it to (10, 10, 4).
  auto mesh = Make(106, Settings(),
                   {Blob("mesh", {1, 3, 4, 1}, {-1.f, 0.5f, 0, 0, -1.f / 6, 0, 0, 0, 8.f / 60, 0, 0, 0})});
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->crop_padding_ratio(), 0.14f);  // a string is not a number
  EXPECT_EQ(mesh->faces().size(), 2u);
  const float matrix[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<imgbase::Point2f> spread = Spread(106);
  for (auto& p : spread) p = {(p.x - 10) / 2, (p.y - 20) / 2};  // the record holds 2 x + (10, 20)
  FaceRecord face(spread, matrix);
  Record out;
  ASSERT_EQ(mesh->Detect(face.get(), &out.r), 0);
  ASSERT_EQ(out.r.point_count, 4);
  EXPECT_NEAR(out.r.points[0], 10.f, 1e-4);
  EXPECT_NEAR(out.r.points[1], 10.f, 1e-4);
  EXPECT_NEAR(out.r.points[2], 4.f, 1e-4);
  // The input: x values in [1/6, 5/6], y values in [0, 1].
  const auto& in = Script("align").inputs.at(0).at(0);
  EXPECT_EQ(in.shape, (std::array<int, 4>{1, 212, 1, 1}));
  EXPECT_NEAR(in.FloatAt(0), 1.f / 6, 1e-6);
  EXPECT_NEAR(in.FloatAt(1), 5.f / 6, 1e-6);
  EXPECT_NEAR(in.FloatAt(106), 0.f, 1e-6);
  EXPECT_NEAR(in.FloatAt(107), 1.f, 1e-6);
  // The face turned by 90 degrees: M = [0 -2 10; 2 0 20] holds the same
  // points, and vertex 0 at (30, 40) comes back to the image's (10, -10).
  const float turned[9] = {0, -2, 10, 2, 0, 20, 0, 0, 1};
  std::vector<imgbase::Point2f> back = Spread(106);
  for (auto& p : back) p = {(p.y - 20) / 2, -(p.x - 10) / 2};
  FaceRecord turned_face(back, turned);
  Record turned_out;
  ASSERT_EQ(mesh->Detect(turned_face.get(), &turned_out.r), 0);
  EXPECT_NEAR(turned_out.r.points[0], 10.f, 1e-4);
  EXPECT_NEAR(turned_out.r.points[1], -10.f, 1e-4);
  EXPECT_NEAR(turned_out.r.points[2], 4.f, 1e-4);

  FaceRecord short_face(Spread(105), identity);
  Record untouched;
  EXPECT_EQ(mesh->Detect(short_face.get(), &untouched.r), -1);
  EXPECT_EQ(untouched.r.points, nullptr);
  const float singular[9] = {0, 0, 10, 0, 0, 20, 0, 0, 1};
  FaceRecord flat(Spread(106), singular);
  EXPECT_EQ(mesh->Detect(flat.get(), &untouched.r), -1);
  FaceRecord point(std::vector<imgbase::Point2f>(106, imgbase::Point2f{3, 3}), identity);
  EXPECT_EQ(mesh->Detect(point.get(), &untouched.r), -1);  // side 0
}

TEST_F(FaceMeshTest, PointSelectionsAndTheExtraForm) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // 244 input points: 0 .. 217, then 256 .. 281.
  auto mesh244 = Make(244, Settings(), {Blob("mesh", {1, 3, 4, 1}, {})});
  ASSERT_TRUE(mesh244);
  std::vector<imgbase::Point2f> p282 = Spread(282);
  p282[256] = {130, 60};
  FaceRecord face282(p282, identity);
  Record out;
  ASSERT_EQ(mesh244->Detect(face282.get(), &out.r), 0);
  EXPECT_NEAR(Script("align").inputs.at(0).at(0).FloatAt(218), 40.f / 60, 1e-6);
  FaceRecord face106(Spread(106), identity);
  Record none;
  EXPECT_EQ(mesh244->Detect(face106.get(), &none.r), -1);  // needs 282 points

  // 108 input points = 106 face points + 1 extra point + the scalar slot.
  auto mesh108 = Make(108, Settings(), {Blob("mesh", {1, 3, 4, 1}, {})});
  ASSERT_TRUE(mesh108);
  std::vector<float> extra_xyz = {120, 110, 0};
  cv_landmarks_t extra{};
  extra.points = extra_xyz.data();
  extra.point_count = 1;
  extra.score = 3.f;
  extra.label_score = 5.f;
  Record with_extra;
  ASSERT_EQ(mesh108->DetectWithExtra(face106.get(), &extra, &with_extra.r), 0);
  const auto& in = Script("align").inputs.back().at(0);
  EXPECT_NEAR(in.FloatAt(106), 0.5f, 1e-6);     // the extra point's x
  EXPECT_NEAR(in.FloatAt(107), 0.3f, 1e-6);     // score / 10
  EXPECT_NEAR(in.FloatAt(108 + 106), 1.f, 1e-6);  // its y
  EXPECT_NEAR(in.FloatAt(215), 0.5f, 1e-6);     // label score / 10
  EXPECT_EQ(mesh108->extra_points().size(), 1u);
  // Extra points are image points: under the face matrix 2 x + (10, 20) the
  // image's (55, 45) is the record's (120, 110) above.
  const float scaled[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  std::vector<imgbase::Point2f> half = Spread(106);
  for (auto& p : half) p = {(p.x - 10) / 2, (p.y - 20) / 2};
  FaceRecord scaled_face(half, scaled);
  std::vector<float> image_xyz = {55, 45, 0};
  extra.points = image_xyz.data();
  Record mapped;
  ASSERT_EQ(mesh108->DetectWithExtra(scaled_face.get(), &extra, &mapped.r), 0);
  EXPECT_NEAR(Script("align").inputs.back().at(0).FloatAt(106), 0.5f, 1e-6);
  EXPECT_NEAR(Script("align").inputs.back().at(0).FloatAt(108 + 106), 1.f, 1e-6);
  extra.point_count = 2;
  extra_xyz.insert(extra_xyz.end(), {1, 1, 0});
  extra.points = extra_xyz.data();
  EXPECT_EQ(mesh108->DetectWithExtra(face106.get(), &extra, &none.r), -1);  // 106 - 1 points
  EXPECT_EQ(mesh108->Detect(face106.get(), &none.r), -1);  // 108 is no selection

  // An output with fewer than 3 planes.
  auto flat = Make(106, Settings(), {Blob("mesh", {1, 2, 4, 1}, {})});
  EXPECT_EQ(flat->Detect(face106.get(), &none.r), -1);
}

TEST_F(FaceMeshTest, InitNeedsFacesInsideTheMesh) {
  const std::vector<ScriptedBlob> outputs = {Blob("mesh", {1, 3, 4, 1}, {})};
  EXPECT_FALSE(Make(106, json{{"crop_padding_ratio", 0.2}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{0, 1, 4}}}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{0, 1}}}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{0, -1, 2}}}}, outputs));
  // A closing region table: marker -1 and a range of the list's entries,
  // whatever the vertex count.
  EXPECT_TRUE(Make(106, json{{"faces", {{0, 1, 3}, {-1, 0, 1}, {-1, 1, 1}}}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{0, 1, 3}, {-1, 0, 3}}}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{0, 1, 3}, {-1, -1, 1}}}}, outputs));
  EXPECT_FALSE(Make(106, json{{"faces", {{-2, 0, 1}}}}, outputs));
  // A corner at 0, -1, the int32 limits, one past the four vertices and past
  // int32 (which saturates to the limit).
  const std::pair<double, bool> corners[] = {{0, true},           {3, true},
                                             {-1, false},         {-2147483648.0, false},
                                             {2147483647.0, false}, {4, false},
                                             {2147483648.0, false}, {1e12, false}};
  for (const auto& [corner, loads] : corners)
    EXPECT_EQ(static_cast<bool>(Make(106, json{{"faces", {{0, corner, 2}}}}, outputs)), loads) << corner;
  auto mesh = Make(106, json{{"faces", {{0, 1, 3}}}, {"crop_padding_ratio", 0.2}}, outputs);
  ASSERT_TRUE(mesh);
  EXPECT_FLOAT_EQ(mesh->crop_padding_ratio(), 0.2f);
}

TEST(EyeballAndMeshOnEngine, RandomWeightNetworks) {
  std::vector<uint8_t> grey(160 * 120);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7 % 251);
  const cv_image_t frame = detect_test::ImageOver(grey, 160, 120, CV_PIX_FMT_GRAY8);
  FaceRecord face(face_test::FacePoints());
  detect_test::Net eye_net("data", {1, 1, 32, 32});
  eye_net.Conv("conv1", "data", 1, 4, 4, 4, 0);
  eye_net.Relu("conv1");
  eye_net.Conv("eyes", "conv1", 4, 4, 8, 1, 0);
  face_test::EnginePackage eye_package("M_Eyeball_engine", json(), {{"align", &eye_net}});
  ASSERT_EQ(eye_package.loaded(), 0);
  vizov::EyeballAligner eyeball;
  ASSERT_TRUE(eyeball.Init(eye_package.get()));
  for (int a : {112, 160}) {
    const auto eyes = eyeball.Align(&frame, face.get(), 1, a, 112);
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_TRUE(std::isfinite(eyes[0].x) && std::isfinite(eyes[1].y));
  }

  detect_test::Net mesh_net("data", {1, 212, 1, 1});
  mesh_net.Conv("mesh", "data", 212, 30, 1, 1, 0);  // 3 x 10 vertices
  face_test::EnginePackage mesh_package("M_Mesh_engine", json{{"faces", {{0, 0, 0}}}},
                                        {{"align", &mesh_net}});
  ASSERT_EQ(mesh_package.loaded(), 0);
  vizov::FaceMesh mesh;
  ASSERT_TRUE(mesh.Init(mesh_package.get()));
  Record out;
  // (1, 30, 1, 1) has one vertex per value of its third dimension: 1 vertex.
  ASSERT_EQ(mesh.Detect(face.get(), &out.r), 0);
  EXPECT_GE(out.r.point_count, 1);
  for (int i = 0; i < 3 * out.r.point_count; ++i) EXPECT_TRUE(std::isfinite(out.r.points[i]));
}

}  // namespace
}  // namespace eyeball_mesh_test
