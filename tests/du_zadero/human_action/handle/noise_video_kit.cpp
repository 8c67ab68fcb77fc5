#include "noise_video_kit.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "camera_event_kit.h"
#include "real_figure_kit.h"

namespace noise_video {
namespace {

using camera_events::At;
using camera_events::kData;
using camera_events::ReadJson;

cv::Mat Rgba(const cv::Mat& bgr) {
  cv::Mat out;
  if (!bgr.empty()) cv::cvtColor(bgr, out, cv::COLOR_BGR2RGBA);
  return out;
}

bool LoadSource(const nlohmann::json& j, Source* s) {
  s->name = j.value("name", "");
  s->scale = j.value("scale", 1.0);
  s->offset = At(j["offset"]);
  if (s->name == "face") {
    s->rgba.push_back(Rgba(cv::imread(kData + "/" + j.value("file", ""), cv::IMREAD_COLOR)));
    const nlohmann::json d = ReadJson("astronaut_dlib68.json");
    if (!d.is_object()) return false;
    const nlohmann::json& p = d["faces"][0]["points68"];
    for (const int i : {36, 45, 30, 48, 54}) s->truth[0].push_back(At(p[i]));
  } else if (s->name == "hand") {
    s->rgba.push_back(Rgba(cv::imread(kData + "/" + j.value("file", ""), cv::IMREAD_COLOR)));
    const nlohmann::json d = ReadJson("hand_holdout2_labels.json");
    if (!d.is_object()) return false;
    for (const nlohmann::json& pic : d["pictures"]) {
      if (pic.value("name", "") != j.value("label", "")) continue;
      for (const nlohmann::json& tip : pic["tips"])
        s->truth[0].push_back(tip.is_array() ? At(tip) : cv::Point2d(NAN, NAN));
      const nlohmann::json& b = pic["box"];
      s->size = std::max(b[2].get<double>() - b[0].get<double>(), b[3].get<double>() - b[1].get<double>());
    }
  } else if (s->name == "figure") {
    const nlohmann::json d = ReadJson("figure_mask_regions.json");
    if (!d.is_object()) return false;
    for (const nlohmann::json& pic : d["pictures"]) {
      if (pic.value("name", "") != j.value("picture", "")) continue;
      s->rgba.push_back(Rgba(real_figure_kit::LoadSource(pic["source"])));
      auto shrunk = [](const std::vector<real_figure_kit::Rect>& in, std::vector<cv::Rect>* out) {
        for (const real_figure_kit::Rect& r : in) out->emplace_back(r.x0 + 4, r.y0 + 4, r.x1 - r.x0 - 8, r.y1 - r.y0 - 8);
      };
      shrunk(real_figure_kit::Rects(pic["figure"]), &s->figure);
      shrunk(real_figure_kit::Rects(pic["background"]), &s->background);
    }
    if (s->figure.empty()) return false;
  } else if (s->name == "clip") {
    const int first = j.value("first", 0), count = j.value("count", 0);
    cv::VideoCapture video(camera_events::VideoDir() + "/" + j.value("clip", ""));
    cv::Mat m;
    for (int i = 0; i < first + count && video.read(m); ++i)
      if (i >= first) s->rgba.push_back(Rgba(m));
    if (static_cast<int>(s->rgba.size()) != count) return false;
    const nlohmann::json d = ReadJson("face_video_holdout_labels.json");
    if (!d.is_object()) return false;
    for (const nlohmann::json& q : d["sequences"]) {
      if (q.value("clip", "") != j.value("clip", "") || q.value("first", -1) != first) continue;
      for (const nlohmann::json& l : q["labels"])
        s->truth[l["frame"].get<int>() - first] = {At(l["eye_outer"][0]), At(l["eye_outer"][1]), At(l["nose_tip"]),
                                                   At(l["mouth_corners"][0]), At(l["mouth_corners"][1])};
    }
  } else {
    return false;
  }
  if (s->rgba.empty()) return false;
  for (const cv::Mat& m : s->rgba)
    if (m.empty()) return false;
  return s->name == "figure" || !s->truth.empty();
}

}  // namespace

Sequences Load() {
  Sequences s;
  const nlohmann::json d = ReadJson("noise_video_sequences.json");
  if (!d.is_object()) return s;
  s.frames = d.value("frames", 0);
  s.canvas = cv::Size(d["canvas"][0].get<int>(), d["canvas"][1].get<int>());
  for (const nlohmann::json& m : d["motions"]) s.pan[m.value("name", "")] = m.value("pan", 0.0);
  for (const nlohmann::json& j : d["conditions"]) {
    Condition c;
    c.name = j.value("name", "");
    c.gain = j.value("gain", 1.0);
    c.sigma = j.value("sigma", 0.0);
    c.grey = j.value("noise", "") == "grey";
    c.blotch = j.value("blotch", 0.0);
    c.jpeg = j.value("jpeg", 0);
    c.block = j.value("block", 0.0);
    c.seed = j.value("seed", 0);
    s.conditions.push_back(c);
  }
  std::vector<Source> targets;
  for (const nlohmann::json& j : d["targets"]) {
    Source t;
    if (!LoadSource(j, &t)) return {};
    targets.push_back(std::move(t));
  }
  s.targets = std::move(targets);
  return s;
}

cv::Mat MakeFrame(const Sequences& s, const Source& t, const Condition& c, double pan, int k) {
  const cv::Mat& src = t.rgba[std::min(static_cast<size_t>(k), t.rgba.size() - 1)];
  const cv::Matx23d m(t.scale, 0, t.offset.x + pan * k, 0, t.scale, t.offset.y);
  cv::Mat canvas;
  cv::warpAffine(src, canvas, m, s.canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128, 128, 128, 255));
  cv::Mat rgb;
  cv::cvtColor(canvas, rgb, cv::COLOR_RGBA2RGB);
  if (c.gain != 1) rgb.convertTo(rgb, CV_8UC3, c.gain);
  if (c.sigma > 0) {
    cv::RNG rng(static_cast<uint64_t>(c.seed) * 1000 + static_cast<uint64_t>(k));
    cv::Mat noise(rgb.rows, rgb.cols, c.grey ? CV_32FC1 : CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, c.sigma);
    if (c.blotch > 0) {
      cv::Scalar m0, s0, m1, s1;
      cv::meanStdDev(noise, m0, s0);
      cv::GaussianBlur(noise, noise, cv::Size(0, 0), c.blotch);
      cv::meanStdDev(noise, m1, s1);
      noise *= s0[0] / s1[0];
    }
    if (c.grey) cv::cvtColor(noise, noise, cv::COLOR_GRAY2RGB);
    cv::Mat f;
    rgb.convertTo(f, CV_32FC3);
    f += noise;
    f.convertTo(rgb, CV_8UC3);
  }
  if (c.jpeg > 0) {
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    std::vector<unsigned char> bytes;
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, c.jpeg});
    cv::cvtColor(cv::imdecode(bytes, cv::IMREAD_COLOR), rgb, cv::COLOR_BGR2RGB);
  }
  if (c.block > 0) {
    cv::Mat f;
    rgb.convertTo(f, CV_32FC3);
    for (int y = 0; y + 8 <= f.rows; y += 8)
      for (int x = 0; x + 8 <= f.cols; x += 8) {
        cv::Mat b = f(cv::Rect(x, y, 8, 8));
        const cv::Scalar mean = cv::mean(b);
        b = b * (1 - c.block) + mean * c.block;
      }
    f.convertTo(rgb, CV_8UC3);
  }
  cv::Mat out;
  cv::cvtColor(rgb, out, cv::COLOR_RGB2RGBA);
  return out;
}

std::vector<cv::Point2d> Truth(const Source& t, double pan, int k, double* size) {
  const auto it = t.truth.find(t.rgba.size() > 1 ? k : 0);
  std::vector<cv::Point2d> out;
  if (it == t.truth.end()) return out;
  for (const cv::Point2d& p : it->second)
    out.emplace_back(t.scale * p.x + t.offset.x + pan * k, t.scale * p.y + t.offset.y);
  *size = t.scale * (t.size > 0 ? t.size : cv::norm(it->second[1] - it->second[0]));
  return out;
}

cv::Rect Carried(const Source& t, const cv::Rect& r, double pan, int k) {
  const double x = t.scale * r.x + t.offset.x + pan * k, y = t.scale * r.y + t.offset.y;
  return cv::Rect(cvRound(x), cvRound(y), cvRound(t.scale * r.width), cvRound(t.scale * r.height));
}

}  // namespace noise_video
