// The portable engine's registrations after load, registry by registry.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ImageAPI/ImageAPI.h"
#include "image_engine/ImageEngine.h"
#include "internal_cpu/internal_funcs.h"
#include "registration/ImageCoreRegistration.h"
#include "test_images.h"

namespace sdk_cv {
namespace {

// Checks what load leaves in the engine registries: first which keys carry a portable entry, then
// what kind of callable sits there, and last what calling it does. PortableKeys narrows a registry
// to the keys that internal_cpu_engine() serves, so entries of other engines cannot disturb the
// comparison with the sets built by Formats and Pairs. The fixture forces registration before each
// test, because the tests read the shared registries directly and at() throws on an absent key.
template <typename Registry>
std::set<typename Registry::key_type> PortableKeys(const Registry& registry) {
  std::set<typename Registry::key_type> keys;
  for (const auto& entry : registry) {
    if (entry.second.count(internal_cpu_engine()) != 0) keys.insert(entry.first);
  }
  return keys;
}

// The ints are PixelFormat's numeric values, so renumbering the enum invalidates the expected
// tables even when no registration changed.
std::set<PixelFormat> Formats(std::initializer_list<int> values) {
  std::set<PixelFormat> out;
  for (int v : values) out.insert(static_cast<PixelFormat>(v));
  return out;
}

std::set<FormatPair> Pairs(std::initializer_list<std::pair<int, int>> values) {
  std::set<FormatPair> out;
  for (auto v : values) out.insert({static_cast<PixelFormat>(v.first), static_cast<PixelFormat>(v.second)});
  return out;
}

class PortableRegistrations : public ::testing::Test {
 protected:
  void SetUp() override { EnsureImageCoreRegistered(); }
};

TEST_F(PortableRegistrations, EveryRegistryHoldsExactlyTheTable) {
  // Set equality works both ways: a newly registered format fails here just as a lost one does, so
  // the table must change together with the registrations.
  EXPECT_EQ(PortableKeys(resize_funcs()), Formats({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 17, 18, 19}));
  const auto thirteen = Formats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 18, 19});
  EXPECT_EQ(PortableKeys(crop_funcs()), thirteen);
  EXPECT_EQ(PortableKeys(rotate_funcs()), thirteen);
  EXPECT_EQ(PortableKeys(flip_funcs()), thirteen);
  EXPECT_EQ(PortableKeys(cvt_color_funcs()),
            Pairs({{1, 17}, {1, 18}, {1, 19}, {17, 1}, {18, 1}, {19, 1}, {17, 18}, {17, 19},
                   {18, 17}, {19, 17}, {18, 19}, {19, 18}, {20, 1}, {21, 1}, {20, 4}, {21, 4},
                   {5, 1},   {7, 1},   {1, 4},   {1, 9},   {4, 1},   {9, 1},   {4, 17}, {4, 18},
                   {4, 19},  {9, 4},   {9, 17},  {9, 18},  {9, 19},  {17, 9},  {18, 9}, {19, 9},
                   {17, 4},  {18, 4},  {19, 4},  {4, 9},   {5, 4},   {4, 5},   {4, 7},  {7, 4}}));
  // Pairs collapses duplicates, so a pair typed twice would go unnoticed above; the count confirms
  // five rows of eight distinct pairs. Order matters within a pair: {20, 1} is listed, {1, 20} is
  // not.
  EXPECT_EQ(PortableKeys(cvt_color_funcs()).size(), 40u);
  // Five pairs keep their format; {1, 3} is the one warp that changes it.
  const auto warps = Pairs({{1, 1}, {4, 4}, {5, 5}, {7, 7}, {9, 9}, {1, 3}});
  EXPECT_EQ(PortableKeys(warp_affine_funcs()), warps);
  EXPECT_EQ(PortableKeys(warp_perspective_funcs()), warps);
  EXPECT_EQ(PortableKeys(convert_layout_funcs()),
            (std::set<LayoutPair>{{LAYOUT_NCHW, LAYOUT_NHWC}, {LAYOUT_NHWC, LAYOUT_NCHW}}));
  EXPECT_EQ(PortableKeys(convert_type_funcs()),
            (std::set<ElemTypePair>{{ELEM_U8, ELEM_F32}, {ELEM_F32, ELEM_U8}}));
  EXPECT_EQ(PortableKeys(gaussian_blur_funcs()), Formats({1, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(PortableKeys(normalize_funcs()), (std::set<ElementType>{ELEM_U8, ELEM_F32}));
  EXPECT_EQ(PortableKeys(zscore_normalize_funcs()), (std::set<ElementType>{ELEM_U8, ELEM_F32}));
}

TEST_F(PortableRegistrations, EntriesAreCallableAndFlipIsInPlaceOnly) {
  for (const auto& entry : flip_funcs()) {
    auto it = entry.second.find(internal_cpu_engine());
    if (it == entry.second.end()) continue;
    // A flip entry is a pair of callables. The first must be empty and the second set, so code
    // using the registry has to test a slot before calling it.
    EXPECT_FALSE(static_cast<bool>(it->second.first)) << entry.first;
    EXPECT_TRUE(static_cast<bool>(it->second.second)) << entry.first;
  }
  for (const auto& entry : cvt_color_funcs()) {
    auto it = entry.second.find(internal_cpu_engine());
    if (it != entry.second.end()) {
      EXPECT_TRUE(static_cast<bool>(it->second));
    }
  }
  // Planar BGR has no portable resize.
  auto planar = resize_funcs().find(PIX_FMT_BGRP24);
  // Passes if the format has no key at all or is served by other engines only; the left test also
  // keeps end() from being dereferenced.
  EXPECT_TRUE(planar == resize_funcs().end() || planar->second.count(internal_cpu_engine()) == 0);
}

TEST_F(PortableRegistrations, PlainFunctionsAreStoredAsFunctionPointers) {
  using CvtPtr = void (*)(const IMat&, IMat&, const Context&);
  using WarpPtr = void (*)(const IMat&, const Matx33f&, IMat&, InterpType, BorderMode,
                           const Vec4d&, const Context&);
  const auto& gray = cvt_color_funcs().at({PIX_FMT_RGB24, PIX_FMT_GRAY8}).at(internal_cpu_engine());
  // target() yields null unless the stored callable has exactly this pointer type, so this must be
  // an ASSERT: the next line dereferences the result.
  ASSERT_NE(gray.target<CvtPtr>(), nullptr);
  EXPECT_EQ(*gray.target<CvtPtr>(), &internal_cpu_cvt_color_rgb24_to_gray8);
  const auto& nv = cvt_color_funcs().at({PIX_FMT_NV12, PIX_FMT_BGR24}).at(internal_cpu_engine());
  // Null here means the entry wraps something other than a plain CvtPtr, so it cannot be compared
  // by address as the grey conversion is.
  EXPECT_EQ(nv.target<CvtPtr>(), nullptr);
  const auto& warp =
      warp_perspective_funcs().at({PIX_FMT_GRAY8, PIX_FMT_GRAYF32}).at(internal_cpu_engine());
  ASSERT_NE(warp.target<WarpPtr>(), nullptr);
  EXPECT_EQ(*warp.target<WarpPtr>(), &internal_cpu_warp_gray8_to_grayf32);
}

// An NV12 resize found in the registry runs the semi-planar resize.
TEST_F(PortableRegistrations, RegistryEntryRunsTheImplementation) {
  IMat in = itest::Image(4, 4, PIX_FMT_NV12);
  itest::Randomize(in, 3, 0);
  IMat a = itest::Image(2, 2, PIX_FMT_NV12), b = itest::Image(2, 2, PIX_FMT_NV12);
  resize_funcs().at(PIX_FMT_NV12).at(internal_cpu_engine())(in, a, INTERP_AREA, itest::Ctx());
  // The direct call gets the same input and mode as the registry call, so equal bytes tie the
  // entry to this function without stating pixel values.
  internal_cpu_resize_yuv420sp(in, b, INTERP_AREA, itest::Ctx());
  EXPECT_EQ(itest::Get(a), itest::Get(b));
}

// Through the image core's entries, keys only this engine serves reach it.
TEST_F(PortableRegistrations, ImageCoreEntriesDispatchHere) {
  IMat img = itest::ImageOf<uint8_t>(2, 2, PIX_FMT_GRAY8, {1, 2, 3, 4});
  Flip(img, true);
  // Rows {1, 2} and {3, 4} are each mirrored left to right; a top-to-bottom flip would give 3, 4,
  // 1, 2.
  EXPECT_EQ(itest::Get(img), (std::vector<uint8_t>{2, 1, 4, 3}));

  // Both chroma bytes are the neutral 128, so the three channels come out equal: luma 16 gives 0
  // and luma 235 gives 254, not 255.
  IMat yuyv = itest::ImageOf<uint8_t>(1, 2, PIX_FMT_YUYV, {16, 128, 235, 128});
  IMat bgr = CvtColor(yuyv, PIX_FMT_BGR24);
  EXPECT_EQ(itest::Get(bgr), (std::vector<uint8_t>{0, 0, 0, 254, 254, 254}));

  // img still holds the flipped pixels, hence 2, 1, 4, 3; the conversion keeps the values and does
  // not scale them to 0..1.
  IMat f = ConvertType(img, ELEM_F32);
  EXPECT_EQ(itest::Get<float>(f), (std::vector<float>{2, 1, 4, 3}));
}

}  // namespace
}  // namespace sdk_cv
