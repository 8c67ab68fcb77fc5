/*
 * Copies playback parameter records through their base class and checks that nothing is lost.
 * CloneOf clones a record by way of GXBaseParam, compares the class and the base fields, and hands
 * back the copy as its derived type, so that a test can go on to check the fields that class adds.
 * A second test pins the values of a default-constructed record.
 */
#include "effect/playback_params.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace dovoradad::ar::effect;

// Clones a record and checks that class and base fields survive.
template <typename Param>
std::unique_ptr<Param> CloneOf(const Param& param) {
  const GXBaseParam& base = param;
  std::unique_ptr<GXBaseParam> copy(base.clone());
  // typeid gives the class of the object only through a reference; on the pointer it would name
  // the pointer type.
  const GXBaseParam& copied = *copy;
  EXPECT_EQ(typeid(copied), typeid(Param));
  EXPECT_NE(copy.get(), &base);
  EXPECT_EQ(copy->delayFrames, param.delayFrames);
  EXPECT_EQ(copy->delayTime, param.delayTime);
  EXPECT_EQ(copy->useTime, param.useTime);
  // copy gives up the record before the new pointer takes it, so it has one owner and is deleted
  // once.
  return std::unique_ptr<Param>(static_cast<Param*>(copy.release()));
}

TEST(PlaybackParams, CloneKeepsClassAndFields) {
  GXFirstFrameParam first(3, 0.0f, false);
  first.fadingFrame = 4;
  first.lastingFrame = 5;
  auto first_copy = CloneOf(first);
  EXPECT_EQ(first_copy->fadingFrame, 4);
  EXPECT_EQ(first_copy->lastingFrame, 5);

  GXPlayingParam playing(0, 250.5f, true);
  playing.fadingFrame = 6;
  playing.loopCount = 7;
  auto playing_copy = CloneOf(playing);
  EXPECT_EQ(playing_copy->fadingFrame, 6);
  EXPECT_EQ(playing_copy->loopCount, 7);

  GXPauseParam pause;
  pause.lastingFrame = 30;
  auto pause_copy = CloneOf(pause);
  // pauseFrame is not set above, so the copy must show the default of -1.
  EXPECT_EQ(pause_copy->pauseFrame, -1);
  EXPECT_EQ(pause_copy->lastingFrame, 30);

  GXLastFrameParam last(9, 0.0f, false);
  last.lastingFrame = 11;
  EXPECT_EQ(CloneOf(last)->lastingFrame, 11);

  GXInvisibleParam invisible(1, 2.0f, true);
  invisible.fadingFrame = 12;
  EXPECT_EQ(CloneOf(invisible)->fadingFrame, 12);

  // A clone of a clone through the base stays of the same class.
  std::unique_ptr<GXBaseParam> twice(pause_copy->clone());
  const GXBaseParam& copiedTwice = *twice;
  EXPECT_EQ(typeid(copiedTwice), typeid(GXPauseParam));
}

TEST(PlaybackParams, DefaultsAreZeroDelays) {
  GXLastFrameParam last;
  EXPECT_EQ(last.delayFrames, 0);
  EXPECT_EQ(last.delayTime, 0.0f);
  EXPECT_FALSE(last.useTime);
  EXPECT_EQ(last.lastingFrame, 0);
}

}  // namespace
