// The face package in video mode over the held-out sequences of
// face_video_holdout_labels.json, through the exported calls: a small face
// swaying and a face turned aside tilting in two webcam clips, and the
// photograph carried past the frame's edge, zoomed tenfold and rolled a
// quarter turn while it darkens. Each sequence keeps one face with one id,
// with its outer eye corners, nose tip and mouth corners on the labels, and
// a still picture keeps still points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"

// Named apart from the other files of the program, which build as one unit.
namespace video_holdout {

constexpr uint32_t kVideoCalling = 1u << 16;
// The labelled features' 106-point indices, in the labels' order: outer eye
// corners, nose tip, mouth corners.
constexpr int kIndex[5] = {52, 61, 46, 84, 90};

cv::Point2d At(const nlohmann::json& xy) { return {xy[0].get<double>(), xy[1].get<double>()}; }

std::vector<cv::Point2d> Labelled(const nlohmann::json& label) {
  return {At(label["eye_outer"][0]), At(label["eye_outer"][1]), At(label["nose_tip"]),
          At(label["mouth_corners"][0]), At(label["mouth_corners"][1])};
}

// A photo path's frames, made as the labels' file states.
std::vector<cv::Mat> PathFrames(const nlohmann::json& doc, const nlohmann::json& path) {
  cv::Mat photo = cv::imread(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
  std::vector<cv::Mat> frames;
  if (photo.empty()) return frames;
  cv::cvtColor(photo, photo, cv::COLOR_BGR2RGBA);
  const nlohmann::json& s = doc["source_points"];
  cv::Point2d c(0, 0);
  for (const cv::Point2d& p : Labelled(s)) c += p / 5.0;
  const int count = path["count"], hold = path["hold"];
  auto lerp = [](double from, double to, double t) { return from + (to - from) * t; };
  for (int k = 0; k < count; ++k) {
    const double t = k < hold ? 0.0 : static_cast<double>(k - hold) / (count - 1 - hold);
    const double s0 = path["scale"][0], s1 = path["scale"][1];
    const double scale = s0 * std::pow(s1 / s0, t);
    const double a = lerp(path["roll_deg"][0], path["roll_deg"][1], t) * CV_PI / 180;
    const cv::Point2d o(lerp(path["centre_from"][0], path["centre_to"][0], t),
                        lerp(path["centre_from"][1], path["centre_to"][1], t));
    cv::Matx23d map(scale * std::cos(a), -scale * std::sin(a), 0, scale * std::sin(a),
                    scale * std::cos(a), 0);
    map(0, 2) = o.x - (map(0, 0) * c.x + map(0, 1) * c.y);
    map(1, 2) = o.y - (map(1, 0) * c.x + map(1, 1) * c.y);
    cv::Mat frame;
    cv::warpAffine(photo, frame, map, cv::Size(path["canvas"][0], path["canvas"][1]),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    frame.convertTo(frame, CV_8UC4, lerp(path["gain"][0], path["gain"][1], t));
    frames.push_back(frame);
  }
  return frames;
}

std::vector<cv::Mat> ClipFrames(const nlohmann::json& sequence) {
  cv::VideoCapture video(camera_events::VideoDir() + "/" + sequence["clip"].get<std::string>());
  const int first = sequence["first"], count = sequence["count"];
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  for (int i = 0; i < first + count && video.read(frame); ++i) {
    if (i < first) continue;
    cv::Mat rgba;
    cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
    frames.push_back(rgba);
  }
  return frames;
}

// Where the networks stand on these sequences (worst labelled point as a
// fraction of the outer eye corners' distance): the clips 0.11 against labels
// good to 2 of their 50 to 60 pixels, the photo paths 0.035. Points the path has
// carried out of the frame are not judged, nor are frames with one: a face
// half gone is still followed, by the half that shows.
TEST(RealVideoHoldout, SequencesKeepOneFaceOnTheLabels) {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/face_video_holdout_labels.json");
  const nlohmann::json doc = nlohmann::json::parse(file, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  // The frame goes in as RGBA upright, or as BGR turned counter-clockwise
  // three times with the rotate that stands it up; points come back in the
  // frame as handed in and are turned back to be judged.
  struct Route {
    const char* name;
    int pixel_format, turns;
  };
  const Route routes[] = {{"RGBA upright", GX_PIX_FMT_RGBA8888, 0},
                          {"BGR turned", GX_PIX_FMT_BGR888, 3}};
  for (const nlohmann::json& sequence : doc["sequences"]) {
    const bool clip = sequence["source"] == "video";
    const std::vector<cv::Mat> frames =
        clip ? ClipFrames(sequence) : PathFrames(doc, sequence["path"]);
    const size_t count =
        clip ? sequence["count"].get<size_t>() : sequence["path"]["count"].get<size_t>();
    ASSERT_EQ(frames.size(), count)
        << sequence["name"]
        << ": its frames (the clip must be in the video cache, scripts/setup-deps.sh)";
    const int first = clip ? sequence["first"].get<int>() : 0;
    const double tolerance = clip ? 0.15 : 0.06;
    for (const Route& route : routes) {
      SCOPED_TRACE(sequence["name"].get<std::string>() + ", " + route.name);
      du_zadero_handle_t raw = nullptr;
      ASSERT_EQ(
          du_zadero_human_action_create(
              (std::string(DZ_REAL_MODELS_DIR) + "/face_video.model").c_str(), kVideoCalling, &raw),
          0);
      std::unique_ptr<void, void (*)(du_zadero_handle_t)> handle(raw,
                                                                 du_zadero_human_action_destroy);
      int id = -1;
      std::vector<cv::Point2d> before;
      for (size_t k = 0; k < frames.size(); ++k) {
        const int number = first + static_cast<int>(k);
        SCOPED_TRACE("frame " + std::to_string(number));
        cv::Mat in = frames[k].clone();
        if (route.pixel_format == GX_PIX_FMT_BGR888) cv::cvtColor(in, in, cv::COLOR_RGBA2BGR);
        for (int q = 0; q < route.turns; ++q) cv::rotate(in, in, cv::ROTATE_90_COUNTERCLOCKWISE);
        du_zadero_human_action_t r{};
        ASSERT_EQ(du_zadero_human_action_detect(handle.get(), in.data, route.pixel_format, in.cols,
                                                in.rows, static_cast<int>(in.step), route.turns,
                                                DU_ZADERO_FACE_DETECT, &r),
                  0);
        // Every frame of these shows the face, at least half of it.
        ASSERT_EQ(r.face_count, 1);
        const du_zadero_106_t& face = r.p_face[0].face106;
        if (id < 0) id = face.ID;
        EXPECT_EQ(face.ID, id);
        std::vector<cv::Point2d> points;
        for (const int i : kIndex) {
          cv::Point2d q(face.points_array[i].x, face.points_array[i].y);
          for (int t = 0, h = in.rows; t < route.turns; ++t) {
            q = {h - 1 - q.y, q.x};
            h = h == in.rows ? in.cols : in.rows;
          }
          points.push_back(q);
        }
        // The path's held frames are one picture: after the first tracked
        // frame its points stay where they were.
        if (!clip && k >= 2 && static_cast<int>(k) < sequence["path"]["hold"].get<int>()) {
          for (size_t j = 0; j < points.size(); ++j)
            EXPECT_LE(cv::norm(points[j] - before[j]), 0.05)
                << "point " << j << " moved on a still picture";
        }
        before = points;
        for (const nlohmann::json& label : sequence["labels"]) {
          if (label["frame"] != number) continue;
          const std::vector<cv::Point2d> truth = Labelled(label);
          const bool inside = std::all_of(truth.begin(), truth.end(), [&](const cv::Point2d& p) {
            return p.x >= 0 && p.y >= 0 && p.x <= frames[k].cols - 1 && p.y <= frames[k].rows - 1;
          });
          if (!inside) continue;
          const double eyes = cv::norm(truth[1] - truth[0]);
          for (size_t j = 0; j < truth.size(); ++j)
            EXPECT_LE(cv::norm(points[j] - truth[j]) / eyes, tolerance) << "point " << j;
        }
      }
    }
  }
}

}  // namespace video_holdout
