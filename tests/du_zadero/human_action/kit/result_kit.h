// Test kit for human-action results: a seeded generator of results whose
// storage the kit owns (as a handle owns the results it fills), and a deep
// comparison written independently of the library's copy.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "du_zadero_human_action.h"

namespace dztest {

struct ResultOptions {
  int max_faces = 8;
  int max_hands = 4;
  int max_feet = 2;
  int max_wrists = 2;
  // Heads, bodies, nails and the extra buffer, which only copy and delete
  // touch.
  bool unfilled_kinds = true;
  bool segments = true;
  int frame_width = 640;
  int frame_height = 480;
};

// Owns every buffer a generated result points to.
class ResultStore {
 public:
  template <typename T>
  T* Array(size_t n) {
    if (n == 0) return nullptr;
    blocks_.emplace_back(new unsigned char[n * sizeof(T)]());
    return reinterpret_cast<T*>(blocks_.back().get());
  }
  template <typename T>
  T* One() {
    return Array<T>(1);
  }

 private:
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

class ResultGenerator {
 public:
  explicit ResultGenerator(uint32_t seed, ResultOptions options = {});

  // A new result with 0 .. max counts of every kind, each optional member
  // present or absent, meshes of 106 or 2422 vertices, grey and float masks
  // with padded rows. Valid while the generator lives.
  du_zadero_human_action_t* Next();

  // One face with every optional member present (mesh of mesh_vertices).
  void FillFace(du_zadero_face_t* face, bool all_members, int mesh_vertices);
  gx_segment_entry_t MakeSegmentEntry(int pixel_format);
  gx_image_t* MakeMask(int width, int height, int pixel_format, int row_padding);

  std::mt19937& rng() { return rng_; }
  ResultStore& store() { return *store_; }

 private:
  float Coord(float limit);
  bool Coin();
  int Count(int max);
  gx_pointf_t* Points(int n);
  void FillHand(gx_hand_record_t* hand);
  void FillFoot(gx_foot_record_t* foot, bool with_pose);
  du_zadero_face_mesh_t* MakeMesh(int vertices);
  gx_segment_set_t* MakeSegments();

  std::mt19937 rng_;
  ResultOptions options_;
  std::vector<std::unique_ptr<ResultStore>> stores_;
  ResultStore* store_ = nullptr;
};

// Empty when a and b hold the same contents (pointers may differ), else the
// first difference found. Members the copy leaves out by rule are expected
// absent: the gaze score without a gaze direction.
std::string CompareResults(const du_zadero_human_action_t& a, const du_zadero_human_action_t& b);

}  // namespace dztest
