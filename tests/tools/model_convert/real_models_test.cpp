// The open face networks as converted by the build (build/*/real_models):
// the packages' names and entries, each network on the engine (through the
// package's network model) against OpenCV DNN on the same description, and
// the networks' answers on the bundled photograph against hand-labelled
// positions. A missing or damaged model cache fails these tests.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "caffe_model.h"
#include "caffe_model_mvr.h"
#include "cv_common_model.h"
#include "engine_config.h"
#include "face_reference.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/pnp_solver.h"
#include "model_package.h"
#include "model_resource.h"
#include "mvrwrapper/net.h"
#include "opencv_peer.h"
#include "shadow_blob.h"
#include "tfjs_kit.h"

namespace real_models_test {
namespace {

using model_convert::Detection;
using model_convert::RgbImage;

::testing::AssertionResult PackagesReady() {
  const std::string dir = DZ_REAL_MODELS_DIR;
  const std::string error = tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt");
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  if (tfjs_kit::ReadFileOrEmpty(dir + "/face_video.model").empty()) {
    return ::testing::AssertionFailure() << dir << "/face_video.model is missing: run scripts/setup-deps.sh, "
                                         << "then build the dz_real_models target";
  }
  return ::testing::AssertionSuccess();
}

nlohmann::json Labels() {
  return nlohmann::json::parse(
      tfjs_kit::ReadFileOrEmpty(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json"));
}

double IoU(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]), h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
  if (w <= 0 || h <= 0) return 0.0;
  const double area = [](const std::array<double, 4>& r) { return (r[2] - r[0]) * (r[3] - r[1]); }(a);
  return w * h / (area + (b[2] - b[0]) * (b[3] - b[1]) - w * h);
}

// The photograph centred in a grey 1280 x 720 frame.
RgbImage InFrame(const RgbImage& photo) {
  RgbImage f{1280, 720, std::vector<unsigned char>(1280 * 720 * 3, 96)};
  const int x0 = (1280 - photo.width) / 2, y0 = (720 - photo.height) / 2;
  for (int y = 0; y < photo.height; ++y) {
    std::copy_n(&photo.rgb[static_cast<size_t>(y) * photo.width * 3], photo.width * 3,
                &f.rgb[(static_cast<size_t>(y + y0) * 1280 + x0) * 3]);
  }
  return f;
}

// The face package is loaded once for the suite (the tests only read it),
// its networks set to their fixed convolution algorithm order: choosing them
// by timing costs more than the few forwards of a test.
class RealModels : public ::testing::Test {
 protected:
  struct Shared {
    ModelPackage outer;
    EngineConfig config{};
    int loaded = -1;
    RgbImage photo;
  };
  static void SetUpTestSuite() {
    shared_ = new Shared;
    if (!PackagesReady()) return;
    shared_->loaded = shared_->outer.LoadFromFile((std::string(DZ_REAL_MODELS_DIR) + "/face_video.model").c_str());
    shared_->config.algorithm_mode = 0;
    for (const char* name : {"face_detect.model", "face_align.model", "face_pose.model"}) {
      ModelPackage* p = nullptr;
      if (shared_->outer.GetSubPackage(name, &p) == 0) cv_common_model_set_net_options(p, nullptr, 0, &shared_->config);
    }
    shared_->photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(PackagesReady());
    ASSERT_EQ(shared_->loaded, 0);
    photo_ = shared_->photo;
  }

  ModelPackage* Sub(const std::string& name) {
    ModelPackage* p = nullptr;
    EXPECT_EQ(outer_.GetSubPackage(name, &p), 0) << name;
    return p;
  }

  static caffe::NetParameter Member(ModelPackage* p, const std::string& name) {
    protector::EntryPtr e = protector::find_entry(*p->GetEntries(), name);
    caffe::NetParameter net;
    if (e == nullptr || e->Data() == nullptr || !net.ParseFromArray(e->Data(), static_cast<int>(e->Size()))) {
      ADD_FAILURE() << "member " << name;
    }
    return net;
  }

  // The entry's network on the engine and on OpenCV DNN, input (n, c, h, w).
  struct Pair {
    std::map<std::string, std::vector<float>> ours, peer;
  };
  Pair RunBoth(const std::string& sub, const std::string& entry, const std::vector<float>& input, int n, int h, int w,
               int c = 3) {
    ModelPackage* p = Sub(sub);
    Pair r;
    if (p == nullptr) return r;
    std::unique_ptr<protector::CaffeModel> model(p->CreateNetworkModel(entry));
    if (model == nullptr) {
      ADD_FAILURE() << "no network model " << entry;
      return r;
    }
    std::vector<float> in = input;
    const protector::ShadowBlob blob(in.data(), {n, c, h, w}, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                     sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    std::vector<std::string> names;
    for (const protector::ShadowBlob& out : model->Run({blob}, nullptr, nullptr, false)) {
      const float* d = static_cast<const float*>(out.data());
      r.ours[out.name_].assign(d, d + out.count_);
      names.push_back(out.name_);
    }
    const caffe::NetParameter structure = Member(p, entry + "/rel.prototxt.bin");
    cv::dnn::Net peer = model_convert_test::OpenCvNet(structure, Member(p, entry + "/model.bin"));
    const int sizes[4] = {n, c, h, w};
    peer.setInput(cv::Mat(4, sizes, CV_32F, in.data()));
    std::vector<cv::Mat> outs;
    peer.forward(outs, model_convert_test::PeerOutputNames(peer, structure, names));
    for (size_t i = 0; i < names.size(); ++i) {
      const cv::Mat m = outs[i].isContinuous() ? outs[i] : outs[i].clone();
      r.peer[names[i]].assign(m.ptr<float>(), m.ptr<float>() + m.total());
    }
    return r;
  }

  static Shared* shared_;
  ModelPackage& outer_ = shared_->outer;
  RgbImage photo_;
};

RealModels::Shared* RealModels::shared_ = nullptr;

void ExpectClose(const std::vector<float>& ours, const std::vector<float>& peer, double tolerance, const std::string& what) {
  ASSERT_EQ(ours.size(), peer.size()) << what;
  double worst = 0.0;
  size_t at = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const double d = std::fabs(static_cast<double>(ours[i]) - peer[i]);
    if (!(d <= worst)) worst = d, at = i;
  }
  EXPECT_LE(worst, tolerance) << what << " at " << at << ": " << ours[at] << " vs " << peer[at];
}

TEST_F(RealModels, PackagesCarryTheFaceTrackerNames) {
  EXPECT_NE(outer_.GetName().find("M_Tavemio_Face_Video"), std::string::npos);
  ModelPackage* ignored = nullptr;
  EXPECT_NE(outer_.GetSubPackage("face_align_post.model", &ignored), 0);
  ModelPackage* detect = Sub("face_detect.model");
  ModelPackage* align = Sub("face_align.model");
  ModelPackage* pose = Sub("face_pose.model");
  ASSERT_TRUE(detect && align && pose);
  const std::string align_name = align->GetName();
  EXPECT_NE(align_name.find("occlusion"), std::string::npos);
  for (const char* banned : {"ROI", "August", "TrackPose"}) EXPECT_EQ(align_name.find(banned), std::string::npos);
  EXPECT_NE(pose->GetName().find("106"), std::string::npos);
  EXPECT_EQ(detect->GetMajorVersion(), 3);
  EXPECT_EQ(detect->GetPatchVersion(), 4);
  for (auto [p, entries] : {std::pair<ModelPackage*, std::vector<std::string>>{detect, {"parameters", "blazeface_rpn"}},
                            {align, {"align", "param"}},
                            {pose, {"pose", "mean_pose"}}}) {
    EXPECT_EQ(p->GetEntryNames(), entries) << p->GetName();
  }
}

// The packaged networks run with shared tensor memory: far fewer blocks than
// blobs, and the outputs each keep one of their own.
TEST_F(RealModels, PackagedNetworksShareTensorMemory) {
  for (const auto& [sub, entry] : {std::pair<const char*, const char*>{"face_detect.model", "blazeface_rpn"},
                                   {"face_align.model", "align"}}) {
    SCOPED_TRACE(sub);
    std::unique_ptr<protector::CaffeModel> model(Sub(sub)->CreateNetworkModel(entry));
    ASSERT_NE(model, nullptr);
    const std::array<int, 4> shape = model->GetInputShape(0);
    std::vector<float> zeros(static_cast<size_t>(shape[0]) * shape[1] * shape[2] * shape[3], 0.0f);
    const protector::ShadowBlob in(zeros.data(), {shape[0], shape[1], shape[2], shape[3]}, sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    model->Run({in}, nullptr, nullptr, false);
    auto* mvr = dynamic_cast<protector::CaffeModelMVR*>(model.get());
    ASSERT_TRUE(mvr != nullptr && mvr->binding() != nullptr && mvr->binding()->net != nullptr);
    const hpc::mvrwrapper::NetImpl* net = mvr->binding()->net->impl();
    std::set<const void*> blocks;
    for (const auto& entry_tensor : net->tensors) blocks.insert(entry_tensor.second->getMemory());
    EXPECT_LT(blocks.size() * 4, net->tensors.size()) << blocks.size() << " blocks for " << net->tensors.size();
    std::set<const void*> outputs;
    for (const auto* t : net->outputs) outputs.insert(t->getMemory());
    EXPECT_EQ(outputs.size(), net->outputs.size());
  }
}

TEST_F(RealModels, DetectorMatchesOpenCvAt128SquareAnd256x144) {
  const RgbImage frame = InFrame(photo_);
  for (const auto& [image, side] : {std::pair<const RgbImage*, int>{&photo_, 128}, {&frame, 256}}) {
    int w = 0, h = 0;
    double scale = 0;
    const std::vector<float> blob = model_convert::DetectorInput(*image, side, &w, &h, &scale, 1);
    const Pair r = RunBoth("face_detect.model", "blazeface_rpn", blob, 1, h, w, 1);
    ASSERT_EQ(r.ours.size(), 4u);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const char* s : {"score_s8", "score_s16"}) ExpectClose(r.ours.at(s), r.peer.at(s), 1e-5, s + (" " + size));
    // Boxes in input pixels: centre offsets S dx, sizes S exp(dw).
    for (const char* d : {"delta_s8", "delta_s16"}) {
      std::vector<float> ours = r.ours.at(d), peer = r.peer.at(d);
      const size_t plane = ours.size() / (std::string(d) == "delta_s8" ? 8 : 24);
      for (size_t i = 0; i < ours.size(); ++i) {
        const bool size_channel = (i / plane) % 4 >= 2;
        ours[i] = size_channel ? 128.0f * std::exp(ours[i]) : 128.0f * ours[i];
        peer[i] = size_channel ? 128.0f * std::exp(peer[i]) : 128.0f * peer[i];
      }
      ExpectClose(ours, peer, 1e-3, d + (" " + size));
    }
  }
}

TEST_F(RealModels, DetectorNetworkFindsTheLabelledFaceAndNothingElse) {
  const nlohmann::json labels = Labels();
  const std::array<double, 4> truth = labels["face_box"].get<std::array<double, 4>>();
  const RgbImage cat = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/chelsea.png");
  RgbImage noise{320, 240, std::vector<unsigned char>(320 * 240 * 3)};
  std::mt19937 rng(3);
  for (unsigned char& v : noise.rgb) v = static_cast<unsigned char>(rng());
  for (const auto& [image, faces] : {std::pair<const RgbImage*, int>{&photo_, 1}, {&cat, 0}, {&noise, 0}}) {
    int w = 0, h = 0;
    double scale = 0;
    const std::vector<float> blob = model_convert::DetectorInput(*image, 128, &w, &h, &scale, 1);
    const auto out = model_convert::RunOnEngine(
        model_convert::ConvertedNet{Member(Sub("face_detect.model"), "blazeface_rpn/rel.prototxt.bin"),
                                    Member(Sub("face_detect.model"), "blazeface_rpn/model.bin"), {}},
        blob, 1, 1, h, w, {"score_s8", "delta_s8", "score_s16", "delta_s16"});
    const std::vector<Detection> found = model_convert::DecodeDetector(out, w, h, scale, 0.7);
    if (faces == 0) {
      EXPECT_TRUE(found.empty()) << "score " << found.front().score;
      continue;
    }
    ASSERT_FALSE(found.empty());
    EXPECT_GE(IoU(found.front().box, truth), 0.7);
    for (const Detection& d : found) EXPECT_GE(IoU(d.box, truth), 0.5) << "a second face";
  }
}

TEST_F(RealModels, AlignerMatchesOpenCvForOneAndFourFaces) {
  const std::array<double, 4> box = Labels()["face_box"].get<std::array<double, 4>>();
  std::vector<float> batch;
  for (int k = 0; k < 4; ++k) {
    std::array<double, 4> shifted = box, map{};
    for (int i = 0; i < 4; ++i) shifted[i] += (i % 2 == 0 ? 6.0 : -4.0) * k;
    const std::vector<float> patch = model_convert::AlignerPatch(photo_, shifted, &map);
    batch.insert(batch.end(), patch.begin(), patch.end());
  }
  for (int n : {1, 4}) {
    const std::vector<float> input(batch.begin(), batch.begin() + static_cast<long>(batch.size() / 4 * n));
    const Pair r = RunBoth("face_align.model", "align", input, n, 192, 192);
    ASSERT_EQ(r.ours.size(), 2u);
    ExpectClose(r.ours.at("points106"), r.peer.at("points106"), 1e-3, "points106 n=" + std::to_string(n));
    ExpectClose(r.ours.at("faceflag"), r.peer.at("faceflag"), 1e-5, "faceflag n=" + std::to_string(n));
  }
}

TEST_F(RealModels, AlignerPointsLandOnHandLabelledFeatures) {
  const nlohmann::json labels = Labels();
  // The detector network's own box, as the aligner would be given it.
  int w = 0, h = 0;
  double scale = 0;
  const std::vector<float> blob = model_convert::DetectorInput(photo_, 128, &w, &h, &scale, 1);
  ModelPackage* detect = Sub("face_detect.model");
  const auto det = model_convert::RunOnEngine(
      model_convert::ConvertedNet{Member(detect, "blazeface_rpn/rel.prototxt.bin"), Member(detect, "blazeface_rpn/model.bin"), {}},
      blob, 1, 1, h, w, {"score_s8", "delta_s8", "score_s16", "delta_s16"});
  const std::vector<Detection> found = model_convert::DecodeDetector(det, w, h, scale, 0.7);
  ASSERT_FALSE(found.empty());
  std::array<double, 4> map{};
  std::vector<float> patch = model_convert::AlignerPatch(photo_, found.front().box, &map);

  std::unique_ptr<protector::CaffeModel> model(Sub("face_align.model")->CreateNetworkModel("align"));
  ASSERT_NE(model, nullptr);
  const protector::ShadowBlob in(patch.data(), {1, 3, 192, 192}, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                 sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> out = model->Run({in}, nullptr, nullptr, false);
  ASSERT_EQ(out.size(), 2u);
  const float* pts = static_cast<const float*>(out[0].data());
  // The face flag is the mesh network's logit: the face tracker keeps a face
  // from 1.0 (a probability of 0.73) and this one is clear; a patch of the
  // flag beside her holds no face and reads below 0.
  EXPECT_GE(static_cast<const float*>(out[1].data())[0], 5.0f);
  const std::pair<const char*, int> features[] = {{"left_pupil", 104},        {"right_pupil", 105},
                                                  {"mouth_left_corner", 84},  {"mouth_right_corner", 90},
                                                  {"nose_tip", 46},           {"chin", 16}};
  for (const auto& [name, index] : features) {
    const double x = map[0] + pts[2 * index] * map[2], y = map[1] + pts[2 * index + 1] * map[3];
    const double lx = labels[name][0], ly = labels[name][1];
    EXPECT_LE(std::hypot(x - lx, y - ly), 4.0) << name << " at (" << x << ", " << y << ")";
  }
  std::array<double, 4> flag_map{};
  std::vector<float> flag_patch = model_convert::AlignerPatch(photo_, {10, 60, 90, 150}, &flag_map);
  const protector::ShadowBlob no_face(flag_patch.data(), {1, 3, 192, 192}, sdk_cv::ELEM_F32,
                                      protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
  const std::vector<protector::ShadowBlob> none = model->Run({no_face}, nullptr, nullptr, false);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_LT(static_cast<const float*>(none[1].data())[0], 0.0f);
}

// The pose network of the face package as the 106-point pose estimator runs
// it: the view aligned to the mean pose by a similarity, then the network.
class PoseNetwork {
 public:
  explicit PoseNetwork(ModelPackage* pose) {
    model_.reset(pose->CreateNetworkModel("pose"));
    const protector::EntryPtr entry = protector::find_entry(*pose->GetEntries(), "mean_pose.json");
    const nlohmann::json json =
        nlohmann::json::parse(std::string(reinterpret_cast<const char*>(entry->Data()), entry->Size()));
    for (const auto& p : json["mean_pose"]) mean_.push_back({p[0], p[1]});
  }
  bool ready() const { return model_ != nullptr; }
  // Pitch, yaw and roll (radians, the network's signs) and the in-plane
  // angle of the alignment.
  std::array<double, 4> Run(const std::vector<model_convert::Point2>& view) const {
    const std::array<double, 4> p = model_convert::AlignToMeanPose(view, mean_);
    std::vector<float> aligned;
    for (const auto& v : view) {
      aligned.push_back(static_cast<float>(p[0] * v[0] + p[1] * v[1] + p[2]));
      aligned.push_back(static_cast<float>(-p[1] * v[0] + p[0] * v[1] + p[3]));
    }
    const protector::ShadowBlob in(aligned.data(), {1, 212, 1, 1}, sdk_cv::ELEM_F32, protector::ShadowBlob::RESHAPE_ANY,
                                   sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    const auto out = model_->Run({in}, nullptr, nullptr, false);
    EXPECT_EQ(out.size(), 1u);
    const float* o = static_cast<const float*>(out[0].data());
    const double t = std::acos(p[0] / std::hypot(p[0], p[1])), s = p[1] > 0 ? t : -t;
    return {o[0], o[1], o[2], s};
  }

 private:
  std::unique_ptr<protector::CaffeModel> model_;
  std::vector<model_convert::Point2> mean_;
};

// Head pose as the 106-point pose estimator computes it: similarity to the
// mean pose, the network, then the alignment's in-plane angle.
TEST_F(RealModels, PoseNetworkRecoversSyntheticHeadAngles) {
  ModelPackage* pose = Sub("face_pose.model");
  ASSERT_NE(pose, nullptr);
  const PoseNetwork network(pose);
  ASSERT_TRUE(network.ready());
  const std::string face3d_text =
      tfjs_kit::ReadFileOrEmpty(std::string(MODEL_CONVERT_DATA_DIR) + "/face3d_106.txt");
  const std::vector<double> numbers = model_convert::ParseNumbers(face3d_text, 318, "face3d");
  std::vector<model_convert::MeshPoint> reference;
  for (int i = 0; i < 106; ++i) reference.push_back({numbers[3 * i], numbers[3 * i + 1], numbers[3 * i + 2]});
  // The level face (centred) is the one whose angles are zero.
  const std::vector<model_convert::MeshPoint> f = model_convert::LevelFace(reference);

  struct Case {
    double yaw, pitch, roll;
  };
  const double c = -180.0 / 3.1415925;
  for (const Case& k : {Case{0, 0, 0}, Case{25, 0, 0}, Case{-25, 0, 0}, Case{0, 15, 0}, Case{0, -15, 20},
                        Case{20, 10, -30}}) {
    const double yaw = k.yaw * M_PI / 180, pitch = k.pitch * M_PI / 180, roll = k.roll * M_PI / 180;
    std::vector<model_convert::Point2> view;
    for (int i = 0; i < 106; ++i) {
      const double px = f[i][0], py = f[i][1], pz = f[i][2];
      const double x1 = std::cos(yaw) * px + std::sin(yaw) * pz, z1 = -std::sin(yaw) * px + std::cos(yaw) * pz;
      const double y2 = std::cos(pitch) * py - std::sin(pitch) * z1;
      view.push_back({1.7 * (std::cos(roll) * x1 - std::sin(roll) * y2) + 300,
                      1.7 * (std::sin(roll) * x1 + std::cos(roll) * y2) + 200});
    }
    const std::array<double, 4> o = network.Run(view);
    EXPECT_NEAR(o[1] * c, k.yaw, 3.0) << "yaw of " << k.yaw << "/" << k.pitch << "/" << k.roll;
    EXPECT_NEAR(o[0] * c, k.pitch, 3.0) << "pitch of " << k.yaw << "/" << k.pitch << "/" << k.roll;
    EXPECT_NEAR((o[2] + o[3]) * c, -k.roll, 3.0) << "roll of " << k.yaw << "/" << k.pitch << "/" << k.roll;
  }
}

// The photograph's face and its mirror image through the aligner and the
// pose network: roll is the tilt of the labelled pupils' line (zero for a
// level face, positive counter-clockwise as seen), and the mirror image has
// the opposite roll and yaw. The network was fitted on the photograph's face
// as it stands, so roll read that face's own 3-degree tilt as zero.
TEST_F(RealModels, PoseNetworkIsLevelOnThePhotographAndItsMirror) {
  const PoseNetwork network(Sub("face_pose.model"));
  ASSERT_TRUE(network.ready());
  std::unique_ptr<protector::CaffeModel> aligner(Sub("face_align.model")->CreateNetworkModel("align"));
  ASSERT_NE(aligner, nullptr);
  const nlohmann::json labels = Labels();
  RgbImage mirrored = photo_;
  for (int y = 0; y < photo_.height; ++y) {
    for (int x = 0; x < photo_.width; ++x) {
      std::copy_n(&photo_.rgb[(static_cast<size_t>(y) * photo_.width + x) * 3], 3,
                  &mirrored.rgb[(static_cast<size_t>(y) * photo_.width + photo_.width - 1 - x) * 3]);
    }
  }
  const std::array<double, 4> box{labels["face_box"][0], labels["face_box"][1], labels["face_box"][2],
                                  labels["face_box"][3]};
  const double w1 = photo_.width - 1.0;
  const double c = -180.0 / 3.1415925;
  // Yaw and roll in degrees as the 106-point estimator reports them.
  auto angles = [&](const RgbImage& image, const std::array<double, 4>& b) {
    std::array<double, 4> map{};
    std::vector<float> patch = model_convert::AlignerPatch(image, b, &map);
    const protector::ShadowBlob in(patch.data(), {1, 3, 192, 192}, sdk_cv::ELEM_F32,
                                   protector::ShadowBlob::RESHAPE_ANY, sdk_cv::DEV_CPU, sdk_cv::LAYOUT_NCHW);
    const std::vector<protector::ShadowBlob> out = aligner->Run({in}, nullptr, nullptr, false);
    const float* pts = static_cast<const float*>(out.at(0).data());
    std::vector<model_convert::Point2> view;
    for (int i = 0; i < 106; ++i) view.push_back({map[0] + pts[2 * i] * map[2], map[1] + pts[2 * i + 1] * map[3]});
    const std::array<double, 4> o = network.Run(view);
    return std::array<double, 2>{o[1] * c, (o[2] + o[3]) * c};
  };
  const std::array<double, 2> plain = angles(photo_, box);
  const std::array<double, 2> mirror = angles(mirrored, {w1 - box[2], box[1], w1 - box[0], box[3]});
  const double tilt = -std::atan2(labels["right_pupil"][1].get<double>() - labels["left_pupil"][1].get<double>(),
                                  labels["right_pupil"][0].get<double>() - labels["left_pupil"][0].get<double>()) *
                      180.0 / M_PI;
  EXPECT_NEAR(plain[1], tilt, 1.5) << "roll";
  EXPECT_NEAR(mirror[1], -plain[1], 1.5) << "mirrored roll";
  // The aligner's points on the mirror image are not quite the mirror of its
  // points (a pose network fitted on the face and its mirror image as well
  // reads the same): yaw moves by about 3 degrees.
  EXPECT_NEAR(mirror[0], -plain[0], 3.5) << "mirrored yaw " << mirror[0] << " / " << plain[0];
}

// The network's angles and the PnP face pose describe one head: faces of the
// built-in key-point model seen from known rotations, solved by both. As the
// second (first) XYZ Euler angle of the solved rotation vector grows, the
// network's yaw (pitch) falls: model y up against camera y down. The key-point
// model is not the face the network was fitted to, so only the direction of
// change is pinned (its offsets and gains differ).
TEST_F(RealModels, PoseNetworkSignsAgreeWithThePnPFacePose) {
  ModelPackage* pose = Sub("face_pose.model");
  ASSERT_NE(pose, nullptr);
  const PoseNetwork network(pose);
  ASSERT_TRUE(network.ready());
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  const int W = 640, H = 480;
  const Eigen::Matrix3f K = solve_pose::CameraMatrix(W, H, 40.0f);
  const double deg = 180.0 / M_PI;
  // Euler angles of the PnP pose and the network's pitch and yaw, degrees.
  auto solve = [&](double yaw, double pitch) {
    const Eigen::Matrix3f R = (Eigen::AngleAxisf(static_cast<float>(pitch / deg), Eigen::Vector3f::UnitX()) *
                               Eigen::AngleAxisf(static_cast<float>(yaw / deg), Eigen::Vector3f::UnitY()))
                                  .toRotationMatrix();
    Eigen::MatrixXf px(2, 106);
    std::vector<model_convert::Point2> view;
    for (int i = 0; i < 106; ++i) {
      const Eigen::Vector3f X = model.basePoints.col(i);
      const Eigen::Vector3f P = R * Eigen::Vector3f(X.x(), -X.y(), -X.z()) + Eigen::Vector3f(0, 0, 0.5f);
      px(0, i) = K(0, 0) * P.x() / P.z() + K(0, 2);
      px(1, i) = K(1, 1) * P.y() / P.z() + K(1, 2);
      view.push_back({px(0, i), px(1, i)});
    }
    Eigen::Vector3f r, t, euler;
    solve_pose::EstimateFacePose(px, r, t, model, false, 0, W, H, 40.0f, 0);
    solve_pose::ConvertRotationVector(r, euler, 2);
    const std::array<double, 4> o = network.Run(view);
    return std::array<double, 4>{euler.x() * deg, euler.y() * deg, o[0] * deg, o[1] * deg};
  };
  const auto yawUp = solve(25, 0), yawDown = solve(-25, 0);
  EXPECT_NEAR(yawUp[1], 25.0, 0.5);
  EXPECT_NEAR(yawDown[1], -25.0, 0.5);
  EXPECT_LT(yawUp[3] - yawDown[3], -15.0) << "network yaw " << yawUp[3] << " / " << yawDown[3];
  const auto pitchUp = solve(0, 15), pitchDown = solve(0, -15);
  EXPECT_NEAR(pitchUp[0], 15.0, 0.5);
  EXPECT_NEAR(pitchDown[0], -15.0, 0.5);
  EXPECT_LT(pitchUp[2] - pitchDown[2], -10.0) << "network pitch " << pitchUp[2] << " / " << pitchDown[2];
}

}  // namespace
}  // namespace real_models_test
