/*
 * Plays sounds from small in-memory packages and checks the load, play, pause, resume, stop and
 * unload requests that reach the application's callbacks, along with the state each module
 * reports. Load builds a zip, gives it to the zip manager and lets the package manager create the
 * sound modules; Set asks for a state change, and Update runs whole frames in which loading,
 * delays and timed pauses progress. Time comes from the clock in owner_, which only the tests
 * move. A sound is found by its package name and file name joined with "___".
 */
#include <gtest/gtest.h>

#include "effect/module/inside_sound_module.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::CallbackRecord;
using Lines = std::vector<std::string>;

// Sound lines of a record.
Lines SoundLines(const CallbackRecord& record) {
  Lines lines;
  // rfind from position 0 can match only at the start, which makes it a prefix test. Lines of
  // other callbacks are dropped and the order is kept.
  for (const std::string& line : record.lines)
    if (line.rfind("sound ", 0) == 0) lines.push_back(line);
  return lines;
}

class SoundModuleTest : public ::testing::Test {
 protected:
  // Loads the package "name" whose files are the sounds, then reads the
  // sound parts of the description.
  int Load(const std::string& name, const Json& description,
           const std::vector<std::pair<std::string, std::string>>& files) {
    // The archive's own JSON is only a stub. The sound parts come from the description handed
    // straight to PackageReader, so a test can list a file that the zip does not hold.
    dz_test::Members members{{name + "/" + name + ".json", R"({"stickerType":"sound"})"}};
    for (const auto& f : files) members.push_back({name + "/" + f.first, f.second});
    std::string loaded;
    EXPECT_EQ(zip_.LoadPackageFromBuffer(dz_test::ToBuffer(dz_test::ZipOf(members)), loaded, 1, -1.0f), 0);
    EXPECT_EQ(loaded, name);
    return manager_.PackageReader(description, name);
  }
  GXInsideSoundModule* Sound(const std::string& soundName) {
    return static_cast<GXInsideSoundModule*>(manager_.getModule(manager_.findSoundModule(soundName)));
  }
  void Update(int times = 1) {
    // Each frame moves the clock by 40 ms, the same step that updateModules is given.
    for (int i = 0; i < times; ++i) UpdateAt(owner_.clockMs + 40.0);
  }
  // One frame with the clock at `ms`.
  void UpdateAt(double ms) {
    // The clock moves before the manager runs, so the whole frame sees the new time. The steps
    // then run in a fixed order, with an empty list of changes; the collected sound events are
    // thrown away here.
    owner_.clockMs = ms;
    manager_.collectSoundEvents();
    manager_.prepareModules(nullptr);
    std::vector<GXStateChange> none;
    manager_.applyStateChanges(none);
    manager_.updateModules(++frame_, 8, 8, nullptr, 0, 0, false, 40.0f);
  }
  int Set(GXInsideSoundModule* sound, int state, const GXBaseParam* param) {
    GXEventList events;
    return sound->setInstanceState(state, param, events, 0);
  }

  CallbackRecord record_;
  dovoradad::ZipManager zip_;
  dz_test::TestOwner owner_;
  // The manager holds pointers to owner_ and zip_ and reports into record_, so it is declared
  // after them and destroyed before them.
  GXPackageManager manager_{&owner_, &zip_, nullptr};
  int frame_ = 0;
};

TEST_F(SoundModuleTest, PlayPauseResumeAndDestruction) {
  dz_test::RecordCallbacks(manager_, &record_);
  Load("song", {{"soundParts", {{"s", {{"name", "beep.mp3"}}}}}}, {{"beep.mp3", "BEEP"}});
  GXInsideSoundModule* sound = Sound("song___beep.mp3");
  ASSERT_TRUE(sound);
  // Sound modules ignore a z position: it still reads 0.
  sound->setZPosition(7);
  EXPECT_EQ(sound->getZPosition(), 0);
  // This frame loads the file, which is why the load line comes before the play line.
  Update();
  GXPlayingParam play;
  play.loopCount = 3;
  EXPECT_EQ(Set(sound, GX_STATE_PLAYING, &play), 0);
  Update();
  GXPauseParam pause;
  EXPECT_EQ(Set(sound, GX_STATE_PAUSED, &pause), 0);
  Update(3);  // lastingFrame 0 stays paused
  // Resuming a paused sound needs no parameter, while starting one that is not paused does.
  EXPECT_EQ(Set(sound, GX_STATE_PLAYING, nullptr), 0);
  Update(2);
  EXPECT_EQ(SoundLines(record_), (Lines{"sound load song___beep.mp3 BEEP",
                                        "sound play song___beep.mp3 3",
                                        "sound pause song___beep.mp3",
                                        "sound resume song___beep.mp3"}));
  EXPECT_EQ(sound->getInstanceStates()[0].state, GX_STATE_PLAYING);
  record_.lines.clear();
  // Removing the package while the sound plays must stop it before unloading it.
  manager_.removePackage(sound->getPackageId());
  EXPECT_EQ(SoundLines(record_), (Lines{"sound stop song___beep.mp3", "sound unload song___beep.mp3"}));
}

TEST_F(SoundModuleTest, StartingOneSoundEndsTheOthers) {
  dz_test::RecordCallbacks(manager_, &record_);
  Load("duo", {{"soundParts", {{"a", {{"name", "a.mp3"}}}, {"b", {{"name", "b.mp3"}}}}}},
       {{"a.mp3", "A"}, {"b.mp3", "B"}});
  GXInsideSoundModule* a = Sound("duo___a.mp3");
  GXInsideSoundModule* b = Sound("duo___b.mp3");
  GXPlayingParam play;
  Set(a, GX_STATE_PLAYING, &play);
  Update();
  record_.lines.clear();
  GXEventList events;
  // The other sound ends inside this call, before any frame runs: its state and the stop line are
  // checked at once. Its end event does not go into the caller's list but waits for
  // collectSoundEvents, and it carries GX_STATE_LAST_FRAME although the module itself is already
  // invisible.
  b->setInstanceState(GX_STATE_PLAYING, &play, events, 0);
  EXPECT_EQ(a->getSoundState(), GX_STATE_INVISIBLE);
  EXPECT_EQ(SoundLines(record_), (Lines{"sound stop duo___a.mp3"}));
  // The frame's events: a's end (state 4) then b's start, seen next frame.
  const GXEventList collected = manager_.collectSoundEvents();
  ASSERT_EQ(collected.size(), 1u);
  const auto& end = static_cast<GXAnimeEvent&>(*collected[0]);
  EXPECT_EQ(end.moduleId, a->getModuleId());
  EXPECT_EQ(end.state, GX_STATE_LAST_FRAME);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(static_cast<GXAnimeEvent&>(*events[0]).state, GX_STATE_PLAYING);
  // The application reports b finished.
  manager_.notifySoundDone("duo___b.mp3");
  // An unknown name is ignored. The report for b is checked after one more frame.
  manager_.notifySoundDone("nobody");
  Update();
  EXPECT_EQ(b->getSoundState(), GX_STATE_INVISIBLE);
}

TEST_F(SoundModuleTest, DelaysAndTimedPauses) {
  dz_test::RecordCallbacks(manager_, &record_);
  Load("d", {{"soundParts", {{"s", {{"name", "s.mp3"}}}}}}, {{"s.mp3", "S"}});
  GXInsideSoundModule* sound = Sound("d___s.mp3");
  Update();  // loaded
  GXPlayingParam delayed;
  delayed.delayFrames = 2;
  Set(sound, GX_STATE_PLAYING, &delayed);
  int updates = 0;
  // The cap of 10 keeps a sound that never starts from hanging the test. A delay of 2 frames takes
  // 4 updates here.
  while (sound->getSoundState() != GX_STATE_PLAYING && updates < 10) {
    Update();
    ++updates;
  }
  EXPECT_EQ(updates, 4);
  const struct {
    // A positive count resumes after that many updates; 0 and negative counts hold until the sound
    // is resumed by hand.
    int lasting;
    int updatesToResume;  // 0: stays paused
  } pauses[] = {{1, 1}, {3, 3}, {0, 0}, {-2, 0}};
  for (const auto& p : pauses) {
    GXPauseParam pause;
    pause.lastingFrame = p.lasting;
    Set(sound, GX_STATE_PAUSED, &pause);
    int n = 0;
    while (sound->getSoundState() == GX_STATE_PAUSED && n < 6) {
      Update();
      ++n;
    }
    EXPECT_EQ(sound->getSoundState() == GX_STATE_PLAYING ? n : 0, p.updatesToResume) << p.lasting;
    // Pauses that hold are resumed here so that the next row starts from a playing sound.
    if (sound->getSoundState() == GX_STATE_PAUSED) Set(sound, GX_STATE_PLAYING, nullptr);
  }
}

// A start delayed by 100 ms plays once the clock is more than 100 ms past
// the time it was asked for.
TEST_F(SoundModuleTest, DelayByTimeCountsFromTheRequest) {
  // The delay has to be exceeded, not just reached: asked for at 1000, the frame at 1100 still
  // waits and the one at 1101 plays. When the clock falls back to 0, counting starts again from
  // there and the 40 ms already waited are lost; if they were kept, the frame at 60 would reach
  // 100 and the one at 100 would play too early.
  const struct {
    const char* name;
    double requested;
    std::vector<double> waiting;  // frames that keep it waiting
    double plays;
  } cases[] = {
      {"a clock starting at 0", 0, {40, 80, 100}, 120},
      {"a clock in the thousands", 1000, {1040, 1100}, 1101},
      {"a clock restarting at 0 on the way", 1000, {1040, 0, 60, 100}, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index makes a new package name, p0 to p2, as the three packages share one manager.
    const std::string package = std::string("p") + std::to_string(&c - cases);
    Load(package, {{"soundParts", {{"s", {{"name", "s.mp3"}}}}}}, {{"s.mp3", "S"}});
    GXInsideSoundModule* sound = Sound(package + "___s.mp3");
    ASSERT_TRUE(sound);
    // Brings the clock to the time of the request before the change is asked for.
    UpdateAt(c.requested);
    GXPlayingParam delayed(0, 100.0f, true);
    Set(sound, GX_STATE_PLAYING, &delayed);
    for (const double t : c.waiting) {
      UpdateAt(t);
      EXPECT_NE(sound->getSoundState(), GX_STATE_PLAYING) << t;
    }
    UpdateAt(c.plays);
    EXPECT_EQ(sound->getSoundState(), GX_STATE_PLAYING);
  }
}

TEST_F(SoundModuleTest, LoopsByPackageVersion) {
  dz_test::RecordCallbacks(manager_, &record_);
  Load("old", {{"version", "2.0"}, {"soundParts", {{"s", {{"name", "s.mp3"}, {"triggerLoop", 3}}}}}},
       {{"s.mp3", "S"}});
  Load("new", {{"version", "3.0"}, {"soundParts", {{"s", {{"name", "s.mp3"}, {"triggerLoop", 3}}}}}},
       {{"s.mp3", "N"}});
  GXPlayingParam play;
  play.loopCount = 5;
  Set(Sound("old___s.mp3"), GX_STATE_PLAYING, &play);
  // Starting the second sound ends the first, so the first needs its own frame to send its play
  // line.
  Update();
  Set(Sound("new___s.mp3"), GX_STATE_PLAYING, &play);
  Update();
  const Lines lines = SoundLines(record_);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "sound play old___s.mp3 3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "sound play new___s.mp3 5"), lines.end());
}

TEST_F(SoundModuleTest, FileNamesAndFailedExtraction) {
  dz_test::RecordCallbacks(manager_, &record_);
  // A package name holding "___" still names its file right.
  Load("a___b", {{"soundParts", {{"s", {{"name", "s.mp3"}}}, {"m", {{"name", "missing.mp3"}}}}}},
       {{"s.mp3", "S"}});
  std::string log = dz_test::CapturedLog([&] { Update(); });
  EXPECT_EQ(SoundLines(record_), (Lines{"sound load a___b___s.mp3 S"}));
  EXPECT_NE(log.find("sound file not extracted: a___b/missing.mp3"), std::string::npos);
  log = dz_test::CapturedLog([&] { Update(3); });
  EXPECT_EQ(log, "");  // retried quietly
  GXPlayingParam play;
  GXInsideSoundModule* missing = Sound("a___b___missing.mp3");
  // Asking a sound whose file never loaded to play must not send a play line.
  Set(missing, GX_STATE_PLAYING, &play);
  Update();
  const Lines lines = SoundLines(record_);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("sound play", 0) == 0; }),
            0);
}

TEST_F(SoundModuleTest, ChangesWithoutParameters) {
  Load("p", {{"soundParts", {{"s", {{"name", "s.mp3"}}}}}}, {{"s.mp3", "S"}});
  GXInsideSoundModule* sound = Sound("p___s.mp3");
  // The rows share one module, so their order matters: GX_STATE_FIRST_FRAME is accepted without a
  // parameter, and the refused change after it leaves that state in place for the last check. Only
  // the pause message lacks the final full stop.
  const struct {
    int state;
    int result;
    const char* log;
  } cases[] = {{GX_STATE_PLAYING, -1, "Invalid param type."},
               {GX_STATE_PAUSED, -1, "Invalid param type"},
               {GX_STATE_FIRST_FRAME, 0, ""},
               {GX_STATE_INVISIBLE, -1, "Invalid param type."}};
  for (const auto& c : cases) {
    int result = 0;
    const std::string log = dz_test::CapturedLog([&] { result = Set(sound, c.state, nullptr); });
    EXPECT_EQ(result, c.result) << c.state;
    EXPECT_EQ(log, std::string(c.log).empty() ? "" : dz_test::ErrorLine(c.log)) << c.state;
  }
  // A disabled module ignores changes.
  sound->setEnabled(false);
  GXPlayingParam play;
  // The ignored change still returns 0, so a caller cannot tell from the result that nothing
  // happened.
  EXPECT_EQ(Set(sound, GX_STATE_PLAYING, &play), 0);
  EXPECT_EQ(sound->getSoundState(), GX_STATE_FIRST_FRAME);
}

}  // namespace
