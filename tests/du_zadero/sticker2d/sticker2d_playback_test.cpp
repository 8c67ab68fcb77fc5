// The 2D sticker's targets and playback on a scripted clock.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sticker2d_test_kit.h"

namespace {

using namespace s2d_test;
using namespace dovoradad::ar::effect;

std::string Screen(const std::string& extra) {
  Json part = Json::parse(R"({"positionType":0,"width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":106}]}})");
  const Json more = Json::parse(extra);
  for (auto& item : more.items()) part[item.key()] = item.value();
  return part.dump();
}

class StickerPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> frames;
    for (int i = 0; i < 10; ++i) frames.push_back(dz_test::ColourPng(4, 4, 10 * i, 0, 0, 255));
    env_.Load("pkg", dz_test::StickerPartFrames("pkg", "face", frames));
    env_.manager->setWaitingMaterialLoaded(true);  // frames decode at once
  }
  // One engine frame at `t`: targets, update, then the renderer's request of
  // the shown frame (which makes it ready).
  void Frame(GXInside2DStickerModule& m, double t, du_zadero_human_action_t* detection = nullptr) {
    env_.setTime(t);
    m.updateInstances(detection);
    m.update(0, 64, 48, detection, events_, 0, 0.0f);
    for (const auto& entry : m.records()) {
      dovoradad::ar::GXImagePtr image;
      m.requestFrameImage(t, entry.second.frameIndex, image);
    }
  }
  // A screen module whose targets are sent to `state` with `param` at `t`.
  std::unique_ptr<GXInside2DStickerModule> Started(double t, int state, const GXBaseParam& param,
                                                   const std::string& extra = "{}",
                                                   const std::string& version = "3.0") {
    auto m = env_.Make(Screen(extra), "pkg", "face", version);
    env_.setTime(t);
    m->updateInstances(nullptr);
    m->setInstanceState(state, &param, events_, -1);
    return m;
  }
  int Anime(int state) const {
    int n = 0;
    for (const auto& e : events_)
      if (auto* a = dynamic_cast<GXAnimeEvent*>(e.get())) n += a->state == state;
    return n;
  }
  StickerEnv env_;
  GXEventList events_;
};

TEST_F(StickerPlaybackTest, PlayingSequencesOnTheClock) {
  struct Step {
    double t;
    int frame;  // -2: no record left
  };
  struct Case {
    const char* name;
    std::string extra;
    int loops;
    std::vector<Step> steps;
    int endEvents;
    bool decoded = true;  // the renderer asks for each shown frame
  } cases[] = {
      {"one frame per update when frames are kept", "{}", 0,
       {{0, 0}, {40, 1}, {80, 2}, {200, 3}, {210, 4}}, 0},
      {"discarding jumps to the frame due", R"({"allowDiscardFrame":true})", 0,
       {{0, 0}, {40, 1}, {200, 5}, {400, 0}, {440, 1}}, 0},
      {"two loops, then invisible", R"({"allowDiscardFrame":true})", 2,
       {{0, 0}, {360, 9}, {400, 0}, {760, 9}, {800, -2}}, 1},
      // 25 frames due at 1000 pass two loops: the third ends at 1200.
      {"a jump over loops counts each", R"({"allowDiscardFrame":true})", 3,
       {{0, 0}, {40, 1}, {1000, 5}, {1160, 9}, {1200, -2}}, 1},
      {"no frame rate advances nothing by time", R"({"targetFPS":0,"allowDiscardFrame":true})", 0,
       {{0, 0}, {40, 0}, {4000, 0}}, 0},
      {"negative frame rate", R"({"targetFPS":-5,"allowDiscardFrame":true})", 0,
       {{0, 0}, {4000, 0}}, 0},
      {"a huge frame rate saturates", R"({"targetFPS":1e30,"allowDiscardFrame":true})", 0,
       {{0, 0}, {1, 7}, {2, 7}}, 0},
      // Frames due saturate at 2^31 - 1, which lands on frame 7; the
      // sequence then plays on from there.
      {"a jump past the index range (a clock in microseconds)", R"({"allowDiscardFrame":true})", 0,
       {{0, 0}, {40, 1}, {1.7e15, 7}, {1.7e15 + 40, 8}, {1.7e15 + 80, 9}}, 0},
      {"discarding steps on over frames not decoded yet", R"({"allowDiscardFrame":true})", 0,
       {{0, 0}, {40, 1}, {80, 2}, {200, 5}}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    auto m = env_.Make(Screen(c.extra));
    env_.setTime(0);
    m->updateInstances(nullptr);
    GXPlayingParam play;
    play.loopCount = c.loops;
    m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
    EXPECT_EQ(Anime(GX_STATE_PLAYING), 1);
    for (const Step& s : c.steps) {
      if (c.decoded) {
        Frame(*m, s.t);
      } else {
        env_.setTime(s.t);
        m->updateInstances(nullptr);
        m->update(0, 64, 48, nullptr, events_, 0, 0.0f);
      }
      SCOPED_TRACE(s.t);
      EXPECT_EQ(m->getTargetFrameIndex(0), s.frame == -2 ? -1 : s.frame);
    }
    EXPECT_EQ(Anime(GX_STATE_INVISIBLE), c.endEvents);
  }
}

TEST_F(StickerPlaybackTest, PauseResumesFromThePausedFrame) {
  auto m = env_.Make(Screen(R"({"allowDiscardFrame":true})"));
  env_.setTime(0);
  m->updateInstances(nullptr);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  Frame(*m, 0);
  Frame(*m, 120);
  ASSERT_EQ(m->getTargetFrameIndex(0), 3);
  GXPauseParam pause;
  pause.lastingFrame = 2;
  m->setInstanceState(GX_STATE_PAUSED, &pause, events_, 0);
  Frame(*m, 160);
  EXPECT_EQ(m->findRecord(0)->state, GX_STATE_PAUSED);
  Frame(*m, 200);
  EXPECT_EQ(m->findRecord(0)->state, GX_STATE_PLAYING);
  // The time base moved back by 3 frames: at 240 four frames are due.
  EXPECT_DOUBLE_EQ(m->findRecord(0)->stateStart, 200 - 3 * 40.0);
  Frame(*m, 240);
  EXPECT_EQ(m->getTargetFrameIndex(0), 4);
}

TEST_F(StickerPlaybackTest, FadeOutCountsDownThenHides) {
  auto m = env_.Make(Screen("{}"));
  env_.setTime(0);
  m->updateInstances(nullptr);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  Frame(*m, 0);  // the fade counter settles at the fade length 0
  // A fade of a single frame is a fade-out too.
  {
    auto one = Started(0, GX_STATE_PLAYING, play);
    Frame(*one, 0);
    GXInvisibleParam brief;
    brief.fadingFrame = 1;
    one->setInstanceState(GX_STATE_INVISIBLE, &brief, events_, 0);
    EXPECT_EQ(one->findRecord(0)->state, GX_STATE_PLAYING);
    EXPECT_EQ(one->findRecord(0)->fadeCounter, 1);
    EXPECT_TRUE(one->findRecord(0)->fadeOut);
  }
  GXInvisibleParam fade;
  fade.fadingFrame = 8;
  m->setInstanceState(GX_STATE_INVISIBLE, &fade, events_, 0);
  EXPECT_EQ(m->findRecord(0)->fadeCounter, 8);
  EXPECT_TRUE(m->findRecord(0)->fadeOut);
  EXPECT_EQ(Anime(GX_STATE_INVISIBLE), 0);  // reported when the fade ends
  for (int i = 1; i <= 8; ++i) {
    Frame(*m, 40.0 * i);
    ASSERT_NE(m->findRecord(0), nullptr) << i;
    EXPECT_EQ(m->findRecord(0)->state, GX_STATE_PLAYING) << i;
  }
  EXPECT_EQ(m->findRecord(0)->fadeCounter, 0);
  Frame(*m, 360);  // the armed delay of 8 frames ran out
  EXPECT_EQ(m->findRecord(0), nullptr);
  EXPECT_EQ(Anime(GX_STATE_INVISIBLE), 1);

  // After a fade-in (counter above 0) the same request starts no fade-out.
  auto n = env_.Make(Screen("{}"));
  n->updateInstances(nullptr);
  GXPlayingParam fadeIn;
  fadeIn.fadingFrame = 4;
  n->setInstanceState(GX_STATE_PLAYING, &fadeIn, events_, -1);
  const int hidden = Anime(GX_STATE_INVISIBLE);
  n->setInstanceState(GX_STATE_INVISIBLE, &fade, events_, 0);
  EXPECT_FALSE(n->findRecord(0)->fadeOut);
  EXPECT_FALSE(n->findRecord(0)->pending.param);
  EXPECT_EQ(Anime(GX_STATE_INVISIBLE), hidden);

  // A new trigger during a fade-out drops the hide and fades back in.
  auto o = env_.Make(Screen("{}"));
  env_.setTime(0);
  o->updateInstances(nullptr);
  o->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  Frame(*o, 0);
  o->setInstanceState(GX_STATE_INVISIBLE, &fade, events_, 0);
  Frame(*o, 40);
  o->setInstanceState(GX_STATE_PLAYING, &fadeIn, events_, 0);
  EXPECT_FALSE(o->findRecord(0)->fadeOut);
  EXPECT_FALSE(o->findRecord(0)->pending.param);
  for (int i = 2; i < 12; ++i) Frame(*o, 40.0 * i);
  ASSERT_NE(o->findRecord(0), nullptr);
  EXPECT_EQ(o->findRecord(0)->state, GX_STATE_PLAYING);
  EXPECT_FLOAT_EQ(o->getTargetAlpha(0), 1.0f);

  // So does a first-frame trigger, even one fading in over a single frame.
  auto q = Started(0, GX_STATE_PLAYING, play);
  Frame(*q, 0);
  q->setInstanceState(GX_STATE_INVISIBLE, &fade, events_, 0);
  ASSERT_TRUE(q->findRecord(0)->fadeOut);
  GXFirstFrameParam first;
  first.fadingFrame = 1;
  q->setInstanceState(GX_STATE_FIRST_FRAME, &first, events_, 0);
  EXPECT_FALSE(q->findRecord(0)->fadeOut);
  EXPECT_FALSE(q->findRecord(0)->pending.param);
}

TEST_F(StickerPlaybackTest, DelayedChangesByFramesAndByTime) {
  struct Step {
    double t;
    int state;
  };
  struct Case {
    const char* name;
    GXPlayingParam param;
    double start;
    std::vector<Step> steps;
    const char* version = "3.0";
  } cases[] = {
      {"two frames: delay 2 -> 0, then -1 is due", GXPlayingParam(2, 0.0f, false), 0,
       {{0, GX_STATE_INVISIBLE}, {40, GX_STATE_INVISIBLE}, {80, GX_STATE_PLAYING}}},
      {"100 ms", GXPlayingParam(0, 100.0f, true), 1000, {{1050, GX_STATE_INVISIBLE}, {1101, GX_STATE_PLAYING}}},
      {"100 ms from a clock at 0", GXPlayingParam(0, 100.0f, true), 0,
       {{50, GX_STATE_INVISIBLE}, {101, GX_STATE_PLAYING}}},
      // A clock restarting at 0 (a camera switch): the delay counts from there.
      {"100 ms, the clock restarting on the way", GXPlayingParam(0, 100.0f, true), 1000,
       {{1050, GX_STATE_INVISIBLE}, {0, GX_STATE_INVISIBLE}, {50, GX_STATE_INVISIBLE},
        {101, GX_STATE_PLAYING}}},
      // By time, counted in frames: one interval of 40 ms (a frame counts
      // from 0.8 of its interval); the record waits meanwhile.
      {"one frame by the clock", GXPlayingParam(1, 0.0f, true), 1000,
       {{1000, GX_STATE_INVISIBLE}, {1020, GX_STATE_INVISIBLE}, {1035, GX_STATE_PLAYING}}},
      // Under a millisecond is no delay; half of one waits for its time.
      {"a delay under a millisecond", GXPlayingParam(0, 0.0005f, true), 1000, {{1000, GX_STATE_PLAYING}}},
      {"half a millisecond", GXPlayingParam(0, 0.5f, true), 1000,
       {{1000.25, GX_STATE_INVISIBLE}, {1001, GX_STATE_PLAYING}}},
      // Legacy packages count the engine's steps (one per 40 ms, due from 32
      // ms on), not the updates between them.
      {"legacy: two steps", GXPlayingParam(2, 0.0f, false), 0,
       {{0, GX_STATE_INVISIBLE}, {10, GX_STATE_INVISIBLE}, {20, GX_STATE_INVISIBLE}, {30, GX_STATE_INVISIBLE},
        {40, GX_STATE_INVISIBLE}, {80, GX_STATE_INVISIBLE}, {120, GX_STATE_PLAYING}},
       "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = env_.Make(Screen("{}"), "pkg", "face", c.version);
    env_.setTime(c.start);
    m->updateInstances(nullptr);
    m->setInstanceState(GX_STATE_PLAYING, &c.param, events_, -1);
    EXPECT_EQ(m->findRecord(0)->state, GX_STATE_INVISIBLE);
    for (const Step& s : c.steps) {
      Frame(*m, s.t);
      ASSERT_NE(m->findRecord(0), nullptr) << s.t;
      EXPECT_EQ(m->findRecord(0)->state, s.state) << s.t;
    }
  }
}

TEST_F(StickerPlaybackTest, GroupsFollowDetectionOrder) {
  auto m = env_.Make(R"({"positionType":1,"width":4,"height":4,"stickerGroup":{"groupSize":2,"index":1},
      "position":{"positionX":[{"x":0,"y":0,"index":43}]}})");
  Detection two;
  two.addFace(7, 10, 10, 1, 1);
  two.addFace(9, 30, 10, 1, 1);
  env_.setTime(0);
  EXPECT_FALSE(env_.manager->getFaceCountChanged());
  m->updateInstances(two.get());
  EXPECT_TRUE(env_.manager->getFaceCountChanged());  // the group follows the face count
  EXPECT_FALSE(m->findRecord(7)->groupMember);
  EXPECT_TRUE(m->findRecord(9)->groupMember);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  EXPECT_EQ(m->findRecord(7)->state, GX_STATE_INVISIBLE);
  EXPECT_EQ(m->findRecord(9)->state, GX_STATE_PLAYING);
  Detection one;
  one.addFace(9, 30, 10, 1, 1);
  m->updateInstances(one.get());
  EXPECT_EQ(m->findRecord(7), nullptr);
  EXPECT_FALSE(m->findRecord(9)->groupMember);
  // Ids of 100000 and above reach only animal stickers.
  m->setInstanceState(GX_STATE_PAUSED, &play, events_, 100000);
  EXPECT_EQ(m->findRecord(9)->state, GX_STATE_PLAYING);
  // A change sent to a face of another member changes nothing.
  const size_t sent = events_.size();
  m->setInstanceState(GX_STATE_PAUSED, &play, events_, 9);
  EXPECT_EQ(m->findRecord(9)->state, GX_STATE_PLAYING);
  EXPECT_EQ(events_.size(), sent);
  // The face that left the group stops showing at the next update.
  env_.setTime(40);
  m->update(0, 64, 48, one.get(), events_, 0, 0.0f);
  EXPECT_EQ(m->findRecord(9), nullptr);
}

// The face at detection position i is the member of slot i % size; a size of
// -1 puts every face in slot 0 and a size of 0 leaves i itself. Only a group
// of two members or more follows the face count.
TEST_F(StickerPlaybackTest, GroupSlotsOfEachSize) {
  struct Case {
    int size, index;
    bool first, second, countFollowed;
  } cases[] = {{2, 1, false, true, true}, {3, 2, false, false, true}, {1, 0, true, true, false},
               {-1, 0, true, true, false}, {0, 1, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "group of " << c.size << ", member " << c.index);
    StickerEnv env;
    auto m = env.Make(R"({"positionType":1,"width":4,"height":4,"stickerGroup":{"groupSize":)" +
                      std::to_string(c.size) + R"(,"index":)" + std::to_string(c.index) +
                      R"(},"position":{"positionX":[{"x":0,"y":0,"index":43}]}})");
    Detection two;
    two.addFace(7, 10, 10, 1, 1);
    two.addFace(9, 30, 10, 1, 1);
    m->updateInstances(two.get());
    EXPECT_EQ(m->findRecord(7)->groupMember, c.first);
    EXPECT_EQ(m->findRecord(9)->groupMember, c.second);
    EXPECT_EQ(env.manager->getFaceCountChanged(), c.countFollowed);
  }
}

// Which record a change sent to a target reaches: a screen or whole-frame
// sticker keeps one record (key 0) whatever the target; one that follows
// faces, the whole-frame one among them, keeps one per face. A face of an
// id of 100000 or more is out of reach: such ids name animal targets.
TEST_F(StickerPlaybackTest, ChangesReachTheRecordOfTheirKey) {
  struct Case {
    int positionType, face, target, key;
    bool reached;
  } cases[] = {{0, 7, 7, 0, true},     {65536, 7, 7, 0, true},         {65537, 7, 7, 7, true},
               {1, 7, 7, 7, true},     {1, 100000, 100000, 100000, false}, {1, 99999, 99999, 99999, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position type " << c.positionType << ", target " << c.target);
    auto m = env_.Make(R"({"positionType":)" + std::to_string(c.positionType) +
                       R"(,"width":4,"height":4,"position":{"positionX":[{"x":0,"y":0,"index":43}]}})");
    Detection one;
    one.addFace(c.face, 10, 10, 1, 1);
    m->updateInstances(one.get());
    ASSERT_NE(m->findRecord(c.key), nullptr);
    GXPlayingParam play;
    m->setInstanceState(GX_STATE_PLAYING, &play, events_, c.target);
    EXPECT_EQ(m->findRecord(c.key)->state, c.reached ? GX_STATE_PLAYING : GX_STATE_INVISIBLE);
  }
}

// A change for a face that left (its action ended as it went) reaches no
// other face: the one that stayed keeps playing, and no change is reported.
TEST_F(StickerPlaybackTest, AChangeForAFaceThatLeftReachesNoOther) {
  auto m = env_.Make(R"({"positionType":1,"width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":43}]}})");
  Detection two;
  two.addFace(7, 10, 10, 1, 1);
  two.addFace(9, 30, 10, 1, 1);
  env_.setTime(0);
  m->updateInstances(two.get());
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  ASSERT_EQ(m->findRecord(9)->state, GX_STATE_PLAYING);
  Detection one;
  one.addFace(9, 30, 10, 1, 1);
  m->updateInstances(one.get());
  ASSERT_EQ(m->findRecord(7), nullptr);
  events_.clear();
  GXInvisibleParam fade;
  const std::pair<int32_t, const GXBaseParam*> changes[] = {{GX_STATE_PAUSED, &play},
                                                            {GX_STATE_INVISIBLE, &fade}};
  for (const auto& change : changes) {
    m->setInstanceState(change.first, change.second, events_, 7);
    EXPECT_EQ(m->findRecord(9)->state, GX_STATE_PLAYING) << change.first;
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(StickerPlaybackTest, HandsWithTheExactActionWord) {
  auto m = env_.Make(R"({"positionType":256,"width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":114}]}})");
  Detection d;
  d.addHand(1, 0x100, {0, 0, 10, 10}, {5, 5});
  d.addHand(2, 0x300, {0, 0, 10, 10}, {5, 5});
  m->updateInstances(d.get());
  // Hand 2 gets only an invisible record, erased again by the next frame.
  ASSERT_NE(m->findRecord(2), nullptr);
  EXPECT_EQ(m->findRecord(2)->state, GX_STATE_INVISIBLE);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 1);
  EXPECT_EQ(m->findRecord(1)->state, GX_STATE_PLAYING);
  Frame(*m, 0, d.get());
  EXPECT_EQ(m->findRecord(2), nullptr);
  const std::vector<GXModuleStateInfo> snapshot = m->getInstanceStates();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0].targetId, 1);
  EXPECT_EQ(snapshot[0].positionType, 0x100u);
  EXPECT_EQ(snapshot[1].targetId, 2);
  EXPECT_EQ(snapshot[1].state, GX_STATE_INVISIBLE);
}

TEST_F(StickerPlaybackTest, AnimalTargetsByIdRange) {
  auto m = env_.Make(R"({"targetType":"CAT","width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":0}]}})");
  std::vector<du_zadero_face_t> faces(2);
  faces[0].face106.ID = 100005;  // a cat
  faces[1].face106.ID = 200005;  // a dog
  faces[0].face106.roll = 30.0f;
  m->setStickerList(faces);
  EXPECT_NE(m->findRecord(100005), nullptr);
  EXPECT_EQ(m->findRecord(200005), nullptr);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 100005);
  const auto* event = dynamic_cast<GXAnimeEvent*>(events_.back().get());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->targetId, -1);
  m->setStickerList({});
  EXPECT_EQ(m->findRecord(100005), nullptr);
  GXEventList frameEvents;
  m->update(0, 64, 48, nullptr, frameEvents, 0, 0.0f);
  ASSERT_EQ(frameEvents.size(), 1u);  // the pending leave event
  EXPECT_EQ(dynamic_cast<GXAnimeEvent*>(frameEvents[0].get())->state, GX_STATE_INVISIBLE);
  EXPECT_EQ(dynamic_cast<GXAnimeEvent*>(frameEvents[0].get())->targetId, -1);
  // A cat that never showed leaves without a word.
  m->setStickerList(faces);
  ASSERT_NE(m->findRecord(100005), nullptr);
  m->setStickerList({});
  GXEventList quiet;
  m->update(0, 64, 48, nullptr, quiet, 0, 0.0f);
  EXPECT_TRUE(quiet.empty());
  // A disabled sticker takes no animal targets.
  m->setEnabled(false);
  m->setStickerList(faces);
  EXPECT_EQ(m->findRecord(100005), nullptr);
}

TEST_F(StickerPlaybackTest, ResetKeepsRecords) {
  auto m = env_.Make(Screen("{}"));
  // Before any target, the sticker reports itself hidden on target 0.
  const std::vector<GXModuleStateInfo> none = m->getInstanceStates();
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].targetId, 0);
  EXPECT_EQ(none[0].state, GX_STATE_INVISIBLE);
  m->updateInstances(nullptr);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  Frame(*m, 0);
  m->resetStates();
  ASSERT_NE(m->findRecord(0), nullptr);
  EXPECT_EQ(m->findRecord(0)->state, GX_STATE_INVISIBLE);
  EXPECT_EQ(m->findRecord(0)->frameIndex, -1);
  // A delayed change waiting at the reset is dropped with it.
  GXPlayingParam later(2, 0.0f, false);
  m->setInstanceState(GX_STATE_PLAYING, &later, events_, -1);
  ASSERT_TRUE(m->findRecord(0)->pending.param);
  m->resetStates();
  for (int i = 1; i <= 4; ++i) Frame(*m, 40.0 * i);
  EXPECT_EQ(m->getTargetFrameIndex(0), -1);
}

// A tile sheet whose tile count is the most negative int plays as an empty
// sheet: the frame arithmetic (count − 1) must not overflow.
TEST_F(StickerPlaybackTest, NegativeTileCountPlaysNothing) {
  auto m = env_.Make(Screen(R"({"allowDiscardFrame":true,
                                "image_tile":{"valid_num":-2147483648,"row":2,"column":4,
                                              "tile_dim":[10,10]}})"));
  env_.setTime(0);
  m->updateInstances(nullptr);
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
  for (double t : {0.0, 40.0, 80.0, 1000.0}) Frame(*m, t);
  ASSERT_NE(m->findRecord(0), nullptr);
  EXPECT_LE(m->getTargetFrameIndex(0), 0);
}

// A package older than 3.0 steps one frame each time the clock has gone 0.8
// of its interval (40 ms without a minimum from the engine) past the time
// the last step was due: steps keep the interval on average whatever the
// caller's rate (a step at 1075 was due at 1080, so the next waits for
// 1112), and a clock two intervals past the due time counts from now. A
// clock starting at 0 steps from 0.
TEST_F(StickerPlaybackTest, LegacyPackageStepsByTheEngineInterval) {
  for (const double start : {1000.0, 0.0}) {
    SCOPED_TRACE(start);
    auto m = env_.Make(Screen("{}"), "pkg", "face", "2.7");
    env_.setTime(start);
    m->updateInstances(nullptr);
    GXPlayingParam play;
    m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
    const struct {
      double t;
      int frame;
    } steps[] = {{0, 0},   {20, 0},  {40, 1},  {60, 1},  {75, 2},  {100, 2}, {110, 2},
                 {115, 3}, {150, 3}, {155, 4}, {300, 5}, {330, 5}, {335, 6}};
    for (const auto& s : steps) {
      Frame(*m, start + s.t);
      EXPECT_EQ(m->getTargetFrameIndex(0), s.frame) << s.t;
    }
  }
}

// A camera switch restarts the clock at 0: a sequence carries on from its
// frame instead of holding it until the clock passes the old time.
TEST_F(StickerPlaybackTest, ClockRestartingAtZeroCarriesOn) {
  const struct {
    const char* name;
    const char* extra;
    const char* version;
    std::vector<std::pair<double, int>> after;  // time, frame
  } cases[] = {
      {"frames kept", "{}", "3.0", {{0, 5}, {40, 6}, {80, 7}}},
      {"discarding", R"({"allowDiscardFrame":true})", "3.0", {{0, 5}, {40, 6}, {80, 7}, {400, 5}}},
      // The restart sets the time of the last step; the next is due 40 ms on.
      {"older package", "{}", "2.7", {{0, 5}, {20, 5}, {40, 6}, {80, 7}, {120, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = Started(100000, GX_STATE_PLAYING, GXPlayingParam(), c.extra, c.version);
    for (int i = 0; i <= 5; ++i) Frame(*m, 100000 + 40.0 * i);
    ASSERT_EQ(m->getTargetFrameIndex(0), 5);
    for (const auto& s : c.after) {
      Frame(*m, s.first);
      EXPECT_EQ(m->getTargetFrameIndex(0), s.second) << s.first;
    }
  }
  // A first frame held for 3 frames: one went by before the restart, the
  // other two follow it at 40 and 80.
  GXFirstFrameParam first;
  first.lastingFrame = 3;
  auto held = Started(100000, GX_STATE_FIRST_FRAME, first);
  const int firstFrame = GX_STATE_FIRST_FRAME;
  const std::pair<double, int> states[] = {
      {100000, firstFrame}, {100040, firstFrame}, {0, firstFrame}, {40, firstFrame},
      {80, GX_STATE_PLAYING}};
  for (const auto& s : states) {
    Frame(*held, s.first);
    EXPECT_EQ(held->findRecord(0)->state, s.second) << s.first;
  }
}

// After the last loop has reported its end, a change to any shown state arms
// the report again: hiding later tells the caller once more.
TEST_F(StickerPlaybackTest, ShownStatesReportTheNextHide) {
  GXFirstFrameParam first;
  GXPauseParam pause;
  GXLastFrameParam last;
  const GXBaseParam* params[] = {nullptr, &first, nullptr, &pause, &last};
  for (const int shown : {GX_STATE_FIRST_FRAME, GX_STATE_PAUSED, GX_STATE_LAST_FRAME}) {
    SCOPED_TRACE(shown);
    events_.clear();
    auto m = env_.Make(Screen(R"({"allowDiscardFrame":true})"));
    env_.setTime(0);
    m->updateInstances(nullptr);
    GXPlayingParam play;
    play.loopCount = 1;
    m->setInstanceState(GX_STATE_PLAYING, &play, events_, -1);
    Frame(*m, 0);
    Frame(*m, 360);  // the last frame of the only loop: its end is reported
    ASSERT_EQ(m->getTargetFrameIndex(0), 9);
    ASSERT_EQ(Anime(GX_STATE_INVISIBLE), 1);
    m->setInstanceState(shown, params[shown], events_, 0);
    EXPECT_EQ(Anime(shown), 1);
    GXInvisibleParam hide;
    m->setInstanceState(GX_STATE_INVISIBLE, &hide, events_, 0);
    EXPECT_EQ(Anime(GX_STATE_INVISIBLE), 2);
  }
}

std::vector<std::pair<int, int>> g_stateCalls;  // (state, target) per module state callback
void RecordStateCall(void*, const char*, int, int state, int, int target, uint64_t) {
  g_stateCalls.emplace_back(state, target);
}

// The caller hears of every change of a face's sticker, and of a face that
// leaves while its sticker shows; a face leaving a hidden sticker says nothing.
TEST_F(StickerPlaybackTest, StateCallbacksFollowTheFaces) {
  g_stateCalls.clear();
  env_.manager->setCallback(GX_CALLBACK_MODULE_STATE, ToAnyCallback(&RecordStateCall));
  auto m = env_.Make(R"({"positionType":1,"width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":43}]}})");
  Detection both, none;
  both.addFace(7, 10, 10, 1, 1);
  both.addFace(9, 30, 10, 1, 1);
  m->updateInstances(both.get());
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 7);
  EXPECT_EQ(g_stateCalls, (std::vector<std::pair<int, int>>{{GX_STATE_PLAYING, 7}}));
  g_stateCalls.clear();
  m->updateInstances(none.get());
  EXPECT_EQ(g_stateCalls, (std::vector<std::pair<int, int>>{{GX_STATE_INVISIBLE, 7}}));
  // A reset reports the stop of a sticker that shows; a hidden one that only
  // waits for a delayed change says nothing.
  m->updateInstances(both.get());
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 9);
  GXPlayingParam later(2, 0.0f, false);
  m->setInstanceState(GX_STATE_PLAYING, &later, events_, 7);
  ASSERT_TRUE(m->findRecord(7)->pending.param);
  g_stateCalls.clear();
  m->resetStates();
  EXPECT_EQ(g_stateCalls, (std::vector<std::pair<int, int>>{{GX_STATE_INVISIBLE, 9}}));
  // So does the module's end: the face whose sticker shows is told, the
  // hidden one is not.
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 7);
  g_stateCalls.clear();
  m.reset();
  EXPECT_EQ(g_stateCalls, (std::vector<std::pair<int, int>>{{GX_STATE_INVISIBLE, 7}}));
  env_.manager->setCallback(GX_CALLBACK_MODULE_STATE, nullptr);
}

std::vector<int> g_frameEvents;  // frame per frame-event callback

// Frame events fire for frames that are drawn: the first and the last of a
// single loop, not the first frame again that the part ends on.
TEST_F(StickerPlaybackTest, FrameEventsFireOnDrawnFrames) {
  g_frameEvents.clear();
  env_.manager->setCallback(GX_CALLBACK_FRAME_EVENT, ToAnyCallback(+[](void*, const char*, int frame) {
                              g_frameEvents.push_back(frame);
                              return 0;
                            }));
  GXPlayingParam once;
  once.loopCount = 1;
  auto m = Started(0, GX_STATE_PLAYING, once, R"({"allowDiscardFrame":true,"fire_frame_events":[0,9]})");
  for (int i = 0; i <= 11; ++i) Frame(*m, 40.0 * i);
  EXPECT_EQ(m->findRecord(0), nullptr);
  EXPECT_EQ(g_frameEvents, (std::vector<int>{0, 9}));
  env_.manager->setCallback(GX_CALLBACK_FRAME_EVENT, nullptr);
}

// A trigger for one hand plays only on that hand, a hand that changes to
// another gesture loses its sticker at once, and a hand that leaves goes.
TEST_F(StickerPlaybackTest, GestureStickersFollowEachHand) {
  auto m = env_.Make(R"({"positionType":256,"width":4,"height":4,
      "position":{"positionX":[{"x":0,"y":0,"index":114}]}})");
  Detection gesture, other, none;
  gesture.addHand(1, 0x100, {0, 0, 10, 10}, {5, 5});
  gesture.addHand(3, 0x100, {20, 0, 30, 10}, {25, 5});
  other.addHand(1, 0x300, {0, 0, 10, 10}, {5, 5});
  other.addHand(3, 0x100, {20, 0, 30, 10}, {25, 5});
  m->updateInstances(gesture.get());
  GXPlayingParam play;
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 1);
  EXPECT_EQ(m->findRecord(1)->state, GX_STATE_PLAYING);
  EXPECT_EQ(m->findRecord(3)->state, GX_STATE_INVISIBLE);
  m->setInstanceState(GX_STATE_PLAYING, &play, events_, 3);
  Frame(*m, 0, gesture.get());
  ASSERT_EQ(m->getTargetFrameIndex(1), 0);
  m->updateInstances(other.get());
  ASSERT_NE(m->findRecord(1), nullptr);
  EXPECT_EQ(m->findRecord(1)->state, GX_STATE_INVISIBLE);
  EXPECT_EQ(m->findRecord(1)->frameIndex, -1);
  EXPECT_EQ(m->findRecord(3)->state, GX_STATE_PLAYING);
  m->updateInstances(none.get());
  EXPECT_EQ(m->findRecord(3), nullptr);
}

// The last-frame state shows the sequence's last image for its lasting
// frames, then hides; a fade-in on the first frame starts at 1/n of full and
// reaches it after n frames.
// The held states count their frames on the clock, then move on: a pause
// of a part not started yet holds frame 0, a last frame held for 0 frames
// stays, a first frame hands over at frame 1. A hold of 1 ends at the first
// update, except for legacy packages, which wait for the frame's image.
TEST_F(StickerPlaybackTest, HeldStatesCountTheirFramesThenMoveOn) {
  struct Shown {
    int state, frame;  // frame -2: no record left
  };
  struct Case {
    const char* name;
    int state, first, second;  // the transition's values
    const char* version;
    Shown shown[4];  // at 0, 40, 80 and 120 ms
  } cases[] = {
      {"pause of 2 before playing", GX_STATE_PAUSED, -1, 2, "3.0", {{3, 0}, {3, 0}, {2, 0}, {2, 1}}},
      {"last frame held for 0 frames", GX_STATE_LAST_FRAME, 0, 0, "3.0", {{4, 9}, {4, 9}, {4, 9}, {4, 9}}},
      {"last frame held for 1 frame", GX_STATE_LAST_FRAME, 1, 0, "3.0", {{5, -2}, {5, -2}, {5, -2}, {5, -2}}},
      {"legacy last frame held for 1 frame", GX_STATE_LAST_FRAME, 1, 0, "2.0", {{4, 9}, {5, -2}, {5, -2}, {5, -2}}},
      {"first frame held for 2 frames", GX_STATE_FIRST_FRAME, 0, 2, "3.0", {{1, 0}, {1, 0}, {2, 1}, {2, 1}}},
      {"legacy first frame held for 1 frame", GX_STATE_FIRST_FRAME, 0, 1, "2.0", {{1, 0}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GXPauseParam pause;
    pause.pauseFrame = c.first;
    pause.lastingFrame = c.second;
    GXLastFrameParam last;
    last.lastingFrame = c.first;
    GXFirstFrameParam first;
    first.fadingFrame = c.first;
    first.lastingFrame = c.second;
    const GXBaseParam& param = c.state == GX_STATE_PAUSED       ? static_cast<const GXBaseParam&>(pause)
                               : c.state == GX_STATE_LAST_FRAME ? static_cast<const GXBaseParam&>(last)
                                                                : static_cast<const GXBaseParam&>(first);
    auto m = Started(0, c.state, param, "{}", c.version);
    for (int i = 0; i < 4; ++i) {
      Frame(*m, 40.0 * i);
      SCOPED_TRACE(40 * i);
      const GX2DStickerInstanceState* record = m->findRecord(0);
      if (c.shown[i].frame == -2) {
        EXPECT_EQ(record, nullptr);
        continue;
      }
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->state, c.shown[i].state);
      EXPECT_EQ(record->frameIndex, c.shown[i].frame);
    }
  }
}

TEST_F(StickerPlaybackTest, LastFrameHoldAndFirstFrameFadeIn) {
  auto m = env_.Make(Screen("{}"));
  env_.setTime(0);
  m->updateInstances(nullptr);
  GXLastFrameParam last;
  last.lastingFrame = 2;
  m->setInstanceState(GX_STATE_LAST_FRAME, &last, events_, -1);
  Frame(*m, 0);
  EXPECT_EQ(m->getTargetFrameIndex(0), 9);
  Frame(*m, 40);
  EXPECT_EQ(m->getTargetFrameIndex(0), 9);
  Frame(*m, 80);
  EXPECT_EQ(m->findRecord(0), nullptr);

  auto f = env_.Make(Screen("{}"));
  env_.setTime(0);
  f->updateInstances(nullptr);
  GXFirstFrameParam first;
  first.fadingFrame = 4;
  f->setInstanceState(GX_STATE_FIRST_FRAME, &first, events_, -1);
  const float alpha[] = {0.25f, 0.5f, 0.75f, 1, 1};
  for (int i = 0; i < 5; ++i) {
    Frame(*f, 40.0 * i);
    EXPECT_EQ(f->getTargetFrameIndex(0), 0) << i;
    EXPECT_FLOAT_EQ(f->getTargetAlpha(0), alpha[i]) << i;
  }
}

}  // namespace
