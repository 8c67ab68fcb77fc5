// The camera-event sequences of tests/data/camera_event_sequences.json:
// frames made from labelled stills as a camera would hand them in around an
// exposure step, a jolt, a cut, a zoom, a covered lens, dropped frames, a
// turned phone and a change of pixel format, each with its truth carried by
// the frame's own transform, and one frame's detection judged against it.
#ifndef DZ_TESTS_HUMAN_ACTION_CAMERA_EVENT_KIT_H_
#define DZ_TESTS_HUMAN_ACTION_CAMERA_EVENT_KIT_H_

#include <opencv2/core.hpp>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace camera_events {

// tests/data, a JSON file of it (discarded when it does not parse) and a
// point written as [x, y].
extern const std::string kData;
nlohmann::json ReadJson(const std::string& file);
// The folder of the videos the set-up script fetches: DZ_VIDEO_CACHE, or
// ~/.cache/du_zadero/videos.
std::string VideoDir();
cv::Point2d At(const nlohmann::json& v);

struct Scene {
  cv::Mat rgba;  // the source picture
  double scale = 1;
  cv::Point2d offset;
  bool mirror = false;
  std::vector<cv::Point2d> truth;  // in the source's pixels; none for a scene without the target
  double size = 0;                 // eye distance or hand size in the source's pixels
};

struct Event {
  std::string name;
  int first = 0, count = 0;
  double gain = 1, gain_to = -1, shift = 0, zoom = 1, motion = 0;
  int cover = -1, format_step = 0;
  std::string scene = "main", layout = "landscape";
};

struct Target {
  std::string name;
  bool hand = false;
  cv::Size canvas;
  cv::Point2d portrait_offset;
  Scene main, alt, none;
};

struct Sequences {
  std::vector<Target> targets;
  std::vector<Event> timeline;
  std::vector<int> formats;  // gx_pixel_format
  int frame_count = 0;
};

// Empty targets when the file or a source cannot be read.
Sequences Load();

// One frame as handed in: the RGBA picture (turned where the layout says),
// the rotate that stands it up, and the truth in its pixels.
struct Frame {
  cv::Mat rgba;
  int rotate = 0;
  int format_step = 0;
  const Event* event = nullptr;
  std::vector<cv::Point2d> truth;  // empty: no target to find
  double size = 0;                 // the truth's scale in the frame's pixels
};
Frame MakeFrame(const Sequences& s, const Target& t, int k);

// The frame's bytes in a pixel format, rows packed.
std::vector<unsigned char> Encode(const cv::Mat& rgba, int format);

struct Outcome {
  bool found = false;  // a record on the truth (its worst point within half the truth's scale)
  double error = 0;    // that record's worst point over the truth's scale
  int id = -1;
  std::vector<cv::Point2d> points;  // that record's points, in the truth's order
  int false_targets = 0;  // records away from the truth (all of them where there is none)
  int code = 0;
};
Outcome Detect(du_zadero_handle_t h, const Target& t, const Frame& f, int format);

const char* FormatName(int format);

}  // namespace camera_events

#endif  // DZ_TESTS_HUMAN_ACTION_CAMERA_EVENT_KIT_H_
