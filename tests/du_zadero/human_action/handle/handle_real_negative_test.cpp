// Scenes that certainly hold no face, hand or person
// (tests/data/negative_scenes_labels.json, labelled before any detector ran
// on them): what the face, hand and figure-mask packages converted from the
// open networks report there, through the exported calls, in video mode over
// runs of consecutive frames and in image mode on every 25th, in several
// pixel formats, turns and mirror images. The networks do find things there
// (a hand on a cockatoo's beak, a face on a motorcyclist's helmet, a figure
// on a table cloth or a cat), so each run's bounds sit a little above what
// they meet now: a change that finds more shows at once.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "du_zadero_color_convert.h"
#include "camera_event_kit.h"
#include "du_zadero_human_action.h"

// Named apart from the other files of the program, which build as one unit.
namespace real_negative {

constexpr uint32_t kCallingThread = 1u << 16, kImageMode = 1u << 18;
constexpr uint64_t kBits = DU_ZADERO_FACE_DETECT | DU_ZADERO_HAND_DETECT | DU_ZADERO_SEG_BACKGROUND;
constexpr int kImageEvery = 25;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

std::string Model(const char* name) { return std::string(DZ_REAL_MODELS_DIR) + "/" + name; }

struct Rect {
  int l, t, r, b;
};

// One labelled run: upright BGR frames, what none of them holds and the
// rectangles that are certainly background.
struct Scene {
  std::vector<cv::Mat> frames;
  int first = 0;  // the first frame's number in its video
  bool no_face = false, no_hand = false;
  int larger_than = 0;  // only faces and hands larger than this count (0: all)
  std::vector<Rect> background;
};

// Whether the list under `key` names `what`.
bool Lists(const nlohmann::json& entry, const char* key, const char* what) {
  const auto list = entry.find(key);
  return list != entry.end() && list->is_array() && std::find(list->begin(), list->end(), what) != list->end();
}

void TakeTruth(const nlohmann::json& range, Scene* run) {
  run->no_face = Lists(range, "absent", "face") || Lists(range, "absent_larger", "face");
  run->no_hand = Lists(range, "absent", "hand") || Lists(range, "absent_larger", "hand");
  run->larger_than = range.value("absent_larger_than_px", 0);
  for (const nlohmann::json& b : range["background"])
    run->background.push_back({b[0].get<int>(), b[1].get<int>(), b[2].get<int>(), b[3].get<int>()});
}

// Frames first to last of the labelled video `file`, judged by the label
// range that holds them; no frames when the source or the range is missing.
Scene VideoScene(const nlohmann::json& labels, const std::string& file, int first, int last) {
  Scene run;
  for (const nlohmann::json& v : labels["videos"]) {
    if (v.value("file", "") != file) continue;
    bool labelled = false;
    // The last range that holds the frames: a narrower range follows the
    // whole video's when it is certain of more.
    for (const nlohmann::json& range : v["ranges"]) {
      if (range["frames"][0].get<int>() <= first && last <= range["frames"][1].get<int>()) {
        run = Scene{};
        run.first = first;
        TakeTruth(range, &run);
        labelled = true;
      }
    }
    if (!labelled) return run;
    if (v.value("dir", "") == "libdlib_video_frames") {
      for (int i = first; i <= last; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, v.value("file", "").c_str(), i);
        cv::Mat f = cv::imread(std::string("/usr/share/doc/libdlib19.1/examples/video_frames/") + name);
        if (f.empty()) return Scene{};
        run.frames.push_back(f);
      }
      return run;
    }
    cv::VideoCapture video(camera_events::VideoDir() + "/" + file);
    cv::Mat f;
    for (int i = 0; i <= last && video.read(f); ++i)
      if (i >= first) run.frames.push_back(f.clone());
    if (static_cast<int>(run.frames.size()) != last - first + 1) run.frames.clear();
  }
  return run;
}

// Every labelled photograph, each a run of its own.
std::vector<Scene> PhotoScenes(const nlohmann::json& labels) {
  const nlohmann::json& p = labels["photos"];
  std::vector<std::string> paths;
  for (const nlohmann::json& f : p["files"])
    paths.push_back("/usr/share/doc/opencv-doc/examples/data/" + f.get<std::string>());
  for (const nlohmann::json& f : p["test_data_files"])
    paths.push_back(std::string(DZ_TEST_DATA_DIR) + "/" + f.get<std::string>());
  std::vector<Scene> runs;
  for (const std::string& path : paths) {
    Scene run;
    run.no_face = Lists(p, "absent", "face");
    run.no_hand = Lists(p, "absent", "hand");
    cv::Mat f = cv::imread(path);
    if (f.empty()) return {};
    run.frames.push_back(f(cv::Rect(0, 0, f.cols & ~1, f.rows & ~1)).clone());  // NV21 wants even sides
    run.background.push_back({0, 0, run.frames[0].cols, run.frames[0].rows});
    runs.push_back(std::move(run));
  }
  return runs;
}

// How a frame is handed in: pixel format, quarter turns clockwise of its
// content (the call is told the turn that stands it upright), mirrored
// before the turn.
struct Variant {
  int format;
  int turns;
  bool mirror;
};

struct Handed {
  std::vector<unsigned char> bytes;
  int width, height, stride;
};

Handed Hand(const cv::Mat& upright, const Variant& v) {
  static const int kTurn[] = {0, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  cv::Mat f = upright.clone();
  if (v.mirror) cv::flip(f, f, 1);
  if (v.turns != 0) cv::rotate(f, f, kTurn[v.turns]);
  Handed h{{}, f.cols, f.rows, f.cols * 3};
  if (v.format == GX_PIX_FMT_BGR888) {
    h.bytes.assign(f.data, f.data + f.total() * 3);
  } else if (v.format == GX_PIX_FMT_RGBA8888) {
    cv::Mat o;
    cv::cvtColor(f, o, cv::COLOR_BGR2RGBA);
    h.bytes.assign(o.data, o.data + o.total() * 4);
    h.stride = f.cols * 4;
  } else {
    h.bytes.resize(f.total() * 3 / 2);
    h.stride = f.cols;
    if (du_zadero_color_convert(f.data, h.bytes.data(), f.cols, f.rows, GX_BGR_NV21) != 0) h.bytes.clear();
  }
  return h;
}

struct Tally {
  int frames = 0, faces = 0, hands = 0;
  double share_sum = 0, share_max = 0;
  int shares = 0;
  double MeanShare() const { return shares > 0 ? share_sum / shares : 0; }
};

// One detection judged against the run's truth. The figure mask comes back
// upright, in the pixels of the frame stood upright (mirrored too when the
// frame was), so a background rectangle is read there.
void Judge(du_zadero_handle_t h, const cv::Mat& upright, const Variant& v, const Scene& run, Tally* tally) {
  const Handed f = Hand(upright, v);
  ASSERT_FALSE(f.bytes.empty());
  du_zadero_human_action_t r{};
  ASSERT_EQ(du_zadero_human_action_detect(h, f.bytes.data(), v.format, f.width, f.height, f.stride,
                                          (4 - v.turns) % 4, kBits, &r),
            0);
  ++tally->frames;
  auto counted = [&](const gx_rect_t& b) {
    return std::max(b.right - b.left, b.bottom - b.top) > run.larger_than;
  };
  for (int i = 0; i < r.face_count; ++i) tally->faces += run.no_face && counted(r.p_face[i].face106.rect);
  for (int i = 0; i < r.hand_count; ++i) tally->hands += run.no_hand && counted(r.p_hand[i].rect);
  if (run.background.empty()) return;
  const gx_segment_entry_t* e = r.p_segments != nullptr ? r.p_segments->p_figure : nullptr;
  ASSERT_TRUE(e != nullptr && e->p_segment != nullptr && e->p_segment->data != nullptr);
  const gx_image_t& m = *e->p_segment;
  ASSERT_EQ(m.pixel_format, GX_PIX_FMT_GRAY8);
  ASSERT_TRUE(e->scale.x > 0.f && e->scale.y > 0.f);
  for (const Rect& g : run.background) {
    long on = 0, all = 0;
    for (int y = g.t; y < g.b; y += 2) {
      for (int x = g.l; x < g.r; x += 2) {
        const int fx = v.mirror ? upright.cols - 1 - x : x;
        const int mx = std::clamp(static_cast<int>((fx + 0.5f - e->offset.x) / e->scale.x), 0, m.width - 1);
        const int my = std::clamp(static_cast<int>((y + 0.5f - e->offset.y) / e->scale.y), 0, m.height - 1);
        on += m.data[static_cast<size_t>(my) * m.stride + mx] >= 128;
        ++all;
      }
    }
    const double share = all > 0 ? static_cast<double>(on) / all : 0;
    tally->share_sum += share;
    tally->share_max = std::max(tally->share_max, share);
    ++tally->shares;
  }
}

du_zadero_handle_t Make(uint32_t config) {
  const std::string packages[] = {Model("face_video.model"), Model("hand_video.model"),
                                  Model("figure_segment.model")};
  const char* paths[] = {packages[0].c_str(), packages[1].c_str(), packages[2].c_str()};
  du_zadero_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(paths, 3, config, &h), 0);
  return h;
}

struct Bounds {
  int faces, hands;           // in both modes together
  double mean_share, max_share;  // of a background rectangle's pixels on the figure mask, video mode
};

// A scene in video mode and, on its video's every 25th frame, in image mode;
// the tallies of both.
struct Handles {
  du_zadero_handle_t video = Make(kCallingThread), image = Make(kCallingThread | kImageMode);
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    du_zadero_human_action_destroy(video);
    du_zadero_human_action_destroy(image);
  }
};

void RunBoth(const Handles& h, const Scene& scene, const Variant& v, Tally* video, Tally* image) {
  ASSERT_TRUE(h.video != nullptr && h.image != nullptr);
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    Judge(h.video, scene.frames[i], v, scene, video);
    if ((scene.first + static_cast<int>(i)) % kImageEvery == 0) Judge(h.image, scene.frames[i], v, scene, image);
  }
}

class RealNegativeScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Slurp(Model("ERROR.txt")).empty()) << Slurp(Model("ERROR.txt"));
    labels_ = nlohmann::json::parse(Slurp(std::string(DZ_TEST_DATA_DIR) + "/negative_scenes_labels.json"),
                                    nullptr, false);
    ASSERT_TRUE(labels_.is_object());
  }
  nlohmann::json labels_;
};

std::string Describe(const Tally& v, const Tally& i) {
  char s[200];
  std::snprintf(s, sizeof s, "%d+%d frames: faces %d+%d hands %d+%d mask share mean %.3f max %.3f", v.frames,
                i.frames, v.faces, i.faces, v.hands, i.hands, v.MeanShare(), v.share_max);
  return s;
}

// Runs of the labelled videos, each in its own format, turn or mirror image.
TEST_F(RealNegativeScenes, VideoRunsFindLittleWhereNothingIs) {
  struct Case {
    const char* file;
    int first, last;
    Variant variant;
    Bounds bounds;
  };
  const Case cases[] = {
      // A motorcyclist's helmet before a car's grille: a face in image mode
      // on frame 575.
      {"motorway.mp4", 560, 590, {GX_PIX_FMT_BGR888, 0, false}, {2, 1, 0.01, 0.02}},
      // The upper beak filling the frame: a hand on most of these frames
      // as handed in, on none turned.
      {"cockatoo.mp4", 90, 135, {GX_PIX_FMT_BGR888, 0, false}, {2, 32, 0.05, 0.1}},
      {"cockatoo.mp4", 100, 120, {GX_PIX_FMT_NV21, 1, false}, {2, 3, 0.05, 0.1}},
      // Hands are there: faces and the mask are judged. The network takes
      // the box's table cloth for a figure.
      {"cup.mp4", 0, 30, {GX_PIX_FMT_BGR888, 0, true}, {1, 0, 0.02, 0.04}},
      {"box.mp4", 150, 170, {GX_PIX_FMT_RGBA8888, 3, false}, {1, 0, 1.0, 1.0}},
      {"minions.mp4", 1570, 1600, {GX_PIX_FMT_RGBA8888, 2, false}, {1, 1, 0.02, 0.04}},
      {"frame_%06d.jpg", 100, 130, {GX_PIX_FMT_BGR888, 3, true}, {1, 1, 0.05, 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.first) + " format " +
                 std::to_string(c.variant.format));
    const Scene run = VideoScene(labels_, c.file, c.first, c.last);
    ASSERT_EQ(static_cast<int>(run.frames.size()), c.last - c.first + 1)
        << "the video cache of scripts/setup-deps.sh and libdlib's examples";
    Tally video, image;
    const Handles h;
    RunBoth(h, run, c.variant, &video, &image);
    const std::string what = Describe(video, image);
    RecordProperty(std::string(c.file) + "_" + std::to_string(c.first) + "_" + std::to_string(c.variant.format),
                   what);
    EXPECT_LE(video.faces + image.faces, c.bounds.faces) << what;
    EXPECT_LE(video.hands + image.hands, c.bounds.hands) << what;
    EXPECT_LE(video.MeanShare(), c.bounds.mean_share) << what;
    EXPECT_LE(video.share_max, c.bounds.max_share) << what;
  }
}

// The photographs one after another, as two frames of a video and one
// picture, in each handed-in form: the cat's nose and the squirrel's paw
// are taken for hands; the figure mask covers a centred object. Pictures of
// one size follow each other in video mode, so a target held over from the
// last would show here too.
TEST_F(RealNegativeScenes, PhotographsFindLittleWhereNothingIs) {
  const std::vector<Scene> runs = PhotoScenes(labels_);
  ASSERT_EQ(runs.size(), 18u) << "opencv-doc's examples";
  struct Case {
    Variant variant;
    Bounds bounds;
  };
  const Case cases[] = {
      {{GX_PIX_FMT_NV21, 1, true}, {1, 6, 0.32, 0.95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.variant.format) + " turned " + std::to_string(c.variant.turns));
    Tally video, image;
    const Handles h;
    for (const Scene& photo : runs) {
      Scene two = photo;
      two.frames.assign(2, photo.frames[0]);
      RunBoth(h, two, c.variant, &video, &image);
    }
    const std::string what = Describe(video, image);
    RecordProperty("photographs_" + std::to_string(c.variant.format), what);
    EXPECT_LE(video.faces + image.faces, c.bounds.faces) << what;
    EXPECT_LE(video.hands + image.hands, c.bounds.hands) << what;
    EXPECT_LE(video.MeanShare(), c.bounds.mean_share) << what;
    EXPECT_LE(video.share_max, c.bounds.max_share) << what;
  }
}

}  // namespace real_negative
