// The exported object tracker on the four labelled pedestrians of
// opencv-doc's vtest.avi (tests/data/vtest_targets.csv) and on the targets
// chosen after it was tuned on them (six more people of vtest.avi, four faces
// of Megamind.avi: vtest_new_targets.csv, megamind_targets.csv) and on six
// kept apart from any tuning (four people of vtest.avi, two objects of
// Megamind.avi: vtest_holdout_targets.csv, megamind_holdout_targets.csv)
// and on ten that leave the frame and come back or pass a look-alike
// (return_targets.csv: minions, webcam faces and two vtest.avi people)
// and on nine chosen after every rule so far and labelled before the
// tracker ran on them (fresh_targets.csv: minions, webcam faces and three
// vtest.avi people crossed by look-alikes) and on ten vtest.avi people
// chosen after the detector was kept within the target's reach and labelled
// before the tracker ran on them (crossing_targets.csv: walkers among
// look-alikes, three who leave and come back) and on the reserve set,
// chosen and labelled after that in the stretches and videos no other list
// labels (reserve_targets.csv), and on eight objects on a table in dlib's
// example frames, chosen after every rule so far (table_targets.csv), and
// on eight targets in four camera videos no other list uses, chosen and
// labelled after that and before any tracker ran on them
// (unseen_targets.csv: objects hidden or out of the frame and back, a beak
// that fills the frame, two eyes side by side), and on ten vehicles of a
// dual carriageway no other list uses, chosen and labelled after that and
// before any tracker ran on them (sixth_targets.csv: cars and a motorcycle
// passed close by or followed by look-alikes and leaving the frame for good
// while look-alikes drive into their place), and on nine characters and
// creatures of an animated film's trailer no other list uses, chosen and
// labelled after that and before any tracker ran on them
// (seventh_targets.csv: heads, faces and flyers leaving at cuts, fades and
// the picture's edges, some back in a later shot smaller or larger, some
// crossed by look-alikes), and on eight faces and objects
// of Megamind.avi across the decode damage of Megamind_bugy.avi (blocks and
// bands on every fifth frame, a repeated and a mirrored frame), chosen and
// labelled before any tracker ran on the damaged file (bugy_targets.csv),
// beside OpenCV's TLD and MedianFlow trackers on the same frames.
//
// vtest_follow/<target>, new_follow/<target>, holdout_follow/<target>,
// return_follow/<target>, fresh_follow/<target>, crossing_follow/<target>,
// reserve_follow/<target>, table_follow/<target>, unseen_follow/<target>,
// sixth_follow/<target>, seventh_follow/<target>, bugy_follow/<target>: one
// run over the whole target;
// counters give the frames with the target in view, how many of them each
// tracker's box centre lies on it, the frames out of view and how many of
// them ours reports no box or a score of at most 0.5, the frames in view
// after the target was first out of view and how many of them each tracker
// follows (_back), the frames and frames after a return on which each
// tracker's box overlaps the target by 0.2 or more (_overlap: a box centred
// on a large object may hold a sliver of it), our frames with a box
// off the target and how many of them score above 0.5, the frames out of
// view on which ours reports a box above 0.5, our score medians on and off
// the target, our off-target boxes and how many score 0.5 or more, our
// on-target boxes above 0.5, our time in the track calls against TLD's
// updates, and a fingerprint of the labels, the judging rules and the video's
// settings the run was judged on (seed_sweep.py takes an earlier sweep's peer
// counts only where it is the same).
// vtest_follow_50/<target>, new_follow_50/<target>, holdout_follow_50/<target>:
// the same summed over 50-frame runs started every 15 frames (where the
// target is in view), which says more than one run: a tracker that loses a
// target early scores nothing for the rest of it, and one rule that changes
// the fate of a single run moves a whole target's count.
// tracker_step_vtest_768x576: the time of one exported track call on a
// 768 x 576 BGR frame against one TLD update on it (ours / peer).
// DZ_TRACKER_SEED=N in the environment seeds our tracker's ferns and draws
// with N instead of the interface's 1: the figures over several seeds say
// how much of one run's fate owes to the draw. DZ_TRACKER_PEERS=0 runs ours
// alone (the peers' counters read 0): the peers do not depend on our seed,
// and they take most of a run's time (seed_sweep.py runs them once).
// DZ_TRACKER_EXPOSURE=FROM,GAIN[,RAMP[,RED,GREEN,BLUE]] shows every tracker
// each whole-target run's frames from index FROM on with their levels times
// GAIN (at once, or stepping there over RAMP frames), as a camera's exposure
// or a light switched on or off changes them, and each channel times its
// own gain as well, as a change of white balance does; the truth is
// unchanged.
// DZ_TRACKER_NOISE=FROM,SIGMA[,GREY] shows every tracker each whole-target
// run's frames from index FROM on with fresh sensor noise of deviation SIGMA
// levels on every channel (one draw for all three with GREY 1), as a camera
// raising its gain in a dim room shows them; after any exposure change.
// DZ_TRACKER_JPEG=FROM,QUALITY passes each frame from index FROM on through
// a JPEG round trip at QUALITY (after any noise), as a stream at a low bit
// rate gives them.
// DZ_TRACKER_TURN=QUARTERS[,MIRROR] shows every whole-target run mirrored
// left to right (MIRROR 1), then turned QUARTERS quarters clockwise, the truth
// with it, as a phone held another way or a front camera shows the scene.
// DZ_TRACKER_SHAKE=PX shows every frame of each whole-target run after its
// first moved by up to PX pixels each way, as a hand-held camera shakes
// (the truth with it; after any turn and resize).
// DZ_TRACKER_RESIZE=SCALE shows every whole-target run at SCALE times its
// resolution (after any turn), the truth with it, as a camera streaming a
// smaller or larger picture of the scene gives it.
// DZ_TRACKER_FORMAT=bgr|rgb|bgra|rgba|grey|i420|nv12|nv21 hands our tracker
// the whole-target runs' frames in that pixel format (BGR by default).
// DZ_TRACKER_STEP=N shows every tracker every N-th frame of each
// whole-target run, as a camera at 1/N of the frame rate gives them (the
// target moves N times as far between frames).
// DZ_TRACKER_INTERVAL=N (1-3) sets our tracker's track interval for each
// whole-target run: a tracking step every N frames, the boxes between
// reported N - 1 frames late and judged against the frames they are for.
// DZ_TRACKER_MARK=GROW[,DX,DY] marks each whole-target run's target as a
// hand does: the first box grown about its centre by GROW and moved by DX
// and DY of its width and height (cut to the frame), for every tracker; the
// truth is unchanged.
// DZ_TRACKER_FRAMES=DIR writes each whole-target run frame by frame to
// DIR/<group>_<target>_seed<N>.csv: the truth, each tracker's box as judged
// (clipped to the frame; 0 0 0 0 for none) and whether it counts as on the
// target, and our score; and each 50-frame run to
// DIR/<group>_50_<target>_from<F>_seed<N>.csv, F its first (marked) frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core/utility.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <utility>
#include <vector>

#include "du_zadero_image.h"
#include "du_zadero_object_tracker.h"
#include "dz_bench.h"
#include "vtest_targets.h"

namespace {

using object_tracker_test::Comparison;
using object_tracker_test::FollowCount;
using object_tracker_test::VtestTarget;

const bool kOpenCvSingleThread = (cv::setNumThreads(1), true);

bool withPeers() {
  static const bool peers = [] {
    const char* text = std::getenv("DZ_TRACKER_PEERS");
    return text == nullptr || std::string(text) != "0";
  }();
  return peers;
}

uint32_t trackerSeed() {
  static const uint32_t seed = [] {
    const char* text = std::getenv("DZ_TRACKER_SEED");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 1;
    return value > 0 && value <= INT32_MAX ? static_cast<uint32_t>(value) : 1u;
  }();
  return seed;
}

object_tracker_test::ExposureChange exposureChange() {
  static const object_tracker_test::ExposureChange change = [] {
    object_tracker_test::ExposureChange c;
    const char* text = std::getenv("DZ_TRACKER_EXPOSURE");
    if (text == nullptr || *text == '\0') return c;
    int from = -1, ramp = 0;
    float gain = 1.0f, red = 1.0f, green = 1.0f, blue = 1.0f;
    const int read = std::sscanf(text, "%d,%f,%d,%f,%f,%f", &from, &gain, &ramp, &red, &green, &blue);
    if (read < 2 || read == 4 || read == 5 || from < 0 || !(gain > 0.0f) || ramp < 0 || !(red > 0.0f) ||
        !(green > 0.0f) || !(blue > 0.0f)) {
      std::fprintf(stderr, "DZ_TRACKER_EXPOSURE=%s is not FROM,GAIN[,RAMP[,RED,GREEN,BLUE]]: no change\n", text);
      return c;
    }
    c.from = from;
    c.gain = gain;
    c.ramp = ramp;
    c.red = red;
    c.green = green;
    c.blue = blue;
    return c;
  }();
  return change;
}

object_tracker_test::CameraArtefacts cameraArtefacts() {
  static const object_tracker_test::CameraArtefacts artefacts = [] {
    object_tracker_test::CameraArtefacts a;
    const char* noise = std::getenv("DZ_TRACKER_NOISE");
    if (noise != nullptr && *noise != '\0') {
      int from = -1, grey = 0;
      float sigma = 0.0f;
      const int read = std::sscanf(noise, "%d,%f,%d", &from, &sigma, &grey);
      if (read < 2 || from < 0 || !(sigma > 0.0f) || grey < 0 || grey > 1) {
        std::fprintf(stderr, "DZ_TRACKER_NOISE=%s is not FROM,SIGMA[,GREY]: no noise\n", noise);
      } else {
        a.noiseFrom = from;
        a.sigma = sigma;
        a.grey = grey == 1;
      }
    }
    const char* jpeg = std::getenv("DZ_TRACKER_JPEG");
    if (jpeg != nullptr && *jpeg != '\0') {
      int from = -1, quality = 0;
      if (std::sscanf(jpeg, "%d,%d", &from, &quality) != 2 || from < 0 || quality < 1 || quality > 100) {
        std::fprintf(stderr, "DZ_TRACKER_JPEG=%s is not FROM,QUALITY (1-100): no compression\n", jpeg);
      } else {
        a.jpegFrom = from;
        a.quality = quality;
      }
    }
    const char* shake = std::getenv("DZ_TRACKER_SHAKE");
    if (shake != nullptr && *shake != '\0') {
      const long pixels = std::strtol(shake, nullptr, 10);
      if (pixels < 1 || pixels > 200)
        std::fprintf(stderr, "DZ_TRACKER_SHAKE=%s is not a whole number of 1-200 pixels: no shake\n", shake);
      else
        a.shake = static_cast<int>(pixels);
    }
    return a;
  }();
  return artefacts;
}

object_tracker_test::ViewTurn viewTurn() {
  static const object_tracker_test::ViewTurn turn = [] {
    object_tracker_test::ViewTurn t;
    const char* text = std::getenv("DZ_TRACKER_TURN");
    if (text == nullptr || *text == '\0') return t;
    int quarters = 0, mirror = 0;
    const int read = std::sscanf(text, "%d,%d", &quarters, &mirror);
    if (read < 1 || quarters < 0 || quarters > 3 || mirror < 0 || mirror > 1) {
      std::fprintf(stderr, "DZ_TRACKER_TURN=%s is not QUARTERS[,MIRROR] (0-3, 0-1): not turned\n", text);
      return t;
    }
    t.quarters = quarters;
    t.mirror = mirror == 1;
    return t;
  }();
  static const object_tracker_test::ViewTurn scaled = [] {
    object_tracker_test::ViewTurn t = turn;
    const char* text = std::getenv("DZ_TRACKER_RESIZE");
    if (text == nullptr || *text == '\0') return t;
    const float scale = std::strtof(text, nullptr);
    if (!(scale >= 0.1f && scale <= 4.0f)) {
      std::fprintf(stderr, "DZ_TRACKER_RESIZE=%s is not a scale of 0.1-4: as decoded\n", text);
      return t;
    }
    t.scale = scale;
    return t;
  }();
  return scaled;
}

// A whole number in 1..high from the environment variable `name`, 1 when it
// is unset or out of range (said once).
int countSetting(const char* name, int high) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 1;
  const long value = std::strtol(text, nullptr, 10);
  if (value < 1 || value > high) {
    std::fprintf(stderr, "%s=%s is not a whole number of 1-%d: 1\n", name, text, high);
    return 1;
  }
  return static_cast<int>(value);
}

int frameStep() {
  static const int step = countSetting("DZ_TRACKER_STEP", 30);
  return step;
}

int trackInterval() {
  static const int interval = countSetting("DZ_TRACKER_INTERVAL", 3);
  return interval;
}

object_tracker_test::LooseMark looseMark() {
  static const object_tracker_test::LooseMark mark = [] {
    object_tracker_test::LooseMark m;
    const char* text = std::getenv("DZ_TRACKER_MARK");
    if (text == nullptr || *text == '\0') return m;
    float grow = 1.0f, dx = 0.0f, dy = 0.0f;
    const int read = std::sscanf(text, "%f,%f,%f", &grow, &dx, &dy);
    if ((read != 1 && read != 3) || !(grow >= 0.25f && grow <= 4.0f) || !(std::abs(dx) <= 1.0f) ||
        !(std::abs(dy) <= 1.0f)) {
      std::fprintf(stderr, "DZ_TRACKER_MARK=%s is not GROW[,DX,DY] (0.25-4, -1-1): as labelled\n", text);
      return m;
    }
    m.grow = grow;
    m.dx = dx;
    m.dy = dy;
    return m;
  }();
  return mark;
}

// The pixel format our tracker is handed the frames in (the peers take them
// as decoded).
int oursFormat() {
  static const int format = [] {
    const char* text = std::getenv("DZ_TRACKER_FORMAT");
    if (text == nullptr || *text == '\0') return static_cast<int>(GX_PIX_FMT_BGR888);
    const std::string name(text);
    const std::pair<const char*, int> known[] = {
        {"bgr", GX_PIX_FMT_BGR888},      {"rgb", GX_PIX_FMT_RGB888},   {"bgra", GX_PIX_FMT_BGRA8888},
        {"rgba", GX_PIX_FMT_RGBA8888},   {"grey", GX_PIX_FMT_GRAY8},   {"i420", GX_PIX_FMT_YUV420P},
        {"nv12", GX_PIX_FMT_NV12},       {"nv21", GX_PIX_FMT_NV21}};
    for (const auto& k : known)
      if (name == k.first) return k.second;
    std::fprintf(stderr, "DZ_TRACKER_FORMAT=%s is none of bgr rgb bgra rgba grey i420 nv12 nv21: bgr\n", text);
    return static_cast<int>(GX_PIX_FMT_BGR888);
  }();
  return format;
}

// Every target, in file order, with the group it is reported under.
struct Listed {
  std::vector<VtestTarget> targets;
  std::vector<const char*> groups;
};

const Listed& listed() {
  static const Listed all = [] {
    Listed l;
    const std::pair<const char*, std::vector<VtestTarget>> sets[] = {
        {"vtest_follow/", object_tracker_test::loadVtestTargets()},
        {"new_follow/", object_tracker_test::loadNewTargets()},
        {"holdout_follow/", object_tracker_test::loadHoldoutTargets()},
        {"return_follow/", object_tracker_test::loadReturnTargets()},
        {"fresh_follow/", object_tracker_test::loadFreshTargets()},
        {"crossing_follow/", object_tracker_test::loadCrossingTargets()},
        {"reserve_follow/", object_tracker_test::loadReserveTargets()},
        {"table_follow/", object_tracker_test::loadTableTargets()},
        {"unseen_follow/", object_tracker_test::loadUnseenTargets()},
        {"sixth_follow/", object_tracker_test::loadSixthTargets()},
        {"seventh_follow/", object_tracker_test::loadSeventhTargets()},
        {"bugy_follow/", object_tracker_test::loadBugyTargets()}};
    for (const auto& set : sets)
      for (const VtestTarget& t : set.second) {
        l.targets.push_back(t);
        l.groups.push_back(set.first);
      }
    return l;
  }();
  return all;
}

const std::vector<VtestTarget>& targets() { return listed().targets; }

float median(std::vector<float> v) {
  if (v.empty()) return -1.0f;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

void addCounters(benchmark::State& state, const Comparison& c) {
  state.counters["visible"] = c.ours.visible;
  state.counters["ours"] = c.ours.followed;
  state.counters["tld"] = c.tld.followed;
  state.counters["medianflow"] = c.medianFlow.followed;
  state.counters["hidden"] = c.ours.hidden;
  state.counters["ours_lost"] = c.ours.hiddenDeclaredLost;
  state.counters["returned"] = c.ours.returned;
  state.counters["ours_back"] = c.ours.returnedFollowed;
  state.counters["tld_back"] = c.tld.returnedFollowed;
  state.counters["medianflow_back"] = c.medianFlow.returnedFollowed;
  state.counters["ours_overlap"] = c.ours.overlapped;
  state.counters["tld_overlap"] = c.tld.overlapped;
  state.counters["medianflow_overlap"] = c.medianFlow.overlapped;
  state.counters["ours_back_overlap"] = c.ours.returnedOverlapped;
  state.counters["tld_back_overlap"] = c.tld.returnedOverlapped;
  state.counters["medianflow_back_overlap"] = c.medianFlow.returnedOverlapped;
}

// runStart: the first (marked) frame of a 50-frame run; -1 for the whole
// target.
void writeFrames(size_t index, const VtestTarget& target, const Comparison& c, int runStart = -1) {
  const char* dir = std::getenv("DZ_TRACKER_FRAMES");
  if (dir == nullptr || *dir == '\0') return;
  std::string group = listed().groups[index];
  group.pop_back();
  const std::string name =
      runStart < 0 ? group + "_" + target.name : group + "_50_" + target.name + "_from" + std::to_string(runStart);
  // The seed in the name: runs at several seeds side by side (seed_sweep.py)
  // write beside each other, not over each other.
  const std::string path = std::string(dir) + "/" + name + "_seed" + std::to_string(trackerSeed()) + ".csv";
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(file, "frame,visible,truth_x,truth_y,truth_w,truth_h,ours_x,ours_y,ours_w,ours_h,ours_score,ours_on");
  if (!c.tldBoxes.empty()) std::fprintf(file, ",tld_x,tld_y,tld_w,tld_h,tld_on,mf_x,mf_y,mf_w,mf_h,mf_on");
  std::fprintf(file, "\n");
  const auto put = [file](const cv::Rect& b, const cv::Rect& truth) {
    std::fprintf(file, ",%d,%d,%d,%d", b.x, b.y, b.width, b.height);
    return object_tracker_test::centreOn(b, truth) ? 1 : 0;
  };
  for (size_t i = 0; i < c.oursBoxes.size() && i < c.shownTruth.size(); ++i) {
    const object_tracker_test::VtestFrame& truth = c.shownTruth[i];
    const cv::Rect seen = truth.visible ? truth.box : cv::Rect();
    std::fprintf(file, "%d,%d,%d,%d,%d,%d", truth.frame, truth.visible ? 1 : 0, truth.box.x, truth.box.y,
                 truth.box.width, truth.box.height);
    const int on = put(c.oursBoxes[i], seen);
    std::fprintf(file, ",%.3f,%d", c.oursScores[i], on);
    if (i < c.tldBoxes.size() && i < c.medianFlowBoxes.size()) {
      std::fprintf(file, ",%d", put(c.tldBoxes[i], seen));
      std::fprintf(file, ",%d", put(c.medianFlowBoxes[i], seen));
    }
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

// A fingerprint of what a run was judged on and what the peers were shown
// (32-bit FNV-1a): the target's labels as judged (every frame's number, box
// and visibility, after any step, loose mark or turn) and the settings that
// change the video (DZ_TRACKER_EXPOSURE, _NOISE, _JPEG, _SHAKE, _TURN,
// _RESIZE, _MARK, _STEP), after the version of the judging rules. Runs with
// the same fingerprint give the peers the same counts, so an earlier run's
// peer counts are still comparable.
double truthPrint(const VtestTarget& target) {
  // Raised with each change to how a box is judged against the labels:
  // 2, every box is judged clipped to the frame.
  constexpr int kJudging = 2;
  uint32_t h = 2166136261u;
  const auto byte = [&h](uint32_t b) {
    h ^= b & 0xffu;
    h *= 16777619u;
  };
  const auto mix = [&byte](int v) {
    for (int k = 0; k < 4; ++k) byte(static_cast<uint32_t>(v) >> (8 * k));
  };
  mix(kJudging);
  for (const auto& f : target.frames) {
    mix(f.frame);
    mix(f.box.x);
    mix(f.box.y);
    mix(f.box.width);
    mix(f.box.height);
    mix(f.visible ? 1 : 0);
  }
  for (const char* name : {"DZ_TRACKER_EXPOSURE", "DZ_TRACKER_NOISE", "DZ_TRACKER_JPEG", "DZ_TRACKER_SHAKE",
                           "DZ_TRACKER_TURN", "DZ_TRACKER_RESIZE", "DZ_TRACKER_MARK", "DZ_TRACKER_STEP"}) {
    const char* text = std::getenv(name);
    // An unset setting differs from an empty one.
    byte(text != nullptr ? 1u : 0u);
    for (; text != nullptr && *text != '\0'; ++text) byte(static_cast<unsigned char>(*text));
    byte(0u);
  }
  return static_cast<double>(h);
}

void BM_follow(benchmark::State& state, size_t index) {
  if (index >= targets().size()) {
    state.SkipWithError("tests/data/vtest_targets.csv");
    return;
  }
  VtestTarget target = targets()[index];
  object_tracker_test::stepTarget(&target, frameStep());
  if (!object_tracker_test::remarkTarget(&target, looseMark()) ||
      !object_tracker_test::turnTarget(&target, viewTurn())) {
    state.SkipWithError(target.video.c_str());
    return;
  }
  Comparison c;
  for (auto _ : state)
    if (!object_tracker_test::compareOnTarget(target, withPeers(), &c, 0, trackerSeed(), oursFormat(), {},
                                              exposureChange(), cameraArtefacts(), viewTurn(), trackInterval()))
      state.SkipWithError(target.video.c_str());
  writeFrames(index, target, c);
  addCounters(state, c);
  state.counters["score_on"] = median(c.ours.onScores);
  state.counters["score_off"] = median(c.ours.offScores);
  state.counters["wrong_box"] = c.ours.wrongBox;
  state.counters["wrong_sure"] = c.ours.wrongSure;
  state.counters["hidden_sure"] = c.ours.hiddenSure;
  // Off-target boxes (wrong, or while the target is away) a caller keeping
  // boxes at 0.5 or more would accept, and on-target boxes above 0.5.
  state.counters["off_boxes"] = static_cast<double>(c.ours.offScores.size());
  state.counters["off_at_half"] = static_cast<double>(
      std::count_if(c.ours.offScores.begin(), c.ours.offScores.end(), [](float s) { return s >= 0.5f; }));
  state.counters["on_above_half"] = static_cast<double>(
      std::count_if(c.ours.onScores.begin(), c.ours.onScores.end(), [](float s) { return s > 0.5f; }));
  state.counters["time_vs_tld"] = c.tldSeconds > 0 ? c.oursSeconds / c.tldSeconds : -1.0;
  state.counters["truth"] = truthPrint(target);
}

void BM_follow50(benchmark::State& state, size_t index) {
  if (index >= targets().size()) {
    state.SkipWithError("tests/data/vtest_targets.csv");
    return;
  }
  Comparison sum;
  for (auto _ : state) {
    sum = Comparison{};
    const VtestTarget& whole = targets()[index];
    for (size_t start = 0; start + 50 < whole.frames.size(); start += 15) {
      if (!whole.frames[start].visible) continue;
      VtestTarget part{whole.name, {whole.frames.begin() + static_cast<std::ptrdiff_t>(start), whole.frames.end()},
                       whole.video};
      Comparison c;
      if (!object_tracker_test::compareOnTarget(part, withPeers(), &c, 51, trackerSeed()))
        state.SkipWithError(whole.video.c_str());
      writeFrames(index, part, c, part.frames.front().frame);
      const std::pair<FollowCount*, const FollowCount*> pairs[] = {
          {&sum.ours, &c.ours}, {&sum.tld, &c.tld}, {&sum.medianFlow, &c.medianFlow}};
      for (const auto& pair : pairs) {
        pair.first->visible += pair.second->visible;
        pair.first->followed += pair.second->followed;
        pair.first->hidden += pair.second->hidden;
        pair.first->hiddenDeclaredLost += pair.second->hiddenDeclaredLost;
        pair.first->overlapped += pair.second->overlapped;
        pair.first->returned += pair.second->returned;
        pair.first->returnedFollowed += pair.second->returnedFollowed;
        pair.first->returnedOverlapped += pair.second->returnedOverlapped;
      }
      sum.ours.wrongBox += c.ours.wrongBox;
      sum.ours.wrongSure += c.ours.wrongSure;
      sum.ours.hiddenSure += c.ours.hiddenSure;
    }
  }
  addCounters(state, sum);
  state.counters["wrong_box"] = sum.ours.wrongBox;
  state.counters["wrong_sure"] = sum.ours.wrongSure;
  state.counters["hidden_sure"] = sum.ours.hiddenSure;
}

// 50 frames of the red jacket (from frame 430), decoded once.
const std::vector<cv::Mat>& stepFrames() {
  static std::vector<cv::Mat> frames;
  if (frames.empty()) {
    cv::VideoCapture video(object_tracker_test::kVtestPath);
    video.set(cv::CAP_PROP_POS_FRAMES, 430);
    cv::Mat f;
    while (frames.size() < 50 && video.read(f)) frames.push_back(f.clone());
  }
  return frames;
}

const cv::Rect kStepTarget(688, 272, 32, 96);

void BM_step_ours(benchmark::State& state) {
  const std::vector<cv::Mat>& frames = stepFrames();
  if (frames.size() < 50) {
    state.SkipWithError("vtest.avi");
    return;
  }
  du_zadero_object_tracker_handle_t h = nullptr;
  du_zadero_object_tracker_create(&h);
  const int stride = static_cast<int>(frames[0].step[0]);
  gx_rect_t marked{kStepTarget.x, kStepTarget.y, kStepTarget.br().x, kStepTarget.br().y};
  du_zadero_object_tracker_set_target(h, frames[0].data, GX_PIX_FMT_BGR888, 768, 576, stride, &marked);
  size_t i = 1;
  for (auto _ : state) {
    gx_rect_t r;
    float score;
    du_zadero_object_tracker_track(h, frames[i].data, GX_PIX_FMT_BGR888, 768, 576, stride, &r, &score);
    benchmark::DoNotOptimize(r);
    i = i + 1 < frames.size() ? i + 1 : 1;
  }
  du_zadero_object_tracker_destroy(h);
}

void BM_step_tld(benchmark::State& state) {
  const std::vector<cv::Mat>& frames = stepFrames();
  if (frames.size() < 50) {
    state.SkipWithError("vtest.avi");
    return;
  }
  cv::theRNG() = cv::RNG();
  std::srand(1);  // TLD draws from the C library's generator too
  cv::Ptr<cv::legacy::Tracker> tld = cv::legacy::TrackerTLD::create();
  tld->init(frames[0], cv::Rect2d(kStepTarget));
  size_t i = 1;
  for (auto _ : state) {
    cv::Rect2d box;
    benchmark::DoNotOptimize(tld->update(frames[i], box));
    i = i + 1 < frames.size() ? i + 1 : 1;
  }
}

const bool kRegistered = [] {
  // Every target under its group, and over 50-frame runs under the group's
  // _50 name.
  const size_t count = std::max<size_t>(targets().size(), 4);
  for (size_t i = 0; i < count; ++i) {
    const std::string name = i < targets().size() ? targets()[i].name : std::to_string(i);
    const std::string group = i < targets().size() ? listed().groups[i] : "vtest_follow/";
    benchmark::RegisterBenchmark((group + name).c_str(), BM_follow, i)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark((group.substr(0, group.size() - 1) + "_50/" + name).c_str(), BM_follow50, i)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace

DZ_BENCH_PAIR("tracker_step_vtest_768x576", BM_step_ours, BM_step_tld);
