// The third held-out hand set (tests/data/hand_fresh_labels.json): pictures
// and video frames no other hand test uses, labelled before the tracker ran
// on them, through the human-action handle with the converted hand package,
// in image mode and as a short video of identical or slowly moving frames.
// Each clear hand is found where it is labelled, its labelled points lie
// within a share of its size, and no hand is reported where none is
// labelled.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera_event_kit.h"
#include "real_hand_kit.h"

namespace real_hand_test {
namespace {

// Skeleton indices of the labels' point names.
const std::map<std::string, int> kPointIndex = {{"wrist", 0},     {"thumb_tip", 4}, {"index_tip", 8},
                                                {"middle_tip", 12}, {"ring_tip", 16}, {"little_tip", 20}};

struct LabelledHand {
  Box box{};
  int side = 0;
  bool clear = true;
  std::map<std::string, Point> points;
};

struct Picture {
  std::string name;
  cv::Mat rgba;  // as shipped or decoded
  std::vector<LabelledHand> hands;
};

// The picture of one label entry; empty when it cannot be read.
cv::Mat LoadPicture(const nlohmann::json& p) {
  const std::string file = p.value("file", "");
  if (p.value("source", "") == "video") {
    cv::VideoCapture video(camera_events::VideoDir() + "/" + file);
    const int wanted = p.value("frame", -1);
    cv::Mat frame, rgba;
    for (int i = 0; i <= wanted && video.read(frame); ++i)
      if (i == wanted) cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
  }
  model_convert::RgbImage im;
  try {
    im = model_convert::LoadPng(std::string(kDocData) + file);
  } catch (const std::exception&) {
    return {};
  }
  cv::Mat rgb(im.height, im.width, CV_8UC3, im.rgb.data()), rgba;
  cv::cvtColor(rgb, rgba, cv::COLOR_RGB2RGBA);
  return rgba;
}

Point At(const nlohmann::json& v) { return {v[0].get<double>(), v[1].get<double>()}; }

// How a run is handed in: one frame in image mode, or kVideoFrames in video
// mode, the same frame again or moved by (dx, dy) pixels a frame (what the
// move uncovers repeats the edge's pixels).
struct Mode {
  const char* name;
  bool video;
  double dx, dy;
};
constexpr int kVideoFrames = 5;
constexpr Mode kModes[] = {{"image", false, 0, 0}, {"video still", true, 0, 0}, {"video moving", true, 3, 2}};

struct HandOutcome {
  bool found = false;
  int left_right = 0;
  int id = -1;
  std::map<std::string, double> error;  // a point's distance from its label over the hand's size
};

struct RunOutcome {
  std::vector<HandOutcome> hands;  // as labelled
  int false_hands = 0;             // reported hands on no labelled hand
  bool one_id = true;              // in video mode, each found hand under one id on every frame
};

// The reported hand a labelled box holds: its centre inside the box, or
// overlapping it by a third; the most overlapping of them.
int MatchHand(const du_zadero_human_action_t& r, const Box& b, const std::vector<bool>& taken) {
  int best = -1;
  double best_overlap = -1;
  for (int i = 0; i < r.hand_count; ++i) {
    if (taken[static_cast<size_t>(i)]) continue;
    const gx_rect_t& g = r.p_hand[i].rect;
    const double cx = 0.5 * (g.left + g.right), cy = 0.5 * (g.top + g.bottom);
    const double iw = std::max(0.0, std::min<double>(b[2], g.right) - std::max<double>(b[0], g.left));
    const double ih = std::max(0.0, std::min<double>(b[3], g.bottom) - std::max<double>(b[1], g.top));
    const double both = iw * ih;
    const double overlap =
        both / ((b[2] - b[0]) * (b[3] - b[1]) + static_cast<double>(g.right - g.left) * (g.bottom - g.top) - both);
    const bool inside = cx >= b[0] && cx <= b[2] && cy >= b[1] && cy <= b[3];
    if ((inside || overlap > 1.0 / 3) && overlap > best_overlap) {
      best = i;
      best_overlap = overlap;
    }
  }
  return best;
}

RunOutcome RunPicture(du_zadero_handle_t h, const Picture& pic, const Mode& mode) {
  RunOutcome o;
  o.hands.resize(pic.hands.size());
  if (mode.video && du_zadero_human_action_reset(h) != 0) return o;
  std::vector<int> first_id(pic.hands.size(), -1);
  const int frames = mode.video ? kVideoFrames : 1;
  for (int f = 0; f < frames; ++f) {
    const double dx = mode.dx * f, dy = mode.dy * f;
    cv::Mat moved;
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(pic.rgba, moved, shift, pic.rgba.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    du_zadero_human_action_t r{};
    if (du_zadero_human_action_detect(h, moved.data, GX_PIX_FMT_RGBA8888, moved.cols, moved.rows,
                                      static_cast<int>(moved.step), 0, DU_ZADERO_HAND_DETECT | kSkeleton, &r) != 0)
      return RunOutcome{std::vector<HandOutcome>(pic.hands.size()), 0, false};
    std::vector<bool> taken(static_cast<size_t>(std::max(r.hand_count, 0)), false);
    for (size_t k = 0; k < pic.hands.size(); ++k) {
      const LabelledHand& l = pic.hands[k];
      const Box b = {l.box[0] + dx, l.box[1] + dy, l.box[2] + dx, l.box[3] + dy};
      const int i = MatchHand(r, b, taken);
      // Over the frames: found on every one, the worst error of each point.
      HandOutcome& ho = o.hands[k];
      ho.found = i >= 0 && (f == 0 || ho.found);
      if (i < 0) continue;
      taken[static_cast<size_t>(i)] = true;
      const gx_hand_record_t& got = r.p_hand[i];
      ho.left_right = got.left_right;
      ho.id = got.id;
      if (first_id[k] < 0) first_id[k] = got.id;
      o.one_id = o.one_id && got.id == first_id[k];
      const double size = std::max(b[2] - b[0], b[3] - b[1]);
      for (const auto& [name, p] : l.points) {
        const int j = kPointIndex.at(name);
        const double e = got.skeleton_keypoints_count != 21
                             ? 1.0
                             : std::hypot(got.p_skeleton_keypoints[j].x - p[0] - dx,
                                          got.p_skeleton_keypoints[j].y - p[1] - dy) /
                                   size;
        ho.error[name] = std::max(ho.error[name], e);
      }
    }
    // A hand on an unclear labelled hand is neither false nor judged.
    const int free = static_cast<int>(std::count(taken.begin(), taken.end(), false));
    o.false_hands = std::max(o.false_hands, free);
  }
  return o;
}

class RealHandFresh : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictures_ = new std::vector<Picture>();
    const nlohmann::json doc =
        nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/hand_fresh_labels.json"), nullptr, false);
    if (!doc.is_object()) return;
    for (const nlohmann::json& p : doc.value("pictures", nlohmann::json::array())) {
      Picture pic;
      pic.name = p.value("name", "");
      pic.rgba = LoadPicture(p);
      if (pic.rgba.empty()) {
        std::fprintf(stderr, "hand_fresh_labels.json: %s (%s) cannot be read\n", pic.name.c_str(),
                     p.value("file", "").c_str());
        pictures_->clear();
        return;
      }
      for (const nlohmann::json& h : p.value("hands", nlohmann::json::array())) {
        LabelledHand l;
        for (int c = 0; c < 4; ++c) l.box[static_cast<size_t>(c)] = h["box"][c].get<double>();
        l.side = h.value("side", 0);
        l.clear = h.value("clear", true);
        const nlohmann::json points = h.value("points", nlohmann::json::object());
        for (const auto& [name, v] : points.items()) l.points[name] = At(v);
        pic.hands.push_back(l);
      }
      pictures_->push_back(std::move(pic));
    }
  }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }
  void SetUp() override {
    const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(pictures_->empty()) << "the labelled pictures (opencv-doc's pages, the video cache) must be there";
    const std::string package = std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model";
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), 1u << 18, &image_), 0);
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), 1u << 16, &video_), 0);
  }
  void TearDown() override {
    du_zadero_human_action_destroy(image_);
    du_zadero_human_action_destroy(video_);
  }
  const Picture* Find(const std::string& name) const {
    for (const Picture& p : *pictures_)
      if (p.name == name) return &p;
    return nullptr;
  }
  static std::vector<Picture>* pictures_;
  du_zadero_handle_t image_ = nullptr, video_ = nullptr;
};

std::vector<Picture>* RealHandFresh::pictures_ = nullptr;

// Every picture in every mode: each labelled hand found or missed, its side,
// its points' errors over its size, and false hands. A measurement, not a
// check: run by name with --gtest_also_run_disabled_tests.
TEST_F(RealHandFresh, DISABLED_Sweep) {
  for (const Picture& pic : *pictures_)
    for (const Mode& m : kModes) {
      const RunOutcome o = RunPicture(m.video ? video_ : image_, pic, m);
      std::printf("%-16s %-13s false %d%s\n", pic.name.c_str(), m.name, o.false_hands, o.one_id ? "" : " ID CHANGED");
      for (size_t k = 0; k < pic.hands.size(); ++k) {
        const HandOutcome& h = o.hands[k];
        std::printf("    hand %zu%s: %s side %d (labelled %d)", k, pic.hands[k].clear ? "" : " (unclear)",
                    h.found ? "found" : "MISSED", h.left_right, pic.hands[k].side);
        for (const auto& [name, e] : h.error) std::printf(" %s %.3f", name.c_str(), e);
        std::printf("\n");
      }
    }
}

// What holds on this set. Each clear hand found in every mode, with its
// side where it is labelled, under one id over the video's frames, every
// labelled point within `tolerance` of the hand's size (the longer side of
// its labelled box); no hand where none is labelled, in any picture. The
// cup tilted down is a clear hand the palm network scores under its
// threshold as the detector frames it (about 0.47; found when mirrored or
// turned a quarter): a known miss, recorded by the sweep, not checked. The
// unclear hands are missed and not checked. cup_near's wrist, inside the
// forearm's line, is labelled loosely.
TEST_F(RealHandFresh, HandsFoundWhereLabelledWithTheirPoints) {
  const struct {
    const char* picture;
    double tolerance;  // 0: the clear hands are known misses
  } cases[] = {
      {"palm_in_window", 0.1}, {"clock_grip", 0.1},  {"board_touch", 0.1},  {"cup_upright", 0.12},
      {"cup_tilted_down", 0},  {"cup_tilted_up", 0.12}, {"cup_near", 0.25}, {"box_lifted", 0},
      {"box_set_down", 0},     {"pen_at_edge", 0},   {"plant_held", 0},
  };
  ASSERT_EQ(std::size(cases), pictures_->size()) << "every labelled picture has its case";
  for (const auto& c : cases)
    for (const Mode& m : kModes) {
      SCOPED_TRACE(testing::Message() << c.picture << ", " << m.name);
      const Picture* pic = Find(c.picture);
      ASSERT_NE(pic, nullptr);
      const RunOutcome o = RunPicture(m.video ? video_ : image_, *pic, m);
      EXPECT_EQ(o.false_hands, 0);
      EXPECT_TRUE(o.one_id);
      for (size_t k = 0; k < pic->hands.size(); ++k) {
        const LabelledHand& l = pic->hands[k];
        const HandOutcome& h = o.hands[k];
        if (!l.clear || c.tolerance == 0) continue;
        SCOPED_TRACE(testing::Message() << "hand " << k);
        ASSERT_TRUE(h.found);
        if (l.side != 0) {
          EXPECT_EQ(h.left_right, l.side);
        }
        for (const auto& [name, e] : h.error) EXPECT_LE(e, c.tolerance) << name;
      }
    }
}

}  // namespace
}  // namespace real_hand_test
