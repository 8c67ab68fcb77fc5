/*
 * Makes synthetic camera frames from still pictures and a JSON timeline, and scores detections on
 * them against known landmarks. Load comes first and yields the events, pixel formats and targets.
 * MakeFrame then renders frame k of a target and carries the landmarks through the same geometry,
 * and Detect encodes that frame, runs the detector and compares points. A frame keeps a pointer
 * into the timeline, so the Sequences must outlive it unchanged.
 */
#include "camera_event_kit.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace camera_events {

const std::string kData = DZ_TEST_DATA_DIR;

// Does not throw on a missing or malformed file: parse then returns a discarded value, which
// callers catch with is_object().
nlohmann::json ReadJson(const std::string& file) {
  std::ifstream in(kData + "/" + file);
  return nlohmann::json::parse(in, nullptr, false);
}

std::string VideoDir() {
  const char* cache = std::getenv("DZ_VIDEO_CACHE");
  const char* home = std::getenv("HOME");
  return cache ? cache : std::string(home ? home : "") + "/.cache/du_zadero/videos";
}

cv::Point2d At(const nlohmann::json& v) { return {v[0].get<double>(), v[1].get<double>()}; }

namespace {

// Landmarks come from the astronaut's labels or, for a hand, from the labelled fingertips; other
// pictures load with none. An unreadable picture or a label without an entry fails the load.
bool LoadScene(const nlohmann::json& j, bool hand, Scene* s) {
  cv::Mat bgr = cv::imread(kData + "/" + j.value("file", ""), cv::IMREAD_COLOR);
  if (bgr.empty()) return false;
  cv::cvtColor(bgr, s->rgba, cv::COLOR_BGR2RGBA);
  s->scale = j.value("scale", 1.0);
  s->offset = At(j["offset"]);
  s->mirror = j.value("mirror", false);
  if (j.value("file", "") == "astronaut.png") {
    const nlohmann::json d = ReadJson("astronaut_dlib68.json");
    if (!d.is_object()) return false;
    const nlohmann::json& p = d["faces"][0]["points68"];
    // Outer eye corners, nose tip and mouth corners, in the order of kFace in Detect, which
    // compares the two lists index by index.
    for (const int i : {36, 45, 30, 48, 54}) s->truth.push_back(At(p[i]));
    // Mirrored, each pair's sides change places.
    if (s->mirror) {
      std::swap(s->truth[0], s->truth[1]);
      std::swap(s->truth[3], s->truth[4]);
    }
    s->size = cv::norm(s->truth[1] - s->truth[0]);
  } else if (hand && j.contains("label")) {
    const nlohmann::json d = ReadJson("hand_holdout2_labels.json");
    if (!d.is_object()) return false;
    for (const nlohmann::json& pic : d["pictures"]) {
      if (pic.value("name", "") != j["label"]) continue;
      // An unlabelled tip becomes NaN instead of being dropped, so the later tips keep their
      // index; MakeFrame and Detect skip it.
      for (const nlohmann::json& tip : pic["tips"])
        s->truth.push_back(tip.is_array() ? At(tip) : cv::Point2d(NAN, NAN));
      const nlohmann::json& b = pic["box"];
      s->size = std::max(b[2].get<double>() - b[0].get<double>(), b[3].get<double>() - b[1].get<double>());
    }
    if (s->truth.empty()) return false;
  }
  return true;
}

int FormatOf(const std::string& name) {
  static const std::map<std::string, int> formats = {
      {"GRAY8", GX_PIX_FMT_GRAY8},       {"YUV420P", GX_PIX_FMT_YUV420P},   {"NV12", GX_PIX_FMT_NV12},
      {"NV21", GX_PIX_FMT_NV21},         {"BGRA8888", GX_PIX_FMT_BGRA8888}, {"BGR888", GX_PIX_FMT_BGR888},
      {"RGBA8888", GX_PIX_FMT_RGBA8888}, {"RGB888", GX_PIX_FMT_RGB888}};
  const auto it = formats.find(name);
  return it == formats.end() ? -1 : it->second;
}

}  // namespace

// The table is indexed by the format's number, so its order must follow the GX_PIX_FMT values.
const char* FormatName(int format) {
  static const char* const names[] = {"GRAY8", "YUV420P", "NV12", "NV21", "BGRA8888", "BGR888", "RGBA8888", "RGB888"};
  return format >= 0 && format < 8 ? names[format] : "?";
}

// Targets are stored only at the very end, so a result without targets means that something failed
// to load.
Sequences Load() {
  Sequences s;
  const nlohmann::json d = ReadJson("camera_event_sequences.json");
  if (!d.is_object()) return s;
  for (const nlohmann::json& e : d["timeline"]) {
    Event v;
    v.name = e.value("event", "");
    v.first = e.value("first_frame", 0);
    v.count = e.value("frames", 0);
    v.gain = e.value("gain", 1.0);
    v.gain_to = e.value("gain_to", -1.0);
    v.shift = e.value("shift", 0.0);
    v.zoom = e.value("zoom", 1.0);
    v.motion = e.value("motion", 0.0);
    v.cover = e.value("cover", -1);
    v.format_step = e.value("format_step", 0);
    v.scene = e.value("scene", "main");
    v.layout = e.value("layout", "landscape");
    // The stated first frames must be the running count.
    if (v.first != s.frame_count || v.count < 1) return {};
    s.frame_count += v.count;
    s.timeline.push_back(v);
  }
  for (const nlohmann::json& f : d["formats"]) s.formats.push_back(FormatOf(f.get<std::string>()));
  std::vector<Target> targets;
  for (const nlohmann::json& j : d["targets"]) {
    Target t;
    t.name = j.value("name", "");
    t.hand = t.name == "hand";
    t.canvas = cv::Size(j["canvas"][0].get<int>(), j["canvas"][1].get<int>());
    t.portrait_offset = At(j["portrait_offset"]);
    const nlohmann::json& sc = j["scenes"];
    if (!LoadScene(sc["main"], t.hand, &t.main) || !LoadScene(sc["alt"], t.hand, &t.alt) ||
        !LoadScene(sc["none"], t.hand, &t.none))
      return {};
    targets.push_back(std::move(t));
  }
  s.targets = std::move(targets);
  return s;
}

// k must lie in 0 to frame_count - 1. Load has checked that events follow each other without gaps,
// so exactly one matches; outside that range there is no event to dereference.
Frame MakeFrame(const Sequences& s, const Target& t, int k) {
  Frame f;
  for (const Event& e : s.timeline)
    if (k >= e.first && k < e.first + e.count) f.event = &e;
  const Event& e = *f.event;
  const int j = k - e.first;
  const Scene& sc = e.scene == "alt" ? t.alt : e.scene == "none" ? t.none : t.main;
  const bool portrait = e.layout == "portrait";
  const cv::Size canvas = portrait ? cv::Size(t.canvas.height, t.canvas.width) : t.canvas;
  // Source to frame: mirror, scale and offset, then the shift, then the zoom
  // about the canvas centre.
  const double mx = sc.mirror ? -sc.scale : sc.scale;
  // Moves the mirrored picture back to start at 0: with 100 columns and scale 2, column 99 maps to
  // -198 + 198 = 0 and column 0 to 198.
  const double bx = sc.mirror ? sc.scale * (sc.rgba.cols - 1) : 0;
  const cv::Point2d c(canvas.width / 2.0, canvas.height / 2.0);
  // The shift is a fraction of the landscape width, even in portrait, and motion is pixels per
  // frame: width 640, shift 0.25, motion 2 and j = 3 give 166.
  const double dx = e.shift * t.canvas.width + e.motion * j;
  cv::Point2d o = sc.offset + (portrait ? t.portrait_offset : cv::Point2d(0, 0));
  o.x += bx + dx;
  // Point version of the matrix m below; a change to one must go into the other, or the landmarks
  // drift off the picture. With zoom 2 and centre 320, q.x = 330 lands on 340 in both.
  auto map = [&](cv::Point2d p) {
    const cv::Point2d q(mx * p.x + o.x, sc.scale * p.y + o.y);
    return c + e.zoom * (q - c);
  };
  cv::Matx23d m(e.zoom * mx, 0, e.zoom * o.x + (1 - e.zoom) * c.x, 0, e.zoom * sc.scale,
                e.zoom * o.y + (1 - e.zoom) * c.y);
  cv::warpAffine(sc.rgba, f.rgba, m, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128, 128, 128, 255));
  // A negative gain_to means a constant gain. Otherwise the ramp reaches gain_to on the last
  // frame: 1 to 0.2 over 4 frames gives 0.8, 0.6, 0.4, 0.2.
  const double gain = e.gain_to < 0 ? e.gain : e.gain + (e.gain_to - e.gain) * (j + 1) / e.count;
  if (gain != 1) f.rgba.convertTo(f.rgba, CV_8UC4, gain);
  if (e.cover >= 0) f.rgba.setTo(cv::Scalar::all(e.cover));
  // Gain and cover also change the alpha channel, so it is made opaque again after both.
  f.rgba.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) { p[3] = 255; });
  bool inside = e.cover < 0 && !sc.truth.empty();
  for (const cv::Point2d& p : sc.truth) {
    if (std::isnan(p.x)) {
      f.truth.push_back(p);
      continue;
    }
    const cv::Point2d q = map(p);
    inside = inside && q.x >= 0 && q.y >= 0 && q.x <= canvas.width - 1 && q.y <= canvas.height - 1;
    f.truth.push_back(q);
  }
  f.size = sc.size * sc.scale * e.zoom;
  // One landmark outside the canvas, or a covered frame, drops them all, and Detect then treats
  // the frame as having no target.
  if (!inside) f.truth.clear();
  if (e.layout == "turned") {
    // A quarter turn clockwise: (x, y) lands on (H - 1 - y, x); rotate 3
    // stands it up again.
    cv::rotate(f.rgba, f.rgba, cv::ROTATE_90_CLOCKWISE);
    for (cv::Point2d& p : f.truth) p = {canvas.height - 1 - p.y, p.x};
    f.rotate = GX_CLOCKWISE_ROTATE_270;
  }
  f.format_step = e.format_step;
  return f;
}

// Returns tightly packed rows. The copy spans the whole underlying buffer, so rgba must not be a
// view into a larger image, and the 4:2:0 formats need even sides.
std::vector<unsigned char> Encode(const cv::Mat& rgba, int format) {
  cv::Mat out;
  switch (format) {
    case GX_PIX_FMT_RGBA8888: out = rgba; break;
    case GX_PIX_FMT_BGRA8888: cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGRA); break;
    case GX_PIX_FMT_BGR888: cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGR); break;
    case GX_PIX_FMT_RGB888: cv::cvtColor(rgba, out, cv::COLOR_RGBA2RGB); break;
    case GX_PIX_FMT_GRAY8: cv::cvtColor(rgba, out, cv::COLOR_RGBA2GRAY); break;
    default: cv::cvtColor(rgba, out, cv::COLOR_RGBA2YUV_I420); break;
  }
  std::vector<unsigned char> bytes(out.datastart, out.dataend);
  if (format == GX_PIX_FMT_NV12 || format == GX_PIX_FMT_NV21) {
    // I420's U and V planes interleaved, V first for NV21.
    const size_t luma = static_cast<size_t>(rgba.cols) * rgba.rows, quarter = luma / 4;
    const bool v_first = format == GX_PIX_FMT_NV21;
    for (size_t i = 0; i < quarter; ++i) {
      // Reads from out and writes to bytes, so no sample is overwritten before use. For a 4x2
      // frame, U sits at 8 and 9 and V at 10 and 11; NV12 puts U at 8 and 10, V at 9 and 11.
      bytes[luma + 2 * i + (v_first ? 1 : 0)] = out.data[luma + i];
      bytes[luma + 2 * i + (v_first ? 0 : 1)] = out.data[luma + quarter + i];
    }
  }
  return bytes;
}

Outcome Detect(du_zadero_handle_t h, const Target& t, const Frame& f, int format) {
  Outcome o;
  const std::vector<unsigned char> bytes = Encode(f.rgba, format);
  du_zadero_human_action_t r{};
  const uint64_t config =
      t.hand ? DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_SKELETON_KEYPOINTS : DU_ZADERO_FACE_DETECT;
  o.code = du_zadero_human_action_detect(h, bytes.data(), format, f.rgba.cols, f.rgba.rows, 0, f.rotate, config, &r);
  if (o.code != 0) return o;
  const int count = t.hand ? r.hand_count : r.face_count;
  // The face's 106-point indices of the labelled features.
  static const int kFace[5] = {52, 61, 46, 84, 90};
  static const int kTips[5] = {4, 8, 12, 16, 20};
  for (int i = 0; i < count; ++i) {
    std::vector<cv::Point2d> got;
    int id = 0;
    if (t.hand) {
      const gx_hand_record_t& hand = r.p_hand[i];
      id = hand.id;
      // Without a full skeleton, the box centre stands in for every tip, which gives only a coarse
      // position check.
      for (const int k : kTips)
        got.push_back(hand.skeleton_keypoints_count == 21
                          ? cv::Point2d(hand.p_skeleton_keypoints[k].x, hand.p_skeleton_keypoints[k].y)
                          : cv::Point2d((hand.rect.left + hand.rect.right) / 2.0,
                                        (hand.rect.top + hand.rect.bottom) / 2.0));
    } else {
      const du_zadero_106_t& face = r.p_face[i].face106;
      id = face.ID;
      for (const int k : kFace) got.emplace_back(face.points_array[k].x, face.points_array[k].y);
    }
    // Kept when the frame has no landmarks, so any detection there counts as a false target.
    double worst = 1e9;
    if (!f.truth.empty()) {
      worst = 0;
      for (size_t k = 0; k < f.truth.size(); ++k)
        if (!std::isnan(f.truth[k].x)) worst = std::max(worst, cv::norm(got[k] - f.truth[k]) / f.size);
    }
    // The error is the worst landmark distance over the target's size. Above 1 is a false target,
    // up to 0.5 is a match and the smallest wins; between them it counts as neither. Errors 0.3,
    // 0.7 and 1.4 give one match and one false target.
    if (worst > 1.0) ++o.false_targets;
    if (worst <= 0.5 && (!o.found || worst < o.error)) {
      o.found = true;
      o.error = worst;
      o.id = id;
      o.points = got;
    }
  }
  return o;
}

}  // namespace camera_events
