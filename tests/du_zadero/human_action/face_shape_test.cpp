// Face shape classes from the lower contour.
#include <gtest/gtest.h>

#include <cmath>

#include "du_zadero_human_action.h"

namespace {

// Face length L (eye midpoint to chin 16), jaw width J (points 0 and 32),
// chin angle 2 atan(s / h) from points 9 and 23, and cheek contours through
// 7-9-11 and 25-23-21 either straight (angle pi) or bent (pi / 2).
du_zadero_face_t Face(float L, float J, float s, float h, bool flat_cheeks) {
  du_zadero_face_t f{};
  gx_pointf_t* p = f.face106.points_array;
  p[74] = {-10, -L};
  p[77] = {10, -L};
  p[16] = {0, 0};
  p[0] = {-J / 2, -L / 2};
  p[32] = {J / 2, -L / 2};
  p[9] = {-s, -h};
  p[23] = {s, -h};
  if (flat_cheeks) {
    p[7] = {-s - 1, -h};
    p[11] = {-s + 1, -h};
    p[25] = {s + 1, -h};
    p[21] = {s - 1, -h};
  } else {
    p[7] = {-s, -h - 1};
    p[11] = {-s + 1, -h};
    p[25] = {s, -h - 1};
    p[21] = {s - 1, -h};
  }
  return f;
}

// The same face with each cheek contour bent to its own angle (radians) at
// points 9 and 23.
du_zadero_face_t FaceWithCheeks(float L, float J, float s, float h, float left, float right) {
  du_zadero_face_t f = Face(L, J, s, h, true);
  gx_pointf_t* p = f.face106.points_array;
  p[7] = {-s + std::cos(left), -h - std::sin(left)};
  p[25] = {s - std::cos(right), -h - std::sin(right)};
  return f;
}

// Points 15 and 17 at the jaw's ends instead of on the chin.
du_zadero_face_t WithJawNeighbours(du_zadero_face_t f) {
  gx_pointf_t* p = f.face106.points_array;
  p[15] = p[0];
  p[17] = p[32];
  return f;
}

// The eyes (74 and 77) moved sideways to x0 and x1, as in a turned head:
// the length runs from their midpoint, not from above the chin.
du_zadero_face_t WithEyesAt(du_zadero_face_t f, float x0, float x1) {
  gx_pointf_t* p = f.face106.points_array;
  p[74].x = x0;
  p[77].x = x1;
  return f;
}

int Shape(const du_zadero_face_t& face) {
  int shape = -1;
  int handle_word = 0;
  EXPECT_EQ(du_zadero_human_action_get_face_shape(&handle_word, &face, &shape), 0);
  return shape;
}

TEST(FaceShape, Classes) {
  struct {
    du_zadero_face_t face;
    int shape;
  } cases[] = {
      {Face(60, 100, 20, 10, true), 2},   // short, wide chin, flat cheeks
      {Face(60, 100, 10, 20, true), 1},   // short, narrow chin, flat cheeks
      {Face(60, 100, 20, 10, false), 3},  // short, bent cheeks
      {Face(100, 100, 20, 10, false), 5}, // long, bent cheeks
      {Face(100, 100, 20, 10, true), 4},  // long, flat cheeks
      // 80 / 100 rounds to a float just above 0.8: long.
      {Face(80, 100, 20, 10, false), 5},
      {Face(80, 100, 20, 10, true), 4},
      // The chin limit 1.93 between 2 atan(1.4) = 1.90 and 2 atan(1.5) = 1.97.
      {Face(60, 100, 14, 10, true), 1},
      {Face(60, 100, 15, 10, true), 2},
      // The straighter cheek decides; its limit 2.89 between 2.85 and 2.93.
      {FaceWithCheeks(60, 100, 20, 10, 3.14159f, 1.5708f), 2},
      {FaceWithCheeks(60, 100, 20, 10, 1.5708f, 3.14159f), 2},
      {FaceWithCheeks(60, 100, 20, 10, 2.85f, 2.85f), 3},
      {FaceWithCheeks(60, 100, 20, 10, 2.93f, 2.93f), 2},
      {FaceWithCheeks(100, 100, 20, 10, 2.85f, 2.85f), 5},
      {FaceWithCheeks(100, 100, 20, 10, 2.93f, 2.93f), 4},
      // Contour points 15 and 17 up the jaw: the length is to the chin point 16.
      {WithJawNeighbours(Face(100, 100, 20, 10, true)), 4},
  };
  int row = 0;
  for (const auto& c : cases) EXPECT_EQ(Shape(c.face), c.shape) << "row " << row++;
  // Eyes 75 above the chin, centred 30 to its side: length hypot(30, 75) =
  // 80.8 over the jaw's 100 is long; centred over it, 75 is short.
  EXPECT_EQ(Shape(WithEyesAt(Face(75, 100, 20, 10, false), 20, 40)), 5);
  EXPECT_EQ(Shape(Face(75, 100, 20, 10, false)), 3);
}

TEST(FaceShape, DegeneratePointsStillGetAClass) {
  du_zadero_face_t same{};
  for (auto& p : same.face106.points_array) p = {12.0f, 34.0f};
  EXPECT_EQ(Shape(same), 5);  // every angle pi / 2, ratio not a number
  du_zadero_face_t nan{};
  for (auto& p : nan.face106.points_array) p = {NAN, NAN};
  EXPECT_EQ(Shape(nan), 2);
}

TEST(FaceShape, NullArguments) {
  du_zadero_face_t face{};
  int shape = 0, handle_word = 0;
  EXPECT_EQ(du_zadero_human_action_get_face_shape(nullptr, &face, &shape), -1);
  EXPECT_EQ(du_zadero_human_action_get_face_shape(&handle_word, nullptr, &shape), -1);
  EXPECT_EQ(du_zadero_human_action_get_face_shape(&handle_word, &face, nullptr), -1);
}

}  // namespace
