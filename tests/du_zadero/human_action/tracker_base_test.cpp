// The per-target tracker base over a scripted tracking library: throttled
// messages, setters, the target limit, the adaptive interval, frame
// skipping, image-mode passes, hand-over, and targets mapped back from the
// upright reduced working image to the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "tracker_kit.h"

namespace {

using trackertest::ScriptedLibrary;
using trackertest::ScriptTarget;
using trackertest::TestTracker;

constexpr uint32_t kImageMode = 0x40000;

struct Pixels {
  std::vector<uint8_t> bytes;
  cv_image_t record{};
  Pixels(int format, int w, int h) {
    const int bpp = format == 4 || format == 6 ? 4 : (format == 5 || format == 7 ? 3 : 1);
    const size_t rows = format >= 1 && format <= 3 ? static_cast<size_t>(h) * 3 / 2 : h;
    bytes.assign(rows * w * bpp, 77);
    record.data = bytes.data();
    record.pixel_format = format;
    record.width = w;
    record.height = h;
    record.stride = w * bpp;
  }
};

// Where a frame box and points land in the working image: the frame reduced
// by s, then turned clockwise by r quarter turns (w x h: the reduced frame).
ScriptTarget ToWorking(const cv_rect_t& b, const std::vector<float>& pts, int W, int H, int r,
                       float s, int id) {
  const int w = static_cast<int>(W * s), h = static_cast<int>(H * s);
  const int l = static_cast<int>(b.left * s), t = static_cast<int>(b.top * s);
  const int rt = static_cast<int>(b.right * s), bt = static_cast<int>(b.bottom * s);
  ScriptTarget out{};
  out.id = id;
  if (r == 0) out.rect = {l, t, rt, bt};
  if (r == 1) out.rect = {h - bt, l, h - t, rt};
  if (r == 2) out.rect = {w - rt, h - bt, w - l, h - t};
  if (r == 3) out.rect = {t, w - rt, bt, w - l};
  for (size_t i = 0; i + 2 < pts.size(); i += 3) {
    const float x = pts[i] * s, y = pts[i + 1] * s;
    float ux = x, uy = y;
    if (r == 1) ux = h - 1 - y, uy = x;
    if (r == 2) ux = w - 1 - x, uy = h - 1 - y;
    if (r == 3) ux = y, uy = w - 1 - x;
    out.points.insert(out.points.end(), {ux, uy, pts[i + 2]});
  }
  return out;
}

void ExpectTarget(const cv_target_t& got, const std::vector<float>& got_points,
                  const cv_rect_t& box, const std::vector<float>& pts) {
  EXPECT_EQ(got.detection.rect.left, box.left);
  EXPECT_EQ(got.detection.rect.top, box.top);
  EXPECT_EQ(got.detection.rect.right, box.right);
  EXPECT_EQ(got.detection.rect.bottom, box.bottom);
  ASSERT_EQ(got_points.size(), pts.size());
  for (size_t i = 0; i < pts.size(); ++i) EXPECT_EQ(got_points[i], pts[i]) << "value " << i;
}

TEST(TrackerBase, MissingModelMessageOnCalls11And251And501) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  Pixels frame(5, 16, 16);
  dztest::LogCapture log(4);
  const std::string message = "cannot detect hand, hand model not in memory";
  struct Mark {
    int call;
    size_t lines;
  } marks[] = {{10, 0}, {11, 1}, {250, 1}, {251, 2}, {500, 2}, {501, 3}};
  int call = 0;
  for (const Mark& m : marks) {
    for (; call < m.call; ++call) EXPECT_EQ(tracker.track(&frame.record, 0, 0), 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), m.lines) << "after call " << m.call;
    if (!lines.empty()) {
      EXPECT_NE(lines.back().find(message), std::string::npos);
    }
  }
  EXPECT_TRUE(lib.tracks.empty());
  EXPECT_EQ(tracker.destroyHandles(), -31);
}

TEST(TrackerBase, SettersReachTheHandleOnlyOnChange) {
  ScriptedLibrary lib;
  TestTracker tracker(0, 5, 1);
  // A threshold set before the model exists reaches the new handle.
  EXPECT_EQ(tracker.setScoreThreshold(0.3f), 0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  const std::vector<std::pair<int, int>> configured = {{1, 1}, {2, 24}, {7, 300}};
  EXPECT_EQ(lib.params, configured);
  lib.params.clear();
  {
    dztest::LogCapture log(4);
    EXPECT_EQ(tracker.setTargetLimit(0), 0);   // stays 1: no call
    EXPECT_EQ(tracker.setTargetLimit(40), 0);  // 32
    EXPECT_EQ(tracker.setTargetLimit(5), 0);
    EXPECT_EQ(tracker.setTargetLimit(5), 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("only support 1-32 hand, your TRACKER LIMIT [0] is outofrange, we set it to [1]"),
              std::string::npos);
    EXPECT_NE(lines[1].find("TRACKER LIMIT [40] is outofrange, we set it to [32]"), std::string::npos);
  }
  float value = 0;
  tracker.getTargetLimit(&value);
  EXPECT_EQ(value, 5.0f);

  EXPECT_EQ(tracker.setDetectInterval(0), -1);
  EXPECT_EQ(tracker.setDetectInterval(-3), -1);
  EXPECT_EQ(tracker.setDetectInterval(24), 0);
  EXPECT_EQ(tracker.setDetectInterval(9), 0);
  tracker.getDetectInterval(&value);
  EXPECT_EQ(value, 9.0f);

  EXPECT_EQ(tracker.setScoreThreshold(std::nanf("")), -1);
  EXPECT_EQ(tracker.setScoreThreshold(0.3f), 0);  // unchanged
  EXPECT_EQ(tracker.setScoreThreshold(0.5f), 0);
  EXPECT_EQ(tracker.setScoreThreshold(1.0f), 0);    // the nearest thousandth, not 999
  EXPECT_EQ(tracker.setScoreThreshold(0.3f), 0);
  EXPECT_EQ(tracker.setScoreThreshold(1e20f), 0);   // saturates
  EXPECT_EQ(tracker.setScoreThreshold(-1e20f), 0);
  const std::vector<std::pair<int, int>> calls = {
      {1, 32}, {1, 5}, {2, 9}, {7, 500}, {7, 1000}, {7, 300}, {7, INT_MAX}, {7, INT_MIN}};
  EXPECT_EQ(lib.params, calls);
  // A threshold the live handle refuses answers the handle's own code.
  lib.param_code = -3;
  EXPECT_EQ(tracker.setScoreThreshold(0.7f), -3);
  lib.param_code = 0;

  // A live handle reports its own threshold; without one the value set last,
  // or 0 before any.
  lib.param_value = 350;
  tracker.getScoreThreshold(&value);
  EXPECT_FLOAT_EQ(value, 0.35f);
  TestTracker fresh(0);
  fresh.getScoreThreshold(&value);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(fresh.setScoreThreshold(0.0f), 0);  // the first set always counts
  EXPECT_EQ(fresh.setScoreThreshold(0.25f), 0);
  fresh.getScoreThreshold(&value);
  EXPECT_EQ(value, 0.25f);
}

// A threshold set while no tracking handle could check it and refused by
// the handle of the package loaded later: the load goes on with the handle's
// own threshold, a log line says so, and the threshold counts as never set.
TEST(TrackerBase, AThresholdTheNewHandleRefusesDoesNotUndoTheLoad) {
  struct Sequence {
    const char* what;
    float threshold;  // set before the model
    bool refused;     // by the handle (limit 10000 thousandths)
  };
  const Sequence sequences[] = {
      {"above the limit", 50.0f, true},
      {"negative", -3.0f, true},
      {"at the limit", 10.0f, false},
      {"in range", 0.3f, false},
  };
  for (const Sequence& q : sequences) {
    ScriptedLibrary lib;
    lib.threshold_limit = 10000;
    TestTracker tracker(0, 5, 1);
    EXPECT_EQ(tracker.setScoreThreshold(q.threshold), 0) << q.what;
    std::string log;
    {
      dztest::LogCapture capture(4);
      EXPECT_EQ(tracker.addModel(nullptr), 0) << q.what;
      for (const std::string& line : capture.Lines()) log += line + "\n";
    }
    EXPECT_EQ(log.find("refused by the tracking handle") != std::string::npos, q.refused)
        << q.what << log;
    // Set again on the live handle, twice: a refused value reaches the
    // handle each time (and is refused there) instead of passing as already
    // in force; one in force is not sent again.
    lib.params.clear();
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(tracker.setScoreThreshold(q.threshold), q.refused ? -1 : 0) << q.what;
    EXPECT_EQ(lib.params.size(), q.refused ? 2u : 0u) << q.what;
    // A reload then runs with the last threshold the handle took.
    lib.params.clear();
    ASSERT_EQ(tracker.addModel(nullptr), 0) << q.what;
    const bool sent = !lib.params.empty() && lib.params.back().first == 7;
    EXPECT_EQ(sent, !q.refused) << q.what;
  }
}

// An NV21 frame of 640 x 360 becomes a 320 x 180 working image, turned
// upright: targets come back to the frame by the quarter-turn table.
TEST(TrackerBase, TargetsMovingLostAndLeavingMapBackToTheFrame) {
  const int W = 640, H = 360;
  struct Truth {
    cv_rect_t box;
    std::vector<float> points;
    int id;
  };
  const std::vector<std::vector<Truth>> video = {
      {{{100, 60, 160, 120}, {110, 70, 0.5f, 150, 110, 1.0f}, 1}},
      {{{120, 70, 180, 130}, {130, 80, 0.5f, 170, 120, 1.0f}, 1}},  // moved
      {},                                                          // lost
      {{{120, 70, 180, 130}, {130, 80, 0, 170, 120, 0}, 3}, {{400, 200, 480, 300}, {420, 250, 2}, 4}},
      {{{120, 70, 180, 130}, {}, 3}, {{600, 200, 680, 300}, {620, 250, 2}, 4}},  // leaving
      {{{120, 70, 180, 130}, {}, 3}},
  };
  Pixels frame(3, W, H);
  for (int r = 0; r <= 3; ++r) {
    SCOPED_TRACE(r);
    ScriptedLibrary lib;
    TestTracker tracker(0);
    ASSERT_EQ(tracker.addModel(nullptr), 0);
    for (const auto& targets : video) {
      std::vector<ScriptTarget> script;
      for (const Truth& t : targets) script.push_back(ToWorking(t.box, t.points, W, H, r, 0.5f, t.id));
      lib.Push(script);
    }
    for (size_t f = 0; f < video.size(); ++f) {
      SCOPED_TRACE(f);
      ASSERT_EQ(tracker.track(&frame.record, r, 0), 0);
      const auto& call = lib.tracks.back();
      EXPECT_EQ(call.orientation, 0);
      EXPECT_EQ(call.pixel_format, 5);
      EXPECT_EQ(call.width, r % 2 ? 180 : 320);
      EXPECT_EQ(call.height, r % 2 ? 320 : 180);
      EXPECT_GT(call.timestamp_sec, 0);
      ASSERT_EQ(tracker.resultCount, static_cast<int>(video[f].size()));
      EXPECT_TRUE(tracker.updated);
      for (size_t i = 0; i < video[f].size(); ++i) {
        EXPECT_EQ(tracker.records[i].id, video[f][i].id);
        ExpectTarget(tracker.records[i], tracker.record_points[i], video[f][i].box,
                     video[f][i].points);
      }
    }
    EXPECT_EQ(tracker.results(), tracker.records.data());
  }
}

// Over the limit: the extra ids leave the handle, trackImpl sees the first
// target, and every target was mapped back.
TEST(TrackerBase, LimitOneWithThreeTargets) {
  ScriptedLibrary lib;
  TestTracker tracker(0, 5, 1);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  const int W = 640, H = 360;
  const cv_rect_t boxes[3] = {{10, 10, 50, 50}, {100, 100, 140, 160}, {300, 20, 360, 80}};
  std::vector<ScriptTarget> script;
  for (int i = 0; i < 3; ++i) script.push_back(ToWorking(boxes[i], {}, W, H, 1, 0.5f, 11 + i));
  lib.Push(script);
  Pixels frame(3, W, H);
  dztest::LogCapture log(4);
  ASSERT_EQ(tracker.track(&frame.record, 1, 0), 0);
  ASSERT_EQ(lib.removed.size(), 1u);
  EXPECT_EQ(lib.removed[0], (std::vector<int>{12, 13}));
  EXPECT_EQ(tracker.resultCount, 1);
  ASSERT_EQ(tracker.trackResultCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tracker.trackResults[i].detection.rect.left, boxes[i].left);
    EXPECT_EQ(tracker.trackResults[i].detection.rect.bottom, boxes[i].bottom);
  }
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("remove id maxcnt 1 target cnt 3"), std::string::npos);
  // As many targets as the limit: none leaves.
  lib.Push({script[0]});
  ASSERT_EQ(tracker.track(&frame.record, 1, 0), 0);
  EXPECT_EQ(lib.removed.size(), 1u);
  EXPECT_EQ(tracker.resultCount, 1);
}

TEST(TrackerBase, IdleIntervalIsAThirdOfTheConfigured) {
  struct Case {
    int interval, idle;
  } cases[] = {{24, 8}, {2, 1}, {9, 3}};
  Pixels frame(5, 32, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    ScriptedLibrary lib;
    TestTracker tracker(0);
    tracker.detectInterval = c.interval;
    ASSERT_EQ(tracker.addModel(nullptr), 0);
    lib.params.clear();
    lib.Push({});
    lib.Push({});
    lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, 1}});
    lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, 1}});
    for (int i = 0; i < 4; ++i) tracker.track(&frame.record, 0, 0);
    const std::vector<std::pair<int, int>> want = {{2, c.idle}, {2, c.interval}};
    EXPECT_EQ(lib.params, want);
    EXPECT_EQ(tracker.appliedDetectInterval, c.interval);
  }
}

// A detect interval set while the tracker has lost everything keeps the idle
// third from the next frame on: it reached the library as set, and where
// its third was the idle value already in place (24 to 25: 8), the tracker
// took the library to be there still and left it at the whole interval,
// detecting three times too seldom until a target was found and lost again.
// Set while tracking, the interval stays as set.
TEST(TrackerBase, ADetectIntervalSetWhileIdleKeepsTheIdleThird) {
  const struct {
    bool tracking;
    int set, library;  // the interval set, and the library's after two frames
  } cases[] = {{false, 25, 8}, {false, 30, 10}, {true, 30, 30}};
  Pixels frame(5, 32, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tracking ? "tracking" : "idle") + ", set to " + std::to_string(c.set));
    ScriptedLibrary lib;
    TestTracker tracker(0);
    tracker.detectInterval = 24;
    ASSERT_EQ(tracker.addModel(nullptr), 0);
    const std::vector<ScriptTarget> targets =
        c.tracking ? std::vector<ScriptTarget>{ScriptTarget{{1, 1, 5, 5}, {}, 1}} : std::vector<ScriptTarget>{};
    for (int i = 0; i < 3; ++i) lib.Push(targets);
    tracker.track(&frame.record, 0, 0);
    ASSERT_EQ(tracker.setDetectInterval(c.set), 0);
    tracker.track(&frame.record, 0, 0);
    tracker.track(&frame.record, 0, 0);
    ASSERT_FALSE(lib.params.empty());
    EXPECT_EQ(lib.params.back(), std::make_pair(2, c.library));
  }
}

TEST(TrackerBase, ProcessIntervalSkipsFramesOfUnchangedGeometry) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  tracker.processInterval = 3;
  tracker.frameSkipping = true;
  Pixels small(5, 32, 32), large(5, 64, 32);
  // turn: the turn of the frame the handle gave (its faces' frames may be
  // turned while the working image is not).
  struct Step {
    const cv_image_t* frame;
    int rotate, turn;
    bool processed;
  } steps[] = {{&small.record, 0, 0, true},  {&small.record, 0, 0, false},
               {&small.record, 0, 0, false}, {&small.record, 0, 0, true},
               {&small.record, 0, 0, false}, {&large.record, 0, 0, true},
               {&large.record, 0, 0, false}, {&large.record, 2, 0, true},
               {&large.record, 2, 0, false}, {&large.record, 2, 1, true}};
  for (int i = 0; i < 10; ++i) lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, i}});
  size_t tracked = 0;
  for (const Step& s : steps) {
    tracker.frameTurn = s.turn;
    EXPECT_EQ(tracker.track(s.frame, s.rotate, 0), 0);
    tracked += s.processed ? 1 : 0;
    EXPECT_EQ(lib.tracks.size(), tracked);
    EXPECT_EQ(tracker.updated, s.processed);
    EXPECT_EQ(tracker.resultCount, 1);  // skipped frames keep the last records
  }
}

// A frame that would be skipped after the target limit changed is tracked:
// skipped, it gave the last frame's targets, more than a lowered limit
// allows (three faces after a limit of 1), and none of those a raised one
// lets in. An unchanged limit leaves the skipping as it was.
TEST(TrackerBase, AChangedTargetLimitEndsTheFramesSkipped) {
  const struct {
    int before, after, count;
    bool tracked;
  } cases[] = {{32, 1, 1, true}, {1, 3, 3, true}, {3, 3, 3, false}};
  Pixels frame(5, 32, 32);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " to " + std::to_string(c.after));
    ScriptedLibrary lib;
    TestTracker tracker(0, 5, c.before);
    ASSERT_EQ(tracker.addModel(nullptr), 0);
    tracker.processInterval = 2;
    tracker.frameSkipping = true;
    std::vector<ScriptTarget> three;
    for (int i = 0; i < 3; ++i) three.push_back(ScriptTarget{{1 + 8 * i, 1, 6 + 8 * i, 6}, {}, 11 + i});
    lib.Push(three);
    lib.Push(three);
    ASSERT_EQ(tracker.track(&frame.record, 0, 0), 0);
    ASSERT_EQ(tracker.resultCount, std::min(3, c.before));
    ASSERT_EQ(tracker.setTargetLimit(c.after), 0);
    ASSERT_EQ(tracker.track(&frame.record, 0, 0), 0);
    EXPECT_EQ(tracker.updated, c.tracked);
    EXPECT_EQ(lib.tracks.size(), c.tracked ? 2u : 1u);
    EXPECT_EQ(tracker.resultCount, c.count);
  }
}

TEST(TrackerBase, ImageModeTracksThreeTimesAndCountsIdsFromTheSecondPass) {
  struct Case {
    std::vector<int> pass_ids;  // first target of each pass, -1: none
    int want;
  } cases[] = {{{7, 9, 12}, 3}, {{7, -1, 12}, 5}, {{-1, -1, 4}, 4}, {{5, 5, 5}, 0}};
  Pixels frame(5, 32, 32);
  for (const Case& c : cases) {
    ScriptedLibrary lib;
    TestTracker tracker(kImageMode);
    EXPECT_EQ(tracker.detectInterval, 3);
    EXPECT_EQ(tracker.trackingFlags, 0u);
    ASSERT_EQ(tracker.addModel(nullptr), 0);
    for (int id : c.pass_ids) {
      lib.Push(id < 0 ? std::vector<ScriptTarget>{} : std::vector<ScriptTarget>{{{1, 1, 5, 5}, {}, id}});
    }
    tracker.handoverPending = true;  // ignored in image mode, and cleared
    ASSERT_EQ(tracker.track(&frame.record, 0, 0), 0);
    EXPECT_EQ(lib.resets, std::vector<int>{1});
    EXPECT_EQ(lib.tracks.size(), 3u);
    EXPECT_FALSE(lib.tracks[0].with_targets);
    ASSERT_EQ(tracker.resultCount, 1);
    EXPECT_EQ(tracker.records[0].id, c.want);
    EXPECT_EQ(lib.live_arrays, 1);  // the first two passes were released
    EXPECT_FALSE(tracker.handoverPending);
    EXPECT_TRUE(lib.params.size() == 2u);  // no adaptive interval in image mode
  }
}

TEST(TrackerBase, WorkingImageOnlyWhenNeeded) {
  ScriptedLibrary lib;
  Pixels bgr(5, 64, 48), grey(0, 64, 48), rgba(6, 64, 48);
  TestTracker hand(0);
  ASSERT_EQ(hand.addModel(nullptr), 0);
  // An upright colour frame is tracked on the caller's pixels.
  ASSERT_EQ(hand.track(&bgr.record, 0, 0), 0);
  EXPECT_EQ(lib.tracks.back().data, bgr.bytes.data());
  EXPECT_EQ(hand.imageManager, nullptr);
  // A grey frame on a face-kind tracker too, with the frame's rotation.
  TestTracker face(0, 0);
  ASSERT_EQ(face.addModel(nullptr), 0);
  ASSERT_EQ(face.track(&grey.record, 3, 0), 0);
  EXPECT_EQ(lib.tracks.back().data, grey.bytes.data());
  EXPECT_EQ(lib.tracks.back().orientation, 3);
  // A colour frame on the face kind is tracked as full-size grey, turned by
  // the library, and its targets keep their coordinates.
  lib.Push({ScriptTarget{{10, 12, 20, 22}, {15, 16, 0}, 1}});
  ASSERT_EQ(face.track(&rgba.record, 1, 0), 0);
  EXPECT_EQ(lib.tracks.back().pixel_format, 0);
  EXPECT_EQ(lib.tracks.back().width, 64);
  EXPECT_EQ(lib.tracks.back().orientation, 1);
  ExpectTarget(face.records[0], face.record_points[0], {10, 12, 20, 22}, {15, 16, 0});
}

// Trackers that do not work on the upright image (the grey face kind, and a
// kind the image manager has no working image for) hand the library the
// frame's rotation: their targets are in the frame's orientation already and
// keep their coordinates at every rotation; only the upright kind is turned
// back (TargetsMovingLostAndLeavingMapBackToTheFrame).
TEST(TrackerBase, UnturnedWorkingImagesKeepTheirCoordinatesAtEveryRotation) {
  Pixels nv21(3, 64, 48);
  for (int kind : {0, 2}) {
    for (int r = 0; r <= 3; ++r) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " rotation " + std::to_string(r));
      ScriptedLibrary lib;
      TestTracker tracker(0, kind);
      ASSERT_EQ(tracker.addModel(nullptr), 0);
      lib.Push({ScriptTarget{{10, 12, 20, 22}, {15, 16, 1}, 1}});
      ASSERT_EQ(tracker.track(&nv21.record, r, 0), 0);
      ASSERT_FALSE(lib.tracks.empty());
      EXPECT_EQ(lib.tracks.back().orientation, r);
      EXPECT_EQ(lib.tracks.back().width, 64);
      EXPECT_EQ(lib.tracks.back().height, 48);
      ASSERT_EQ(tracker.resultCount, 1);
      ExpectTarget(tracker.records[0], tracker.record_points[0], {10, 12, 20, 22}, {15, 16, 1});
    }
  }
}

// A frame that did not go through the working image keeps its coordinates,
// even after one that did.
TEST(TrackerBase, ScalesApplyOnlyToFramesThatWereReduced) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  Pixels nv21(3, 640, 360), bgr(5, 640, 360);
  lib.Push({ToWorking({100, 60, 160, 120}, {}, 640, 360, 1, 0.5f, 1)});
  lib.Push({ScriptTarget{{100, 60, 160, 120}, {}, 1}});
  ASSERT_EQ(tracker.track(&nv21.record, 1, 0), 0);
  ASSERT_NE(tracker.imageManager, nullptr);
  ASSERT_EQ(tracker.track(&bgr.record, 0, 0), 0);
  ExpectTarget(tracker.records[0], tracker.record_points[0], {100, 60, 160, 120}, {});
}

// The handle keeps its targets in the coordinates of the image it tracked:
// when the next image is of another size, turn or reduction it starts over
// and detects on that frame; an image in the same coordinates (another
// rotation of the same upright working image, a still frame) keeps them.
TEST(TrackerBase, ImageOfOtherGeometryStartsTheHandleOver) {
  Pixels bgr(5, 640, 360), small(5, 320, 240), nv21(3, 640, 360), tall(3, 360, 640),
      rgba(6, 640, 360), grey(0, 640, 360);
  struct Step {
    int kind;
    const cv_image_t* frame;
    int rotate;
    bool starts_over;
  } steps[] = {
      {5, &bgr.record, 0, false},   {5, &bgr.record, 0, false},  {5, &small.record, 0, true},
      {5, &bgr.record, 0, true},    {5, &nv21.record, 0, true},  {5, &nv21.record, 2, false},
      {5, &tall.record, 1, false},  {5, &rgba.record, 1, true},  {5, &bgr.record, 0, true},
      {0, &grey.record, 0, false},  {0, &grey.record, 0, false}, {0, &grey.record, 1, true},
      {0, &small.record, 1, true},
  };
  ScriptedLibrary lib;
  TestTracker hand(0), face(0, 0);
  ASSERT_EQ(hand.addModel(nullptr), 0);
  ASSERT_EQ(face.addModel(nullptr), 0);
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    lib.Push({ScriptTarget{{10, 10, 40, 40}, {}, 1}});
    const size_t before = lib.resets.size();
    ASSERT_EQ((s.kind == 5 ? hand : face).track(s.frame, s.rotate, 0), 0);
    EXPECT_EQ(lib.resets, std::vector<int>(before + (s.starts_over ? 1 : 0), 1));
  }
  // Targets handed over are in the new frame's coordinates already.
  cv_target_t given{};
  given.id = 4;
  hand.handoverTargets = &given;
  hand.handoverCount = 1;
  hand.handoverPending = true;
  lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, 4}});
  const size_t before = lib.resets.size();
  ASSERT_EQ(hand.track(&small.record, 0, 0), 0);
  EXPECT_EQ(lib.resets.size(), before);
  EXPECT_TRUE(lib.tracks.back().with_targets);
}

// A working image reduced by different factors across and down: x comes
// back times sx and y times sy, after the turn, the aligner's extra points
// too; one factor away from 1 is enough to scale.
TEST(TrackerBase, MapBackScalesEachAxisByItsOwnFactor) {
  float points[3] = {10, 20, 0.5f};
  float extra_points[6] = {1, 2, 3, 4, 5, 6};
  cv_landmarks_extra_t extra{};
  extra.extra_points = extra_points;
  extra.extra_point_count = 2;
  cv_target_t target{};
  target.detection.rect = {10, 20, 30, 60};
  target.landmarks.points = points;
  target.landmarks.point_count = 1;
  target.landmarks.extra = &extra;
  auto expect = [&](cv_rect_t box, std::vector<float> xyz, std::vector<float> extra_xyz) {
    EXPECT_EQ(target.detection.rect.left, box.left);
    EXPECT_EQ(target.detection.rect.top, box.top);
    EXPECT_EQ(target.detection.rect.right, box.right);
    EXPECT_EQ(target.detection.rect.bottom, box.bottom);
    EXPECT_EQ(std::vector<float>(points, points + 3), xyz);
    EXPECT_EQ(std::vector<float>(extra_points, extra_points + 6), extra_xyz);
  };
  dovoradad::gx_map_target_back(&target, 100, 80, 0, 2.0f, 4.0f);
  expect({20, 80, 60, 240}, {20, 80, 0.5f}, {2, 8, 3, 8, 20, 6});
  dovoradad::gx_map_target_back(&target, 100, 80, 0, 1.0f, 0.5f);
  expect({20, 40, 60, 120}, {20, 40, 0.5f}, {2, 4, 3, 8, 10, 6});
  // Turned by 2 in the 100 x 80 working image first: (x, y) -> (99 - x, 79 - y).
  target.detection.rect = {10, 20, 30, 60};
  points[0] = 10;
  points[1] = 20;
  dovoradad::gx_map_target_back(&target, 100, 80, 2, 2.0f, 4.0f);
  expect({140, 80, 180, 240}, {178, 236, 0.5f}, {194, 300, 3, 182, 276, 6});
  // Box sides at halves round away from zero.
  target.detection.rect = {3, 5, 7, 9};
  dovoradad::gx_map_target_back(&target, 100, 80, 0, 0.5f, 0.5f);
  EXPECT_EQ(target.detection.rect.left, 2);
  EXPECT_EQ(target.detection.rect.top, 3);
  EXPECT_EQ(target.detection.rect.right, 4);
  EXPECT_EQ(target.detection.rect.bottom, 5);
}

TEST(TrackerBase, RefusesUnreadableFramesBeforeAnyState) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  Pixels ok(5, 16, 16);
  struct Case {
    const char* name;
    cv_image_t frame;
    int rotate;
  } cases[] = {
      {"null pixels", [&] { cv_image_t f = ok.record; f.data = nullptr; return f; }(), 0},
      {"width 0", [&] { cv_image_t f = ok.record; f.width = 0; return f; }(), 0},
      {"height -1", [&] { cv_image_t f = ok.record; f.height = -1; return f; }(), 0},
      {"short stride", [&] { cv_image_t f = ok.record; f.stride = 32; return f; }(), 0},
      {"format 9", [&] { cv_image_t f = ok.record; f.pixel_format = 9; return f; }(), 0},
      {"rotate 4", ok.record, 4},
  };
  dztest::LogCapture log(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tracker.resultCount = 7;
    const int counter = tracker.detectCounter;
    EXPECT_EQ(tracker.track(&c.frame, c.rotate, 0), -1);
    EXPECT_EQ(tracker.resultCount, 7);
    EXPECT_EQ(tracker.detectCounter, counter);
  }
  EXPECT_EQ(tracker.track(static_cast<const cv_image_t*>(nullptr), 0, 0), -1);
  EXPECT_EQ(tracker.track(nullptr, 5, 16, 16, 48, 0, 0), -1);
  EXPECT_EQ(tracker.track(ok.bytes.data(), 5, 0, 16, 48, 0, 0), -1);
  EXPECT_EQ(tracker.track(ok.bytes.data(), 4, 16, 16, 48, 0, 0), -1);  // 3 bytes a pixel
  EXPECT_TRUE(lib.tracks.empty());
  EXPECT_EQ(tracker.track(ok.bytes.data(), 5, 16, 16, 48, 0, 0), 0);
  EXPECT_EQ(lib.tracks.size(), 1u);
}

TEST(TrackerBase, HandoverExtraPassesResetAndDestroy) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  Pixels frame(5, 32, 32);
  cv_target_t given[2] = {};
  given[0].id = 4;
  given[1].id = 5;
  tracker.handoverTargets = given;
  tracker.handoverCount = 2;
  tracker.handoverPending = true;
  lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, 4}, ScriptTarget{{6, 6, 9, 9}, {}, 5}});
  ASSERT_EQ(tracker.track(&frame.record, 0, 0), 0);
  ASSERT_EQ(lib.tracks.size(), 1u);
  EXPECT_TRUE(lib.tracks[0].with_targets);
  EXPECT_EQ(lib.tracks[0].given_ids, (std::vector<int>{4, 5}));
  EXPECT_EQ(tracker.resultCount, 2);
  EXPECT_FALSE(tracker.handoverPending);
  EXPECT_EQ(tracker.handoverTargets, nullptr);

  // Extra passes once targets appear, each after releasing the last.
  tracker.extra_passes = 2;
  for (int i = 0; i < 3; ++i) lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, 4}});
  ASSERT_EQ(tracker.track(&frame.record, 0, 0), 0);
  EXPECT_EQ(lib.tracks.size(), 4u);
  EXPECT_FALSE(lib.tracks[1].with_targets);
  EXPECT_EQ(lib.live_arrays, 1);

  tracker.reset();
  EXPECT_EQ(lib.resets, std::vector<int>{1});
  EXPECT_EQ(lib.live_arrays, 0);
  EXPECT_EQ(tracker.trackResults, nullptr);
  EXPECT_EQ(tracker.destroyHandles(), 0);
  EXPECT_EQ(lib.destroyed, 1);
  EXPECT_EQ(lib.detectors_destroyed, 1);
  EXPECT_EQ(tracker.detectCounter, 0);
  EXPECT_EQ(tracker.destroyHandles(), -31);
  tracker.reset();  // without handles: nothing
  EXPECT_EQ(lib.resets.size(), 1u);
}

// Frames on one thread while others reset, set parameters and reload the
// model: busy frames are skipped, nothing is lost or freed twice.
TEST(TrackerBase, ConcurrentTrackResetSettersAndModelLoads) {
  ScriptedLibrary lib;
  TestTracker tracker(0);
  ASSERT_EQ(tracker.addModel(nullptr), 0);
  for (int i = 0; i < 400; ++i) lib.Push({ScriptTarget{{1, 1, 5, 5}, {}, i}});
  Pixels frame(3, 64, 48);
  std::thread frames([&] {
    for (int i = 0; i < 200; ++i) tracker.track(&frame.record, i % 4, 0);
  });
  std::thread resets([&] {
    for (int i = 0; i < 100; ++i) tracker.reset();
  });
  std::thread setters([&] {
    for (int i = 0; i < 100; ++i) {
      tracker.setTargetLimit(1 + i % 3);
      tracker.setDetectInterval(3 + i % 5);
      tracker.setScoreThreshold(0.1f * (i % 4));
      float v;
      tracker.getScoreThreshold(&v);
    }
  });
  std::thread loads([&] {
    for (int i = 0; i < 50; ++i) tracker.addModel(nullptr);
  });
  frames.join();
  resets.join();
  setters.join();
  loads.join();
  tracker.reset();
  EXPECT_EQ(lib.live_arrays, 0);
}

}  // namespace
