// The sky box's faces: each face keeps its last image so all six can be
// handed again, and unequal, non-square or short faces are refused.
#include <gtest/gtest.h>

#include "effect3d/cube_face_store.h"

namespace {

using namespace dovoradad::ar::effect;

struct CubeFace {
  std::vector<uint8_t> pixels;
  gx_memory_image_t record;
  CubeFace(int w, int h, uint8_t value, uint64_t size = 0) : pixels(size_t(w) * h * 4, value) {
    record.pixels = pixels.data();
    record.width = w, record.height = h;
    record.size = size ? size : pixels.size();
  }
};

TEST(CubeFaceStore, FacesKeepTheirLastImageAndAllSixAreHanded) {
  CubeFaceStore store;
  std::array<gx_memory_image_t, 6> faces;
  std::vector<CubeFace> first;
  for (int i = 0; i < 6; ++i) first.emplace_back(2, 2, uint8_t(10 + i));
  std::vector<gx_memory_image_t> delivered;
  for (int i = 0; i < 5; ++i) delivered.push_back(first[i].record);
  EXPECT_EQ(UpdateCubeFaces(store, delivered, faces), 0) << "five faces are not a cube";
  delivered.assign(6, gx_memory_image_t());
  delivered[5] = first[5].record;
  ASSERT_EQ(UpdateCubeFaces(store, delivered, faces), 1);
  // Past six, a delivered face is no face of the cube (this one would be
  // refused).
  CubeFace seventh(0, 2, 1);
  seventh.record.pixels = first[0].pixels.data();
  delivered.push_back(seventh.record);
  EXPECT_EQ(UpdateCubeFaces(store, delivered, faces), 1);

  // One face changes: the others are handed from the store (their sources
  // are gone).
  CubeFace changed(2, 2, 99);
  delivered.assign(6, gx_memory_image_t());
  delivered[4] = changed.record;
  for (CubeFace& f : first) std::fill(f.pixels.begin(), f.pixels.end(), 0);
  ASSERT_EQ(UpdateCubeFaces(store, delivered, faces), 1);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(faces[i].pixels, nullptr);
    EXPECT_EQ(faces[i].width, 2);
    EXPECT_EQ(faces[i].size, 16u);
    EXPECT_EQ(faces[i].pixels[0], i == 4 ? 99 : 10 + i) << "face " << i;
  }
}

TEST(CubeFaceStore, UnequalNonSquareAndShortFacesAreRefused) {
  // A face refused on its own (no sides, too few bytes) leaves the store as
  // it was: the cube can be handed again at once.
  struct Case {
    int w, h;
    uint64_t size;
    const char* what;
    bool storeKept;
  };
  for (const Case& c : {Case{4, 4, 0, "unequal", false}, Case{2, 3, 0, "non-square", false},
                        Case{2, 2, 15, "short", true}, Case{0, 0, 16, "empty sides", true},
                        Case{2, 0, 8, "no height", true}, Case{0, 2, 8, "no width", true}}) {
    CubeFaceStore store;
    std::array<gx_memory_image_t, 6> faces;
    std::vector<CubeFace> six;
    for (int i = 0; i < 6; ++i) six.emplace_back(2, 2, 1);
    std::vector<gx_memory_image_t> delivered;
    for (CubeFace& f : six) delivered.push_back(f.record);
    ASSERT_EQ(UpdateCubeFaces(store, delivered, faces), 1);
    CubeFace odd(c.w > 0 ? c.w : 1, c.h > 0 ? c.h : 1, 7, c.size);
    odd.record.width = c.w, odd.record.height = c.h;
    delivered.assign(6, gx_memory_image_t());
    delivered[2] = odd.record;
    EXPECT_EQ(UpdateCubeFaces(store, delivered, faces), -1) << c.what;
    if (c.storeKept) {
      EXPECT_EQ(UpdateCubeFaces(store, std::vector<gx_memory_image_t>(6), faces), 1) << c.what;
    }
  }
}

}  // namespace
