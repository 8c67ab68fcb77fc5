// The face, hand and figure-mask packages in video mode on frames from a
// grainy camera (noise_video_sequences.json): fresh noise on every frame,
// grey or per channel, on a dark exposure or after a JPEG round trip, on a
// still or slowly panned scene and on a webcam clip. Video mode keeps state from frame to frame; here it must keep
// finding what image mode finds on the same frames, keep one id, keep no
// target where there is none, keep its points near the labels and hold them
// and the mask still on a scene that does not move, to within what the
// measured runs of every condition and format met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "noise_video_kit.h"

namespace noise_video {
namespace {

constexpr uint32_t kVideoCalling = 1u << 16;
constexpr uint32_t kImage = 1u << 18;
// The first frames of each still or panned sequence (the clip's all): the
// hand's drift and the mask's settling show within them. Image mode, three
// times the work, is asked on every fourth (on all of the clip's labelled
// frames).
constexpr int kFrames = 24, kImageStep = 4;

using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;

Handle Make(const std::string& target, uint32_t config) {
  du_zadero_handle_t raw = nullptr;
  const std::string models = DZ_REAL_MODELS_DIR;
  const bool figure = target == "figure";
  const std::string model = models + (target == "hand" ? "/hand_video.model" : "/face_video.model");
  if (du_zadero_human_action_create(figure ? nullptr : model.c_str(), config, &raw) != 0) raw = nullptr;
  if (raw != nullptr && figure &&
      du_zadero_human_action_add_sub_model(raw, (models + "/figure_segment.model").c_str()) != 0) {
    du_zadero_human_action_destroy(raw);
    raw = nullptr;
  }
  return Handle(raw, du_zadero_human_action_destroy);
}

struct NoisyRun {
  const char* target;
  const char* condition;
  const char* motion;
  int format;
  // What video mode meets: the mean over frames of the worst point over the
  // eye distance or hand size, the 95th percentile of the points' motion
  // between frames over the same scale (the pan taken out; still scenes and
  // stills only), frames it may miss; for the mask, its flicker.
  double error, jitter;
  int missed;
};

double Percentile95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// The figure mask over the frame: 255 where the figure entry reads 0.5 or more.
::testing::AssertionResult Mask(du_zadero_handle_t h, const cv::Mat& rgba, int format, cv::Mat* out) {
  const std::vector<unsigned char> bytes = camera_events::Encode(rgba, format);
  du_zadero_human_action_t r{};
  const int code = du_zadero_human_action_detect(h, bytes.data(), format, rgba.cols, rgba.rows, 0, 0,
                                                 DU_ZADERO_SEG_BACKGROUND, &r);
  if (code != 0) return ::testing::AssertionFailure() << "detect: " << code;
  const gx_segment_entry_t* e = r.p_segments != nullptr ? r.p_segments->p_figure : nullptr;
  if (e == nullptr || e->p_segment == nullptr || e->p_segment->data == nullptr || !(e->scale.x > 0.f) ||
      !(e->scale.y > 0.f))
    return ::testing::AssertionFailure() << "no figure entry";
  const gx_image_t& im = *e->p_segment;
  const cv::Mat m(im.height, im.width, CV_8UC1, im.data, static_cast<size_t>(im.stride));
  out->create(rgba.rows, rgba.cols, CV_8UC1);
  for (int y = 0; y < rgba.rows; ++y)
    for (int x = 0; x < rgba.cols; ++x) {
      const int mx = std::clamp(static_cast<int>((x + 0.5 - e->offset.x) / e->scale.x), 0, m.cols - 1);
      const int my = std::clamp(static_cast<int>((y + 0.5 - e->offset.y) / e->scale.y), 0, m.rows - 1);
      out->at<unsigned char>(y, x) = m.at<unsigned char>(my, mx) >= 128 ? 255 : 0;
    }
  return ::testing::AssertionSuccess();
}

void CheckMask(const Sequences& s, const Source& t, const Condition& c, const NoisyRun& run) {
  const double pan = s.pan.at(run.motion);
  Handle video = Make(t.name, kVideoCalling);
  ASSERT_TRUE(video);
  double flicker = 0;
  std::vector<double> background(t.background.size(), 0.0);
  cv::Mat last;
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const cv::Mat rgba = MakeFrame(s, t, c, pan, k);
    cv::Mat m;
    ASSERT_TRUE(Mask(video.get(), rgba, run.format, &m));
    cv::Mat judged(rgba.size(), CV_8UC1, cv::Scalar(0));
    for (const std::vector<cv::Rect>* list : {&t.figure, &t.background})
      for (const cv::Rect& r : *list) judged(Carried(t, r, pan, k)) = 255;
    if (!last.empty()) {
      cv::Mat changed;
      cv::bitwise_xor(m, last, changed);
      cv::bitwise_and(changed, judged, changed);
      flicker += static_cast<double>(cv::countNonZero(changed)) / cv::countNonZero(judged) / (kFrames - 1);
    }
    last = m;
    // The face stays figure on every frame. (The shirt runs into the grey
    // margin the canvas adds, where the network ends the figure early.)
    const cv::Rect face = Carried(t, t.figure.front(), pan, k);
    EXPECT_GE(cv::countNonZero(m(face)), 0.9 * face.area());
    for (size_t i = 0; i < t.background.size(); ++i) {
      const cv::Rect b = Carried(t, t.background[i], pan, k);
      background[i] += static_cast<double>(cv::countNonZero(m(b))) / b.area() / kFrames;
    }
  }
  // The map on the wall is read as figure on some noisy frames, in image
  // mode more often than in video mode; over the run it stays background.
  for (const double share : background) EXPECT_LE(share, 0.1);
  EXPECT_LE(flicker, run.jitter);
}

void CheckPoints(const Sequences& s, const Source& t, const Condition& c, const NoisyRun& run) {
  const double pan = s.pan.at(run.motion);
  Handle video = Make(t.name, kVideoCalling), image = Make(t.name, kImage);
  ASSERT_TRUE(video && image);
  camera_events::Target target;
  target.name = t.name;
  target.hand = t.name == "hand";
  const int count = t.rgba.size() > 1 ? static_cast<int>(t.rgba.size()) : std::min(kFrames, s.frames);
  int judged = 0, found[2] = {0, 0}, frames = 0, tracked = 0, id = -1;
  double error = 0;
  std::vector<double> jitter;
  std::vector<cv::Point2d> last;
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    camera_events::Frame f;
    f.rgba = MakeFrame(s, t, c, pan, k);
    f.truth = Truth(t, pan, k, &f.size);
    const camera_events::Outcome v = camera_events::Detect(video.get(), target, f, run.format);
    ASSERT_EQ(v.code, 0);
    // The clip's frames between its labels are tracked, not judged.
    if (f.truth.empty()) continue;
    EXPECT_EQ(v.false_targets, 0);
    if (k % kImageStep == 0 || t.rgba.size() > 1) {
      const camera_events::Outcome i = camera_events::Detect(image.get(), target, f, run.format);
      ASSERT_EQ(i.code, 0);
      ++judged;
      found[0] += v.found;
      found[1] += i.found;
    }
    ++frames;
    if (!v.found) {
      last.clear();
      continue;
    }
    ++tracked;
    error += v.error;
    if (id >= 0) {
      EXPECT_EQ(v.id, id);
    }
    id = v.id;
    if (t.rgba.size() == 1 && !last.empty())
      for (size_t i = 0; i < last.size(); ++i)
        if (!std::isnan(f.truth[i].x)) jitter.push_back(cv::norm(v.points[i] - last[i] - cv::Point2d(pan, 0)) / f.size);
    last = v.points;
  }
  ASSERT_GT(judged, 0);
  // Video mode finds the target on the frames image mode finds it on.
  EXPECT_GE(found[0], found[1]) << judged << " frames asked in both modes";
  EXPECT_GE(tracked, frames - run.missed) << "of " << frames;
  EXPECT_LE(error / std::max(tracked, 1), run.error);
  EXPECT_LE(Percentile95(jitter), run.jitter);
}

TEST(RealNoiseVideo, VideoModeHoldsOnGrainyFrames) {
  const Sequences s = Load();
  ASSERT_FALSE(s.targets.empty()) << "noise_video_sequences.json, its stills and the video cache";
  // Every format on each target; the darkest and the most damaged frames.
  // Video mode's hand stands further off than image mode's (0.08): its
  // patch follows the last skeleton, whose wrist the network places below
  // the picture's edge, and the thumb wanders with it.
  const NoisyRun runs[] = {
      {"face", "grey 12", "still", GX_PIX_FMT_BGRA8888, 0.05, 0.04, 0},
      {"face", "dark", "still", GX_PIX_FMT_NV21, 0.05, 0.04, 0},
      {"face", "jpeg 30", "pan", GX_PIX_FMT_YUV420P, 0.05, 0.04, 0},
      {"hand", "channel 8", "still", GX_PIX_FMT_BGRA8888, 0.2, 0.1, 1},
      {"hand", "dark", "still", GX_PIX_FMT_NV21, 0.3, 0.1, 1},
      {"hand", "grey 12", "still", GX_PIX_FMT_RGB888, 0.2, 0.12, 1},
      {"clip", "channel 8", "still", GX_PIX_FMT_YUV420P, 0.11, 0, 0},
      {"figure", "grey 12", "still", GX_PIX_FMT_RGB888, 0, 0.005, 0},
      {"figure", "channel 12", "pan", GX_PIX_FMT_NV21, 0, 0.012, 0},
  };
  for (const NoisyRun& run : runs) {
    SCOPED_TRACE(std::string(run.target) + ", " + run.condition + ", " + run.motion + ", " +
                 camera_events::FormatName(run.format));
    const auto t = std::find_if(s.targets.begin(), s.targets.end(), [&](const Source& x) { return x.name == run.target; });
    const auto c = std::find_if(s.conditions.begin(), s.conditions.end(),
                                [&](const Condition& x) { return x.name == run.condition; });
    ASSERT_TRUE(t != s.targets.end() && c != s.conditions.end());
    if (t->name == "figure") CheckMask(s, *t, *c, run);
    else CheckPoints(s, *t, *c, run);
  }
}

}  // namespace
}  // namespace noise_video
