// The grainy-camera sequences of tests/data/noise_video_sequences.json:
// labelled stills (and a labelled webcam clip) on a canvas, held still or
// panned, under fresh seeded noise, a dark exposure, a JPEG round trip or
// blockiness, with the truth carried by the frame's map.
#ifndef DZ_TESTS_HUMAN_ACTION_NOISE_VIDEO_KIT_H_
#define DZ_TESTS_HUMAN_ACTION_NOISE_VIDEO_KIT_H_

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <vector>

namespace noise_video {

struct Condition {
  std::string name;
  double gain = 1, sigma = 0, blotch = 0, block = 0;
  bool grey = false;
  int jpeg = 0, seed = 0;
};

struct Source {
  std::string name;
  double scale = 1;
  cv::Point2d offset;
  std::vector<cv::Mat> rgba;  // one still, or the clip's frames
  // Labels in the source's pixels by frame (a still's under frame 0).
  std::map<int, std::vector<cv::Point2d>> truth;
  double size = 0;  // hand size in the source's pixels; 0: the outer-eye distance of each label
  std::vector<cv::Rect> figure, background;  // already shrunk by 4 pixels a side
};

struct Sequences {
  int frames = 0;
  cv::Size canvas;
  std::vector<Source> targets;
  std::map<std::string, double> pan;  // by motion name
  std::vector<Condition> conditions;
};

// Empty targets when the file or a source cannot be read.
Sequences Load();

// Frame k of a source (RGBA) under a condition, panned by `pan` pixels a frame.
cv::Mat MakeFrame(const Sequences& s, const Source& t, const Condition& c, double pan, int k);

// The labels of frame k in its pixels (empty when the frame has none), and
// their scale there (hand size or outer-eye distance).
std::vector<cv::Point2d> Truth(const Source& t, double pan, int k, double* size);

// A source rectangle in frame k's pixels.
cv::Rect Carried(const Source& t, const cv::Rect& r, double pan, int k);

}  // namespace noise_video

#endif  // DZ_TESTS_HUMAN_ACTION_NOISE_VIDEO_KIT_H_
