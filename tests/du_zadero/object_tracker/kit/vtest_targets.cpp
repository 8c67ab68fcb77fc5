#include "vtest_targets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>

#include "du_zadero_color_convert.h"
#include "du_zadero_image.h"
#include "du_zadero_object_tracker.h"
#include "object_tracker/object_tracker_handle.h"

namespace object_tracker_test {

const char* const kOpencvDocData = "/usr/share/doc/opencv-doc/examples/data";
// dlib's example frames (libdlib19.1, installed with libdlib-dev), one JPEG
// a frame named by its number.
const char* const kDlibVideoFrames = "/usr/share/doc/libdlib19.1/examples/video_frames/frame_%06d.jpg";
const char* const kVtestPath = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
const char* const kMegamindPath = "/usr/share/doc/opencv-doc/examples/data/Megamind.avi";
const char* const kMegamindBugyPath = "/usr/share/doc/opencv-doc/examples/data/Megamind_bugy.avi";

std::vector<VtestTarget> loadVtestTargets() { return loadTargets("vtest_targets.csv", kVtestPath); }

namespace {

// The targets of a vtest.avi label file, then those of a Megamind.avi one.
std::vector<VtestTarget> loadBothVideos(const char* vtestFile, const char* megamindFile) {
  std::vector<VtestTarget> all = loadTargets(vtestFile, kVtestPath);
  for (VtestTarget& t : loadTargets(megamindFile, kMegamindPath)) all.push_back(std::move(t));
  return all;
}

}  // namespace

std::vector<VtestTarget> loadNewTargets() { return loadBothVideos("vtest_new_targets.csv", "megamind_targets.csv"); }

std::vector<VtestTarget> loadHoldoutTargets() {
  return loadBothVideos("vtest_holdout_targets.csv", "megamind_holdout_targets.csv");
}

namespace {

// A label file's targets; with `videoKeys` every line starts with the key of
// its video (video_frames for dlib's example frames, opencv-doc's <key>.avi
// where there is one, else the cache's <key>.mov where there is one (the
// desk clip of unseen_targets.csv), else its <key>.mp4).
std::vector<VtestTarget> readTargets(const char* name, const char* video, bool videoKeys) {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/" + name);
  std::vector<VtestTarget> targets;
  std::string line;
  const char* cache = std::getenv("DZ_VIDEO_CACHE");
  const char* home = std::getenv("HOME");
  const std::string cacheDir = cache ? cache : std::string(home ? home : "") + "/.cache/du_zadero/videos";
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key, path = video ? video : "";
    if (videoKeys) {
      if (!std::getline(fields, key, ',')) return {};
      // opencv-doc's videos by name (vtest, Megamind, tree), else the cache's.
      const std::string docPath = std::string(kOpencvDocData) + "/" + key + ".avi";
      const std::string movPath = cacheDir + "/" + key + ".mov";
      path = key == "video_frames"           ? kDlibVideoFrames
             : std::ifstream(docPath).good() ? docPath
             : std::ifstream(movPath).good() ? movPath
                                             : cacheDir + "/" + key + ".mp4";
    }
    std::string name;
    VtestFrame f;
    int left = 0, top = 0, right = 0, bottom = 0, visible = 0;
    char comma = 0;
    if (!std::getline(fields, name, ',') ||
        !(fields >> f.frame >> comma >> left >> comma >> top >> comma >> right >> comma >> bottom >> comma >>
          visible))
      return {};
    f.box = cv::Rect(left, top, right - left, bottom - top);
    f.visible = visible != 0;
    if (targets.empty() || targets.back().name != name) targets.push_back({name, {}, path});
    targets.back().frames.push_back(f);
  }
  return targets;
}

}  // namespace

std::vector<VtestTarget> loadTargets(const char* name, const char* video) { return readTargets(name, video, false); }

std::vector<VtestTarget> loadReturnTargets() { return readTargets("return_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadFreshTargets() { return readTargets("fresh_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadCrossingTargets() { return readTargets("crossing_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadReserveTargets() { return readTargets("reserve_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadTableTargets() { return readTargets("table_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadUnseenTargets() { return readTargets("unseen_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadSixthTargets() { return readTargets("sixth_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadSeventhTargets() { return readTargets("seventh_targets.csv", nullptr, true); }

std::vector<VtestTarget> loadBugyTargets() { return loadTargets("bugy_targets.csv", kMegamindBugyPath); }

bool centreOn(const cv::Rect& box, const cv::Rect& truth) {
  if (box.width <= 0 || box.height <= 0) return false;
  const double cx = box.x + box.width / 2.0, cy = box.y + box.height / 2.0;
  return cx >= truth.x && cx < truth.x + truth.width && cy >= truth.y && cy < truth.y + truth.height;
}

namespace {

// A target's frames from its first on: a video's, or dlib's image
// sequence's (read as BGR). Only that known pattern is used as a format: a
// video path from a label file may hold any character.
class FrameSource {
 public:
  bool open(const std::string& path, int first) {
    if (path == kDlibVideoFrames) {
      sequence_ = true;
      next_ = first;
      return true;
    }
    return video_.open(path) && video_.set(cv::CAP_PROP_POS_FRAMES, first);
  }
  bool read(cv::Mat& image) {
    if (!sequence_) return video_.read(image);
    char name[512];
    if (std::snprintf(name, sizeof name, kDlibVideoFrames, next_++) >= static_cast<int>(sizeof name)) return false;
    image = cv::imread(name, cv::IMREAD_COLOR);
    return !image.empty();
  }

 private:
  cv::VideoCapture video_;
  bool sequence_ = false;
  int next_ = 0;
};

// `away`: the target was out of view on an earlier frame of this run.
void count(FollowCount& c, const VtestFrame& truth, const cv::Rect& box, bool away) {
  if (truth.visible) {
    ++c.visible;
    const bool on = centreOn(box, truth.box);
    c.followed += on;
    c.returned += away;
    c.returnedFollowed += away && on;
    const double shared = static_cast<double>((box & truth.box).area());
    const double joined = static_cast<double>(box.area()) + truth.box.area() - shared;
    const bool overlaps = box.width > 0 && joined > 0 && shared / joined >= kOverlapOn;
    c.overlapped += overlaps;
    c.returnedOverlapped += away && overlaps;
  } else {
    ++c.hidden;
    if (box.width <= 0) ++c.hiddenLost;
  }
}

}  // namespace

namespace {

// A decoded BGR frame in a format the tracker takes; empty for another.
cv::Mat inFormat(const cv::Mat& bgr, int pixelFormat) {
  cv::Mat out;
  switch (pixelFormat) {
    case GX_PIX_FMT_BGR888: return bgr;
    case GX_PIX_FMT_GRAY8: cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY); break;
    case GX_PIX_FMT_RGB888: cv::cvtColor(bgr, out, cv::COLOR_BGR2RGB); break;
    case GX_PIX_FMT_BGRA8888: cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA); break;
    case GX_PIX_FMT_RGBA8888: cv::cvtColor(bgr, out, cv::COLOR_BGR2RGBA); break;
    case GX_PIX_FMT_YUV420P:
    case GX_PIX_FMT_NV12:
    case GX_PIX_FMT_NV21: {
      // The library's own conversions, in the ranges it reads each layout
      // in (full-range NV12 and NV21, limited-range I420).
      out.create(bgr.rows * 3 / 2, bgr.cols, CV_8UC1);
      const int type = pixelFormat == GX_PIX_FMT_YUV420P ? GX_BGR_YUV420P
                       : pixelFormat == GX_PIX_FMT_NV12  ? GX_BGR_NV12
                                                         : GX_BGR_NV21;
      const cv::Mat packed = bgr.isContinuous() ? bgr : bgr.clone();
      if (du_zadero_color_convert(packed.data, out.data, bgr.cols, bgr.rows, type) != 0) out.release();
      break;
    }
    default: break;
  }
  return out;
}

}  // namespace

double ExposureChange::at(size_t i) const { return channelAt(i, 1.0f); }

double ExposureChange::channelAt(size_t i, float channelGain) const {
  if (from < 0 || static_cast<int64_t>(i) < from) return 1.0;
  const double step = static_cast<double>(static_cast<int64_t>(i) - from + 1);
  const double share = ramp > 0 ? std::min(1.0, step / ramp) : 1.0;
  return 1.0 + (static_cast<double>(gain) * channelGain - 1.0) * share;
}

void ExposureChange::apply(size_t i, cv::Mat* frame, bool rgb) const {
  if (red == 1.0f && green == 1.0f && blue == 1.0f) {
    if (at(i) != 1.0) frame->convertTo(*frame, -1, at(i), 0.0);
    return;
  }
  std::vector<cv::Mat> channels;
  cv::split(*frame, channels);
  const float gains[3] = {rgb ? red : blue, green, rgb ? blue : red};
  for (int c = 0; c < 3 && c < static_cast<int>(channels.size()); ++c)
    channels[c].convertTo(channels[c], -1, channelAt(i, gains[c]), 0.0);
  cv::merge(channels, *frame);
}

cv::Point CameraArtefacts::shakeAt(size_t i) const {
  if (shake <= 0 || i == 0) return {};
  cv::RNG draw(0x2545f4914f6cdd1dull ^ (static_cast<uint64_t>(i) * 0x9e3779b97f4a7c15ull));
  const int dx = draw.uniform(-shake, shake + 1);
  return {dx, draw.uniform(-shake, shake + 1)};
}

void CameraArtefacts::apply(size_t i, cv::Mat* frame) const {
  const int64_t index = static_cast<int64_t>(i);
  if (noiseFrom >= 0 && index >= noiseFrom && sigma > 0.0f) {
    cv::RNG draw(0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(i) * 0xff51afd7ed558ccdull));
    const int channels = frame->channels();
    cv::Mat grain(frame->rows, frame->cols, CV_32FC(grey ? 1 : channels));
    draw.fill(grain, cv::RNG::NORMAL, 0.0, sigma);
    if (grey && channels > 1) cv::merge(std::vector<cv::Mat>(static_cast<size_t>(channels), grain), grain);
    cv::Mat levels;
    frame->convertTo(levels, CV_32F);
    levels += grain;
    levels.convertTo(*frame, frame->type());
  }
  if (jpegFrom >= 0 && index >= jpegFrom && quality > 0) {
    std::vector<uint8_t> bytes;
    if (cv::imencode(".jpg", *frame, bytes, {cv::IMWRITE_JPEG_QUALITY, quality})) {
      const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
      if (decoded.size() == frame->size() && decoded.type() == frame->type()) decoded.copyTo(*frame);
    }
  }
}

namespace {

// A side of `length` pixels at the view's scale.
int scaledSide(int length, float scale) { return static_cast<int>(std::lround(length * static_cast<double>(scale))); }

}  // namespace

void ViewTurn::apply(cv::Mat* frame) const {
  if (mirror) cv::flip(*frame, *frame, 1);
  for (int q = 0; q < (quarters % 4 + 4) % 4; ++q) cv::rotate(*frame, *frame, cv::ROTATE_90_CLOCKWISE);
  if (scale != 1.0f)
    cv::resize(*frame, *frame, cv::Size(scaledSide(frame->cols, scale), scaledSide(frame->rows, scale)), 0, 0,
               scale < 1.0f ? cv::INTER_AREA : cv::INTER_LINEAR);
}

bool turnTarget(VtestTarget* target, ViewTurn turn) {
  if (target->frames.empty()) return true;
  FrameSource video;
  cv::Mat first;
  if (!video.open(target->video, target->frames.front().frame) || !video.read(first)) return false;
  for (VtestFrame& f : target->frames) {
    int width = first.cols, height = first.rows;
    cv::Rect& b = f.box;
    if (turn.mirror) b.x = width - b.x - b.width;
    for (int q = 0; q < (turn.quarters % 4 + 4) % 4; ++q) {
      b = cv::Rect(height - b.y - b.height, b.x, b.height, b.width);
      std::swap(width, height);
    }
    if (turn.scale != 1.0f) {
      // Both corners scaled, so that a box keeps to the scaled frame.
      const int left = scaledSide(b.x, turn.scale), top = scaledSide(b.y, turn.scale);
      b = cv::Rect(left, top, scaledSide(b.x + b.width, turn.scale) - left,
                   scaledSide(b.y + b.height, turn.scale) - top);
    }
  }
  return true;
}

void stepTarget(VtestTarget* target, int step) {
  if (step <= 1) return;
  std::vector<VtestFrame> kept;
  for (size_t i = 0; i < target->frames.size(); i += static_cast<size_t>(step)) kept.push_back(target->frames[i]);
  target->frames = std::move(kept);
}

bool remarkTarget(VtestTarget* target, LooseMark mark) {
  if (target->frames.empty() || (mark.grow == 1.0f && mark.dx == 0.0f && mark.dy == 0.0f)) return true;
  FrameSource video;
  cv::Mat first;
  if (!video.open(target->video, target->frames.front().frame) || !video.read(first)) return false;
  cv::Rect& b = target->frames.front().box;
  const double cx = b.x + b.width / 2.0 + mark.dx * b.width, cy = b.y + b.height / 2.0 + mark.dy * b.height;
  const double w = b.width * static_cast<double>(mark.grow), h = b.height * static_cast<double>(mark.grow);
  const cv::Rect moved(static_cast<int>(std::lround(cx - w / 2)), static_cast<int>(std::lround(cy - h / 2)),
                       static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  b = moved & cv::Rect(0, 0, first.cols, first.rows);
  return !b.empty();
}

bool compareOnTarget(const VtestTarget& target, bool peers, Comparison* out, int frames, uint32_t seed,
                     int pixelFormat, CoveredFrames covered, ExposureChange exposure, CameraArtefacts artefacts, ViewTurn turn,
                     int trackInterval) {
  *out = Comparison{};
  if (target.frames.empty()) return false;
  FrameSource video;
  if (!video.open(target.video, target.frames.front().frame)) return false;
  du_zadero_object_tracker_handle_t ours = nullptr;
  if (du_zadero_object_tracker_create(&ours) != 0) return false;
  static_cast<dovoradad::ObjectTrackerHandle*>(ours)->trackerSeed = seed;
  cv::Ptr<cv::legacy::Tracker> tld, medianFlow;
  bool ok = true;
  bool away = false;
  // Ours reports the boxes between tracking steps interval - 1 frames
  // late: each result is judged against the truth of the frame it is for,
  // and the frames left without one at the end count as lost.
  const size_t late = static_cast<size_t>(std::min(std::max(trackInterval, 1), 3) - 1);
  std::vector<VtestFrame>& shown = out->shownTruth;
  bool oursAway = false;
  // Every tracker's box is judged as drawn: clipped to the frame, as the
  // labels are. Ours keeps the marked size, so on an object running out
  // through the frame's edge half of it can lie outside, and its centre on
  // the edge of the label clipped there would count as off the object it
  // covers.
  cv::Rect frameRect;
  const auto judgeOurs = [&](const VtestFrame& truth, const gx_rect_t& r, float score) {
    const cv::Rect box = cv::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top) & frameRect;
    out->oursBoxes.push_back(box);
    out->oursScores.push_back(score);
    oursAway = oursAway || !truth.visible;
    count(out->ours, truth, box, oursAway);
    if (!truth.visible && (box.width <= 0 || score <= 0.5f)) ++out->ours.hiddenDeclaredLost;
    if (box.width > 0) {
      out->oursBoxFrames.push_back(truth.frame);
      const bool on = truth.visible && centreOn(box, truth.box);
      if (truth.visible && !on) {
        ++out->ours.wrongBox;
        out->ours.wrongSure += score > 0.5f;
      }
      if (!truth.visible) out->ours.hiddenSure += score > 0.5f;
      (on ? out->ours.onScores : out->ours.offScores).push_back(score);
      if (on) out->oursFollowedFrames.push_back(truth.frame);
    }
  };
  const size_t n = frames > 0 ? std::min(target.frames.size(), static_cast<size_t>(frames)) : target.frames.size();
  cv::Mat image;
  for (size_t i = 0; i < n && ok; ++i) {
    VtestFrame truth = target.frames[i];
    // Frames the target skips (a lower frame rate) are read and dropped.
    for (int skip = i > 0 ? truth.frame - target.frames[i - 1].frame - 1 : 0; skip > 0 && ok; --skip)
      ok = video.read(image);
    if (!ok || !video.read(image) || image.type() != CV_8UC3) {
      ok = false;
      break;
    }
    exposure.apply(i, &image);
    artefacts.apply(i, &image);
    turn.apply(&image);
    const cv::Point shaken = artefacts.shakeAt(i);
    if (shaken != cv::Point()) {
      const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shaken.x, 0, 1, shaken.y);
      cv::warpAffine(image, image, move, image.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
      truth.box = (truth.box + shaken) & cv::Rect(0, 0, image.cols, image.rows);
      truth.visible = truth.visible && !truth.box.empty();
    }
    if (static_cast<int64_t>(i) >= covered.from && static_cast<int64_t>(i) < int64_t{covered.from} + covered.frames) {
      image.setTo(cv::Scalar::all(0));
      truth.visible = false;
    }
    const cv::Mat sent = inFormat(image, pixelFormat);
    if (sent.empty()) {
      ok = false;
      break;
    }
    const int stride = static_cast<int>(sent.step[0]);
    frameRect = cv::Rect(0, 0, image.cols, image.rows);
    if (i == 0) {
      gx_rect_t marked{truth.box.x, truth.box.y, truth.box.x + truth.box.width, truth.box.y + truth.box.height};
      ok = du_zadero_object_tracker_set_target(ours, sent.data, pixelFormat, image.cols, image.rows, stride,
                                               &marked) == 0 &&
           du_zadero_object_tracker_set_track_interval(ours, trackInterval) == 0;
      if (peers) {
        // OpenCV's TLD draws from the thread's shared generator and from the
        // C library's: start both from their initial state, as in a fresh
        // process, so that every run and every order of targets sees the
        // same peer. Left running, the C library's generator made a
        // target's TLD result depend on the targets run before it.
        cv::theRNG() = cv::RNG();
        std::srand(1);
        tld = cv::legacy::TrackerTLD::create();
        medianFlow = cv::legacy::TrackerMedianFlow::create();
        ok = ok && tld->init(image, cv::Rect2d(truth.box)) && medianFlow->init(image, cv::Rect2d(truth.box));
      }
      continue;
    }
    gx_rect_t r{0, 0, 0, 0};
    float score = 0.0f;
    const int64 started = cv::getTickCount();
    ok = du_zadero_object_tracker_track(ours, sent.data, pixelFormat, image.cols, image.rows, stride, &r, &score) == 0;
    out->oursSeconds += static_cast<double>(cv::getTickCount() - started) / cv::getTickFrequency();
    shown.push_back(truth);
    if (shown.size() > late) judgeOurs(shown[shown.size() - 1 - late], r, score);
    away = away || !truth.visible;
    if (peers) {
      // A peer that reports failure has no box in that frame.
      cv::Rect2d b;
      const int64 started = cv::getTickCount();
      const bool found = tld->update(image, b);
      out->tldSeconds += static_cast<double>(cv::getTickCount() - started) / cv::getTickFrequency();
      out->tldBoxes.push_back(found ? cv::Rect(b) & frameRect : cv::Rect());
      count(out->tld, truth, out->tldBoxes.back(), away);
      out->medianFlowBoxes.push_back(medianFlow->update(image, b) ? cv::Rect(b) & frameRect : cv::Rect());
      count(out->medianFlow, truth, out->medianFlowBoxes.back(), away);
    }
  }
  for (size_t j = shown.size() > late ? shown.size() - late : 0; ok && j < shown.size(); ++j)
    judgeOurs(shown[j], gx_rect_t{0, 0, 0, 0}, 0.0f);
  du_zadero_object_tracker_destroy(ours);
  return ok;
}

}  // namespace object_tracker_test
