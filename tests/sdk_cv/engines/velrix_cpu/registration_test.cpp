// The fast engine's registration table, read back from the registries, and the
// engine each key resolves to under the default context.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "image_engine/ImageEngine.h"
#include "velrix_cpu/velrix_funcs.h"

namespace sdk_cv {
namespace {

using ResizeFn = void (*)(const IMat&, IMat&, InterpType, const Context&);
using CropFn = void (*)(const IMat&, int, int, IMat&, const Context&);
using RotateFn = void (*)(const IMat&, int, IMat&, const Context&);
using CvtFn = void (*)(const IMat&, IMat&, const Context&);
using WarpFn = void (*)(const IMat&, const Matx33f&, IMat&, InterpType, BorderMode, const Vec4d&,
                        const Context&);
using BlurFn = void (*)(const IMat&, IMat&, int, float, BorderMode, const Context&);

// Rows are kept in a vector and not a map, so a key listed twice is still there for ExpectTable to
// notice. Fn is a plain function pointer type, which lets a stored callable be compared by
// address.
template <typename Key, typename Fn>
using Table = std::vector<std::pair<Key, Fn>>;

// Checks that the fast engine holds exactly `expected` in `registry`, each key
// running the named implementation; returns how many keys it holds.
template <typename Key, typename Func, typename Fn>
size_t ExpectTable(const ImageOpRegistry<Key, Func>& registry, const Table<Key, Fn>& expected) {
  // The engine's address is the key inside each registry entry, so the lookups below go by
  // pointer, not by engine name.
  const ImageEngine* fast = velrix_cpu_engine();
  std::set<Key> want;
  // First pass, from table to registry. The checks are non-fatal because gtest's fatal assertions
  // return without a value and cannot be used in a function returning size_t; as a result one run
  // can report several bad rows.
  for (const auto& row : expected) {
    // Inserted before the lookup, so a missing key still counts as listed and does not also trip
    // the duplicate check at the end.
    want.insert(row.first);
    auto key = registry.find(row.first);
    if (key == registry.end() || key->second.count(fast) == 0) {
      // The row ends here, because the code below dereferences the iterator and calls at(fast),
      // which throws for an engine the entry does not hold.
      ADD_FAILURE() << "missing key " << static_cast<int>(row.first.first) << "/"
                    << static_cast<int>(row.first.second);
      continue;
    }
    // target() returns null unless the stored callable has exactly the type Fn. A lambda wrapped
    // round the right function is therefore reported as another implementation too.
    const Fn* target = key->second.at(fast).template target<Fn>();
    // The null test has to come first, since the second half dereferences the pointer. Addresses
    // are compared, so a key that is present but bound to the wrong function fails here.
    EXPECT_TRUE(target != nullptr && *target == row.second)
        << "key " << static_cast<int>(row.first.first) << "/"
        << static_cast<int>(row.first.second) << " runs another implementation";
  }
  // Second pass, from registry to table. The first pass cannot see a key that was registered but
  // not listed; with both passes the two sets must be equal.
  size_t held = 0;
  for (const auto& key : registry) {
    // An entry can exist because another engine registered the key; such entries are no concern of
    // this table.
    if (key.second.count(fast) == 0) continue;
    // Counts what the registry holds, not what the table lists. With 13 rows listed and one of
    // them unregistered the result is 12, so the caller's total drops as well.
    ++held;
    EXPECT_TRUE(want.count(key.first)) << "unexpected key " << static_cast<int>(key.first.first);
  }
  // The set collapses repeats: 9 rows with one key repeated give 8 against 9. Without this check a
  // repeated row could hide that another one was left out of the table.
  EXPECT_EQ(want.size(), expected.size()) << "a key is listed twice";
  return held;
}

// Single-format registries as (format, format) pairs so one checker serves all.
template <typename Func>
ImageOpRegistry<FormatPair, Func> AsPairs(const ImageOpRegistry<PixelFormat, Func>& registry) {
  // Built as a separate registry, so the real one is not changed. In the calls below the returned
  // temporary lives until ExpectTable has finished, which keeps the pointers from target() valid.
  ImageOpRegistry<FormatPair, Func> pairs;
  // Keys in the source are unique, so the doubled keys are unique too and no entry overwrites
  // another. The whole engine map of each key is copied, including engines other than the fast
  // one.
  for (const auto& key : registry) pairs[{key.first, key.first}] = key.second;
  return pairs;
}

// Callers must spell out Fn, because a nested brace list gives the compiler nothing to deduce it
// from.
template <typename Fn>
Table<FormatPair, Fn> Same(const std::vector<std::pair<PixelFormat, Fn>>& rows) {
  Table<FormatPair, Fn> out;
  // A row {PIX_FMT_GRAY8, f} becomes {{PIX_FMT_GRAY8, PIX_FMT_GRAY8}, f}, the same shape of key
  // that AsPairs produces.
  for (const auto& r : rows) out.push_back({{r.first, r.first}, r.second});
  return out;
}

// A change to the engine's registrations must be mirrored here twice: in the table of the
// operation concerned and in the total at the end.
TEST(VelrixRegistration, StoresExactlyTheTable) {
  size_t total = 0;
  // Expects 13 keys. Channel orders with the same pixel size share one function, as RGB24 and
  // BGR24 do, so a mix-up between them would not show as a wrong address; the key is what tells
  // them apart.
  total += ExpectTable(AsPairs(resize_funcs()),
                       Same<ResizeFn>({{PIX_FMT_GRAY8, velrix_cpu_resize_gray8},
                                       {PIX_FMT_RGB24, velrix_cpu_resize_u8c3},
                                       {PIX_FMT_BGR24, velrix_cpu_resize_u8c3},
                                       {PIX_FMT_RGBF, velrix_cpu_resize_f32c3},
                                       {PIX_FMT_BGRF, velrix_cpu_resize_f32c3},
                                       {PIX_FMT_BGRA, velrix_cpu_resize_u8c4},
                                       {PIX_FMT_ABGR, velrix_cpu_resize_u8c4},
                                       {PIX_FMT_RGBA, velrix_cpu_resize_u8c4},
                                       {PIX_FMT_ARGB, velrix_cpu_resize_u8c4},
                                       {PIX_FMT_NV21, velrix_cpu_resize_yuv420sp},
                                       {PIX_FMT_NV12, velrix_cpu_resize_yuv420sp},
                                       {PIX_FMT_YUV420P, velrix_cpu_resize_yuv420p},
                                       {PIX_FMT_GRAYF32, velrix_cpu_resize_grayf32}}));
  // Expects 11 keys: the resize list without RGBF and BGRF. Registering either of those for crop
  // would fail the second pass of ExpectTable.
  total += ExpectTable(AsPairs(crop_funcs()),
                       Same<CropFn>({{PIX_FMT_GRAY8, velrix_cpu_crop_gray8},
                                     {PIX_FMT_RGB24, velrix_cpu_crop_u8c3},
                                     {PIX_FMT_BGR24, velrix_cpu_crop_u8c3},
                                     {PIX_FMT_BGRA, velrix_cpu_crop_u8c4},
                                     {PIX_FMT_ABGR, velrix_cpu_crop_u8c4},
                                     {PIX_FMT_RGBA, velrix_cpu_crop_u8c4},
                                     {PIX_FMT_ARGB, velrix_cpu_crop_u8c4},
                                     {PIX_FMT_NV21, velrix_cpu_crop_yuv420sp},
                                     {PIX_FMT_NV12, velrix_cpu_crop_yuv420sp},
                                     {PIX_FMT_YUV420P, velrix_cpu_crop_yuv420p},
                                     {PIX_FMT_GRAYF32, velrix_cpu_crop_grayf32}}));
  // Expects 11 keys. Unlike resize and crop, which use one yuv420sp function for both, NV12 and
  // NV21 have a function each here, so swapping these two rows fails the address comparison.
  total += ExpectTable(AsPairs(rotate_funcs()),
                       Same<RotateFn>({{PIX_FMT_GRAY8, velrix_cpu_rotate_gray8},
                                       {PIX_FMT_RGB24, velrix_cpu_rotate_u8c3},
                                       {PIX_FMT_BGR24, velrix_cpu_rotate_u8c3},
                                       {PIX_FMT_BGRA, velrix_cpu_rotate_u8c4},
                                       {PIX_FMT_ABGR, velrix_cpu_rotate_u8c4},
                                       {PIX_FMT_RGBA, velrix_cpu_rotate_u8c4},
                                       {PIX_FMT_ARGB, velrix_cpu_rotate_u8c4},
                                       {PIX_FMT_NV12, velrix_cpu_rotate_nv12},
                                       {PIX_FMT_NV21, velrix_cpu_rotate_nv21},
                                       {PIX_FMT_YUV420P, velrix_cpu_rotate_yuv420p},
                                       {PIX_FMT_GRAYF32, velrix_cpu_rotate_grayf32}}));
  // Expects 46 keys. The order within a pair is source, then destination, and each direction is a
  // key of its own: GRAY8 to RGB24 is listed, while RGB24 to GRAY8 is not. ABGR and ARGB appear in
  // no row.
  const Table<FormatPair, CvtFn> cvt = {
      {{PIX_FMT_GRAY8, PIX_FMT_RGB24}, velrix_cpu_cvt_color_gray8_to_u8c3},
      {{PIX_FMT_GRAY8, PIX_FMT_BGR24}, velrix_cpu_cvt_color_gray8_to_u8c3},
      {{PIX_FMT_GRAY8, PIX_FMT_RGBA}, velrix_cpu_cvt_color_gray8_to_u8c4},
      {{PIX_FMT_GRAY8, PIX_FMT_BGRA}, velrix_cpu_cvt_color_gray8_to_u8c4},
      {{PIX_FMT_BGR24, PIX_FMT_GRAY8}, velrix_cpu_cvt_color_bgr24_to_gray8},
      {{PIX_FMT_BGRA, PIX_FMT_GRAY8}, velrix_cpu_cvt_color_bgra_to_gray8},
      {{PIX_FMT_RGB24, PIX_FMT_BGR24}, velrix_cpu_cvt_color_swap_rb_u8c3},
      {{PIX_FMT_BGR24, PIX_FMT_RGB24}, velrix_cpu_cvt_color_swap_rb_u8c3},
      {{PIX_FMT_RGB24, PIX_FMT_BGRA}, velrix_cpu_cvt_color_u8c3_to_u8c4_swap_rb},
      {{PIX_FMT_BGR24, PIX_FMT_RGBA}, velrix_cpu_cvt_color_u8c3_to_u8c4_swap_rb},
      {{PIX_FMT_RGBA, PIX_FMT_BGR24}, velrix_cpu_cvt_color_u8c4_to_u8c3_swap_rb},
      {{PIX_FMT_BGRA, PIX_FMT_RGB24}, velrix_cpu_cvt_color_u8c4_to_u8c3_swap_rb},
      {{PIX_FMT_RGBA, PIX_FMT_BGRA}, velrix_cpu_cvt_color_swap_rb_u8c4},
      {{PIX_FMT_BGRA, PIX_FMT_RGBA}, velrix_cpu_cvt_color_swap_rb_u8c4},
      {{PIX_FMT_BGR24, PIX_FMT_NV12}, velrix_cpu_cvt_color_bgr24_to_nv12},
      {{PIX_FMT_BGRA, PIX_FMT_NV12}, velrix_cpu_cvt_color_bgra_to_nv12},
      {{PIX_FMT_BGR24, PIX_FMT_NV21}, velrix_cpu_cvt_color_bgr24_to_nv21},
      {{PIX_FMT_BGRA, PIX_FMT_NV21}, velrix_cpu_cvt_color_bgra_to_nv21},
      {{PIX_FMT_BGR24, PIX_FMT_YUV420P}, velrix_cpu_cvt_color_bgr24_to_yuv420p},
      {{PIX_FMT_BGRA, PIX_FMT_YUV420P}, velrix_cpu_cvt_color_bgra_to_yuv420p},
      {{PIX_FMT_RGB24, PIX_FMT_RGBA}, velrix_cpu_cvt_color_u8c3_to_u8c4},
      {{PIX_FMT_BGR24, PIX_FMT_BGRA}, velrix_cpu_cvt_color_u8c3_to_u8c4},
      {{PIX_FMT_RGB24, PIX_FMT_NV12}, velrix_cpu_cvt_color_rgb24_to_nv12},
      {{PIX_FMT_RGBA, PIX_FMT_NV12}, velrix_cpu_cvt_color_rgba_to_nv12},
      {{PIX_FMT_RGB24, PIX_FMT_NV21}, velrix_cpu_cvt_color_rgb24_to_nv21},
      {{PIX_FMT_RGBA, PIX_FMT_NV21}, velrix_cpu_cvt_color_rgba_to_nv21},
      {{PIX_FMT_RGB24, PIX_FMT_YUV420P}, velrix_cpu_cvt_color_rgb24_to_yuv420p},
      {{PIX_FMT_RGBA, PIX_FMT_YUV420P}, velrix_cpu_cvt_color_rgba_to_yuv420p},
      {{PIX_FMT_RGBA, PIX_FMT_RGB24}, velrix_cpu_cvt_color_u8c4_to_u8c3},
      {{PIX_FMT_BGRA, PIX_FMT_BGR24}, velrix_cpu_cvt_color_u8c4_to_u8c3},
      {{PIX_FMT_NV12, PIX_FMT_BGR24}, velrix_cpu_cvt_color_nv12_to_bgr24},
      {{PIX_FMT_NV12, PIX_FMT_BGRA}, velrix_cpu_cvt_color_nv12_to_bgra},
      {{PIX_FMT_NV12, PIX_FMT_RGB24}, velrix_cpu_cvt_color_nv12_to_rgb24},
      {{PIX_FMT_NV12, PIX_FMT_RGBA}, velrix_cpu_cvt_color_nv12_to_rgba},
      {{PIX_FMT_NV21, PIX_FMT_BGR24}, velrix_cpu_cvt_color_nv21_to_bgr24},
      {{PIX_FMT_NV21, PIX_FMT_BGRA}, velrix_cpu_cvt_color_nv21_to_bgra},
      {{PIX_FMT_NV21, PIX_FMT_RGB24}, velrix_cpu_cvt_color_nv21_to_rgb24},
      {{PIX_FMT_NV21, PIX_FMT_RGBA}, velrix_cpu_cvt_color_nv21_to_rgba},
      {{PIX_FMT_YUV420P, PIX_FMT_BGR24}, velrix_cpu_cvt_color_yuv420p_to_bgr24},
      {{PIX_FMT_YUV420P, PIX_FMT_BGRA}, velrix_cpu_cvt_color_yuv420p_to_bgra},
      {{PIX_FMT_YUV420P, PIX_FMT_RGB24}, velrix_cpu_cvt_color_yuv420p_to_rgb24},
      {{PIX_FMT_YUV420P, PIX_FMT_RGBA}, velrix_cpu_cvt_color_yuv420p_to_rgba},
      {{PIX_FMT_BGR24, PIX_FMT_BGRP24}, velrix_cpu_cvt_color_bgr24_to_bgrp24},
      {{PIX_FMT_RGB24, PIX_FMT_RGBP24}, velrix_cpu_cvt_color_rgb24_to_rgbp24},
      {{PIX_FMT_BGRP24, PIX_FMT_BGR24}, velrix_cpu_cvt_color_bgrp24_to_bgr24},
      {{PIX_FMT_RGBP24, PIX_FMT_RGB24}, velrix_cpu_cvt_color_rgbp24_to_rgb24}};
  // This registry is already keyed by format pairs, so it goes in without AsPairs.
  total += ExpectTable(cvt_color_funcs(), cvt);
  // Expects 8 keys. The registry itself is keyed by source and destination format, but the fast
  // engine's rows all keep the format, so Same can build them.
  total += ExpectTable(warp_affine_funcs(),
                       Same<WarpFn>({{PIX_FMT_GRAY8, velrix_cpu_warp_affine_gray8},
                                     {PIX_FMT_RGB24, velrix_cpu_warp_affine_u8c3},
                                     {PIX_FMT_BGR24, velrix_cpu_warp_affine_u8c3},
                                     {PIX_FMT_BGRA, velrix_cpu_warp_affine_u8c4},
                                     {PIX_FMT_ABGR, velrix_cpu_warp_affine_u8c4},
                                     {PIX_FMT_RGBA, velrix_cpu_warp_affine_u8c4},
                                     {PIX_FMT_ARGB, velrix_cpu_warp_affine_u8c4},
                                     {PIX_FMT_GRAYF32, velrix_cpu_warp_affine_grayf32}}));
  // Left non-const because one more row is appended below.
  Table<FormatPair, WarpFn> perspective =
      Same<WarpFn>({{PIX_FMT_GRAY8, velrix_cpu_warp_perspective_gray8},
                    {PIX_FMT_RGB24, velrix_cpu_warp_perspective_u8c3},
                    {PIX_FMT_BGR24, velrix_cpu_warp_perspective_u8c3},
                    {PIX_FMT_BGRA, velrix_cpu_warp_perspective_u8c4},
                    {PIX_FMT_ABGR, velrix_cpu_warp_perspective_u8c4},
                    {PIX_FMT_RGBA, velrix_cpu_warp_perspective_u8c4},
                    {PIX_FMT_ARGB, velrix_cpu_warp_perspective_u8c4},
                    {PIX_FMT_GRAYF32, velrix_cpu_warp_perspective_grayf32}});
  // The one warp row whose output format differs from its input. Same can only double a format, so
  // this pair is written out by hand and brings the table to 9 keys.
  perspective.push_back(
      {{PIX_FMT_GRAY8, PIX_FMT_GRAYF32}, velrix_cpu_warp_perspective_gray8_to_grayf32});
  total += ExpectTable(warp_perspective_funcs(), perspective);
  // Expects 9 keys. The three-channel float formats are served here as they are in resize, but
  // GRAYF32 is not.
  total += ExpectTable(AsPairs(gaussian_blur_funcs()),
                       Same<BlurFn>({{PIX_FMT_GRAY8, velrix_cpu_gaussian_blur_gray8},
                                     {PIX_FMT_RGB24, velrix_cpu_gaussian_blur_u8c3},
                                     {PIX_FMT_BGR24, velrix_cpu_gaussian_blur_u8c3},
                                     {PIX_FMT_BGRA, velrix_cpu_gaussian_blur_u8c4},
                                     {PIX_FMT_ABGR, velrix_cpu_gaussian_blur_u8c4},
                                     {PIX_FMT_RGBA, velrix_cpu_gaussian_blur_u8c4},
                                     {PIX_FMT_ARGB, velrix_cpu_gaussian_blur_u8c4},
                                     {PIX_FMT_RGBF, velrix_cpu_gaussian_blur_f32c3},
                                     {PIX_FMT_BGRF, velrix_cpu_gaussian_blur_f32c3}}));
  // 13 resize + 11 crop + 11 rotate + 46 colour + 8 affine + 9 perspective + 9 blur = 107. The
  // terms come from the registries, so a key added to or lost from any of the seven moves the sum.
  EXPECT_EQ(total, 107u);
}

// Other engines may hold keys in these five registries; the test only requires that the fast
// engine is absent from each entry.
TEST(VelrixRegistration, NothingInTheOperationsItDoesNotServe) {
  const ImageEngine* fast = velrix_cpu_engine();
  for (const auto& key : flip_funcs()) EXPECT_EQ(key.second.count(fast), 0u);
  for (const auto& key : convert_layout_funcs()) EXPECT_EQ(key.second.count(fast), 0u);
  for (const auto& key : convert_type_funcs()) EXPECT_EQ(key.second.count(fast), 0u);
  for (const auto& key : normalize_funcs()) EXPECT_EQ(key.second.count(fast), 0u);
  for (const auto& key : zscore_normalize_funcs()) EXPECT_EQ(key.second.count(fast), 0u);
}

// Under the default context the fast engine runs every key it registered and
// the portable engine every other key.
template <typename Key, typename Func>
void ExpectResolution(const ImageOpRegistry<Key, Func>& registry, const char* name) {
  for (const auto& key : registry) {
    // Reset for each key, so a lookup that leaves the pointer unwritten cannot pass on the engine
    // found for the previous key.
    const ImageEngine* chosen = nullptr;
    // Passed to the lookup as a variable and checked afterwards, so it must start again from
    // DEV_DEFAULT on every turn; otherwise later keys would be looked up with the device left by
    // the first.
    IMatDevice device = DEV_DEFAULT;
    FindImageFunc(registry, nullptr, key.first, device, name, &chosen);
    // The expectation is derived from the registry and not from a second list. For resize, GRAY8
    // is held by the fast engine and must resolve to it; a key it does not hold must resolve to
    // the portable one.
    const ImageEngine* want =
        key.second.count(velrix_cpu_engine()) ? velrix_cpu_engine() : internal_cpu_engine();
    EXPECT_EQ(chosen, want) << name << " key " << static_cast<int>(key.first);
    // The default device must have been replaced by the concrete one.
    EXPECT_EQ(device, DEV_CPU);
  }
}

// Separate from ExpectResolution because a pair key cannot be cast to int for the failure message;
// both halves are printed instead.
template <typename Func>
void ExpectPairResolution(const ImageOpRegistry<FormatPair, Func>& registry, const char* name) {
  for (const auto& key : registry) {
    const ImageEngine* chosen = nullptr;
    IMatDevice device = DEV_DEFAULT;
    FindImageFunc(registry, nullptr, key.first, device, name, &chosen);
    // Same rule as for single formats: the fast engine wins wherever it holds the pair.
    const ImageEngine* want =
        key.second.count(velrix_cpu_engine()) ? velrix_cpu_engine() : internal_cpu_engine();
    EXPECT_EQ(chosen, want) << name << " key " << key.first.first << "->" << key.first.second;
  }
}

TEST(VelrixRegistration, DefaultContextPrefersTheFastEngine) {
  const Context& ctx = GetDefaultContext();
  // Fatal, because the next two lines index the list and would read past its end if it were
  // shorter.
  ASSERT_EQ(ctx.engines.size(), 2u);
  // Position decides preference: the fast engine has to stand before the portable one, or keys
  // held by both would resolve the other way.
  EXPECT_EQ(ctx.engines[0], velrix_cpu_engine());
  EXPECT_EQ(ctx.engines[1], internal_cpu_engine());
  EXPECT_EQ(velrix_cpu_engine()->Name(), "velrix_cpu");
  // Vector equality also compares order, so listing the same devices in another sequence fails.
  EXPECT_EQ(velrix_cpu_engine()->SupportDevices(),
            (std::vector<IMatDevice>{DEV_CPU, DEV_CVFLOW, DEV_NNIE}));
  // The registries go in as they are, keyed by single formats; the string names the operation in
  // failure messages.
  ExpectResolution(resize_funcs(), "resize");
  ExpectResolution(crop_funcs(), "crop");
  ExpectResolution(rotate_funcs(), "rotate");
  ExpectResolution(gaussian_blur_funcs(), "gaussian_blur");
  ExpectPairResolution(cvt_color_funcs(), "cvt");
  ExpectPairResolution(warp_affine_funcs(), "warp_affine");
  ExpectPairResolution(warp_perspective_funcs(), "warp_perspective");
}

}  // namespace
}  // namespace sdk_cv
