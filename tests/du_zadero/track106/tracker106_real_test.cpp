// The face tracker on the face package the build converts from the open face
// networks (build/*/real_models): a moving, zooming, rolling face keeps one
// id and its points stay on the hand-labelled features; a face leaving the
// frame is dropped and found again; video and image mode agree on a still
// frame; the head pose of the face records. A missing or damaged model cache
// fails these tests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

#include <Eigen/Geometry>

#include "cv_common_model.h"
#include "face_motion.h"
#include "filter/face_clock.h"
#include "head_pose/face_pose_calc.h"
#include "head_pose/keypoint_model.h"
#include "head_pose/pnp_solver.h"
#include "head_pose/pose_calculator.h"
#include "track106/GXTracker106.h"

namespace {

using face_motion::Affine;
using face_motion::Frame;

constexpr uint32_t kVideoCalling = 1u << 16;  // video mode, tracking on the calling thread
constexpr uint32_t kImage = 1u << 18;
constexpr int kW = 640, kH = 480;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// The face package; its networks on `threads` engine threads.
struct Package {
  cv_common_model_t model = nullptr;
  EngineConfig config{};
  explicit Package(int threads = 1) {
    const std::string dir = DZ_REAL_MODELS_DIR;
    const std::string error = Slurp(dir + "/ERROR.txt");
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(cv_common_model_load((dir + "/face_video.model").c_str(), &model), 0)
        << "run scripts/setup-deps.sh, then build the dz_real_models target";
    config.thread_count = threads;
    // The fixed algorithm order: timing every convolution's candidates at
    // each load was a third of this program's run time under the sanitizers,
    // and a choice by timing can differ from run to run.
    config.algorithm_mode = 1;
    for (const char* sub : {"face_detect.model", "face_align.model", "face_pose.model"}) {
      cv_common_model_t part = nullptr;
      if (model != nullptr) {
        EXPECT_EQ(cv_common_model_get_sub_package(model, sub, &part), 0);
        EXPECT_EQ(cv_common_model_set_net_options(part, nullptr, 0, &config), 0);
      }
    }
  }
  ~Package() { cv_common_model_destroy(model); }
};

class RealFaceTracker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    package_ = new Package;
    photo_ = new face_motion::Photo(face_motion::LoadPhoto());
  }
  static void TearDownTestSuite() {
    delete package_;
    delete photo_;
  }
  void SetUp() override {
    ASSERT_NE(package_->model, nullptr);
    ASSERT_GT(photo_->width, 0);
    features_ = face_motion::LoadFeatures();
    ASSERT_FALSE(features_.empty());
  }

  std::unique_ptr<dovoradad::GXTracker106> Tracker(uint32_t config) {
    auto t = std::make_unique<dovoradad::GXTracker106>(config, false);
    EXPECT_EQ(t->addModel(package_->model), 0);
    return t;
  }

  // One frame through the tracker (BGR); the faces it reports.
  static std::vector<du_zadero_face_t> Track(dovoradad::GXTracker106& t, const Frame& f) {
    const std::vector<uint8_t> bgr = face_motion::Convert(f, "bgr");
    EXPECT_EQ(t.track(bgr.data(), 5, f.width, f.height, f.width * 3, 0, DU_ZADERO_FACE_DETECT), 0);
    const auto* faces = static_cast<const du_zadero_face_t*>(t.results());
    const int n = faces != nullptr ? t.resultCount.load() : 0;
    return std::vector<du_zadero_face_t>(faces, faces + n);
  }

  // The centred photograph as a card turned about the vertical before a
  // close camera.
  Frame Card(double yaw) const {
    return face_motion::RenderTurnedCard(*photo_, 224, 130, kW / 2, kH / 2, yaw, 0.0, 150.0, kW, kH);
  }

  Frame Centred(double scale = 1.0, double roll = 0.0, bool mirror = false) const {
    return face_motion::Render(*photo_, face_motion::Place(*photo_, 224, 130, kW / 2, kH / 2, scale, roll, mirror),
                               kW, kH);
  }

  double Error(const du_zadero_face_t& face, const Affine& map) const {
    return face_motion::MeanFeatureError(features_, map, &face.face106.points_array[0].x);
  }

  static Package* package_;
  static face_motion::Photo* photo_;
  std::vector<face_motion::Feature> features_;
};

Package* RealFaceTracker::package_ = nullptr;
face_motion::Photo* RealFaceTracker::photo_ = nullptr;

TEST_F(RealFaceTracker, MovingFaceKeepsItsIdAndPointsThenLeavesAndIsFoundAgain) {
  auto tracker = Tracker(kVideoCalling);
  const std::vector<Affine> path = face_motion::MotionPath(*photo_, kW, kH);
  int id = -1;
  double total = 0.0;
  for (size_t i = 0; i < path.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<du_zadero_face_t> faces = Track(*tracker, face_motion::Render(*photo_, path[i], kW, kH));
    ASSERT_EQ(faces.size(), 1u);
    if (id < 0) id = faces[0].face106.ID;
    EXPECT_EQ(faces[0].face106.ID, id);
    const double error = Error(faces[0], path[i]);
    EXPECT_LE(error, 5.0);
    total += error;
  }
  EXPECT_LE(total / path.size(), 3.0);

  // The face slides out across the right edge: dropped once it is gone.
  Affine last = path.back();
  bool dropped = false;
  for (int step = 0; step < 20 && !dropped; ++step) {
    last.c += 40.0;
    dropped = Track(*tracker, face_motion::Render(*photo_, last, kW, kH)).empty();
  }
  EXPECT_TRUE(dropped);
  // Back in the middle: video mode finds it within its shortened interval,
  // as a new target with a new id.
  const Frame back = Centred();
  std::vector<du_zadero_face_t> again;
  for (int step = 0; step < 10 && again.empty(); ++step) again = Track(*tracker, back);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].face106.ID, id);
  EXPECT_LE(Error(again[0], back.map), 3.0);
  // Image mode finds it on the single frame.
  auto still = Tracker(kImage);
  const std::vector<du_zadero_face_t> found = Track(*still, back);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_LE(Error(found[0], back.map), 3.0);
}

TEST_F(RealFaceTracker, VideoAndImageModeAgreeOnAStillFrame) {
  const Frame frame = Centred(1.2, 0.0);
  auto video = Tracker(kVideoCalling);
  std::vector<du_zadero_face_t> v;
  for (int i = 0; i < 5; ++i) v = Track(*video, frame);
  auto image = Tracker(kImage);
  const std::vector<du_zadero_face_t> s = Track(*image, frame);
  ASSERT_EQ(v.size(), 1u);
  ASSERT_EQ(s.size(), 1u);
  double worst = 0.0;
  for (int k = 0; k < 106; ++k) {
    worst = std::max(worst, static_cast<double>(std::hypot(v[0].face106.points_array[k].x - s[0].face106.points_array[k].x,
                                                             v[0].face106.points_array[k].y - s[0].face106.points_array[k].y)));
  }
  EXPECT_LE(worst, 2.0);
  EXPECT_LE(Error(v[0], frame.map), 3.0);
  EXPECT_LE(Error(s[0], frame.map), 3.0);
  EXPECT_NEAR(v[0].face106.yaw, s[0].face106.yaw, 2.0);
  EXPECT_NEAR(v[0].face106.pitch, s[0].face106.pitch, 2.0);
  EXPECT_NEAR(v[0].face106.roll, s[0].face106.roll, 2.0);
}

int64_t g_clock_ms = 0;
int64_t StepClock() { return g_clock_ms += 250; }

// The stepped clock for one test, the previous one back however it ends.
struct SteppedClock {
  dovoradad::FaceClock previous = dovoradad::set_face_clock(&StepClock);
  ~SteppedClock() { dovoradad::set_face_clock(previous); }
};

// Image mode: every call is a picture of its own, so a face's changes over
// time (blinks, brow raises, head turns) have nothing to be measured against.
// Two pictures whose heads face 20 or more degrees apart (a turn that scores
// above the 0.5 threshold over one window) given in turn a quarter second
// apart (seven of the windows' 33 ms steps each), raise none of them.
TEST_F(RealFaceTracker, ImageModeMeasuresNoFaceActionAcrossPictures) {
  const SteppedClock clock;
  const Frame pictures[2] = {Card(35.0), Card(-35.0)};
  std::vector<uint8_t> bgr[2];
  for (int k = 0; k < 2; ++k) bgr[k] = face_motion::Convert(pictures[k], "bgr");
  auto tracker = Tracker(kImage);
  constexpr uint64_t kTimed =
      DU_ZADERO_EYE_BLINK | DU_ZADERO_HEAD_YAW | DU_ZADERO_HEAD_PITCH | DU_ZADERO_BROW_JUMP;
  float yaws[2] = {0, 0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(tracker->track(bgr[i % 2].data(), 5, kW, kH, kW * 3, 0,
                             DU_ZADERO_FACE_DETECT | DU_ZADERO_MASK_FACE_ACTIONS),
              0);
    const auto* faces = static_cast<const du_zadero_face_t*>(tracker->results());
    ASSERT_EQ(tracker->resultCount.load(), 1);
    yaws[i % 2] = faces[0].face106.yaw;
    EXPECT_EQ(faces[0].face_action & kTimed, 0u);
    ASSERT_EQ(faces[0].face_action_score_count, 7);
    for (int s : {0, 2, 3, 4}) EXPECT_EQ(faces[0].p_face_action_score[s], 0.0f) << s;
  }
  EXPECT_GT(std::fabs(yaws[0] - yaws[1]), 20.0f);
}

// The networks on four engine threads track as on one (the worker pools on
// the real networks; run under ThreadSanitizer as well).
TEST_F(RealFaceTracker, FourEngineThreadsTrackAsOne) {
  Package four(4);
  ASSERT_NE(four.model, nullptr);
  dovoradad::GXTracker106 parallel(kVideoCalling, false);
  ASSERT_EQ(parallel.addModel(four.model), 0);
  auto serial = Tracker(kVideoCalling);
  const std::vector<Affine> path = face_motion::MotionPath(*photo_, kW, kH);
  for (size_t i = 0; i < 4; ++i) {
    const Frame frame = face_motion::Render(*photo_, path[i], kW, kH);
    const std::vector<du_zadero_face_t> a = Track(*serial, frame), b = Track(parallel, frame);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    for (int k = 0; k < 106; ++k) {
      EXPECT_NEAR(a[0].face106.points_array[k].x, b[0].face106.points_array[k].x, 0.05) << k;
      EXPECT_NEAR(a[0].face106.points_array[k].y, b[0].face106.points_array[k].y, 0.05) << k;
    }
  }
}

// Two faces side by side, drifting apart: two ids, each face's points on its
// own features.
TEST_F(RealFaceTracker, TwoFacesKeepTheirOwnIdsAndPoints) {
  auto tracker = Tracker(kVideoCalling);
  std::array<int, 2> ids{-1, -1};
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const std::vector<Affine> maps = {face_motion::Place(*photo_, 224, 130, 170 - 3 * f, 220, 0.75, 0.0),
                                      face_motion::Place(*photo_, 224, 130, 470 + 3 * f, 260, 0.75, 0.0)};
    const std::vector<du_zadero_face_t> faces = Track(*tracker, face_motion::RenderMany(*photo_, maps, kW, kH));
    ASSERT_EQ(faces.size(), 2u);
    for (const du_zadero_face_t& face : faces) {
      // Each face belongs to the copy whose features it lands on.
      const int k = Error(face, maps[0]) < Error(face, maps[1]) ? 0 : 1;
      EXPECT_LE(Error(face, maps[k]), 3.0);
      if (ids[k] < 0) ids[k] = face.face106.ID;
      EXPECT_EQ(face.face106.ID, ids[k]);
    }
  }
  EXPECT_NE(ids[0], ids[1]);
}

// Faces cut by every edge of the frame, a face larger than the frame, a
// frame smaller than the face and an odd-sized frame with padded rows: each
// tracked for a few frames with every sample inside the pixels (the
// sanitizer build checks), at most one face, and its points finite.
TEST_F(RealFaceTracker, FacesAtTheEdgesAndOddFramesStayInsideThePixels) {
  struct Case {
    const char* name;
    int width, height;
    double fx, fy, scale;
  };
  const Case cases[] = {
      {"cut by the left edge", kW, kH, 10, kH / 2, 1.0},     {"cut by the right edge", kW, kH, kW - 10, kH / 2, 1.0},
      {"cut by the top edge", kW, kH, kW / 2, 5, 1.0},       {"cut by the bottom edge", kW, kH, kW / 2, kH - 5, 1.0},
      {"in a corner", kW, kH, 0, 0, 1.0},                    {"larger than the frame", kW, kH, kW / 2, kH / 2, 6.0},
      {"frame smaller than the face", 64, 48, 32, 24, 1.0}, {"odd frame", 333, 251, 160, 120, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tracker = Tracker(kVideoCalling);
    const Frame frame = face_motion::Render(
        *photo_, face_motion::Place(*photo_, 224, 130, c.fx, c.fy, c.scale, 0.0), c.width, c.height);
    // Rows padded to a multiple of 64 bytes plus 7, as a camera may give.
    const int stride = (c.width * 3 + 63) / 64 * 64 + 7;
    const std::vector<uint8_t> bgr = face_motion::Convert(frame, "bgr");
    std::vector<uint8_t> padded(static_cast<size_t>(stride) * c.height, 0);
    for (int y = 0; y < c.height; ++y) {
      std::copy_n(&bgr[static_cast<size_t>(y) * c.width * 3], c.width * 3, &padded[static_cast<size_t>(y) * stride]);
    }
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(tracker->track(padded.data(), 5, c.width, c.height, stride, 0, DU_ZADERO_FACE_DETECT), 0);
      const auto* faces = static_cast<const du_zadero_face_t*>(tracker->results());
      const int n = faces != nullptr ? tracker->resultCount.load() : 0;
      EXPECT_LE(n, 1);
      for (int k = 0; k < n * 106; ++k) {
        const gx_pointf_t p = faces[k / 106].face106.points_array[k % 106];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << k;
      }
    }
  }
}

// Head pose of still frames (image mode: no hold filter between frames).
class RealHeadPose : public RealFaceTracker {
 protected:
  // Image mode detects afresh on every frame: one tracker serves them all.
  du_zadero_106_t Pose(const Frame& frame) {
    if (!still_) still_ = Tracker(kImage);
    const std::vector<du_zadero_face_t> faces = Track(*still_, frame);
    EXPECT_EQ(faces.size(), 1u);
    return faces.empty() ? du_zadero_106_t{} : faces[0].face106;
  }
  std::unique_ptr<dovoradad::GXTracker106> still_;
};

// The photograph is level and nearly frontal: turned in the image plane its
// roll follows the turn; mirrored, roll and yaw change sign (yaw within the
// 3 degrees by which the aligner's points of the mirror image differ from
// the mirrored points); as a card turned before the camera yaw follows the
// turn's direction.
TEST_F(RealHeadPose, FrontalRollFollowsTheRotationYawTheTurn) {
  const du_zadero_106_t upright = Pose(Centred());
  EXPECT_LT(std::fabs(upright.yaw), 15.0f);
  EXPECT_LT(std::fabs(upright.pitch), 15.0f);
  // The labelled pupils' line falls 3.4 degrees clockwise.
  EXPECT_NEAR(upright.roll, -3.4, 1.5);
  // A photograph turned clockwise as seen gives a negative roll change.
  for (const double turn : {20.0, -20.0}) {
    SCOPED_TRACE(turn);
    const du_zadero_106_t turned = Pose(Centred(1.0, turn));
    EXPECT_NEAR(turned.roll - upright.roll, -turn, 3.0);
    EXPECT_NEAR(turned.yaw, upright.yaw, 3.0);
    EXPECT_NEAR(turned.pitch, upright.pitch, 3.0);
  }
  const du_zadero_106_t mirrored = Pose(Centred(1.0, 0.0, true));
  EXPECT_NEAR(mirrored.roll, -upright.roll, 1.5);
  // 3.5 with the first crop from the 512 input's box (2.8 from the 256's).
  EXPECT_NEAR(mirrored.yaw, -upright.yaw, 4.0);
  EXPECT_NEAR(mirrored.pitch, upright.pitch, 3.0);
  // Positive yaw: the face turned towards the image's left. (A card tipped
  // up or down does not read as a pitch to the networks.)
  for (const double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    const du_zadero_106_t yawed = Pose(Card(35.0 * sign));
    EXPECT_GT(sign * (yawed.yaw - upright.yaw), 5.0) << yawed.yaw;
  }
}

// The nearly frontal photograph's face solves through the built-in key-point
// model to a nearly frontal pose, as the 3D renderer's pose service sees it
// too: a model whose brows, eyes and nose lie at other heights than a real
// face's reads them as a pitched head (it once gave 56 degrees here).
TEST_F(RealHeadPose, FrontalPhotographSolvesToAFrontalPose) {
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  const Frame frame = Centred();
  const du_zadero_106_t record = Pose(frame);
  Eigen::MatrixXf px(2, 106);
  for (int i = 0; i < 106; ++i) px.col(i) << record.points_array[i].x, record.points_array[i].y;
  const float deg = static_cast<float>(180.0 / M_PI);
  // XYZ Euler angles in degrees: pitch, yaw, then roll against the record's.
  auto expectFrontal = [&](const Eigen::Vector3f& r, const char* what) {
    Eigen::Vector3f euler;
    solve_pose::ConvertRotationVector(r, euler, 2);
    euler *= deg;
    EXPECT_LT(std::fabs(euler.x()), 10.0f) << what << ": pitch " << euler.x();
    EXPECT_LT(std::fabs(euler.y()), 10.0f) << what << ": yaw " << euler.y();
    EXPECT_NEAR(euler.z(), -record.roll, 2.0f) << what;
  };
  for (int list = 0; list < 2; ++list) {
    Eigen::Vector3f r, t;
    solve_pose::EstimateFacePose(px, r, t, model, false, list, kW, kH, 40.0f, 0);
    expectFrontal(r, list == 0 ? "list 0" : "list 1");
  }
  // The pose service over a few frames of the same face, as the renderer
  // reads it for face-placed models.
  auto still = Tracker(kVideoCalling);
  dovoradad::GXPoseCalculator poses;
  std::vector<du_zadero_face_t> faces;
  for (int f = 0; f < 3; ++f) {
    faces = Track(*still, frame);
    ASSERT_EQ(faces.size(), 1u);
    du_zadero_human_action_t result{};
    result.p_face = faces.data();
    result.face_count = 1;
    poses.updateFaces(&result, 0, kW, kH);
  }
  float position[3], orientation[3];
  ASSERT_EQ(poses.getFacePose(faces[0].face106.ID, position, orientation, false, false), 0);
  expectFrontal(Eigen::Vector3f(orientation[0], orientation[1], orientation[2]), "pose service");
  // The fitted head model (orthographic face placement, avatar heads) is
  // built on the same face: it turns no further than a nearly frontal head,
  // the photograph's roll (3.4 degrees between the hand-labelled pupils) and
  // its slight yaw and pitch together. A first crop from another detector
  // box moves the fit by a few tenths of a degree, the points as accurate.
  for (const bool ortho : {false, true}) {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(poses.fitPoseModel(faces[0].face106.ID, m, 0x11, ortho), 1);
    Eigen::Matrix3f R;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) R(r, c) = m[4 * c + r];
    R /= R.col(0).norm();
    EXPECT_LT(Eigen::AngleAxisf(R).angle() * deg, 7.0f) << (ortho ? "orthographic" : "perspective") << " fit\n" << R;
  }
}

// The 2D stickers read the pose service's angles as the sticker places them
// (orthographic, rotation compensated): they shrink by |cos| of pitch and yaw
// (the tilt compensation) and turn by minus the roll. The photograph turned
// in its plane keeps the face's pitch and yaw, so the factors stay as they
// are upright (measured: all above 0.998 from -35 to 35 degrees), and the
// sticker turns with the photograph (measured within 2.2 degrees): a turn
// clockwise as seen (positive here) is a negative sticker rotation, which
// turns the sticker's x axis down the picture.
TEST_F(RealHeadPose, StickerTiltFactorsHoldWhenThePhotographTurns) {
  struct Reading {
    double cp, cy, rotation;
  };
  const auto read = [&](double turn) {
    auto video = Tracker(kVideoCalling);
    dovoradad::GXPoseCalculator poses;
    const Frame frame = Centred(1.0, turn);
    std::vector<du_zadero_face_t> faces;
    for (int f = 0; f < 3; ++f) {
      faces = Track(*video, frame);
      if (faces.size() != 1) break;
      du_zadero_human_action_t result{};
      result.p_face = faces.data();
      result.face_count = 1;
      poses.updateFaces(&result, 0, kW, kH);
    }
    EXPECT_EQ(faces.size(), 1u) << turn;
    float position[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
    if (!faces.empty()) {
      EXPECT_EQ(poses.getFacePose(faces[0].face106.ID, position, angles, true, true), 0) << turn;
    }
    return Reading{std::fabs(std::cos(angles[0])), std::fabs(std::cos(angles[1])),
                   -angles[2] * 180.0 / M_PI};
  };
  const Reading upright = read(0.0);
  EXPECT_GT(upright.cp, 0.97);
  EXPECT_GT(upright.cy, 0.97);
  for (const double turn : {20.0, -20.0, 35.0, -35.0}) {
    const Reading r = read(turn);
    EXPECT_NEAR(r.cp, upright.cp, 0.02) << turn;
    EXPECT_NEAR(r.cy, upright.cy, 0.02) << turn;
    EXPECT_NEAR(r.rotation - upright.rotation, -turn, 3.0) << turn;
  }
}

// The face records' angles against the PnP face pose solved on the records'
// own points, as turns of the camera-space pose (x right, y down, z away)
// from the upright photograph's: a positive roll is a negative turn about z,
// a positive yaw a positive turn about y. Relative turns leave out what
// differs between this face and the key-point model. Pitch cannot be made
// from the one frontal photograph; the converter's tests pin its sign on
// synthetic views.
TEST_F(RealHeadPose, SignsAgreeWithThePnPFacePoseOnTheSamePoints) {
  solve_pose::KeypointModel model;
  ASSERT_TRUE(dovoradad::LoadBuiltinKeypointModel("faceKeypoints", model));
  struct Solved {
    du_zadero_106_t record;
    Eigen::Matrix3f rotation;
  };
  auto solve = [&](const Frame& frame) {
    Solved out{Pose(frame), Eigen::Matrix3f::Identity()};
    Eigen::MatrixXf px(2, 106);
    for (int i = 0; i < 106; ++i) px.col(i) << out.record.points_array[i].x, out.record.points_array[i].y;
    Eigen::Vector3f r, t;
    solve_pose::EstimateFacePose(px, r, t, model, false, 0, kW, kH, 40.0f, 0);
    if (r.norm() > 0) out.rotation = Eigen::AngleAxisf(r.norm(), r.normalized()).toRotationMatrix();
    return out;
  };
  // The turn from `from` to `to` in camera space, degrees about x, y, z.
  auto turn = [](const Solved& from, const Solved& to) {
    const Eigen::AngleAxisf rel(to.rotation * from.rotation.transpose());
    return Eigen::Vector3f(rel.axis() * rel.angle() * static_cast<float>(180.0 / M_PI));
  };
  const Solved upright = solve(Centred());
  for (const double degrees : {20.0, -20.0}) {
    const Solved rolled = solve(Centred(1.0, -degrees));
    const Eigen::Vector3f t = turn(upright, rolled);
    EXPECT_NEAR(t.z(), -(rolled.record.roll - upright.record.roll), 4.0) << degrees;
  }
  for (const double degrees : {35.0, -35.0}) {
    const Solved yawed = solve(Card(degrees));
    const Eigen::Vector3f t = turn(upright, yawed);
    const float yaw = yawed.record.yaw - upright.record.yaw;
    EXPECT_GT(std::fabs(t.y()), 3.0f) << degrees;
    EXPECT_GT(t.y() * yaw, 0.0f) << t.transpose() << " / " << yaw;
  }
}

}  // namespace
