#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/module/module_instance_state.h"
#include "log_capture.h"

namespace {

using namespace dovoradad::ar::effect;

GXPlayingParam Playing(int loop, int delayFrames = 0) {
  GXPlayingParam p;
  p.loopCount = loop;
  p.delayFrames = delayFrames;
  return p;
}

GXPauseParam Pause(int frame, int lasting) {
  GXPauseParam p;
  p.pauseFrame = frame;
  p.lastingFrame = lasting;
  return p;
}

GXModuleInstanceState Made(int state, int frames, float interval = 0.0f) {
  GXModuleInstanceState s;
  s.init(0, state, frames);
  s.setFrameInterval(interval);
  return s;
}

// Steps twice (unclocked steps, or the given elapsed times): no event on the
// first, an event of `state` on the second.
void ExpectEventOnSecondStep(GXModuleInstanceState& s, int state, float first = 0.0f, float second = 0.0f) {
  EXPECT_FALSE(s.step(1, first));
  auto event = s.step(2, second);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->state, state);
}

TEST(ModuleInstanceStateTest, TargetFps) {
  const struct {
    float fps;
    float interval;
  } cases[] = {{0.0f, 40.0f}, {25.0f, 40.0f}, {30.0f, 33.333332f}};
  for (const auto& c : cases) {
    GXModuleInstanceState s;
    s.setTargetFPS(c.fps);
    EXPECT_FLOAT_EQ(s.getFrameInterval(), c.interval) << c.fps;
  }
}

TEST(ModuleInstanceStateTest, ApplyNowDelaysAndRepeats) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  const GXPlayingParam play = Playing(2);
  auto event = s.applyTransition(GX_STATE_PLAYING, &play, 10);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->moduleId, -1);
  EXPECT_EQ(event->state, GX_STATE_PLAYING);
  EXPECT_EQ(s.getMaxLoops(), 2);
  // Already playing, nothing armed: no event, loop settings kept.
  const GXPlayingParam other = Playing(7);
  EXPECT_FALSE(s.applyTransition(GX_STATE_PLAYING, &other, 10));
  EXPECT_EQ(s.getMaxLoops(), 2);
  EXPECT_FALSE(s.applyTransition(GX_STATE_PLAYING, nullptr, 10));
  EXPECT_FALSE(s.applyTransition(GX_STATE_PAUSED, nullptr, 10));
  EXPECT_EQ(s.getState(), GX_STATE_PLAYING);
  const std::string log = dz_test::CapturedLog([&] { EXPECT_FALSE(s.applyTransition(9, &play, 10)); });
  EXPECT_EQ(log, dz_test::ErrorLine("unkown state: 9"));
  EXPECT_EQ(s.getState(), GX_STATE_PLAYING);
}

TEST(ModuleInstanceStateTest, FrameDelayAppliesOnTheStepAfterItCountsDown) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  const GXPlayingParam play = Playing(0, 2);
  EXPECT_FALSE(s.applyTransition(GX_STATE_PLAYING, &play, 10));
  EXPECT_TRUE(s.hasPendingChange());
  EXPECT_FALSE(s.step(1, 0));
  EXPECT_FALSE(s.step(2, 0));
  auto event = s.step(3, 0);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->state, GX_STATE_PLAYING);
  EXPECT_FALSE(s.hasPendingChange());
}

TEST(ModuleInstanceStateTest, TimeDelay) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  GXPlayingParam play = Playing(0);
  play.useTime = true;
  play.delayTime = 100.0f;
  s.applyTransition(GX_STATE_PLAYING, &play, 10);
  EXPECT_FALSE(s.step(1, 40));
  EXPECT_FLOAT_EQ(s.getPendingParam()->delayTime, 60.0f);
  EXPECT_FALSE(s.step(2, 40));
  // Elapsed times that are negative or not finite count nothing.
  for (float bad : {-1000.0f, std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::infinity()})
    EXPECT_FALSE(s.step(3, bad));
  EXPECT_FLOAT_EQ(s.getPendingParam()->delayTime, 20.0f);
  EXPECT_TRUE(s.step(4, 40));
  EXPECT_EQ(s.getState(), GX_STATE_PLAYING);
  // As a frame delay, a time delay counted down to exactly 0 applies on the
  // next step: 80 ms at 40 ms a step waits two steps, as 2 frames do.
  GXModuleInstanceState exact = Made(GX_STATE_INVISIBLE, 10);
  play.delayTime = 80.0f;
  exact.applyTransition(GX_STATE_PLAYING, &play, 10);
  EXPECT_FALSE(exact.step(1, 40));
  EXPECT_FALSE(exact.step(2, 40));
  EXPECT_TRUE(exact.step(3, 40));
}

TEST(ModuleInstanceStateTest, ArmedChangeAgainstNewRequests) {
  GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10);
  GXPauseParam pause = Pause(-1, 0);
  pause.delayFrames = 3;
  s.applyTransition(GX_STATE_PAUSED, &pause, 10);
  s.step(1, 0);
  // The same state again is ignored and the armed change keeps counting.
  EXPECT_FALSE(s.applyTransition(GX_STATE_PAUSED, &pause, 10));
  EXPECT_EQ(s.getPendingParam()->delayFrames, 2);
  // Another state drops it and, without delay, applies at once.
  GXInvisibleParam hide;
  auto event = s.applyTransition(GX_STATE_INVISIBLE, &hide, 10);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->state, GX_STATE_INVISIBLE);
  EXPECT_FALSE(s.hasPendingChange());
  EXPECT_EQ(s.getPendingState(), GX_STATE_INVISIBLE);
}

TEST(ModuleInstanceStateTest, ArmedFirstFrameCountsItsFirstFrameInTheSameStep) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  GXFirstFrameParam first;
  first.lastingFrame = 1;
  first.delayFrames = 1;
  s.applyTransition(GX_STATE_FIRST_FRAME, &first, 10);
  ExpectEventOnSecondStep(s, GX_STATE_PLAYING);
}

TEST(ModuleInstanceStateTest, LoopsWithoutClock) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  const GXPlayingParam play = Playing(2);
  std::shared_ptr<GXAnimeEvent> last;
  // Played again after it ended, it counts its loops from the start.
  for (const char* run : {"first", "again"}) {
    SCOPED_TRACE(run);
    s.applyTransition(GX_STATE_PLAYING, &play, 10);
    EXPECT_EQ(s.getLoopCount(), 0);
    int steps = 0;
    while (s.getState() == GX_STATE_PLAYING && steps < 100) {
      last = s.step(++steps, 0);
      s.advanceFrame();
    }
    ASSERT_TRUE(last);
    EXPECT_EQ(last->state, GX_STATE_INVISIBLE);
    EXPECT_EQ(s.getLoopCount(), 2);
    EXPECT_EQ(s.getFrameIndex(), 0);
    EXPECT_EQ(steps, 21);  // 10 frames twice, the wrap seen on the next step
  }
}

// Unclocked, the next frame is the one after the current, wrapping.
TEST(ModuleInstanceStateTest, NextFrameWithoutClock) {
  GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10);
  const GXPlayingParam play = Playing(0);
  s.applyTransition(GX_STATE_PLAYING, &play, 10);
  for (int i = 0; i < 3; ++i) s.advanceFrame();
  EXPECT_EQ(s.getNextFrameIndex(), 4);
  for (int i = 3; i < 9; ++i) s.advanceFrame();
  EXPECT_EQ(s.getNextFrameIndex(), 0);
}

// A clocked animation that ends its loops rests on frame 0, as an unclocked
// one does; played again after it was hidden, its clock starts again, while
// a pause keeps it.
TEST(ModuleInstanceStateTest, ClockedPlayingEndsOnFrameZeroAndRestartsItsClock) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 4, 40.0f);
  const GXPlayingParam once = Playing(1);
  s.applyTransition(GX_STATE_PLAYING, &once, 4);
  int steps = 0;
  while (s.getState() == GX_STATE_PLAYING && steps < 20) {
    s.step(++steps, 40.0f);
    s.advanceFrame();
  }
  EXPECT_EQ(s.getState(), GX_STATE_INVISIBLE);
  EXPECT_EQ(s.getFrameIndex(), 0);
  GXModuleInstanceState clocked = Made(GX_STATE_INVISIBLE, 10, 40.0f);
  const GXPlayingParam play = Playing(0);
  clocked.applyTransition(GX_STATE_PLAYING, &play, 10);
  for (int i = 1; i <= 5; ++i) {
    clocked.step(i, 40.0f);
    clocked.advanceFrame();
  }
  ASSERT_EQ(clocked.getFrameIndex(), 5);
  GXInvisibleParam hide;
  clocked.applyTransition(GX_STATE_INVISIBLE, &hide, 10);
  clocked.applyTransition(GX_STATE_PLAYING, &play, 10);
  clocked.step(6, 40.0f);
  EXPECT_EQ(clocked.getNextFrameIndex(), 1);
  const GXPauseParam pause = Pause(-1, 0);
  clocked.advanceFrame();
  clocked.applyTransition(GX_STATE_PAUSED, &pause, 10);
  clocked.applyTransition(GX_STATE_PLAYING, &play, 10);
  clocked.step(7, 40.0f);
  EXPECT_EQ(clocked.getNextFrameIndex(), 2);
}

// A step of several frames' time skips to the frame due when frames may be
// discarded, else moves one frame on, even for a step of just two frames.
TEST(ModuleInstanceStateTest, ClockedPlayingFollowsOrSkips) {
  for (const bool discard : {false, true})
    for (const int frames : {5, 2}) {
      SCOPED_TRACE(testing::Message() << "discard " << discard << ", " << frames << " frames");
      GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10, 40.0f);
      s.setAllowDiscardFrame(discard);
      const GXPlayingParam play = Playing(0);
      s.applyTransition(GX_STATE_PLAYING, &play, 10);
      s.step(1, 40.0f * frames);
      EXPECT_EQ(s.getNextFrameIndex(), discard ? frames : 1);
      s.advanceFrame();
      EXPECT_EQ(s.getFrameIndex(), discard ? frames : 1);
    }
}

// A frame is due once its interval has begun: 10 ms into the first 40 ms
// interval the second frame is due.
TEST(ModuleInstanceStateTest, AFrameIsDueOnceItsIntervalHasBegun) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10, 40.0f);
  s.setAllowDiscardFrame(true);
  const GXPlayingParam play = Playing(0);
  s.applyTransition(GX_STATE_PLAYING, &play, 10);
  const struct {
    float elapsed;
    int next;
  } steps[] = {{10, 1}, {30, 1}, {1, 2}, {39, 2}, {1, 3}};
  int frame = 1;
  for (const auto& step : steps) {
    s.step(frame++, step.elapsed);
    EXPECT_EQ(s.getNextFrameIndex(), step.next) << "frame " << frame;
  }
}

// After a pause of two weeks (1.2e9 ms, whole loops of 4 frames of 40 ms)
// a discarding animation still steps on with each frame's 40 ms.
TEST(ModuleInstanceStateTest, ClockedPlayingStepsOnAfterAVeryLongPause) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 4, 40.0f);
  s.setAllowDiscardFrame(true);
  const GXPlayingParam play = Playing(0);
  s.applyTransition(GX_STATE_PLAYING, &play, 4);
  s.step(1, 1.2e9f);
  EXPECT_EQ(s.getNextFrameIndex(), 0);
  for (int i = 1; i <= 3; ++i) {
    s.step(1 + i, 40.0f);
    EXPECT_EQ(s.getNextFrameIndex(), i);
  }
}

TEST(ModuleInstanceStateTest, ClockedLastingFrames) {
  GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10, 40.0f);
  GXLastFrameParam last;
  last.lastingFrame = 3;
  s.applyTransition(GX_STATE_LAST_FRAME, &last, 10);
  EXPECT_EQ(s.getFrameIndex(), 9);
  EXPECT_FALSE(s.step(1, 1000.0f));  // without discarding, one frame per step
  EXPECT_FALSE(s.step(2, 1.0f));
  auto event = s.step(3, 1.0f);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->state, GX_STATE_INVISIBLE);
}

TEST(ModuleInstanceStateTest, PauseFramesAndLastFrameOfEmptyAnimation) {
  const struct {
    int pauseFrame;
    int index;
  } cases[] = {{-1, 4}, {3, 3}, {0, 0}};
  for (const auto& c : cases) {
    GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10);
    for (int i = 0; i < 4; ++i) s.advanceFrame();
    const GXPauseParam pause = Pause(c.pauseFrame, 0);
    s.applyTransition(GX_STATE_PAUSED, &pause, 10);
    EXPECT_EQ(s.getFrameIndex(), c.index) << c.pauseFrame;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(s.step(i, 0));  // lastingFrame 0 holds
  }
  GXModuleInstanceState empty = Made(GX_STATE_PLAYING, 0);
  EXPECT_EQ(empty.getNextFrameIndex(), 0);
  GXLastFrameParam last;
  empty.applyTransition(GX_STATE_LAST_FRAME, &last, 0);
  EXPECT_EQ(empty.getFrameIndex(), 0);
  // Playing an empty animation shows frame 0 too, with or without a clock.
  for (const float interval : {0.0f, 40.0f}) {
    GXModuleInstanceState none = Made(GX_STATE_INVISIBLE, 10, interval);
    const GXPlayingParam play = Playing(0);
    ASSERT_TRUE(none.applyTransition(GX_STATE_PLAYING, &play, 0));
    EXPECT_FALSE(none.step(1, 100.0f));
    EXPECT_EQ(none.getNextFrameIndex(), 0) << interval;
  }
}

TEST(ModuleInstanceStateTest, EachHeldStateCountsItsOwnFrames) {
  // Unclocked: a second pause lasts its frames again.
  GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10);
  const GXPauseParam pause = Pause(-1, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(s.applyTransition(GX_STATE_PAUSED, &pause, 10));
    ExpectEventOnSecondStep(s, GX_STATE_PLAYING);
  }
  // Clocked, frames may be skipped: 3 frames of 40 ms are due after 120 ms.
  GXModuleInstanceState clocked = Made(GX_STATE_PLAYING, 10, 40.0f);
  clocked.setAllowDiscardFrame(true);
  GXLastFrameParam last;
  last.lastingFrame = 3;
  clocked.applyTransition(GX_STATE_LAST_FRAME, &last, 10);
  ExpectEventOnSecondStep(clocked, GX_STATE_INVISIBLE, 80.0f, 40.0f);
}

TEST(ModuleInstanceStateTest, InactiveInstanceNeitherCountsNorShows) {
  GXModuleInstanceState s = Made(GX_STATE_INVISIBLE, 10);
  const GXPlayingParam play = Playing(0, 1);
  s.applyTransition(GX_STATE_PLAYING, &play, 10);
  s.setActive(false);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(s.step(i, 40));
  EXPECT_EQ(s.getLastFrameNumber(), 4);
  EXPECT_EQ(s.getPendingParam()->delayFrames, 1);
  s.setActive(true);
  s.step(5, 0);
  EXPECT_TRUE(s.step(6, 0));
  s.setActive(false);
  EXPECT_FALSE(s.isVisible());
}

TEST(ModuleInstanceStateTest, ResetReturnsToInvisible) {
  GXModuleInstanceState s = Made(GX_STATE_PLAYING, 10);
  s.advanceFrame();
  GXInvisibleParam hide;
  hide.delayFrames = 5;
  s.applyTransition(GX_STATE_INVISIBLE, &hide, 10);
  s.reset();
  EXPECT_EQ(s.getState(), GX_STATE_INVISIBLE);
  EXPECT_FALSE(s.hasPendingChange());
  EXPECT_EQ(s.getFrameIndex(), 0);
  EXPECT_FALSE(s.isVisible());
}

TEST(PendingStateChangeTest, ScheduleCopiesIntoTheStateClass) {
  GXPlayingParam source = Playing(4, 2);
  source.fadingFrame = 3;
  PendingStateChange pending;
  pending.schedule(GX_STATE_PAUSED, &source, 12.5);
  EXPECT_EQ(pending.state, GX_STATE_PAUSED);
  EXPECT_DOUBLE_EQ(pending.startTime, 12.5);
  const auto* pause = dynamic_cast<const GXPauseParam*>(pending.param.get());
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->pauseFrame, 3);
  EXPECT_EQ(pause->lastingFrame, 4);
  EXPECT_EQ(pause->delayFrames, 2);
  GXInvisibleParam other;
  other.delayFrames = 9;
  pending.schedule(42, &other, 13.0);
  EXPECT_EQ(pending.param->delayFrames, 9);
  EXPECT_TRUE(dynamic_cast<const GXPauseParam*>(pending.param.get()));
  pending.schedule(GX_STATE_PLAYING, nullptr, 14.0);
  EXPECT_DOUBLE_EQ(pending.startTime, 13.0);
  // The last frame lasts the source's first value.
  pending.schedule(GX_STATE_LAST_FRAME, &source, 15.0);
  const auto* last = dynamic_cast<const GXLastFrameParam*>(pending.param.get());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->lastingFrame, 3);
}

}  // namespace
