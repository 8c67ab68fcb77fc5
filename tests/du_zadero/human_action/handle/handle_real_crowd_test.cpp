// Several faces and hands at once through the exported calls, over the
// composite sequences of crowd_sequences.json: faces that pass in front of
// each other, swap places in a cut, leave while another comes where they
// were, more faces than the face limit, two hands crossing and a hand passing
// across a face. The truth of every labelled point follows from the paste.
// What a user sees through ids is checked frame by frame: no two records for
// one target, every record on a target that is shown, an id that stays on
// one person, a tracked face that the limit keeps, hands on their sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"
#include "still_sources_kit.h"

// Named apart from the other files of the program, which build as one unit.
namespace crowd_test {

using nlohmann::json;

constexpr uint32_t kCalling = 1u << 16;
constexpr uint32_t kImageMode = 1u << 18;
using still_sources::kFaceIndex;
using still_sources::LoadSources;
using still_sources::Source;
// The judged points' indices of the hands: fingertips and wrist (skeleton).
constexpr int kHandIndex[6] = {4, 8, 12, 16, 20, 0};

struct Actor {
  std::string source, person;
  bool mirror = false;
  double scale = 1;
  int from = 0, to = 0;
  json keys;
};

// One actor as pasted on one frame: where its labelled points land, which of
// them are judged (inside the frame and not under an actor pasted later),
// its size (eye distance, or the largest distance between fingertips) and
// the pasted crop's rectangle.
struct Shown {
  const Actor* actor = nullptr;
  bool hand = false;
  int side = 0;
  std::vector<cv::Point2d> points;
  std::vector<bool> judged;
  double size = 0;
  cv::Rect2d area;
  bool whole() const { return std::all_of(judged.begin(), judged.end(), [](bool j) { return j; }); }
};

cv::Point2d CentreAt(const json& keys, int frame) {
  const auto key_frame = [&](size_t i) { return keys[i][0].get<int>(); };
  const auto key_at = [&](size_t i) {
    return cv::Point2d(keys[i][1].get<double>(), keys[i][2].get<double>());
  };
  if (frame <= key_frame(0)) return key_at(0);
  for (size_t i = 1; i < keys.size(); ++i) {
    if (frame > key_frame(i)) continue;
    const double t = static_cast<double>(frame - key_frame(i - 1)) / (key_frame(i) - key_frame(i - 1));
    return key_at(i - 1) + (key_at(i) - key_at(i - 1)) * t;
  }
  return key_at(keys.size() - 1);
}

// The frame as the sequence states, and its actors as shown.
cv::Mat Compose(const std::map<std::string, Source>& sources, const std::vector<Actor>& actors,
                cv::Size canvas, int frame, std::vector<Shown>* shown) {
  cv::Mat out(canvas, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  shown->clear();
  for (const Actor& a : actors) {
    if (frame < a.from || frame > a.to) continue;
    const Source& s = sources.at(a.source);
    const cv::Point2d c = CentreAt(a.keys, frame);
    const double cx = s.crop.x + (s.crop.width - 1) / 2.0, cy = s.crop.y + (s.crop.height - 1) / 2.0;
    const double sx = a.mirror ? -a.scale : a.scale;
    // Picture pixels to canvas pixels, and the crop's own pixels to canvas.
    const cv::Matx23d map(sx, 0, c.x - sx * cx, 0, a.scale, c.y - a.scale * cy);
    const cv::Matx23d crop_map(sx, 0, map(0, 2) + sx * s.crop.x, 0, a.scale, map(1, 2) + a.scale * s.crop.y);
    cv::Mat pasted, mask;
    cv::warpAffine(s.rgba(s.crop), pasted, crop_map, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpAffine(cv::Mat(s.crop.size(), CV_8U, cv::Scalar(255)), mask, crop_map, canvas,
                   cv::INTER_NEAREST, cv::BORDER_CONSTANT);
    pasted.copyTo(out, mask);
    Shown now;
    now.actor = &a;
    now.hand = s.hand;
    now.side = s.hand ? (a.mirror ? 2 : 1) : 0;
    for (const cv::Point2d& p : s.points)
      now.points.push_back({map(0, 0) * p.x + map(0, 2), map(1, 1) * p.y + map(1, 2)});
    // A mirrored face shows its sides the other way round.
    if (!s.hand && a.mirror) {
      std::swap(now.points[0], now.points[1]);
      std::swap(now.points[3], now.points[4]);
    }
    double size = 0;
    if (s.hand) {
      for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) size = std::max(size, cv::norm(now.points[i] - now.points[j]));
    } else {
      size = cv::norm(now.points[0] - now.points[1]);
    }
    now.size = size;
    const double left = sx > 0 ? crop_map(0, 2) : crop_map(0, 2) - a.scale * s.crop.width;
    now.area = cv::Rect2d(left, crop_map(1, 2), a.scale * s.crop.width, a.scale * s.crop.height);
    for (const cv::Point2d& p : now.points)
      now.judged.push_back(p.x >= 0 && p.y >= 0 && p.x <= canvas.width - 1 && p.y <= canvas.height - 1);
    for (Shown& behind : *shown)
      for (size_t i = 0; i < behind.points.size(); ++i)
        if (now.area.contains(behind.points[i])) behind.judged[i] = false;
    shown->push_back(now);
  }
  return out;
}

// The frame in one pixel format, packed rows.
std::vector<unsigned char> InFormat(const cv::Mat& rgba, int format) {
  cv::Mat out;
  if (format == GX_PIX_FMT_BGRA8888) {
    cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGRA);
    return {out.data, out.data + out.total() * out.elemSize()};
  }
  cv::cvtColor(rgba, out, cv::COLOR_RGBA2YUV_I420);
  std::vector<unsigned char> bytes(out.data, out.data + out.total());
  if (format == GX_PIX_FMT_NV21) {
    const size_t luma = static_cast<size_t>(rgba.cols) * rgba.rows, quarter = luma / 4;
    std::vector<unsigned char> nv21(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(luma));
    for (size_t i = 0; i < quarter; ++i) {
      nv21.push_back(bytes[luma + quarter + i]);
      nv21.push_back(bytes[luma + i]);
    }
    return nv21;
  }
  return bytes;
}

struct Record {
  int id = 0, side = 0;
  std::vector<cv::Point2d> points;
};

// The shown actor of the record's kind nearest the record (worst judged point
// over the actor's size); -1 when no actor of that kind is shown.
int Nearest(const std::vector<Shown>& shown, bool hand, const Record& r, double* error) {
  int best = -1;
  *error = 1e9;
  for (size_t k = 0; k < shown.size(); ++k) {
    if (shown[k].hand != hand) continue;
    double worst = 0;
    bool any = false;
    for (size_t i = 0; i < r.points.size(); ++i) {
      if (!shown[k].judged[i]) continue;
      worst = std::max(worst, cv::norm(r.points[i] - shown[k].points[i]) / shown[k].size);
      any = true;
    }
    if (any && worst < *error) {
      *error = worst;
      best = static_cast<int>(k);
    }
  }
  return best;
}

// Whether another hand's pasted picture meets this one's.
bool MeetsAnotherHand(const std::vector<Shown>& shown, const Shown& hand) {
  return std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
    return &s != &hand && s.hand && (s.area & hand.area).area() > 0;
  });
}

struct Route {
  const char* name;
  int format;
  bool image;
};

// Where the packages stand on these sequences, measured in every route
// (worst judged point over the size): faces 0.10 (on the frame of a cut) and
// 0.35 while a hand covers part of the face; hands 0.21 while apart. A face
// whose points are partly covered is judged more loosely, and hands only
// while the pasted pictures do not meet (a hand behind another is followed
// by the part that shows, or by the other hand: earlier targets win the
// overlap rule).
constexpr double kFaceTolerance = 0.15;
constexpr double kCoveredFaceTolerance = 0.5;
constexpr double kHandTolerance = 0.25;

TEST(RealCrowd, IdsStayOnTheirPeopleAndRecordsOnShownTargets) {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/crowd_sequences.json");
  const json doc = json::parse(file, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  const std::map<std::string, Source> sources = LoadSources(doc);
  ASSERT_EQ(sources.size(), 4u) << "the sequences' stills (tests/data, libdlib-dev, opencv-doc)";
  const Route routes[] = {{"BGRA video", GX_PIX_FMT_BGRA8888, false},
                          {"NV21 video", GX_PIX_FMT_NV21, false},
                          {"I420 video", GX_PIX_FMT_YUV420P, false},
                          {"BGRA image", GX_PIX_FMT_BGRA8888, true}};
  const std::string models(DZ_REAL_MODELS_DIR);
  const std::string face_package = models + "/face_video.model", hand_package = models + "/hand_video.model";
  const char* packages[2] = {face_package.c_str(), hand_package.c_str()};
  for (const json& sequence : doc["sequences"]) {
    const std::string name = sequence["name"];
    std::vector<Actor> actors;
    for (const json& a : sequence["actors"])
      actors.push_back({a["source"], a["person"], a.value("mirror", false), a["scale"], a["from"], a["to"],
                        a["keys"]});
    const cv::Size canvas(sequence["canvas"][0], sequence["canvas"][1]);
    const int limit = sequence.value("face_limit", 0);
    const int frames = sequence["frames"];
    for (const Route& route : routes) {
      SCOPED_TRACE(name + ", " + route.name);
      du_zadero_handle_t raw = nullptr;
      const uint32_t config = kCalling | (route.image ? kImageMode : 0);
      ASSERT_EQ(du_zadero_human_action_create_with_sub_models(packages, 2, config, &raw), 0);
      std::unique_ptr<void, void (*)(du_zadero_handle_t)> handle(raw, du_zadero_human_action_destroy);
      if (limit > 0) {
        ASSERT_EQ(du_zadero_human_action_setparam(handle.get(), 0, static_cast<float>(limit)), 0);
      }
      // Per kind, id -> the people it was seen on; the set of face ids of
      // the frame before and how often it changed.
      std::map<int, std::set<std::string>> people[2];
      std::map<std::string, std::set<int>> ids_of[2];
      std::set<int> last_faces;
      int face_set_changes = 0;
      std::map<const Actor*, int> whole_since;
      std::map<const Actor*, long> least_judged;
      // Each picture stands alone in image mode: every fourth is enough.
      for (int k = 0; k < frames; k += route.image ? 4 : 1) {
        SCOPED_TRACE("frame " + std::to_string(k));
        std::vector<Shown> shown;
        const cv::Mat rgba = Compose(sources, actors, canvas, k, &shown);
        const std::vector<unsigned char> bytes = InFormat(rgba, route.format);
        du_zadero_human_action_t r{};
        const uint64_t asked = DU_ZADERO_FACE_DETECT | DU_ZADERO_HAND_DETECT | DU_ZADERO_HAND_SKELETON_KEYPOINTS;
        ASSERT_EQ(du_zadero_human_action_detect(handle.get(), bytes.data(), route.format, canvas.width,
                                                canvas.height, 0, 0, asked, &r),
                  0);
        std::vector<Record> records[2];
        for (int i = 0; i < r.face_count; ++i) {
          Record rec{r.p_face[i].face106.ID, 0, {}};
          const du_zadero_106_t& face = r.p_face[i].face106;
          for (const int j : kFaceIndex) rec.points.push_back({face.points_array[j].x, face.points_array[j].y});
          records[0].push_back(rec);
        }
        for (int i = 0; i < r.hand_count; ++i) {
          const gx_hand_record_t& h = r.p_hand[i];
          ASSERT_GE(h.skeleton_keypoints_count, 21);
          Record rec{h.id, h.left_right, {}};
          for (const int j : kHandIndex)
            rec.points.push_back({h.p_skeleton_keypoints[j].x, h.p_skeleton_keypoints[j].y});
          records[1].push_back(rec);
        }
        int shown_faces = 0;
        for (const Shown& s : shown) shown_faces += s.hand ? 0 : 1;
        EXPECT_LE(r.face_count, limit > 0 ? std::min(limit, shown_faces) : shown_faces);
        for (int kind = 0; kind < 2; ++kind) {
          std::set<int> ids;
          for (const Record& rec : records[kind]) {
            EXPECT_TRUE(ids.insert(rec.id).second) << "two records with id " << rec.id;
            double error = 0;
            const int who = Nearest(shown, kind == 1, rec, &error);
            ASSERT_GE(who, 0) << "a record with id " << rec.id << " where nobody of its kind is shown";
            const Shown& s = shown[static_cast<size_t>(who)];
            if (kind == 1) {
              if (MeetsAnotherHand(shown, s)) continue;
              EXPECT_LE(error, kHandTolerance) << "hand " << rec.id << " on " << s.actor->person;
              EXPECT_EQ(rec.side, s.side) << "hand " << rec.id << " on " << s.actor->person;
            } else {
              EXPECT_LE(error, s.whole() ? kFaceTolerance : kCoveredFaceTolerance)
                  << "face " << rec.id << " on " << s.actor->person;
            }
            people[kind][rec.id].insert(s.actor->person);
            ids_of[kind][s.actor->person].insert(rec.id);
          }
          if (kind == 0) {
            if (k > 0 && ids != last_faces) ++face_set_changes;
            last_faces = ids;
          }
        }
        // Faces that show whole are found in video mode, up to the limit:
        // from the first frame, or once whole for a detection interval (9).
        int whole_faces = 0;
        for (const Shown& s : shown) {
          if (s.hand) continue;
          const long judged = std::count(s.judged.begin(), s.judged.end(), true);
          const auto entry = least_judged.emplace(s.actor, judged).first;
          entry->second = std::min(entry->second, judged);
          if (!s.whole()) {
            whole_since.erase(s.actor);
            continue;
          }
          const int since = whole_since.emplace(s.actor, k).first->second;
          whole_faces += since == 0 || k - since >= 9 ? 1 : 0;
        }
        if (!route.image) {
          EXPECT_GE(r.face_count, limit > 0 ? std::min(limit, whole_faces) : whole_faces);
        }
      }
      if (route.image) continue;
      // In video mode an id stays on one person while it is shown, where the
      // faces move (a cut puts another person where the tracker looks: the
      // id stays with the place, which is what the tracker can know).
      const bool cut = name == "swap_cut" || name == "leave_enter" || name == "over_limit";
      for (int kind = 0; kind < 2; ++kind) {
        for (const auto& [id, seen] : people[kind]) {
          if (cut || (kind == 1 && name == "hands_crossing")) continue;
          EXPECT_EQ(seen.size(), 1u) << (kind ? "hand " : "face ") << id << " on more than one person";
        }
      }
      // A face shown from the first frame to the last, its eyes and nose
      // never covered, keeps one id, the limit's tracked faces too: no new
      // face takes its place. (One covered whole may come back under a new
      // id.)
      for (const Actor& a : actors) {
        const bool alone = std::count_if(actors.begin(), actors.end(),
                                         [&](const Actor& b) { return b.person == a.person; }) == 1;
        if (!alone || a.from != 0 || a.to != frames - 1 || sources.at(a.source).hand) continue;
        if (least_judged[&a] < 3) continue;
        EXPECT_LE(ids_of[0][a.person].size(), 1u) << a.person << " under more than one id";
      }
      // Over the limit the set of tracked faces changes once, when the face
      // leaves; in the other sequences only at their event.
      EXPECT_LE(face_set_changes, name == "hand_over_face" ? 2 : 1);
    }
  }
}

}  // namespace crowd_test
