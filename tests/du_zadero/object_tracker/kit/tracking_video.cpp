/*
 * Builds a synthetic 640 by 480 video in memory from two photographs, with a known target box for
 * each frame. A successful load() must come first, because drawing reads the pixel buffers it
 * fills. The box depends on the frame number alone, so frames can be requested in any order;
 * drawing, the grey conversion and the tests' expected positions all follow from it.
 */
#include "tracking_video.h"

#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "du_zadero_image.h"
#include "utils/image/utils_image.h"
#include "utils/package/memory_buffer.h"


namespace object_tracker_test {

namespace {

// Phase lengths in frames.
constexpr int kMoving = 30, kScaling = 20, kCovered = 20, kReappeared = 30, kLeaving = 36, kGone = 14;
constexpr float kStartSide = 120.0f;
constexpr float kGrowth = 1.3f;
// The grey card: covers every place the target passes while covered.
constexpr int kCardX = 120, kCardY = 110, kCardW = 300, kCardH = 200;

}  // namespace

cv::Mat loadPhoto(const char* name, bool grey) {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
  dovoradad::ar::GXImagePtr rgba;
  if (bytes.empty() || buffer->data == nullptr) return cv::Mat();
  std::copy(bytes.begin(), bytes.end(), buffer->data);
  if (!dovoradad::ar::DecodePackageImage(buffer, rgba)) return cv::Mat();
  // Only wraps the decoder's pixels, so it needs their stride; cvtColor writes to a matrix of its
  // own, which outlives rgba.
  const cv::Mat view(rgba->height, rgba->width, CV_8UC4, rgba->data, rgba->stride);
  cv::Mat image;
  cv::cvtColor(view, image, grey ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGBA2RGB);
  return image;
}

bool TrackingVideo::load() {
  const cv::Mat cat = loadPhoto("chelsea.png", false);
  const cv::Mat person = loadPhoto("astronaut.png", false);
  if (cat.empty() || person.empty()) return false;
  cv::Mat background;
  cv::resize(cat, background, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_LINEAR);
  background_.assign(background.data, background.data + background.total() * 3);
  // The face with hair and collar.
  const cv::Mat crop = person(cv::Rect(140, 10, 180, 180)).clone();
  targetSide_ = crop.cols;
  // Relies on the clone above: a plain crop view keeps the photo's row step, while this copy
  // assumes packed rows.
  target_.assign(crop.data, crop.data + crop.total() * 3);
  return true;
}

int TrackingVideo::frameCount() const {
  return kMoving + kScaling + kCovered + kReappeared + kLeaving + kGone;
}

int TrackingVideo::phaseStart(VideoPhase phase) const {
  // Must keep the order of VideoPhase, whose value is the index: kCovered is 2, giving 30 + 20 =
  // 50.
  const int lengths[] = {kMoving, kScaling, kCovered, kReappeared, kLeaving, kGone};
  int start = 0;
  for (int p = 0; p < static_cast<int>(phase); ++p) start += lengths[p];
  return start;
}

VideoTarget TrackingVideo::target(int frame) const {
  // Centre and side along the script, phase by phase.
  float cx = 200.0f, cy = 200.0f, side = kStartSide;
  VideoPhase phase = VideoPhase::kMoving;
  int f = frame;
  // Each call takes its phase's length off f, which turns negative once the frame's phase is found
  // and makes later calls do nothing. Frame 55 leaves f at 25, then 5, so kCovered moves 5 steps.
  auto run = [&](int length, VideoPhase p, float dx, float dy, float grow) {
    if (f < 0) return;
    phase = p;
    const int steps = f < length ? f : length;
    cx += dx * steps;
    cy += dy * steps;
    side *= 1.0f + (grow - 1.0f) * steps / length;
    f -= length;
  };
  run(kMoving, VideoPhase::kMoving, 3.0f, 1.0f, 1.0f);
  run(kScaling, VideoPhase::kScaling, 2.0f, -1.0f, kGrowth);
  if (f >= 0) side = kStartSide * kGrowth;
  // The 156-pixel box slides from x 252-408 to 138-294 at y 132-288, inside the card; recheck this
  // after changing a speed, size or length.
  run(kCovered, VideoPhase::kCovered, -6.0f, 0.0f, 1.0f);
  run(kReappeared, VideoPhase::kReappeared, 2.0f, 1.0f, 1.0f);
  run(kLeaving, VideoPhase::kLeaving, 14.0f, 0.0f, 1.0f);
  run(kGone, VideoPhase::kGone, 14.0f, 0.0f, 1.0f);
  VideoTarget t{cx - side / 2, cy - side / 2, side, side, phase, true};
  t.visible = phase != VideoPhase::kCovered && t.x < kWidth;
  // The left edge is at 192 on frame 100 and reaches 640 on frame 132, so kGone is reported four
  // frames before phaseStart(kGone).
  if (t.x >= kWidth) t.phase = VideoPhase::kGone;
  return t;
}

std::vector<uint8_t> TrackingVideo::rgb(int frame) const {
  cv::Mat image = cv::Mat(kHeight, kWidth, CV_8UC3, const_cast<uint8_t*>(background_.data())).clone();
  const VideoTarget t = target(frame);
  const cv::Mat crop(targetSide_, targetSide_, CV_8UC3, const_cast<uint8_t*>(target_.data()));
  const float s = t.width / static_cast<float>(targetSide_);
  // Scale about the crop's origin, then place it at a sub-pixel position.
  const cv::Matx23d m(s, 0, t.x, 0, s, t.y);
  // BORDER_TRANSPARENT leaves pixels outside the crop untouched, which keeps the background around
  // the target.
  cv::warpAffine(crop, image, m, image.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  if (t.phase == VideoPhase::kCovered)
    image(cv::Rect(kCardX, kCardY, kCardW, kCardH)).setTo(cv::Scalar(128, 128, 128));
  return std::vector<uint8_t>(image.data, image.data + image.total() * 3);
}

std::vector<uint8_t> TrackingVideo::trackerFrame(const std::vector<uint8_t>& rgb, int width, int height,
                                                 float scale, int* outWidth, int* outHeight) {
  gx_image_t grey{};
  if (dovoradad::ConvertImageToGray(rgb.data(), GX_PIX_FMT_RGB888, width, height, width * 3, &grey,
                                    scale) != 0)
    return {};
  const cv::Mat small(grey.height, grey.width, CV_8UC1, grey.data, grey.stride);
  cv::Mat padded;
  cv::copyMakeBorder(small, padded, kBorder, kBorder, kBorder, kBorder, cv::BORDER_REFLECT);
  // Freed only after copyMakeBorder, since small points into this memory and padded has its own
  // copy.
  delete[] grey.data;
  *outWidth = padded.cols;
  *outHeight = padded.rows;
  return std::vector<uint8_t>(padded.data, padded.data + padded.total());
}

std::vector<uint8_t> TrackingVideo::paddedGrey(int frame, int* outWidth, int* outHeight) const {
  return trackerFrame(rgb(frame), kWidth, kHeight, 0.5f, outWidth, outHeight);
}

// The factor must match the scale in paddedGrey. Frame 0's box at 140, 140 with side 120 becomes
// 84, 84 with side 60.
void TrackingVideo::toPadded(const VideoTarget& t, float* x, float* y, float* w, float* h) {
  *x = t.x * 0.5f + kBorder;
  *y = t.y * 0.5f + kBorder;
  *w = t.width * 0.5f;
  *h = t.height * 0.5f;
}

}  // namespace object_tracker_test
