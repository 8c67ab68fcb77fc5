// The figure mask in video mode through what a camera does between two
// frames (figure_mask_camera_events.json): cuts to another scene and to no
// person, jolts, a digital zoom, exposure steps, a covered lens, repeated
// frames, turns, a portrait size, mirroring and pixel-format changes. Each
// frame is judged against the regions its step's transform carries, and a
// few frames after every event the video-mode mask must read as image
// mode's mask of the same frame.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "real_figure_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_segment_events {
namespace {

using real_figure_kit::Frame;
using real_figure_kit::Rect;

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
constexpr double kFigureShare = 0.9, kBackgroundShare = 0.1;
// Frames read as the same mask when at most this share of the frame's
// pixels differ: image mode segments the full frame, video mode a map of
// at most 320 pixels a side, so outlines differ by a pixel or two of the
// map, and the temporal blend still carries a few percent of the scene
// before a cut three frames later (4 to 5 percent along the dark wall
// behind the three men).
constexpr double kSameMask = 0.06;
// The sequences run at half the described frame size and each step for
// the settling frames and one more, to keep the test within seconds under
// the sanitizers.
constexpr double kScale = 0.5;

// Rectangles in frame pixels, fractional while they are carried.
struct Box {
  std::string what;
  double x0, y0, x1, y1;
};

struct Scene {
  cv::Mat bgr;  // at the upright frame size
  std::vector<Box> figure, background;
};

std::vector<Box> Clipped(const std::vector<Box>& v, int W, int H) {
  std::vector<Box> out;
  for (Box b : v) {
    b.x0 = std::max(b.x0, 0.0);
    b.y0 = std::max(b.y0, 0.0);
    b.x1 = std::min(b.x1, static_cast<double>(W));
    b.y1 = std::min(b.y1, static_cast<double>(H));
    if (b.x1 - b.x0 >= 8 * kScale && b.y1 - b.y0 >= 8 * kScale) out.push_back(b);
  }
  return out;
}

// A scene: its picture cut and scaled to the frame, its rectangles with it.
bool LoadScene(const nlohmann::json& s, const std::vector<real_figure_kit::Picture>& pictures, int FW, int FH,
               Scene* out) {
  std::vector<Rect> figure, background;
  cv::Mat m;
  const bool labelled = s.contains("picture");
  if (labelled) {
    for (const real_figure_kit::Picture& p : pictures)
      if (p.name == s["picture"]) {
        m = p.bgr;
        figure = p.figure;
        background = p.background;
      }
  } else {
    m = real_figure_kit::LoadSource(s["source"]);
  }
  if (m.empty()) return false;
  const nlohmann::json& c = s["crop"];
  const double cx = c[0], cy = c[1], cw = c[2], ch = c[3];
  const int W = static_cast<int>((s.contains("size") ? static_cast<int>(s["size"][0]) : FW) * kScale);
  const int H = static_cast<int>((s.contains("size") ? static_cast<int>(s["size"][1]) : FH) * kScale);
  cv::resize(m(cv::Rect(c[0], c[1], c[2], c[3])), out->bgr, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
  const double kx = W / cw, ky = H / ch;
  auto carried = [&](const std::vector<Rect>& v) {
    std::vector<Box> o;
    for (const Rect& r : v) o.push_back({r.what, (r.x0 - cx) * kx, (r.y0 - cy) * ky, (r.x1 - cx) * kx, (r.y1 - cy) * ky});
    return Clipped(o, W, H);
  };
  out->figure = carried(figure);
  out->background = labelled ? carried(background) : std::vector<Box>{{"all", 0, 0, double(W), double(H)}};
  return true;
}

int FormatOf(const nlohmann::json& step) {
  static const std::map<std::string, int> kNames = {
      {"GRAY8", GX_PIX_FMT_GRAY8},       {"YUV420P", GX_PIX_FMT_YUV420P}, {"NV12", GX_PIX_FMT_NV12},
      {"NV21", GX_PIX_FMT_NV21},         {"BGRA8888", GX_PIX_FMT_BGRA8888}, {"BGR888", GX_PIX_FMT_BGR888},
      {"RGBA8888", GX_PIX_FMT_RGBA8888}, {"RGB888", GX_PIX_FMT_RGB888}};
  return step.contains("format") ? kNames.at(step["format"]) : GX_PIX_FMT_BGR888;
}

// One step's upright frame and the rectangles it carries.
struct Upright {
  cv::Mat bgr;
  std::vector<Box> figure, background;
};

Upright MakeUpright(const Scene& scene, const nlohmann::json& step) {
  Upright u{scene.bgr.clone(), scene.figure, scene.background};
  const int W = u.bgr.cols, H = u.bgr.rows;
  auto carry = [&](auto f) {
    for (std::vector<Box>* v : {&u.figure, &u.background})
      for (Box& b : *v) f(b);
  };
  if (step.contains("zoom")) {
    const double z = step["zoom"], ox = W / 2.0 * (1 - z), oy = H / 2.0 * (1 - z);
    const cv::Mat M = (cv::Mat_<double>(2, 3) << z, 0, ox, 0, z, oy);
    cv::warpAffine(u.bgr, u.bgr, M, u.bgr.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    carry([&](Box& b) { b = {b.what, b.x0 * z + ox, b.y0 * z + oy, b.x1 * z + ox, b.y1 * z + oy}; });
  }
  if (step.contains("gain")) u.bgr.convertTo(u.bgr, -1, static_cast<double>(step["gain"]), 0);
  if (step.contains("shift")) {
    const int dx = static_cast<int>(static_cast<double>(step["shift"]) * W + 0.5);
    cv::Mat o(u.bgr.size(), u.bgr.type(), cv::Scalar::all(128));
    u.bgr(cv::Rect(0, 0, W - dx, H)).copyTo(o(cv::Rect(dx, 0, W - dx, H)));
    u.bgr = o;
    carry([&](Box& b) {
      b.x0 += dx;
      b.x1 += dx;
    });
    u.background.push_back({"grey strip", 0, 0, dx - 0.02 * W, double(H)});
  }
  if (step.contains("cover")) {
    u.bgr.setTo(cv::Scalar::all(static_cast<int>(step["cover"])));
    u.figure.clear();
    u.background = {{"covered", 0, 0, double(W), double(H)}};
  }
  if (step.value("mirror", false)) {
    cv::flip(u.bgr, u.bgr, 1);
    carry([&](Box& b) { b = {b.what, W - b.x1, b.y0, W - b.x0, b.y1}; });
  }
  u.figure = Clipped(u.figure, W, H);
  u.background = Clipped(u.background, W, H);
  return u;
}

void AddNoise(cv::Mat* bgr, int noise, int frame) {
  cv::Mat levels(bgr->size(), CV_16SC3), wide;
  cv::RNG(1234 + frame).fill(levels, cv::RNG::UNIFORM, -noise, noise + 1);
  bgr->convertTo(wide, CV_16SC3);
  wide += levels;
  wide.convertTo(*bgr, CV_8UC3);  // saturating
}

struct Mask {
  cv::Mat m;
  gx_pointf_t offset{}, scale{};
  bool Figure(double fx, double fy) const {
    const int x = std::clamp(static_cast<int>((fx - offset.x) / scale.x), 0, m.cols - 1);
    const int y = std::clamp(static_cast<int>((fy - offset.y) / scale.y), 0, m.rows - 1);
    return m.at<unsigned char>(y, x) >= 128;
  }
};

::testing::AssertionResult Detect(du_zadero_handle_t h, const Frame& f, int rotate, Mask* k) {
  du_zadero_human_action_t r{};
  const int code = du_zadero_human_action_detect(h, f.bytes.data(), f.format, f.width, f.height, f.stride,
                                                 rotate, DU_ZADERO_SEG_BACKGROUND, &r);
  if (code != 0) return ::testing::AssertionFailure() << "detect: " << code;
  const gx_segment_entry_t* e = r.p_segments != nullptr ? r.p_segments->p_figure : nullptr;
  if (e == nullptr || e->p_segment == nullptr || e->p_segment->data == nullptr)
    return ::testing::AssertionFailure() << "no figure entry";
  const gx_image_t& im = *e->p_segment;
  if (im.pixel_format != GX_PIX_FMT_GRAY8 || !(e->scale.x > 0.f) || !(e->scale.y > 0.f))
    return ::testing::AssertionFailure() << "mask of format " << im.pixel_format;
  k->m = cv::Mat(im.height, im.width, CV_8UC1, im.data, im.stride).clone();
  k->offset = e->offset;
  k->scale = e->scale;
  return ::testing::AssertionSuccess();
}

double FigureShare(const Mask& k, const Box& b) {
  int on = 0, n = 0;
  for (int y = static_cast<int>(b.y0); y < static_cast<int>(b.y1); ++y)
    for (int x = static_cast<int>(b.x0); x < static_cast<int>(b.x1); ++x, ++n) on += k.Figure(x + 0.5, y + 0.5);
  return n > 0 ? static_cast<double>(on) / n : 0.0;
}

// The share of the frame's pixels the two masks read the other way, on
// every second row and column.
double Differ(const Mask& a, const Mask& b, int W, int H) {
  int d = 0, n = 0;
  for (int y = 0; y < H; y += 2)
    for (int x = 0; x < W; x += 2, ++n) d += a.Figure(x + 0.5, y + 0.5) != b.Figure(x + 0.5, y + 0.5);
  return static_cast<double>(d) / n;
}

// A step shows another view than the one before it: another scene or
// transform (a repeated frame or more frames of the same view are none).
bool Event(const nlohmann::json& step, const nlohmann::json& before) {
  nlohmann::json a = step, b = before;
  for (nlohmann::json* j : {&a, &b}) {
    j->erase("frames");
    j->erase("repeat");
  }
  return a != b;
}

TEST(RealFigureMaskCameraEvents, VideoModeFollowsEveryEvent) {
  std::ifstream in(std::string(DZ_TEST_DATA_DIR) + "/figure_mask_camera_events.json");
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  const std::vector<real_figure_kit::Picture> pictures = real_figure_kit::LoadPictures();
  const int FW = doc["frame"][0], FH = doc["frame"][1], noise = doc["noise"], settle = doc["settle_frames"];
  std::map<std::string, Scene> scenes;
  for (const auto& [name, s] : doc["scenes"].items())
    ASSERT_TRUE(LoadScene(s, pictures, FW, FH, &scenes[name]))
        << name << ": figure_mask_regions.json and its pictures (libdlib-dev, opencv-doc, the video cache)";
  real_figure_kit::FigureHandles handles;
  du_zadero_handle_t image = handles.Make(kImage);
  ASSERT_NE(image, nullptr);
  const char* png = std::getenv("DZ_SEGMENT_REAL_PNG");
  for (const nlohmann::json& sequence : doc["sequences"]) {
    const std::string name = sequence["name"];
    du_zadero_handle_t video = handles.Make(kVideoCalling);
    ASSERT_NE(video, nullptr);
    int frame = 0, since = 0;  // frames since the last event
    const nlohmann::json* previous = nullptr;
    cv::Mat last;
    for (const nlohmann::json& step : sequence["steps"]) {
      const Upright u = MakeUpright(scenes.at(step["scene"]), step);
      // Frames past the settling ones repeat what the step has shown.
      const int turns = step.value("turn", 0), n = std::min(static_cast<int>(step["frames"]), settle + 1);
      if (previous == nullptr || Event(step, *previous)) since = -1;
      previous = &step;
      for (int i = 0; i < n; ++i, ++frame) {
        ++since;
        SCOPED_TRACE(name + ", frame " + std::to_string(frame) + ": " + step.dump());
        cv::Mat up = u.bgr.clone();
        if (step.value("repeat", false) && !last.empty()) up = last.clone();
        else AddNoise(&up, noise, frame);
        last = up;
        static const int kTurns[] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
        cv::Mat handed;
        if (turns != 0) cv::rotate(up, handed, kTurns[turns]);
        else handed = up;
        Frame f;
        ASSERT_TRUE(real_figure_kit::MakeFrame(handed, FormatOf(step), &f));
        Mask k;
        ASSERT_TRUE(Detect(video, f, (4 - turns) % 4, &k));
        const int W = up.cols, H = up.rows;
        EXPECT_NEAR(k.m.cols * k.scale.x, W, 0.5);
        EXPECT_NEAR(k.m.rows * k.scale.y, H, 0.5);
        // Once the mask has had its frames to settle after an event, the
        // regions hold and image mode is matched.
        if (since >= settle) {
          for (const Box& b : u.figure) EXPECT_GE(FigureShare(k, b), kFigureShare) << b.what;
          for (const Box& b : u.background) EXPECT_LE(FigureShare(k, b), kBackgroundShare) << b.what;
        }
        if (since == settle) {
          Frame fu;
          ASSERT_TRUE(real_figure_kit::MakeFrame(up, FormatOf(step), &fu));
          Mask ki;
          ASSERT_TRUE(Detect(image, fu, 0, &ki));
          EXPECT_LE(Differ(k, ki, W, H), kSameMask);
        }
        // To look at the masks: DZ_SEGMENT_REAL_PNG names a folder for them.
        if (png != nullptr) {
          cv::Mat m(H, W, CV_8UC1);
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) m.at<unsigned char>(y, x) = k.Figure(x + 0.5, y + 0.5) ? 255 : 0;
          cv::Mat side;
          cv::cvtColor(m, side, cv::COLOR_GRAY2BGR);
          cv::hconcat(up, side, side);
          std::string file = name + "_" + std::to_string(frame) + ".png";
          std::replace_if(file.begin(), file.end(), [](char c) { return c == ' ' || c == ','; }, '_');
          cv::imwrite(std::string(png) + "/" + file, side);
        }
      }
    }
  }
}

}  // namespace
}  // namespace real_segment_events
