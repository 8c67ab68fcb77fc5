// Engine selection: priority order, overrides, devices and the three lookup
// failures; the conversion tables; the returning forms' flags and buffers.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "image_engine/ConversionTables.h"

namespace sdk_cv {
namespace {

using testing_fake::Calls;
using testing_fake::FakeFast;
using testing_fake::FakeOutsider;
using testing_fake::FakePortable;
using testing_fake::Refusal;

// Checks how an operation finds its implementation. Tables map a format, or a format pair, to the
// engines that registered for it. The override in the default context is tried first if set,
// otherwise the priority list decides. Tests register functions and set overrides in state that
// outlives a single call, so they depend on starting with the fakes' own registrations and no
// override. Which engine ran is read from the Calls() log or from the byte it leaves in the
// output.
class Registry : public testing_fake::FakeEngineTest {};

TEST_F(Registry, PriorityListPicksTheFirstEngineWithTheKey) {
  struct Case {
    PixelFormat format;
    IMatDevice device;
    const char* engine;
  } cases[] = {
      {PIX_FMT_GRAY8, DEV_DEFAULT, "fake_fast"},
      {PIX_FMT_RGBA, DEV_DEFAULT, "fake_fast"},
      {PIX_FMT_GRAY16, DEV_DEFAULT, "fake_portable"},
      // A concrete device chooses the same engines: both list the CPU first.
      {PIX_FMT_GRAY8, DEV_CPU, "fake_fast"},
      {PIX_FMT_GRAY16, DEV_CPU, "fake_portable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Calls().clear();
    IMat in(DEV_CPU, 1, 4, 4, c.format);
    // The output differs in size from the 4 x 4 input. With equal sizes the call would be a plain
    // copy and no engine would be chosen.
    IMat out(DEV_CPU, 1, 2, 2, c.format);
    Resize(in, out, INTERP_AREA, c.device);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].engine, c.engine);
    EXPECT_EQ(Calls()[0].arg, INTERP_AREA);
  }
}

TEST_F(Registry, FindImageFuncResolvesTheDevice) {
  IMatDevice device = DEV_DEFAULT;
  const ImageEngine* chosen = nullptr;
  // A null override leaves the choice to the priority list. The device is passed by reference and
  // comes back as the concrete device of the chosen engine.
  FindImageFunc(resize_funcs(), nullptr, PIX_FMT_GRAY16, device, "resize", &chosen);
  EXPECT_EQ(device, DEV_CPU);
  EXPECT_EQ(chosen, FakePortable());
}

TEST_F(Registry, OverrideWinsOverThePriorityList) {
  // Without this, GRAY8 would go to fake_fast, so an entry for fake_portable proves that the
  // override took effect.
  GetDefaultContext().engine_resize = FakePortable();
  IMat in(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  IMat out = Resize(in, 2, 2);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].engine, "fake_portable");
  EXPECT_EQ(out.Data(0)[3], 0x90);
  // An override may name an engine outside the list.
  GetDefaultContext().engine_resize = FakeOutsider();
  // No engine of the list resizes BGR24, and without an override the same call is refused.
  IMat bgr(DEV_CPU, 1, 4, 4, PIX_FMT_BGR24);
  Resize(bgr, 2, 2);
  EXPECT_EQ(Calls().back().engine, "fake_outsider");
}

TEST_F(Registry, LookupFailuresNameTheOperation) {
  IMat gray(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  IMat packed(DEV_CPU, 1, 4, 4, PIX_FMT_PACKED16);
  IMat bgr(DEV_CPU, 1, 4, 4, PIX_FMT_BGR24);

  auto missing_key = Refusal([&] { Resize(packed, 2, 2); });
  EXPECT_EQ(missing_key.second, "key missing in resize map\n");
  // The first string is the bare text, while the message carries a trailing newline.
  EXPECT_EQ(missing_key.first, "key missing in resize map");

  auto missing_cvt = Refusal([&] { CvtColor(gray, PIX_FMT_YUYV); });
  EXPECT_EQ(missing_cvt.second, "key missing in cvt map\n");

  // Registered only by an engine that is not in the list.
  auto no_engine = Refusal([&] { Resize(bgr, 2, 2); });
  // The key exists this time, so the failure is reported as a missing engine and not as a missing
  // key.
  EXPECT_EQ(no_engine.second, "no appropriate engine found for resize\n");
  // No engine of the list runs on that device.
  auto no_device = Refusal([&] { Resize(gray, 2, 2, INTERP_BILINEAR, DEV_CUDA); });
  EXPECT_EQ(no_device.second, "no appropriate engine found for resize\n");

  // An override does not fall back to the list: GRAY16 is refused although fake_portable could
  // resize it.
  GetDefaultContext().engine_resize = FakeFast();
  IMat gray16(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY16);
  auto missing_engine = Refusal([&] { Resize(gray16, 2, 2); });
  EXPECT_EQ(missing_engine.second,
            "engine_resize set to fake_fast in context, but missing in resize map\n");
  // The override is still set. A device it does not run on therefore trips an assertion instead of
  // ending in the search failure seen above.
  auto wrong_device = Refusal([&] { Resize(gray, 2, 2, INTERP_BILINEAR, DEV_CUDA); });
  EXPECT_NE(wrong_device.second.find("Assert failed: device == engine->SupportDevices()[0]"),
            std::string::npos);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Registry, RegistrationReplacesTheSameEngineAndKey) {
  // fake_fast already has a GRAY8 resize. Registering again swaps the function, so the log will
  // show "second" as the engine.
  RegisterImageFunc(resize_funcs(), {PIX_FMT_GRAY8}, FakeFast(),
                    [](const IMat&, IMat&, InterpType, const Context&) {
                      Calls().push_back({"second", "resize", 0});
                    });
  // The fake engine keeps one entry for the key, whatever the real engines hold.
  const auto& entry = resize_funcs().at(PIX_FMT_GRAY8);
  // The size is compared with itself after one more registration, not with a fixed number, because
  // other engines may hold entries under the same key.
  const size_t before = entry.size();
  RegisterImageFunc(resize_funcs(), {PIX_FMT_GRAY8}, FakeFast(),
                    [](const IMat&, IMat&, InterpType, const Context&) {
                      Calls().push_back({"second", "resize", 0});
                    });
  EXPECT_EQ(entry.size(), before);
  EXPECT_EQ(entry.count(FakeFast()), 1u);
  IMat in(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  Resize(in, 2, 2);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].engine, "second");
}

TEST_F(Registry, SingleKeysAndPairsRegister) {
  auto cvt = [](const IMat&, IMat&, const Context&) { Calls().push_back({"pair", "cvt", 0}); };
  // A single key is written as an explicit FormatPair, while the next call passes a braced list of
  // pairs and registers the function for each.
  RegisterImageFunc(cvt_color_funcs(), FormatPair(PIX_FMT_NV12, PIX_FMT_BGR24), FakePortable(), cvt);
  RegisterImageFunc(cvt_color_funcs(), {{PIX_FMT_NV21, PIX_FMT_BGR24}, {PIX_FMT_NV21, PIX_FMT_RGB24}},
                    FakePortable(), cvt);
  EXPECT_EQ(cvt_color_funcs().at({PIX_FMT_NV21, PIX_FMT_RGB24}).count(FakePortable()), 1u);
  IMat nv12(DEV_CPU, 1, 2, 2, PIX_FMT_NV12);
  // fake_portable is in the priority list, so the function just registered is found without an
  // override.
  CvtColor(nv12, PIX_FMT_BGR24);
  EXPECT_EQ(Calls().back().engine, "pair");
}

TEST(ImageEngines, ByName) {
  EXPECT_EQ(ImageEngineByName("internal_cpu"), internal_cpu_engine());
  EXPECT_EQ(ImageEngineByName("velrix_cpu"), velrix_cpu_engine());
  // An unknown name yields null and no exception, so callers have to test the result.
  EXPECT_EQ(ImageEngineByName("other"), nullptr);
}

TEST_F(Registry, EmptyImplementationSlotThrows) {
  // Indexing the maps creates the entry, so the lookup finds an engine and succeeds. The failure
  // comes only when the empty std::function is called.
  flip_funcs()[PIX_FMT_BGRA][FakePortable()];  // both slots empty
  IMat img(DEV_CPU, 1, 2, 2, PIX_FMT_BGRA);
  EXPECT_THROW(Flip(img, true), std::bad_function_call);
}

TEST_F(Registry, ReturningFormsFlagsAndBuffers) {
  IMat single(DEV_CPU, 3, 4, 4, PIX_FMT_GRAY8);
  int flag = 1;
  IMat out = Resize(single, 2, 2, INTERP_BILINEAR, DEV_DEFAULT, &flag);
  EXPECT_EQ(flag, 0);  // a synchronous engine finishes what it starts
  // The output follows the input's storage: one buffer for a batch in one buffer, and below, one
  // per image for a plane list.
  EXPECT_EQ(out.Buffers().size(), 1u);
  EXPECT_EQ(out.Number(), 3);
  EXPECT_EQ(out.Rows(), 2);
  EXPECT_EQ(out.Data(2)[3], 0xFA);

  std::vector<uint8_t> a(16), b(16);
  IMat planes(DEV_CPU, 4, 4, PIX_FMT_GRAY8, {a.data(), b.data()}, {});
  // Width 3 and height 2 give 6 bytes per image, so index 5 is the last byte of the second plane.
  IMat per_image = Resize(planes, 3, 2);
  EXPECT_EQ(per_image.Buffers().size(), 2u);
  EXPECT_EQ(per_image.Data(1)[5], 0xFA);

  // Nothing to do: the caller's handle and flag 2.
  flag = 0;
  IMat same = Resize(single, 4, 4, INTERP_BILINEAR, DEV_DEFAULT, &flag);
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(same.GetRep(), single.GetRep());
}

TEST_F(Registry, FillingFormWritesTheCallersOutput) {
  IMat in(DEV_CPU, 2, 4, 4, PIX_FMT_BGR24);
  std::vector<uint8_t> padded(2 * 4 * 8, 0x01);
  // Rows of 4 pixels lie 8 bytes apart and an image spans 32 bytes, so the caller's 64 bytes hold
  // exactly two images.
  IMat out(DEV_CPU, 2, 4, 4, PIX_FMT_GRAY8, padded.data(), IMatSteps{32, 8, 1, 1});
  CvtColor(in, out);
  EXPECT_EQ(Calls().back().engine, "fake_fast");
  EXPECT_EQ(padded[0], 0xFA);
  // Row 1, column 3 of the first image, found through the caller's 8-byte row step.
  EXPECT_EQ(padded[8 + 3], 0xFA);
}

TEST(ConversionTables, Contents) {
  const auto& types = cvt_type_table();
  EXPECT_EQ(types.size(), 12u);
  // The key joins the source format with the wanted element type. A tensor without a format stays
  // without one, and RGBPF to bytes remains planar.
  EXPECT_EQ(types.at({PIX_FMT_GRAY8, ELEM_F32}), PIX_FMT_GRAYF32);
  EXPECT_EQ(types.at({PIX_FMT_NONE, ELEM_F16}), PIX_FMT_NONE);
  EXPECT_EQ(types.at({PIX_FMT_RGBPF, ELEM_U8}), PIX_FMT_RGBP24);
  // BGRA has no float counterpart in either table, which is why a type conversion or normalisation
  // of it is refused.
  EXPECT_EQ(types.count({PIX_FMT_BGRA, ELEM_F32}), 0u);
  const auto& norm = normalize_format_table();
  EXPECT_EQ(norm.size(), 9u);
  EXPECT_EQ(norm.at(PIX_FMT_BGR24), PIX_FMT_BGRF);
  // A format that is already float maps to itself, so normalising it keeps the format.
  EXPECT_EQ(norm.at(PIX_FMT_BGRPF), PIX_FMT_BGRPF);
  EXPECT_EQ(norm.count(PIX_FMT_BGRA), 0u);
}

}  // namespace
}  // namespace sdk_cv
