// A synthetic 106-point face for the part aligners, eyeball and mesh tests:
// the points the region rules read are placed on the photograph's 160 x 120
// frame; the face record holds them in a frame scaled by 2 and shifted by
// (5, -3) from the image, as an aligner's patch frame would be.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "ImagePoints.h"
#include "cv_common_alignment.h"
#include "imgproc/cv_common_exception.h"
#include "model_package.h"
#include "package_writer.h"
#include "random_net.h"
#include "scripted_network.h"

namespace face_test {

// Record frame = 2 * image + (5, -3).
constexpr float kMatrix[9] = {2, 0, 5, 0, 2, -3, 0, 0, 1};
inline imgbase::Point2f ToImage(float px, float py) { return {(px - 5) / 2, (py + 3) / 2}; }
inline imgbase::Point2f ToRecord(float x, float y) { return {2 * x + 5, 2 * y - 3}; }

// Image points of the face, every other point at the face's centre.
inline std::vector<imgbase::Point2f> FacePoints(float dx = 0, float dy = 0, int count = 106) {
  static const std::map<int, imgbase::Point2f> kPlaced = {
      {33, {40, 40}},  {34, {45, 35}},  {35, {50, 34}},  {37, {60, 38}},  {67, {58, 42}},
      {42, {120, 40}}, {41, {110, 34}}, {40, {115, 35}}, {38, {100, 38}}, {68, {102, 42}},
      {52, {45, 52}},  {55, {65, 52}},  {74, {55, 50}},  {58, {95, 52}},  {61, {115, 52}},
      {77, {105, 50}}, {84, {65, 90}},  {90, {95, 90}},  {87, {80, 84}},  {93, {80, 98}},
      {104, {55, 50}}, {105, {105, 50}}};
  std::vector<imgbase::Point2f> p(static_cast<size_t>(count), imgbase::Point2f{80, 70});
  for (const auto& [k, v] : kPlaced)
    if (k < count) p[static_cast<size_t>(k)] = v;
  for (auto& q : p) {
    q.x += dx;
    q.y += dy;
  }
  return p;
}

// A face record over its own point storage.
struct FaceRecord {
  std::vector<float> xyz;
  cv_landmarks_extra_t record{};
  explicit FaceRecord(const std::vector<imgbase::Point2f>& image_points, const float* m = kMatrix) {
    for (const auto& p : image_points) {
      const float w = m[6] * p.x + m[7] * p.y + m[8];
      xyz.insert(xyz.end(), {(m[0] * p.x + m[1] * p.y + m[2]) / w,
                             (m[3] * p.x + m[4] * p.y + m[5]) / w, 0.f});
    }
    std::copy(m, m + 9, record.transform);
    record.extra_points = xyz.data();
    record.extra_point_count = static_cast<int>(image_points.size());
  }
  FaceRecord(const FaceRecord&) = delete;
  const cv_landmarks_extra_t* get() const { return &record; }
};

// A scripted output blob holding `values` from its start.
inline dz_test::ScriptedBlob Blob(const std::string& name, std::array<int, 4> shape,
                                  std::vector<float> values) {
  dz_test::ScriptedBlob b = dz_test::MakeBlob(name, shape);
  std::copy(values.begin(), values.end(), b.values.begin());
  return b;
}

// The largest difference between two recorded float inputs of one shape
// (infinity when the shapes differ).
inline float PatchDifference(const dz_test::RecordedInput& a, const dz_test::RecordedInput& b) {
  if (a.shape != b.shape || a.bytes.size() != b.bytes.size()) return std::numeric_limits<float>::infinity();
  float most = 0.f;
  for (size_t i = 0; i < a.bytes.size() / sizeof(float); ++i) most = std::max(most, std::fabs(a.FloatAt(i) - b.FloatAt(i)));
  return most;
}

// The code of the CV_Common_Exception that `f` throws; 0 when it throws none.
template <typename F>
int ThrownCode(F&& f) {
  try {
    f();
  } catch (const CV_Common_Exception& e) {
    return e.code();
  }
  return 0;
}

// A package of random-weight networks for the engine: a custom entry
// `settings_entry` holding `settings` (none when null) and the networks under
// their entry names.
class EnginePackage {
 public:
  EnginePackage(const std::string& name, const nlohmann::json& settings,
                const std::vector<std::pair<std::string, const detect_test::Net*>>& nets,
                const std::string& settings_entry = "param") {
    std::vector<gx_model::ModelFile> entries;
    std::vector<dz_test::TarMember> members;
    if (!settings.is_null()) {
      entries.push_back(dz_test::MakeEntry(settings_entry, gx_model::Custom, {"settings.json"}));
      members.push_back({"settings.json", settings.dump()});
    }
    for (const auto& [entry, net] : nets) detect_test::AddNet(entry, *net, &entries, &members);
    bytes_ = dz_test::WritePackage(dz_test::MakeMeta(name, entries), members);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    loaded_ = package_.LoadFromMemory(b, b + bytes_.size());
  }
  int loaded() const { return loaded_; }
  ModelPackage* get() { return &package_; }

 private:
  std::string bytes_;
  ModelPackage package_;
  int loaded_ = -1;
};

}  // namespace face_test
