// A scripted face library for the face tracker tests: model packages are
// named entries, the creators hand out tagged handles (or scripted failure
// codes), the compact and template trackers answer each frame with the next
// scripted list of faces, head pose answers scripted angles. Every call is
// recorded. One kit at a time; it installs both tables for its lifetime.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "track106/GXFaceLibrary.h"
#include "track106/GXTracker106.h"

namespace facekit {

struct FaceSpec {
  cv_rect_t rect{};
  int id = 0;
  std::vector<float> points;             // x, y, z triples
  std::vector<unsigned char> occlusion;  // empty: none
  bool extra = false;
  float extra_floats[3] = {0, 0, 0};
  float transform[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  int extra_value = 0;
  int extra_point_count = 0;
  float score = 0;
};

// A plausible face of n points around (cx, cy): distinct points on a grid,
// eyes and mouth apart so the smoothing has a scale.
FaceSpec MakeFace(int id, float cx, float cy, int n = 106);

struct Package {
  std::string name;
  std::map<std::string, Package*> entries;
};

struct Call {
  std::string what;
  int option = 0;
  int value = 0;
};

class FaceLibraryKit {
 public:
  FaceLibraryKit();
  ~FaceLibraryKit();

  // A face package with the three required entries named as given; an empty
  // name leaves the entry out.
  Package* MakePackage(const std::string& detect, const std::string& align, const std::string& pose,
                       const std::string& templ = "", bool post = false);

  void Push(std::vector<FaceSpec> faces) { frames.push_back(std::move(faces)); }
  std::vector<std::string> CallNames() const;
  std::vector<std::pair<int, int>> Params(const std::string& what) const;
  int Count(const std::string& what) const;
  void ClearCalls() { calls.clear(); }

  mutable std::mutex lock;
  std::deque<std::vector<FaceSpec>> frames;
  std::vector<Call> calls;
  std::vector<std::vector<int>> removed;
  std::vector<std::vector<int>> handed_ids;
  std::map<std::string, int> fail;        // creator name -> code
  std::deque<std::vector<float>> angles;  // yaw, pitch, roll per estimate; empty: fail
  std::vector<float> default_angles = {1, 2, 3};
  int live_arrays = 0;
  int live_packages = 0;

 private:
  std::vector<std::unique_ptr<Package>> packages_;
  const dovoradad::GXFaceLibrary* previous_face_;
  const dovoradad::GXTrackingLibrary* previous_tracking_;
};

}  // namespace facekit
