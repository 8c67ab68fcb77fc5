// What the export tests hand the library, as an application would: packages
// built in memory (stored zip archives, a PNG of one colour, a sticker and
// sound package) and one 16 x 16 frame through a sticker or effect handle.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "du_zadero_human_action.h"

namespace dz_exports {

using Members = std::vector<std::pair<std::string, std::string>>;

// A zip archive of stored members.
std::string StoredZip(const Members& members);

// A side x side PNG of one opaque colour.
std::string ColourPng(int side, unsigned char r, unsigned char g, unsigned char b);

// A whole-frame red sticker "s" (a frame event on each of its frames) and
// a sound "tune" in package "pkg", driven by custom events: 1 shows both, 2
// pauses the sound for two frames, 4 hides both.
const std::string& ScreenAndSoundPackage();

// One face in the middle of a kFaceSide x kFaceSide frame holding `actions`:
// its rectangle (8, 8)-(24, 24), its points on a grid at (10, 10), point 46
// at (16, 16).
constexpr int kFaceSide = 32;
du_zadero_face_t CentredFace(uint64_t actions);
// One such frame with the detection through a sticker or effect handle:
// the call's code.
int StickerFaceFrame(void* handle, du_zadero_human_action_t* detection, unsigned int in,
                     unsigned int out);
int EffectFaceFrame(void* handle, du_zadero_human_action_t* detection, unsigned int in,
                    unsigned int out);

// A sticker or effect handle with the package of these bytes added, or null
// (nothing left behind) when either call fails.
void* StickerWithPackage(const std::string& zip);
void* EffectWithPackage(const std::string& zip);

// One 16 x 16 frame from texture in to texture out with a custom event and
// no detection: the call's code.
int StickerFrame(void* handle, int event, unsigned int in, unsigned int out);
int EffectFrame(void* handle, int event, unsigned int in, unsigned int out);
// A width x height frame from texture in to texture out through an effect
// handle, with no detection or event: the call's code.
int EffectTextures(void* handle, unsigned int in, unsigned int out, int width, int height);
// The same with the frame's timestamp (read by a handle that takes the
// caller's times).
int EffectFrameAt(void* handle, int event, double timeMs, unsigned int in, unsigned int out);

// The library's log redirected to a file of the test's own while it lives;
// Fresh() answers what was written since it was last asked.
class LogFile {
 public:
  explicit LogFile(const char* name);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  std::string Fresh();

 private:
  std::string path_;
  size_t seen_ = 0;
};

}  // namespace dz_exports
