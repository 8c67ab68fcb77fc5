// Model packages of random-weight networks in the shapes each human-action
// target's libraries expect, named for the handle's dispatch rows: they load
// and run end to end, so detection, tracking and result records are checked
// for what such networks can support (codes, shapes, no crash), not accuracy.
// Shared by the handle tests, the detect benchmark and the fuzz seed writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ha_random {

// Network sizes: kSmall keeps every network tiny (fuzz seeds of a few
// kilobytes); kContract uses the contract's input sides.
enum class Size { kSmall, kContract };

// 106-point faces: nested detector, deep aligner and head-pose packages.
std::string FacePackage(const std::string& name = "M_Tavemio_Face_Video_1.0",
                        Size size = Size::kContract);
std::string HandPackage(Size size = Size::kContract);
std::string FootPackage(Size size = Size::kContract);
std::string WristPackage(Size size = Size::kContract);
std::string TonguePackage(Size size = Size::kContract);
std::string IrisPackage(Size size = Size::kContract);
// Eyebrow, eyelid and mouth aligners as one package.
std::string FaceExtraPackage(Size size = Size::kContract);
std::string AvatarHelpPackage(Size size = Size::kContract);
// A mesh of 2396 or 2422 vertices on the 106 face points.
std::string MeshPackage(int vertices);
// Figure segmentation: a 33 x 33 BGR frame in, one score plane of its size
// out (small already; a 16 x 16 input is refused).
std::string SegmentPackage();
// Another segmentation kind, chosen by the package name (such as
// "M_SegmentHair_x"), on the same 33 x 33 frame: `planes` 1 gives one score
// plane, 2 a background and a foreground plane. `inputs` 4 takes the key-point
// heatmap plane that the per-head kind appends to the colour planes.
// `param_keys` (a JSON object's text) is merged into the "param" document.
std::string SegmentKindPackage(const std::string& name, int planes, int inputs = 3,
                               const std::string& param_keys = "{}");

struct Target {
  const char* name;
  std::string bytes;
  uint64_t config;  // the detection bits that ask for it
  bool needs_face;  // runs on the faces of a face package
};

// Every target above, the face first.
std::vector<Target> AllTargets(Size size = Size::kContract);

}  // namespace ha_random
