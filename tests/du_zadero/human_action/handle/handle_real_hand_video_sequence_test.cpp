// Hand sequences held out for video mode (tests/data/hand_video_labels.json):
// webcam frames of hands coming in from the frame's edge beside and under a
// face, one hand leaving as the other comes in, both hands at once (a
// composite of two frames), and one frame carried along known paths (swept
// in from the edge and out fast, turned through half a turn, mirrored and
// turned), labelled before the tracker ran on them; and the whole hand of
// a held-out photograph carried out through each edge of the frame and
// back, its truth carried along. Run through the human-action handle in
// video mode with the converted hand package, frame after frame as a
// camera hands them in.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "camera_event_kit.h"
#include "real_hand_kit.h"

namespace real_hand_test {
namespace video_sequences {
namespace {

// A labelled hand on one frame, in the frame's pixels.
struct Label {
  int side = 0;
  bool clear = true;
  std::optional<Point> wrist, middle, index;
  double size = 0;  // the hand's length (wrist to middle tip), or its box's longer side
};

struct Sequence {
  std::string name;
  std::vector<Frame> frames;
  std::map<int, std::vector<Label>> labels;  // by frame number in the sequence
  // Where a point of the frame lies in the source frame: a labelled wrist
  // lies on the source's bottom edge, where the hand leaves it.
  std::vector<TurnedFrame> paths;
  int source_height = 0;
};

std::optional<Point> PointOf(const nlohmann::json& v) {
  if (!v.is_array()) return std::nullopt;
  return Point{v[0].get<double>(), v[1].get<double>()};
}

// Frames first to last of a clip of the video cache, as RGBA.
std::vector<Frame> ClipFrames(const std::string& file, int first, int last) {
  cv::VideoCapture video(camera_events::VideoDir() + "/" + file);
  std::vector<Frame> frames;
  cv::Mat bgr, rgba;
  for (int i = 0; i <= last && video.read(bgr); ++i) {
    if (i < first) continue;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    Frame f;
    f.width = rgba.cols;
    f.height = rgba.rows;
    f.rgba.assign(rgba.data, rgba.data + rgba.total() * 4);
    frames.push_back(std::move(f));
  }
  if (static_cast<int>(frames.size()) != last - first + 1) frames.clear();
  return frames;
}

model_convert::RgbImage ToRgb(const Frame& f, bool mirrored) {
  model_convert::RgbImage im;
  im.width = f.width;
  im.height = f.height;
  im.rgb.resize(static_cast<size_t>(f.width) * f.height * 3);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      std::copy_n(&f.rgba[(static_cast<size_t>(y) * f.width + x) * 4], 3,
                  &im.rgb[(static_cast<size_t>(y) * f.width + (mirrored ? f.width - 1 - x : x)) * 3]);
  return im;
}

// The source shifted right by dx whole pixels in a window of its size, grey
// where it does not reach.
TurnedFrame Shifted(const model_convert::RgbImage& im, int dx) {
  TurnedFrame t;
  t.cx = t.cy = 0;
  t.canvas_cx = dx;
  t.frame.width = im.width;
  t.frame.height = im.height;
  t.frame.rgba.assign(static_cast<size_t>(im.width) * im.height * 4, 128);
  for (int y = 0; y < im.height; ++y)
    for (int x = std::max(0, dx); x < std::min(im.width, im.width + dx); ++x)
      std::copy_n(&im.rgb[(static_cast<size_t>(y) * im.width + x - dx) * 3], 3,
                  &t.frame.rgba[(static_cast<size_t>(y) * im.width + x) * 4]);
  return t;
}

// The sequences of the label file; empty when a clip cannot be read.
std::vector<Sequence> LoadSequences() {
  const nlohmann::json doc =
      nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/hand_video_labels.json"), nullptr, false);
  std::vector<Sequence> all;
  if (!doc.is_object()) return all;
  std::map<std::pair<std::string, int>, std::vector<Label>> clip_labels;  // the clips' labelled frames
  for (const nlohmann::json& s : doc.value("sequences", nlohmann::json::array())) {
    Sequence q;
    q.name = s.value("name", "");
    const std::string file = s.value("file", "");
    if (s.value("source", "") == "composite") {
      const int first = s.value("first", 0), last = s.value("last", -1), seam = s.value("seam", 0);
      q.frames = ClipFrames(file, first, last);
      const std::vector<Frame> left = ClipFrames(file, s.value("left_frame", 0), s.value("left_frame", 0));
      if (q.frames.empty() || left.empty() || seam <= 0 || seam >= left[0].width) return {};
      q.source_height = left[0].height;
      for (Frame& f : q.frames)
        for (int y = 0; y < f.height; ++y)
          std::copy_n(&left[0].rgba[static_cast<size_t>(y) * f.width * 4], static_cast<size_t>(seam) * 4,
                      &f.rgba[static_cast<size_t>(y) * f.width * 4]);
      // Each part's hands where both parts are labelled.
      auto part = [&](int frame, bool left_part) {
        std::vector<Label> hands;
        for (const Label& l : clip_labels[{file, frame}])
          if (((l.middle ? *l.middle : *l.wrist)[0] < seam) == left_part) hands.push_back(l);
        return hands;
      };
      const std::vector<Label> left_hands = part(s.value("left_frame", 0), true);
      for (int n = first; n <= last; ++n) {
        if (clip_labels.count({file, n}) == 0) continue;
        std::vector<Label> hands = part(n, false);
        hands.insert(hands.end(), left_hands.begin(), left_hands.end());
        q.labels[n - first] = hands;
      }
    } else if (s.value("source", "") == "video") {
      const int first = s.value("first", 0), last = s.value("last", -1);
      q.frames = ClipFrames(file, first, last);
      if (q.frames.empty()) return {};
      q.source_height = q.frames[0].height;
      for (const nlohmann::json& l : s.value("labels", nlohmann::json::array())) {
        std::vector<Label>& hands = q.labels[l.value("frame", 0) - first];
        for (const nlohmann::json& h : l.value("hands", nlohmann::json::array())) {
          Label b;
          b.side = h.value("side", 0);
          b.clear = h.value("clear", true);
          b.wrist = PointOf(h["wrist"]);
          b.middle = PointOf(h["middle_tip"]);
          b.index = PointOf(h["index_tip"]);
          b.size = b.wrist && b.middle ? std::hypot((*b.wrist)[0] - (*b.middle)[0], (*b.wrist)[1] - (*b.middle)[1])
                                       : 90;
          hands.push_back(b);
        }
        clip_labels[{file, l.value("frame", 0)}] = hands;
      }
    } else {
      const int frame = s.value("frame", 0);
      const std::vector<Frame> source = ClipFrames(file, frame, frame);
      if (source.empty()) return {};
      const bool mirrored = s.value("mirrored", false);
      const model_convert::RgbImage im = ToRgb(source[0], mirrored);
      q.source_height = im.height;
      const nlohmann::json& h = s["hands"][0];
      auto flip = [&](std::optional<Point> p) {
        if (p && mirrored) (*p)[0] = im.width - 1 - (*p)[0];
        return p;
      };
      Label b;
      b.side = mirrored ? 3 - h.value("side", 0) : h.value("side", 0);
      b.wrist = flip(PointOf(h["wrist"]));
      b.middle = flip(PointOf(h["middle_tip"]));
      b.index = flip(PointOf(h["index_tip"]));
      const double bl = h["box"][0], bt = h["box"][1], br = h["box"][2], bb = h["box"][3];
      b.size = std::max(br - bl, bb - bt);
      const int frames = s.value("frames", 0);
      for (int k = 0; k < frames; ++k) {
        Label at = b;
        if (s.value("path", "") == "pan") {
          const int dx = k <= 34 ? -230 + 12 * k : 178 - 24 * (k - 34);
          q.paths.push_back(Shifted(im, dx));
          // Shown while any of its box is in the window, clear from three
          // fifths of it.
          const double left = mirrored ? im.width - 1 - br : bl, right = mirrored ? im.width - 1 - bl : br;
          const double shown =
              (std::min(right + dx, im.width - 1.0) - std::max(left + dx, 0.0)) / (right - left);
          at.clear = shown > 0.6;
          if (shown <= 0) {
            q.labels[k] = {};
            continue;
          }
        } else {
          q.paths.push_back(TurnedOnCanvas(im, 3.0 * k, 500));
        }
        const TurnedFrame& t = q.paths.back();
        at.wrist = t.Map(*b.wrist);
        at.middle = t.Map(*b.middle);
        at.index = t.Map(*b.index);
        q.labels[k] = {at};
      }
      for (TurnedFrame& t : q.paths) q.frames.push_back(std::move(t.frame));
    }
    all.push_back(std::move(q));
  }
  return all;
}

struct Outcome {
  int clear = 0, found = 0, false_hands = 0, wrong_side = 0, side_flips = 0;
  std::map<int, std::set<int>> ids;  // by labelled side: the ids it was found under
  double tip_error = 0;              // the farthest labelled fingertip over the hand's size
  double wrist_inside = 0;           // how far inside the edge the hand leaves by, over its size
};

double Distance(const gx_pointf_t& a, const Point& b) { return std::hypot(a.x - b[0], a.y - b[1]); }

Outcome RunSequence(du_zadero_handle_t h, const Sequence& q, bool print) {
  Outcome o;
  if (du_zadero_human_action_reset(h) != 0) return o;
  std::map<int, int> side_of_id;
  for (size_t k = 0; k < q.frames.size(); ++k) {
    const Frame& f = q.frames[k];
    du_zadero_human_action_t r{};
    if (du_zadero_human_action_detect(h, f.rgba.data(), GX_PIX_FMT_RGBA8888, f.width, f.height, f.width * 4, 0,
                                      DU_ZADERO_HAND_DETECT | kSkeleton, &r) != 0)
      return Outcome{};
    for (int i = 0; i < r.hand_count; ++i) {
      const auto known = side_of_id.find(r.p_hand[i].id);
      if (known != side_of_id.end() && known->second != r.p_hand[i].left_right) ++o.side_flips;
      side_of_id[r.p_hand[i].id] = r.p_hand[i].left_right;
    }
    const auto labelled = q.labels.find(static_cast<int>(k));
    if (labelled == q.labels.end()) continue;
    std::vector<bool> taken(static_cast<size_t>(std::max(r.hand_count, 0)), false);
    bool unclear = false;
    for (const Label& l : labelled->second) {
      unclear = unclear || !l.clear;
      // The reported hand whose box's centre is nearest the labelled
      // points, within the hand's size.
      const Point& a = l.middle ? *l.middle : *l.wrist;
      const Point& b = l.wrist ? *l.wrist : a;
      const Point mid = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
      int best = -1;
      double best_distance = l.size;
      for (int i = 0; i < r.hand_count; ++i) {
        const gx_rect_t& g = r.p_hand[i].rect;
        const double d = std::hypot(0.5 * (g.left + g.right) - mid[0], 0.5 * (g.top + g.bottom) - mid[1]);
        if (!taken[static_cast<size_t>(i)] && d < best_distance) {
          best = i;
          best_distance = d;
        }
      }
      if (!l.clear) continue;
      ++o.clear;
      if (best < 0) {
        if (print) std::printf("    frame %zu: missed\n", k);
        continue;
      }
      taken[static_cast<size_t>(best)] = true;
      ++o.found;
      const gx_hand_record_t& got = r.p_hand[best];
      o.ids[l.side].insert(got.id);
      if (l.side != 0 && got.left_right != l.side) ++o.wrong_side;
      if (got.skeleton_keypoints_count != 21) {
        o.tip_error = 1;
        continue;
      }
      // A tip beyond the frame's edge is not judged: the network does not
      // see it.
      auto shown = [&](const std::optional<Point>& p) {
        return p && (*p)[0] >= 0 && (*p)[1] >= 0 && (*p)[0] <= f.width - 1 && (*p)[1] <= f.height - 1;
      };
      double tips = 0;
      if (shown(l.middle)) tips = std::max(tips, Distance(got.p_skeleton_keypoints[12], *l.middle) / l.size);
      if (shown(l.index)) tips = std::max(tips, Distance(got.p_skeleton_keypoints[8], *l.index) / l.size);
      o.tip_error = std::max(o.tip_error, tips);
      // The labelled wrist is where the hand leaves the source's bottom
      // edge: the reported one lies there or beyond.
      Point w = {got.p_skeleton_keypoints[0].x, got.p_skeleton_keypoints[0].y};
      if (!q.paths.empty()) w = q.paths[k].Unmap(w);
      const double inside = std::max(0.0, q.source_height - 1 - w[1]) / l.size;
      o.wrist_inside = std::max(o.wrist_inside, inside);
      if (print)
        std::printf("    frame %zu: id %d side %d (labelled %d) tips %.3f wrist inside %.3f\n", k, got.id,
                    got.left_right, l.side, tips, inside);
    }
    // A hand only just coming in may be found or not.
    const int free = static_cast<int>(std::count(taken.begin(), taken.end(), false));
    o.false_hands += std::max(0, free - (unclear ? 1 : 0));
  }
  return o;
}

// The whole hull hand (its picture below the window's title bar and
// slider) on a grey 320 x 240 canvas, turned so that its fingers point out
// through one edge (0 left, 1 top, 2 right, 3 bottom) or its wrist does:
// held still in the middle for three frames, carried out through that edge
// `speed` pixels a frame until it is wholly beyond it, held there two
// frames and carried back to the middle, held three frames. Its truth is
// its labels carried along; it is clear while three fifths of its extent
// along the path (tips and wrist) is in the frame, and not judged once
// none is.
Sequence EdgeSequence(const HeldOutHand& hull, int edge, bool wrist_first, int speed) {
  static const char* const kEdges[] = {"left", "top", "right", "bottom"};
  constexpr int kWidth = 320, kHeight = 240;
  Sequence q;
  q.name = std::string(kEdges[edge]) + (wrist_first ? "_wrist_first_" : "_fingers_first_") + std::to_string(speed);
  const Point out = {edge == 0 ? -1.0 : edge == 2 ? 1.0 : 0.0, edge == 1 ? -1.0 : edge == 3 ? 1.0 : 0.0};
  const double limit = edge == 2 ? kWidth - 1 : edge == 3 ? kHeight - 1 : 0;
  // Upright the fingers point to the top edge; clockwise quarter turns.
  const double degrees = 90.0 * ((edge + 3) % 4) + (wrist_first ? 180 : 0);
  const TurnedFrame still = TurnedOnCanvas(hull.image, degrees, kWidth, kHeight);
  // The middle of the wrist and the middle fingertip on the canvas's centre.
  const Point centre = still.Map({0.5 * (hull.wrist[0] + hull.tips[2][0]), 0.5 * (hull.wrist[1] + hull.tips[2][1])});
  const Point start = {still.canvas_cx - centre[0], still.canvas_cy - centre[1]};
  std::vector<Point> points(hull.tips.begin(), hull.tips.end());
  points.push_back(hull.wrist);
  double lo = 1e9, hi = -1e9;
  for (const Point& p : points) {
    const Point at = still.Map(p);
    const double along = out[0] * (at[0] + start[0]) + out[1] * (at[1] + start[1]);
    lo = std::min(lo, along);
    hi = std::max(hi, along);
  }
  std::vector<double> path = {0, 0, 0};
  for (double d = speed; d < limit - lo + speed; d += speed) path.push_back(d);
  path.insert(path.end(), 2, path.back());
  for (size_t k = path.size() - 3; k-- > 3;) path.push_back(path[k]);
  path.insert(path.end(), 3, 0.0);
  Label b;
  b.side = hull.side;
  b.size = std::hypot(hull.wrist[0] - hull.tips[2][0], hull.wrist[1] - hull.tips[2][1]);
  for (size_t k = 0; k < path.size(); ++k) {
    const TurnedFrame t = TurnedOnCanvas(hull.image, degrees, kWidth, kHeight,
                                         {start[0] + path[k] * out[0], start[1] + path[k] * out[1]});
    const double shown = std::clamp((limit - (lo + path[k])) / (hi - lo), 0.0, 1.0);
    if (shown > 0) {
      Label at = b;
      at.clear = shown > 0.6;
      at.wrist = t.Map(hull.wrist);
      at.middle = t.Map(hull.tips[2]);
      at.index = t.Map(hull.tips[1]);
      q.labels[static_cast<int>(k)] = {at};
    }
    q.frames.push_back(t.frame);
  }
  return q;
}

// Every edge, wrist first and fingers first, slow and fast.
std::vector<Sequence> EdgeSequences() {
  std::vector<HeldOutHand> hands = LoadHeldOutHands("hand_holdout_labels.json");
  const auto hull = std::find_if(hands.begin(), hands.end(), [](const HeldOutHand& h) { return h.name == "hull"; });
  if (hull == hands.end()) return {};
  const HeldOutHand whole = Cut(*hull, 1, 26);
  std::vector<Sequence> all;
  for (int edge = 0; edge < 4; ++edge)
    for (const bool wrist_first : {true, false})
      for (const int speed : {6, 18}) all.push_back(EdgeSequence(whole, edge, wrist_first, speed));
  return all;
}

const Sequence* Named(const std::vector<Sequence>& all, const std::string& name) {
  const auto q = std::find_if(all.begin(), all.end(), [&](const Sequence& s) { return s.name == name; });
  return q == all.end() ? nullptr : &*q;
}

class RealHandSequences : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sequences_ = new std::vector<Sequence>(LoadSequences());
    edge_sequences_ = new std::vector<Sequence>(EdgeSequences());
  }
  static void TearDownTestSuite() {
    delete sequences_;
    sequences_ = nullptr;
    delete edge_sequences_;
    edge_sequences_ = nullptr;
  }
  void SetUp() override {
    const std::string error = Slurp(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(sequences_->empty()) << "the labelled clips must be in the video cache";
    const std::string package = std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model";
    ASSERT_EQ(du_zadero_human_action_create(package.c_str(), 1u << 16, &video_), 0);
  }
  void TearDown() override { du_zadero_human_action_destroy(video_); }
  static std::vector<Sequence>* sequences_;
  static std::vector<Sequence>* edge_sequences_;
  du_zadero_handle_t video_ = nullptr;
};

std::vector<Sequence>* RealHandSequences::sequences_ = nullptr;
std::vector<Sequence>* RealHandSequences::edge_sequences_ = nullptr;

// Every sequence frame by frame: a measurement, not a check; run by name
// with --gtest_also_run_disabled_tests.
TEST_F(RealHandSequences, DISABLED_Sweep) {
  std::vector<const Sequence*> all;
  for (const Sequence& q : *sequences_) all.push_back(&q);
  for (const Sequence& q : *edge_sequences_) all.push_back(&q);
  for (const Sequence* s : all) {
    const Sequence& q = *s;
    std::printf("%s\n", q.name.c_str());
    const Outcome o = RunSequence(video_, q, true);
    std::printf("  found %d of %d, false %d, wrong side %d, side flips %d, tips %.3f, wrist inside %.3f, ids",
                o.found, o.clear, o.false_hands, o.wrong_side, o.side_flips, o.tip_error, o.wrist_inside);
    for (const auto& [side, ids] : o.ids) std::printf(" side %d: %zu", side, ids.size());
    std::printf("\n");
  }
}

// A frame's truth for the edge sweeps: skeleton point index and position,
// and where labelled the hand's axis, from its wrist to its middle fingertip.
struct Truth {
  Frame frame;
  std::vector<std::pair<int, Point>> points;
  double size = 0;
  int side = 0;
  bool has_axis = false;
  Point wrist{}, middle{};
};

// The reported hand nearest the truth: its worst point over the size, or
// -1 when none lies within half the size; *side its left_right, *flipped
// whether its axis (skeleton points 0 to 12) stands more than a quarter
// turn off the truth's. The frame goes in as `format`.
double Fit(du_zadero_handle_t h, const Truth& t, int* side, bool* flipped = nullptr,
           int format = GX_PIX_FMT_RGBA8888) {
  du_zadero_human_action_t r{};
  const cv::Mat rgba(t.frame.height, t.frame.width, CV_8UC4, const_cast<unsigned char*>(t.frame.rgba.data()));
  const std::vector<unsigned char> bytes =
      format == GX_PIX_FMT_RGBA8888 ? t.frame.rgba : camera_events::Encode(rgba, format);
  if (du_zadero_human_action_detect(h, bytes.data(), format, t.frame.width, t.frame.height, 0, 0,
                                    DU_ZADERO_HAND_DETECT | kSkeleton, &r) != 0)
    return -1;
  double best = -1;
  for (int i = 0; i < r.hand_count; ++i) {
    const gx_hand_record_t& hand = r.p_hand[i];
    if (hand.skeleton_keypoints_count != 21) continue;
    double worst = 0;
    for (const auto& [k, p] : t.points) worst = std::max(worst, Distance(hand.p_skeleton_keypoints[k], p) / t.size);
    if (worst <= 0.5 && (best < 0 || worst < best)) {
      best = worst;
      *side = hand.left_right;
      if (flipped != nullptr) {
        const gx_pointf_t* q = hand.p_skeleton_keypoints;
        *flipped = t.has_axis && (q[12].x - q[0].x) * (t.middle[0] - t.wrist[0]) +
                                         (q[12].y - q[0].y) * (t.middle[1] - t.wrist[1]) <
                                     0;
      }
    }
  }
  return best;
}

// A labelled picture at its scale, to be placed at an edge of the frame.
struct EdgeSource {
  cv::Mat rgb;
  std::array<Point, 5> tips{};
  std::array<bool, 5> judged{};
  Point wrist{};
  bool has_wrist = true;  // a wrist labelled: it counts in the extent, and the axis is judged
  double size = 0;  // the largest distance between two judged tips
  int side = 0;
};

EdgeSource ScaledSource(const HeldOutHand& pic, double scale, int side) {
  EdgeSource s;
  cv::Mat rgb(pic.image.height, pic.image.width, CV_8UC3, const_cast<unsigned char*>(pic.image.rgb.data()));
  cv::resize(rgb, s.rgb, cv::Size(), scale, scale, cv::INTER_LINEAR);
  for (size_t k = 0; k < 5; ++k) s.tips[k] = {pic.tips[k][0] * scale, pic.tips[k][1] * scale};
  s.judged = pic.judged;
  s.wrist = {pic.wrist[0] * scale, pic.wrist[1] * scale};
  for (size_t a = 0; a < 5; ++a)
    for (size_t b = 0; b < 5; ++b)
      if (s.judged[a] && s.judged[b])
        s.size = std::max(s.size, std::hypot(s.tips[a][0] - s.tips[b][0], s.tips[a][1] - s.tips[b][1]));
  s.side = side;
  return s;
}

// The source turned clockwise by `edge` quarter turns, so that its bottom
// (where its wrist leaves it) faces the bottom (0), left (1), top (2) or
// right (3) edge of a grey cw x ch canvas: the middle of its labelled
// points' extent (judged tips and wrist) along the edge on the middle of the
// canvas's edge, and across it that extent reaching `depth` of itself beyond
// the edge (0: the point farthest out on the canvas's last pixel row or
// column). The truth: the judged tips that lie on the canvas, and the axis.
Truth PlaceAtEdge(const EdgeSource& src, int edge, double depth, int cw, int ch) {
  cv::Mat turned = src.rgb.clone();
  std::array<Point, 5> t = src.tips;
  Point wrist = src.wrist;
  for (int q = 0; q < edge; ++q) {
    const int h = turned.rows;
    cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
    for (Point& p : t) p = {h - 1 - p[1], p[0]};
    wrist = {h - 1 - wrist[1], wrist[0]};
  }
  // Without a wrist the extent starts at the first judged tip.
  Point first = wrist;
  for (size_t k = 0; k < 5 && !src.has_wrist; ++k)
    if (src.judged[k]) {
      first = t[k];
      break;
    }
  double lo[2] = {first[0], first[1]}, hi[2] = {first[0], first[1]};
  for (size_t k = 0; k < 5; ++k)
    for (size_t a = 0; a < 2 && src.judged[k]; ++a) {
      lo[a] = std::min(lo[a], t[k][a]);
      hi[a] = std::max(hi[a], t[k][a]);
    }
  const size_t across = edge % 2 == 0 ? 1 : 0, along = 1 - across;
  const double end[2] = {cw - 1.0, ch - 1.0};
  double o[2];
  o[along] = end[along] / 2 - (lo[along] + hi[along]) / 2;
  const double beyond = depth * (hi[across] - lo[across]);
  o[across] = edge == 0 || edge == 3 ? end[across] + beyond - hi[across] : -beyond - lo[across];
  const int ox = static_cast<int>(std::lround(o[0])), oy = static_cast<int>(std::lround(o[1]));
  cv::Mat canvas(ch, cw, CV_8UC3, cv::Scalar(128, 128, 128));
  const cv::Rect clip = cv::Rect(ox, oy, turned.cols, turned.rows) & cv::Rect(0, 0, cw, ch);
  if (clip.area() > 0) turned(cv::Rect(clip.x - ox, clip.y - oy, clip.width, clip.height)).copyTo(canvas(clip));
  Truth truth;
  cv::Mat rgba;
  cv::cvtColor(canvas, rgba, cv::COLOR_RGB2RGBA);
  truth.frame.width = cw;
  truth.frame.height = ch;
  truth.frame.rgba.assign(rgba.datastart, rgba.dataend);
  for (size_t k = 0; k < 5; ++k) {
    const Point q = {t[k][0] + ox, t[k][1] + oy};
    if (src.judged[k] && q[0] >= 0 && q[1] >= 0 && q[0] <= cw - 1 && q[1] <= ch - 1)
      truth.points.push_back({kTipIndex[k], q});
  }
  truth.size = src.size;
  truth.side = src.side;
  truth.has_axis = src.judged[2] && src.has_wrist;
  truth.wrist = {wrist[0] + ox, wrist[1] + oy};
  truth.middle = {t[2][0] + ox, t[2][1] + oy};
  return truth;
}

// The placed pictures of hand_edge_cases.json, each run as its frames.
std::vector<std::pair<std::string, std::vector<Truth>>> EdgeCaseRuns() {
  std::vector<std::pair<std::string, std::vector<Truth>>> runs;
  const nlohmann::json spec =
      nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/hand_edge_cases.json"), nullptr, false);
  if (!spec.is_object()) return runs;
  const int cw = spec.at("canvas")[0].get<int>(), ch = spec.at("canvas")[1].get<int>();
  for (const nlohmann::json& src : spec.at("sources")) {
    const std::vector<HeldOutHand> hands = LoadHeldOutHands(src.at("labels").get<std::string>());
    const auto pic = std::find_if(hands.begin(), hands.end(),
                                  [&](const HeldOutHand& h) { return h.name == src.at("picture").get<std::string>(); });
    if (pic == hands.end()) return {};
    const EdgeSource scaled = ScaledSource(*pic, src.at("scale").get<double>(), src.at("side").get<int>());
    for (int edge = 0; edge < 4; ++edge) {  // bottom, left, top, right: that many quarter turns
      static const char* kEdge[4] = {"bottom", "left", "top", "right"};
      std::vector<Truth> still, pan;
      for (int k = 0; k < spec.at("still_frames").get<int>(); ++k)
        still.push_back(PlaceAtEdge(scaled, edge, spec.at("still_depth").get<double>(), cw, ch));
      const int n = spec.at("pan_frames").get<int>();
      for (int k = 0; k < n; ++k) pan.push_back(PlaceAtEdge(scaled, edge, spec.at("pan_depth").get<double>() * k / (n - 1), cw, ch));
      const std::string name = src.at("name").get<std::string>() + "_" + kEdge[edge];
      runs.push_back({name + "_still", std::move(still)});
      runs.push_back({name + "_pan", std::move(pan)});
    }
  }
  return runs;
}

// The edge cases of hand_edge_cases.json in video mode against image mode
// on the same frames: frames where video mode's worst fingertip stands more
// than 0.05 of the hand's size further off than image mode's (or is missed
// where image mode finds the hand), mean errors where both find it, frames
// found, side flips and frames on the wrong side in video mode; the clips
// on their labelled frames. A measurement, not a check: run by name with
// --gtest_also_run_disabled_tests.
TEST_F(RealHandSequences, DISABLED_EdgeCasesAgainstImageMode) {
  du_zadero_handle_t image = nullptr;
  const std::string package = std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model";
  ASSERT_EQ(du_zadero_human_action_create(package.c_str(), 1u << 18, &image), 0);
  std::vector<std::pair<std::string, std::vector<Truth>>> runs = EdgeCaseRuns();
  ASSERT_FALSE(runs.empty()) << "hand_edge_cases.json or a picture";
  for (const char* clip : {"cheek_to_chin", "cheek_enter"}) {
    const Sequence* q = Named(*sequences_, clip);
    ASSERT_NE(q, nullptr) << clip;
    std::vector<Truth> frames;
    for (size_t k = 0; k < q->frames.size(); ++k) {
      Truth t;
      t.frame = q->frames[k];
      const auto at = q->labels.find(static_cast<int>(k));
      if (at != q->labels.end())
        for (const Label& l : at->second)
          if (l.clear && l.middle && t.points.empty()) {
            t.points.push_back({12, *l.middle});
            if (l.index) t.points.push_back({8, *l.index});
            t.size = l.size;
            t.side = l.side;
          }
      frames.push_back(std::move(t));
    }
    runs.push_back({clip, std::move(frames)});
  }
  for (const auto& [name, frames] : runs) {
    ASSERT_EQ(du_zadero_human_action_reset(video_), 0);
    int judged = 0, worse = 0, found_video = 0, found_image = 0, both = 0, flips = 0, wrong = 0, last_side = 0;
    double video_sum = 0, image_sum = 0;
    for (const Truth& t : frames) {
      int side = 0, image_side = 0;
      const double v = Fit(video_, t, &side);
      if (t.points.empty() || t.size <= 0) continue;
      const double i = Fit(image, t, &image_side);
      ++judged;
      found_video += v >= 0;
      found_image += i >= 0;
      if (v >= 0 && i >= 0) {
        ++both;
        video_sum += v;
        image_sum += i;
      }
      worse += i >= 0 && (v < 0 || v > i + 0.05);
      if (v < 0) continue;
      flips += last_side != 0 && side != last_side;
      wrong += t.side != 0 && side != t.side;
      last_side = side;
    }
    std::printf("%-24s judged %2d worse %2d found video %2d image %2d mean video %.3f image %.3f flips %d wrong side %d\n",
                name.c_str(), judged, worse, found_video, found_image, both ? video_sum / both : 0.0,
                both ? image_sum / both : 0.0, flips, wrong);
  }
  du_zadero_human_action_destroy(image);
}

// A held-out hand cut to `crop` [left, top, width, height], its points less
// the crop's origin; none when the crop leaves the picture.
std::optional<HeldOutHand> Cropped(const HeldOutHand& whole, const nlohmann::json& crop) {
  const int left = crop[0], top = crop[1], w = crop[2], h = crop[3];
  if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > whole.image.width || top + h > whole.image.height)
    return std::nullopt;
  HeldOutHand hand = whole;
  hand.image.width = w;
  hand.image.height = h;
  hand.image.rgb.clear();
  for (int y = 0; y < h; ++y) {
    const auto row = whole.image.rgb.begin() + (static_cast<ptrdiff_t>(top + y) * whole.image.width + left) * 3;
    hand.image.rgb.insert(hand.image.rgb.end(), row, row + static_cast<ptrdiff_t>(w) * 3);
  }
  for (Point& p : hand.tips) p = {p[0] - left, p[1] - top};
  hand.wrist = {hand.wrist[0] - left, hand.wrist[1] - top};
  for (Box* b : hand.Boxes()) *b = {(*b)[0] - left, (*b)[1] - top, (*b)[2] - left, (*b)[3] - top};
  return hand;
}

// A picture of hand_fresh_labels.json (its labels name their points) as a
// held-out hand; *has_wrist tells whether its wrist is labelled.
std::optional<HeldOutHand> FreshHand(const std::string& name, bool* has_wrist) {
  const nlohmann::json doc =
      nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/hand_fresh_labels.json"), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  for (const nlohmann::json& p : doc.at("pictures")) {
    if (p.at("name") != name) continue;
    HeldOutHand hand;
    hand.name = name;
    hand.image = model_convert::LoadPng(std::string(kDocData) + p.at("file").get<std::string>());
    const nlohmann::json& points = p.at("hands")[0].at("points");
    static const char* const kTips[5] = {"thumb_tip", "index_tip", "middle_tip", "ring_tip", "little_tip"};
    for (size_t k = 0; k < 5; ++k) {
      hand.judged[k] = points.contains(kTips[k]);
      if (hand.judged[k]) hand.tips[k] = {points.at(kTips[k])[0].get<double>(), points.at(kTips[k])[1].get<double>()};
    }
    *has_wrist = points.contains("wrist");
    if (*has_wrist) hand.wrist = {points.at("wrist")[0].get<double>(), points.at("wrist")[1].get<double>()};
    return hand;
  }
  return std::nullopt;
}

// The still and panned hands of a side-edge file (hand_side_edge_cases.json
// and the files written as it is) at its depths out by the left and the right
// edge, each in the formats the file names, in video mode and image mode:
// frames with the hand found, axis flips (its skeleton's wrist-to-middle-finger
// direction more than a quarter turn off the truth's), frames on the wrong
// side, changes of side between the frames it is found on, and the mean of
// the worst fingertip error over the hand's size; only
// the still hands where the file has no "pan".
void SideEdgeSweep(const std::string& file, du_zadero_handle_t video) {
  const nlohmann::json spec = nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/" + file), nullptr, false);
  ASSERT_TRUE(spec.is_object()) << file;
  du_zadero_handle_t image = nullptr;
  const std::string package = std::string(DZ_REAL_MODELS_DIR) + "/hand_video.model";
  ASSERT_EQ(du_zadero_human_action_create(package.c_str(), 1u << 18, &image), 0);
  const int cw = spec.at("canvas")[0].get<int>(), ch = spec.at("canvas")[1].get<int>();
  const int n = spec.at("frames").get<int>();
  const std::map<std::string, int> formats = {
      {"BGRA8888", GX_PIX_FMT_BGRA8888}, {"NV21", GX_PIX_FMT_NV21}, {"YUV420P", GX_PIX_FMT_YUV420P}};
  std::vector<bool> pans = {false};
  if (spec.value("pan", true)) pans.push_back(true);
  for (const nlohmann::json& src : spec.at("sources")) {
    std::optional<HeldOutHand> pic;
    bool has_wrist = true;
    const std::string labels = src.at("labels").get<std::string>();
    if (labels == "hand_fresh_labels.json") {
      pic = FreshHand(src.at("picture").get<std::string>(), &has_wrist);
    } else {
      for (const HeldOutHand& h : LoadHeldOutHands(labels))
        if (h.name == src.at("picture").get<std::string>()) pic = h;
    }
    if (pic && src.contains("crop")) pic = Cropped(*pic, src.at("crop"));
    ASSERT_TRUE(pic) << src.at("name");
    if (src.at("mirrored").get<bool>()) pic = Mirrored(*pic);
    EdgeSource scaled = ScaledSource(*pic, src.at("scale").get<double>(), src.at("side").get<int>());
    scaled.has_wrist = has_wrist;
    for (const int edge : {1, 3})
      for (const double depth : spec.at("depths").get<std::vector<double>>())
        for (const bool pan : pans) {
          std::vector<Truth> frames;
          for (int k = 0; k < n; ++k) frames.push_back(PlaceAtEdge(scaled, edge, pan ? depth * k / (n - 1) : depth, cw, ch));
          for (const std::string format : spec.at("formats")) {
            ASSERT_EQ(formats.count(format), 1u) << format;
            ASSERT_EQ(du_zadero_human_action_reset(video), 0);
            int found[2] = {0, 0}, flips[2] = {0, 0}, wrong[2] = {0, 0}, turns[2] = {0, 0}, last[2] = {0, 0};
            double sum[2] = {0, 0};
            for (const Truth& t : frames)
              for (int m = 0; m < 2; ++m) {
                int side = 0;
                bool flipped = false;
                const double e = Fit(m == 0 ? video : image, t, &side, &flipped, formats.at(format));
                if (e < 0) continue;
                ++found[m];
                flips[m] += flipped;
                wrong[m] += side != t.side;
                turns[m] += last[m] != 0 && side != last[m];
                last[m] = side;
                sum[m] += e;
              }
            std::printf("%-14s %-5s %.2f %-5s %-8s video found %2d flips %2d wrong side %2d side changes %2d error %.3f | "
                        "image found %2d flips %2d wrong side %2d side changes %2d error %.3f\n",
                        src.at("name").get<std::string>().c_str(), edge == 1 ? "left" : "right", depth,
                        pan ? "pan" : "still", format.c_str(), found[0], flips[0], wrong[0], turns[0],
                        found[0] ? sum[0] / found[0] : 0.0, found[1], flips[1], wrong[1], turns[1],
                        found[1] ? sum[1] / found[1] : 0.0);
          }
        }
  }
  du_zadero_human_action_destroy(image);
}

// The side-edge cases of hand_side_edge_cases.json (hands 0.2, 0.35 and 0.5
// out, still and panned out) and the still half-out hands of
// hand_half_out_cases.json, as SideEdgeSweep measures them. Measurements,
// not checks: run by name with --gtest_also_run_disabled_tests.
TEST_F(RealHandSequences, DISABLED_SideEdgeCases) { SideEdgeSweep("hand_side_edge_cases.json", video_); }
TEST_F(RealHandSequences, DISABLED_HalfOutCases) { SideEdgeSweep("hand_half_out_cases.json", video_); }

// What holds on this set. No hand where none is; each clear hand found on
// at least `found` of its labelled frames, its fingertips within `tips` of
// its size, its wrist where the hand leaves the frame or beyond it (within
// `wrist` of its size), under at most `ids` ids per hand and on its side
// but for `wrong_side` frames. Known faults, measured and left as they are:
// the left hand coming up beside the face is read as a right one for its
// first dozen frames, then its side flips; the right hand coming up under
// the chin is missed to the end (the detector sees it from 1159 on, frame
// by frame in image mode, and the tracker holding no hand looks for one
// every eighth frame); a hand swept in from the edge or turned in a frame
// that cuts it at the wrist is lost where the patch cut round its skeleton
// turns half round (the network's wrist on the knuckle line puts the
// knuckles' normal on the wrist's side) or drifts after a wrist placed in
// the grey beyond the picture, and found again under a new id up to eight
// frames on. With the back of the left hand to the camera its fingers
// stack and the network's middle fingertip lies a finger's breadth from
// the label's.
TEST_F(RealHandSequences, HandsFollowedWithinTheirLabels) {
  const struct {
    const char* name;
    int found, ids, wrong_side;
    double tips, wrist;
  } cases[] = {
      {"cheek_enter", 1, 1, 1, 0.3, 0.1},       {"cheek_to_chin", 7, 1, 1, 0.45, 0.1},
      {"chin_pan", 36, 2, 0, 0.7, 0.6},         {"chin_roll", 48, 4, 0, 0.15, 0.1},
      {"chin_roll_mirrored", 56, 2, 4, 0.2, 0.3}, {"two_hands", 12, 1, 0, 0.45, 0.1},
  };
  ASSERT_EQ(std::size(cases), sequences_->size()) << "every sequence has its case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sequence* q = Named(*sequences_, c.name);
    ASSERT_NE(q, nullptr);
    const Outcome o = RunSequence(video_, *q, false);
    EXPECT_EQ(o.false_hands, 0);
    EXPECT_GE(o.found, c.found) << "of " << o.clear;
    EXPECT_LE(o.wrong_side, c.wrong_side);
    EXPECT_LE(o.tip_error, c.tips);
    EXPECT_LE(o.wrist_inside, c.wrist);
    for (const auto& [side, ids] : o.ids) EXPECT_LE(static_cast<int>(ids.size()), c.ids) << "side " << side;
  }
}

// The hull hand carried out through each edge and back, wrist first and
// fingers first, slow and fast: what holds now. Coming back it is a new
// hand under a new id, found once the tracker, holding no hand, looks for
// one again (every eighth frame), so some clear frames go unfound; its
// fingertips lie within a twentieth of its length. Known faults, measured
// and left as they are: with the wrist leading out through the left or the
// top edge, the hand coming back fingers first is read upside down (the
// detector's turn puts the patch's up at the wrist, or the key-point
// network puts the wrist on the knuckle line and the patch turns half
// round), shown as a right hand for up to fourteen frames and once as a
// second hand beside it, until the wrist crosses the knuckle line again.
TEST_F(RealHandSequences, EdgeCutHandsFollowed) {
  const struct {
    const char* name;
    int found, false_hands, wrong_side, side_flips, ids;
    double tips;
  } cases[] = {
      {"left_wrist_first_6", 52, 3, 14, 3, 3, 0.35},   {"left_wrist_first_18", 20, 1, 0, 0, 2, 0.06},
      {"left_fingers_first_6", 52, 0, 0, 0, 2, 0.06},  {"left_fingers_first_18", 20, 0, 0, 0, 2, 0.06},
      {"top_wrist_first_6", 40, 0, 4, 3, 2, 0.13},     {"top_wrist_first_18", 16, 0, 3, 2, 2, 0.32},
      {"top_fingers_first_6", 39, 0, 0, 0, 2, 0.06},   {"top_fingers_first_18", 11, 0, 0, 0, 2, 0.06},
      {"right_wrist_first_6", 52, 0, 0, 1, 2, 0.06},   {"right_wrist_first_18", 20, 0, 0, 0, 2, 0.06},
      {"right_fingers_first_6", 44, 0, 0, 0, 2, 0.06}, {"right_fingers_first_18", 20, 0, 0, 0, 2, 0.06},
      {"bottom_wrist_first_6", 39, 0, 1, 1, 2, 0.06},  {"bottom_wrist_first_18", 11, 0, 0, 0, 2, 0.06},
      {"bottom_fingers_first_6", 31, 0, 0, 0, 2, 0.06}, {"bottom_fingers_first_18", 11, 0, 0, 0, 2, 0.06},
  };
  ASSERT_EQ(std::size(cases), edge_sequences_->size()) << "every sequence has its case";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sequence* q = Named(*edge_sequences_, c.name);
    ASSERT_NE(q, nullptr);
    const Outcome o = RunSequence(video_, *q, false);
    EXPECT_GE(o.found, c.found) << "of " << o.clear;
    EXPECT_LE(o.false_hands, c.false_hands);
    EXPECT_LE(o.wrong_side, c.wrong_side);
    EXPECT_LE(o.side_flips, c.side_flips);
    EXPECT_LE(o.tip_error, c.tips);
    for (const auto& [side, ids] : o.ids) EXPECT_LE(static_cast<int>(ids.size()), c.ids) << "side " << side;
  }
}

}  // namespace
}  // namespace video_sequences
}  // namespace real_hand_test
