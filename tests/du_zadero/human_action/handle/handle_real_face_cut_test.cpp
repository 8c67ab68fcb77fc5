// A face held still, then a cut to another face at about the same place, of
// another size, to the same face zoomed or turned, over the sequences of
// face_cut_sequences.json, through the exported calls. The truth of every
// judged point follows from the paste.
//
// A fit re-read from its own points can settle on part of the new face when
// it is twice the old one: the eyes on the nostrils, the mouth on the mouth,
// scoring 1.3 to 4.8 against the whole face's 16 to 27 (threshold 1.0). The
// next detection frame's box frames the face anew and its fit takes the
// held one's place, id kept; until then (up to the detection interval, 9
// frames) the points are off by 0.4 to 0.5 eye distances. Faces 0.5x to
// 1.7x the old one are back within 1 to 5 frames.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "camera_event_kit.h"
#include "du_zadero_human_action.h"
#include "still_sources_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace face_cut_test {

using nlohmann::json;

constexpr uint32_t kCalling = 1u << 16;
constexpr uint32_t kImageMode = 1u << 18;
using still_sources::kFaceIndex;
using still_sources::LoadSources;
using still_sources::Source;
// Worst judged point over the eye distance: image mode sits at 0.02 to 0.04
// on these faces.
constexpr double kTolerance = 0.1;
// Video mode's detection interval.
constexpr int kDetectInterval = 9;

struct Sequence {
  std::string name;
  cv::Size canvas;
  int frames = 0, cut = 0;
  std::vector<cv::Mat> rgba;                    // per frame
  std::vector<std::vector<cv::Point2d>> truth;  // per frame, the face shown
};

// Every frame as the sequence states: each actor's crop scaled and turned
// about its centre, pasted with that centre at its place.
Sequence Build(const json& s, const std::map<std::string, Source>& sources) {
  Sequence seq;
  seq.name = s["name"];
  seq.canvas = cv::Size(s["canvas"][0], s["canvas"][1]);
  seq.frames = s["frames"];
  seq.cut = s["cut"];
  for (int k = 0; k < seq.frames; ++k) {
    cv::Mat out(seq.canvas, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    std::vector<cv::Point2d> truth;
    for (const json& a : s["actors"]) {
      if (k < a["from"].get<int>() || k > a["to"].get<int>()) continue;
      const Source& src = sources.at(a["source"]);
      const cv::Point2d at(a["keys"][0][1].get<double>(), a["keys"][0][2].get<double>());
      const double cx = src.crop.x + (src.crop.width - 1) / 2.0, cy = src.crop.y + (src.crop.height - 1) / 2.0;
      const cv::Mat r = cv::getRotationMatrix2D(cv::Point2f(0, 0), a.value("angle", 0.0), a["scale"].get<double>());
      cv::Matx23d map(r.at<double>(0, 0), r.at<double>(0, 1), 0, r.at<double>(1, 0), r.at<double>(1, 1), 0);
      map(0, 2) = at.x - (map(0, 0) * cx + map(0, 1) * cy);
      map(1, 2) = at.y - (map(1, 0) * cx + map(1, 1) * cy);
      cv::Matx23d crop_map = map;
      crop_map(0, 2) += map(0, 0) * src.crop.x + map(0, 1) * src.crop.y;
      crop_map(1, 2) += map(1, 0) * src.crop.x + map(1, 1) * src.crop.y;
      cv::Mat pasted, mask;
      cv::warpAffine(src.rgba(src.crop), pasted, crop_map, seq.canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
      cv::warpAffine(cv::Mat(src.crop.size(), CV_8U, cv::Scalar(255)), mask, crop_map, seq.canvas,
                     cv::INTER_NEAREST, cv::BORDER_CONSTANT);
      pasted.copyTo(out, mask);
      truth.clear();
      for (const cv::Point2d& p : src.points)
        truth.push_back({map(0, 0) * p.x + map(0, 1) * p.y + map(0, 2), map(1, 0) * p.x + map(1, 1) * p.y + map(1, 2)});
    }
    seq.rgba.push_back(out);
    seq.truth.push_back(truth);
  }
  return seq;
}

using Handle = std::unique_ptr<void, void (*)(du_zadero_handle_t)>;

Handle Create(uint32_t config, const char* name = "face_video.model") {
  const std::string package = std::string(DZ_REAL_MODELS_DIR) + "/" + name;
  du_zadero_handle_t raw = nullptr;
  EXPECT_EQ(du_zadero_human_action_create(package.c_str(), config, &raw), 0);
  return Handle(raw, du_zadero_human_action_destroy);
}

// The one face's judged points on the frame (empty when no face), its id.
std::vector<cv::Point2d> Detect(du_zadero_handle_t h, const std::vector<unsigned char>& bytes, int format,
                                cv::Size canvas, int* id = nullptr) {
  du_zadero_human_action_t r{};
  EXPECT_EQ(du_zadero_human_action_detect(h, bytes.data(), format, canvas.width, canvas.height, 0, 0,
                                          DU_ZADERO_FACE_DETECT, &r),
            0);
  EXPECT_LE(r.face_count, 1);
  std::vector<cv::Point2d> points;
  if (r.face_count < 1) return points;
  for (const int j : kFaceIndex) points.push_back({r.p_face[0].face106.points_array[j].x, r.p_face[0].face106.points_array[j].y});
  if (id != nullptr) *id = r.p_face[0].face106.ID;
  return points;
}

// Worst point over the eye distance of the truth; infinite with no face.
double Error(const std::vector<cv::Point2d>& got, const std::vector<cv::Point2d>& truth) {
  if (got.size() != truth.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, cv::norm(got[i] - truth[i]));
  return worst / cv::norm(truth[0] - truth[1]);
}

class RealFaceCut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sequences_ = new std::vector<Sequence>();
    std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/face_cut_sequences.json");
    const json doc = json::parse(file, nullptr, false);
    if (!doc.is_object()) return;
    const std::map<std::string, Source> sources = LoadSources(doc);
    if (sources.size() != 2) return;  // the stills are missing
    for (const json& s : doc["sequences"]) sequences_->push_back(Build(s, sources));
  }
  static void TearDownTestSuite() {
    delete sequences_;
    sequences_ = nullptr;
  }
  static std::vector<Sequence>* sequences_;
};

std::vector<Sequence>* RealFaceCut::sequences_ = nullptr;

// On the calling thread: image mode finds each new face on the cut's frame,
// and video mode has it by the first detection frame after the cut at the
// latest, under the old id when it held the face throughout.
TEST_F(RealFaceCut, VideoModeHasTheNewFaceByTheNextDetectionFrame) {
  ASSERT_EQ(sequences_->size(), 7u) << "the stills (tests/data, libdlib-dev) and face_cut_sequences.json";
  const int formats[] = {GX_PIX_FMT_BGRA8888, GX_PIX_FMT_NV21, GX_PIX_FMT_YUV420P};
  for (const Sequence& seq : *sequences_) {
    for (const int format : formats) {
      SCOPED_TRACE(seq.name + ", format " + std::to_string(format));
      Handle image = Create(kCalling | kImageMode), video = Create(kCalling);
      ASSERT_TRUE(image && video);
      int old_id = -1;
      bool held = true;
      // The old face for a few frames (found on the first), the new one to
      // just past the next detection frame.
      for (int k = seq.cut - 3; k <= seq.cut + kDetectInterval + 1; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::vector<unsigned char> bytes = camera_events::Encode(seq.rgba[static_cast<size_t>(k)], format);
        int id = -1;
        const double error = Error(Detect(video.get(), bytes, format, seq.canvas, &id), seq.truth[static_cast<size_t>(k)]);
        if (k == seq.cut - 1) old_id = id;
        if (k < seq.cut || k >= seq.cut + kDetectInterval) {
          EXPECT_LE(error, kTolerance);
        }
        // A face held throughout keeps its id; one lost on the cut comes
        // back under a new one.
        held = held && std::isfinite(error);
        if (held && k >= seq.cut + kDetectInterval) {
          EXPECT_EQ(id, old_id);
        }
        if (k == seq.cut) {
          EXPECT_LE(Error(Detect(image.get(), bytes, format, seq.canvas), seq.truth[static_cast<size_t>(k)]), kTolerance);
        }
      }
    }
  }
}

// With detection on the handle's second thread, the face twice the size
// comes back too, with the 106- and the 282-point package: the worker's fit
// of the detector's box took the held fit's place there and was dropped with
// the held targets, and the points stayed on the nose and mouth for as long
// as the frame did.
TEST_F(RealFaceCut, TwoThreadVideoModeHasTheZoomedFaceBack) {
  ASSERT_EQ(sequences_->size(), 7u);
  const auto found = std::find_if(sequences_->begin(), sequences_->end(),
                                  [](const Sequence& s) { return s.name == "zoom_in"; });
  ASSERT_NE(found, sequences_->end());
  const Sequence& seq = *found;
  const int format = GX_PIX_FMT_BGRA8888;
  const std::vector<unsigned char> before = camera_events::Encode(seq.rgba[0], format);
  const std::vector<unsigned char> after = camera_events::Encode(seq.rgba[static_cast<size_t>(seq.cut)], format);
  const std::vector<cv::Point2d>& truth = seq.truth[static_cast<size_t>(seq.cut)];
  // The first bound (a minute) only stops a hang. The worker answers
  // within a detection interval and its own run, some ten frames here.
  constexpr int kFramesBack = 300;
  for (const char* package : {"face_video.model", "face_advanced_video.model"}) {
    SCOPED_TRACE(package);
    Handle video = Create(0, package);
    ASSERT_TRUE(video);
    int waited = 0;
    while (Error(Detect(video.get(), before, format, seq.canvas), seq.truth[0]) > kTolerance && waited < 6000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++waited;
    }
    ASSERT_LT(waited, 6000) << "no face from the detection thread";
    waited = 0;
    while (Error(Detect(video.get(), after, format, seq.canvas), truth) > kTolerance && waited < kFramesBack) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++waited;
    }
    EXPECT_LT(waited, kFramesBack) << "the zoomed face's points did not come back";
  }
}

}  // namespace face_cut_test
