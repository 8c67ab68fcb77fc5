// Argument checks, shortcuts and returning forms of the image operations,
// dispatched to the fake engines.
#include <gtest/gtest.h>

#include <numeric>

#include "fake_engine.h"

namespace sdk_cv {
namespace {

using testing_fake::Calls;
using testing_fake::Refusal;

// Drives the image operations against fake engines that log each run in Calls() as an engine, an
// operation and one argument. Accepted calls are judged by that log, by bytes the fakes leave in
// the output and by the shape of the returned image. Refused calls go through Refusal, which
// yields the failed expression and the full message, and ExpectCheck compares both. Several tests
// count log entries without clearing first, so each needs an empty log at its start. Tests of
// refusals end by asserting an empty log, which proves the check came before any dispatch.
class ImageApi : public testing_fake::FakeEngineTest {};

// The assertion line names the expression; the exception carries it.
void ExpectCheck(const std::pair<std::string, std::string>& refusal, const std::string& expr) {
  // The expression must match exactly, while the message is only searched. The newline after the
  // expression anchors its end, so a longer condition that merely begins with the same text does
  // not pass.
  EXPECT_EQ(refusal.first, expr);
  EXPECT_NE(refusal.second.find("Assert failed: " + expr + "\n"), std::string::npos)
      << refusal.second;
}

// Fills the whole batch with 0, 1, 2 and so on, running on from one image to the next. This needs
// all images in one unpadded buffer. Values wrap at 256, so expected bytes beyond that need a cast
// to uint8_t.
IMat Ramp(int number, int rows, int cols, PixelFormat format) {
  IMat m(DEV_CPU, number, rows, cols, format);
  std::iota(m.Data(0), m.Data(0) + m.TotalBytes(), 0);
  return m;
}

TEST_F(ImageApi, ShortcutsCopyOrReturnTheSameHandle) {
  IMat in = Ramp(2, 4, 4, PIX_FMT_GRAY8);
  IMat out(DEV_CPU, 2, 4, 4, PIX_FMT_GRAY8);

  // Number, size and format agree, so this is a plain copy. Image 1 starts at byte 16 of the ramp
  // and its last byte is 16 + 15 = 31, which shows that the second image was copied too.
  Resize(in, out);
  EXPECT_EQ(out.Data(1)[15], 31);
  // A window at the origin with the input's size, a turn of 0 degrees and a conversion to the same
  // format also leave nothing for an engine to do.
  Crop(in, 0, 0, out);
  Rotate(in, 0, out);
  CvtColor(in, out);
  EXPECT_TRUE(Calls().empty());

  // The flag goes back to 0 before each call, so that a 2 left by the previous operation cannot
  // satisfy the next check. 2 reports that the caller's own handle came back.
  int flag = 0;
  EXPECT_EQ(Resize(in, 4, 4, INTERP_BILINEAR, DEV_DEFAULT, &flag).GetRep(), in.GetRep());
  EXPECT_EQ(flag, 2);
  flag = 0;
  EXPECT_EQ(Crop(in, 0, 0, 4, 4, DEV_DEFAULT, &flag).GetRep(), in.GetRep());
  EXPECT_EQ(flag, 2);
  flag = 0;
  EXPECT_EQ(Rotate(in, 0, DEV_DEFAULT, &flag).GetRep(), in.GetRep());
  EXPECT_EQ(flag, 2);
  flag = 0;
  EXPECT_EQ(CvtColor(in, PIX_FMT_GRAY8, DEV_DEFAULT, &flag).GetRep(), in.GetRep());
  EXPECT_EQ(flag, 2);
  EXPECT_EQ(CropView(in, 0, 0, 4, 4).GetRep(), in.GetRep());
  EXPECT_TRUE(Calls().empty());
}

// Only an unchanged size is a copy: a change of one side alone is a resize.
TEST_F(ImageApi, ResizeRunsTheEngineWhenOneSideChanges) {
  IMat in = Ramp(1, 4, 4, PIX_FMT_GRAY8);
  // Against the 4 x 4 input these change the width alone, the height alone, and then both in
  // opposite directions.
  const struct {
    int rows, cols;
  } cases[] = {{4, 6}, {3, 4}, {6, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
    // Both the filling and the returning form run in each round, so the log must start empty for
    // the count of 2 to hold.
    Calls().clear();
    IMat out(DEV_CPU, 1, c.rows, c.cols, PIX_FMT_GRAY8);
    Resize(in, out);
    // The returning form takes width before height, while the image constructor takes rows before
    // columns. Unequal sides in each case expose a swap.
    IMat made = Resize(in, c.cols, c.rows);
    EXPECT_EQ(made.Rows(), c.rows);
    EXPECT_EQ(made.Cols(), c.cols);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].op, "resize");
    EXPECT_EQ(Calls()[1].op, "resize");
    // The ramp begins with 0, so 0xFA can only come from the fake resize and not from a copy of
    // the input.
    EXPECT_EQ(out.Data(0)[0], 0xFA);
    EXPECT_EQ(made.Data(0)[0], 0xFA);
  }
}

TEST_F(ImageApi, PreconditionsAreReported) {
  // Each call below is meant to break one condition while the conditions checked before it hold.
  // Changing a size or format here can make another check fire first and alter the expected text.
  IMat gray(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  IMat bgra(DEV_CPU, 1, 4, 6, PIX_FMT_BGRA);
  IMat tensor(DEV_CPU, IMatDims{1, 2, 4, 6}, ELEM_F32);
  IMat same_size(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);

  // Some checks are written as a negated string literal, which is false whenever it is reached.
  // The reported expression is then the literal itself, with its quotes and exclamation mark.
  ExpectCheck(Refusal([&] { Rotate(gray, 45); }), "!\"unsupported rotate degree\"");
  // A quarter turn of 4 x 6 needs a 6 x 4 output. An output of the input's own size fails because
  // 4 rows do not equal 6 columns.
  ExpectCheck(Refusal([&] { Rotate(gray, 270, same_size); }),
              "in.Rows() == out.Cols() && in.Cols() == out.Rows()");
  ExpectCheck(Refusal([&] { Resize(gray, bgra); }),
              "in.Format() != PixelFormat::PIX_FMT_NONE && in.Format() == out.Format() && "
              "in.Number() == out.Number()");
  ExpectCheck(Refusal([&] { Resize(gray, 0, 3); }),
              "in.Format() != PixelFormat::PIX_FMT_NONE && dst_width > 0 && dst_height > 0");
  // The window is given as left, top, right, bottom. Only right is out of range: 7 against 6
  // columns.
  ExpectCheck(Refusal([&] { Crop(gray, 2, 0, 7, 4); }),
              "in.Format() != PixelFormat::PIX_FMT_NONE && left >= 0 && top >= 0 && "
              "right <= in.Cols() && bottom <= in.Rows() && left < right && top < bottom");
  // An image built from bare dims has the format PIX_FMT_NONE, so colour conversion has no source
  // format to work from.
  ExpectCheck(Refusal([&] { CvtColor(tensor, PIX_FMT_GRAY8); }),
              "in.Format() != PixelFormat::PIX_FMT_NONE && dst_fmt != PixelFormat::PIX_FMT_NONE");
  ExpectCheck(Refusal([&] { GaussianBlur(gray, 3, 1.f, BORDER_REPLICATE); }),
              "border_mode == BORDER_DEFAULT || border_mode == BORDER_REFLECT_101");
  ExpectCheck(Refusal([&] { ConvertType(bgra, ELEM_F32); }),
              "!\"current conversion is not supported\"");
  // These are the dims of the BGRA image, {1, 4, 6, 4}, so the comparison of dims passes and the
  // refusal comes from the missing format.
  IMat bgra_f(DEV_CPU, IMatDims{1, 4, 6, 4}, ELEM_F32);
  ExpectCheck(Refusal([&] { ConvertType(bgra, bgra_f); }),
              "!\"in.Format(), out.Format() does not match\"");
  ExpectCheck(Refusal([&] { Normalize(bgra, Vec4d{}, Vec4d{}); }),
              "!\"in.Format() is not planar\"");
  // A tensor without a format is accepted by this normalisation only with float elements; the byte
  // type is the sole reason for this refusal.
  IMat tensor_u8(DEV_CPU, IMatDims{1, 8}, ELEM_U8);
  ExpectCheck(Refusal([&] { ZScoreNormalize(tensor_u8); }),
              "!\"NONE in.Format() only supports FLOAT in.ElemType()\"");
  // Number and size match the input here, so the format check is the one that fires: a GRAY8 input
  // calls for a GRAYF32 output.
  IMat gray_out(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  ExpectCheck(Refusal([&] { Normalize(gray, gray_out, Vec4d{}, Vec4d{}); }),
              "!\"out.Format() does not match in.Format()\"");
  IMat tensor3(DEV_CPU, IMatDims{1, 2, 4}, ELEM_F32);
  ExpectCheck(Refusal([&] { ConvertLayout(tensor3, LAYOUT_NCHW, LAYOUT_NHWC); }),
              "in.Dims().size() == 4");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ImageApi, RotateSwapsSizeAndPassesTheDegree) {
  IMat in(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  IMat r90 = Rotate(in, 90);
  EXPECT_EQ(r90.Rows(), 6);
  EXPECT_EQ(r90.Cols(), 4);
  IMat r180 = Rotate(in, 180);
  EXPECT_EQ(r180.Rows(), 4);
  IMat out(DEV_CPU, 1, 6, 4, PIX_FMT_GRAY8);
  Rotate(in, 270, out);
  // The log keeps call order and carries the degree as its argument, for the two returning calls
  // and then the filling one.
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].arg, 90);
  EXPECT_EQ(Calls()[1].arg, 180);
  EXPECT_EQ(Calls()[2].arg, 270);
  // The 6 x 4 output has 24 bytes, so index 23 is the last one. 0x44 there shows that the fake
  // rotation reached the end of the caller's buffer.
  EXPECT_EQ(out.Data(0)[23], 0x44);
}

// The returning rotation sizes its output by the degree: a quarter turn either
// way swaps the sides.
TEST_F(ImageApi, ReturnedRotationSizesEveryDegree) {
  IMat in(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  const struct {
    int degree, rows, cols;
  } cases[] = {{90, 6, 4}, {180, 4, 6}, {270, 6, 4}};
  for (const auto& c : cases) {
    IMat out = Rotate(in, c.degree);
    EXPECT_EQ(out.Rows(), c.rows) << c.degree;
    EXPECT_EQ(out.Cols(), c.cols) << c.degree;
  }
}

// A warp into a new image of no rows or no columns is refused before any
// engine runs.
TEST_F(ImageApi, WarpsIntoAnEmptySizeAreRefused) {
  IMat gray(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  Matx33f identity;
  identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.f;
  // Both warps report the same condition word for word, so one text serves both; a change to
  // either check has to be mirrored here.
  const char* check =
      "in.Format() != PixelFormat::PIX_FMT_NONE && dst_fmt != PixelFormat::PIX_FMT_NONE && "
      "dst_size.height > 0 && dst_size.width > 0";
  // Size holds width, then height. The first case fails on width alone and the second on height
  // alone, so both halves of the condition are exercised.
  for (const Size size : {Size{0, 3}, Size{3, 0}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    ExpectCheck(Refusal([&] {
                  WarpAffine(gray, identity, size, PIX_FMT_GRAYF32, INTERP_BILINEAR,
                             BORDER_CONSTANT, Vec4d{});
                }),
                check);
    ExpectCheck(Refusal([&] {
                  WarpPerspective(gray, identity, size, PIX_FMT_GRAYF32, INTERP_BILINEAR,
                                  BORDER_CONSTANT, Vec4d{});
                }),
                check);
  }
  EXPECT_TRUE(Calls().empty());
}

// An output of another size, or a blur output of another format, is refused
// before any engine runs.
TEST_F(ImageApi, OutputsOfAnotherSizeAreReported) {
  IMat gray(DEV_CPU, 1, 4, 6, PIX_FMT_GRAY8);
  IMat bgr(DEV_CPU, 1, 4, 6, PIX_FMT_BGR24);
  const char* normalize_check =
      "in.Number() == out.Number() && in.Rows() == out.Rows() && in.Cols() == out.Cols()";
  // The pairs are rows, then columns. Against 4 x 6, the first is wrong only in columns and the
  // second only in rows.
  for (const auto& size : {std::pair<int, int>{4, 5}, std::pair<int, int>{3, 6}}) {
    SCOPED_TRACE(testing::Message() << size.first << " x " << size.second);
    // GRAYF32 is the right float format for a GRAY8 input, which leaves the size as the only
    // mismatch for the three operations below.
    IMat gray_f(DEV_CPU, 1, size.first, size.second, PIX_FMT_GRAYF32);
    ExpectCheck(Refusal([&] { Normalize(gray, gray_f, Vec4d{}, Vec4d{}); }), normalize_check);
    ExpectCheck(Refusal([&] { ZScoreNormalize(gray, gray_f); }), normalize_check);
    ExpectCheck(Refusal([&] { ConvertType(gray, gray_f); }), "in.Dims() == out.Dims() && !out.Empty()");
    // BGR24 to GRAY8 is meant to change the format, so again only the size can be refused.
    IMat gray_out(DEV_CPU, 1, size.first, size.second, PIX_FMT_GRAY8);
    ExpectCheck(Refusal([&] { CvtColor(bgr, gray_out); }),
                "in.Format() != PixelFormat::PIX_FMT_NONE && out.Format() != PixelFormat::PIX_FMT_NONE && "
                "in.Number() == out.Number() && in.Rows() == out.Rows() && in.Cols() == out.Cols()");
  }
  // A blur keeps the format.
  IMat bgra(DEV_CPU, 1, 4, 6, PIX_FMT_BGRA);
  ExpectCheck(Refusal([&] { GaussianBlur(gray, bgra, 3, 1.f, BORDER_DEFAULT); }),
              "in.Number() == out.Number() && in.Format() == out.Format()");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ImageApi, CropWindowsAndViews) {
  // A row takes 6 * 3 = 18 bytes and an image 4 * 18 = 72. The offsets expected below are built
  // from these two numbers.
  IMat in = Ramp(2, 4, 6, PIX_FMT_BGR24);
  // Right and bottom are exclusive: columns 1 to 3 and rows 2 to 3 give 2 rows of 3 pixels.
  IMat cropped = Crop(in, 1, 2, 4, 4);
  EXPECT_EQ(cropped.Rows(), 2);
  EXPECT_EQ(cropped.Cols(), 3);
  EXPECT_EQ(Calls().back().arg, 1002);
  // Row 2, column 1 of image 1.
  EXPECT_EQ(cropped.Data(1)[0], static_cast<uint8_t>(72 + 2 * 18 + 3));

  IMat view = CropView(in, 1, 2, 4, 4);
  EXPECT_EQ(view.Rows(), 2);
  EXPECT_EQ(view.Cols(), 3);
  EXPECT_TRUE(view.Dims() == (IMatDims{2, 2, 3, 3}));
  // The view keeps the parent's 18-byte row step while its own rows hold only 9 bytes, so gaps lie
  // between them.
  EXPECT_FALSE(view.Contiguous());
  // The view owns no pixels of its own; it points into the parent, 2 rows and 1 pixel past the
  // start of the same image.
  EXPECT_EQ(view.Data(1), in.Data(1) + 2 * 18 + 3);
  EXPECT_EQ(view.GetSyncObject(), in.GetSyncObject());
  // Copying the view out packs it.
  IMat packed = view.To(DEV_CPU, 1, 2);
  EXPECT_EQ(packed.Data(1)[0], cropped.Data(1)[0]);
  // One memcmp over both images, 36 bytes, is valid only because both sides are packed.
  EXPECT_EQ(std::memcmp(packed.Data(0), cropped.Data(0), packed.TotalBytes()), 0);

  // In a planar image a row is 6 bytes and a pixel step 1 byte, so the window starts at 2 * 6 + 1
  // = 13 in the first plane. All three planes stay in the view.
  IMat planar = Ramp(1, 4, 6, PIX_FMT_RGBP24);
  IMat planar_view = CropView(planar, 1, 2, 4, 4);
  EXPECT_TRUE(planar_view.Dims() == (IMatDims{1, 3, 2, 3}));
  EXPECT_EQ(planar_view.Data(0), planar.Data(0) + 2 * 6 + 1);

  // The crop above has already logged a call; without this the count below would be 2.
  Calls().clear();
  // NV21 keeps its chroma rows after the luma rows. A window therefore covers two separate
  // regions, which one start address with fixed steps cannot describe.
  IMat nv21(DEV_CPU, 1, 4, 6, PIX_FMT_NV21);
  IMat nv21_crop = CropView(nv21, 2, 2, 6, 4);
  EXPECT_EQ(Calls().size(), 1u);  // a copy made by the engine, not a view
  EXPECT_FALSE(nv21_crop.IsView());
  EXPECT_EQ(nv21_crop.Rows(), 2);
}

TEST_F(ImageApi, FlipFormsAndTheirInputs) {
  // The rows are 0 1 2 3 and 4 5 6 7. Reversing each row on its own puts 3 at index 0 and 7 at
  // index 4.
  IMat in = Ramp(1, 2, 4, PIX_FMT_GRAY8);
  // All four arguments are spelled out to pick the form that returns a new image. The two-argument
  // Flip(in, true) used further down changes its input instead.
  IMat copy = Flip(in, true, DEV_DEFAULT, nullptr);
  EXPECT_EQ(copy.Data(0)[0], 3);
  EXPECT_EQ(in.Data(0)[0], 0);  // the input is never changed

  IMat out(DEV_CPU, 1, 2, 4, PIX_FMT_GRAY8);
  Flip(in, true, out);
  EXPECT_EQ(out.Data(0)[4], 7);
  EXPECT_EQ(in.Data(0)[4], 4);

  // The flag starts at 1 so that 0 must have been written by the call. It differs from the 2 of
  // the shortcuts, because here an engine did run.
  int flag = 1;
  IMat same = FlipInPlace(in, true, DEV_DEFAULT, &flag);
  EXPECT_EQ(same.GetRep(), in.GetRep());
  EXPECT_EQ(in.Data(0)[0], 3);
  EXPECT_EQ(flag, 0);
  // A second flip in the same direction undoes the first, bringing the 0 back to the front.
  Flip(in, true);
  EXPECT_EQ(in.Data(0)[0], 0);
  // Even the two forms that leave the input alone ran the in-place implementation, so they must
  // work on a copy of the input.
  for (const auto& call : Calls()) EXPECT_EQ(call.op, "flip_in_place");

  // Only an out-of-place implementation: the in-place form writes back.
  Calls().clear();
  IMat rgba = Ramp(1, 2, 2, PIX_FMT_RGBA);
  Flip(rgba, false);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].op, "flip_out_of_place");
  EXPECT_EQ(Calls()[0].arg, 0);
  // The last byte is expected to keep its ramp value 15. Swapping the two 8-byte rows would put 7
  // here, so the test counts on a fake that does not reorder pixels.
  EXPECT_EQ(rgba.Data(0)[15], 15);
}

TEST_F(ImageApi, WarpsBlurAndTheirArguments) {
  IMat gray(DEV_CPU, 2, 4, 4, PIX_FMT_GRAY8);
  Matx33f identity;
  identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.f;
  // Size{5, 3} means width 5 and height 3. The number of images comes from the input, the format
  // from the argument.
  IMat warped = WarpAffine(gray, identity, Size{5, 3}, PIX_FMT_GRAYF32, INTERP_BILINEAR,
                           BORDER_CONSTANT, Vec4d{});
  EXPECT_EQ(warped.Rows(), 3);
  EXPECT_EQ(warped.Cols(), 5);
  EXPECT_EQ(warped.Format(), PIX_FMT_GRAYF32);
  EXPECT_EQ(warped.Number(), 2);
  IMat persp(DEV_CPU, 2, 3, 3, PIX_FMT_GRAY8);
  WarpPerspective(gray, identity, persp, INTERP_BILINEAR, BORDER_REPLICATE, Vec4d{});
  EXPECT_EQ(Calls().back().op, "warp_perspective");
  // For a warp the logged argument is the border mode. BORDER_REPLICATE arrives unchanged,
  // although the blur refuses that same mode.
  EXPECT_EQ(Calls().back().arg, BORDER_REPLICATE);
  // Size and formats are valid, so the call passes its checks and fails in the lookup instead: no
  // implementation is registered for this format pair.
  EXPECT_EQ(Refusal([&] { WarpPerspective(gray, identity, Size{3, 3}, PIX_FMT_BGRA,
                                          INTERP_BILINEAR, BORDER_CONSTANT, Vec4d{}); })
                .second,
            "key missing in warp_perspective map\n");

  // The engine always receives BORDER_REFLECT_101.
  IMat blurred = GaussianBlur(gray, 3, 0.8f, BORDER_DEFAULT);
  EXPECT_EQ(Calls().back().arg, BORDER_REFLECT_101);
  EXPECT_TRUE(blurred.Dims() == gray.Dims());
  // Different addresses show that the blur result has a buffer of its own.
  EXPECT_NE(blurred.Data(0), gray.Data(0));
}

TEST_F(ImageApi, LayoutAndTypeConversions) {
  // All four dims differ, so a wrong axis order cannot go unnoticed: {2, 3, 4, 5} has to become
  // {2, 4, 5, 3}.
  IMat nchw(DEV_CPU, IMatDims{2, 3, 4, 5}, ELEM_U8);
  IMat nhwc = ConvertLayout(nchw, LAYOUT_NCHW, LAYOUT_NHWC);
  EXPECT_TRUE(nhwc.Dims() == (IMatDims{2, 4, 5, 3}));
  EXPECT_EQ(nhwc.Format(), PIX_FMT_NONE);
  int flag = 0;
  EXPECT_EQ(ConvertLayout(nchw, LAYOUT_NHWC, LAYOUT_NHWC, DEV_DEFAULT, &flag).GetRep(),
            nchw.GetRep());
  EXPECT_EQ(flag, 2);
  IMat out(DEV_CPU, IMatDims{2, 3, 4, 5}, ELEM_U8);
  // Unlike the returning form above, the filling form has no shortcut for equal layouts. It looks
  // up the pair and fails because that key is not registered.
  EXPECT_EQ(Refusal([&] { ConvertLayout(nchw, LAYOUT_NHWC, LAYOUT_NHWC, out); }).second,
            "key missing in cvt_layout map\n");

  IMat gray(DEV_CPU, 1, 4, 4, PIX_FMT_GRAY8);
  IMat gray_f = ConvertType(gray, ELEM_F32);
  EXPECT_EQ(gray_f.Format(), PIX_FMT_GRAYF32);
  EXPECT_EQ(gray_f.ElemType(), ELEM_F32);

  IMat normalized = Normalize(IMat(DEV_CPU, 1, 4, 4, PIX_FMT_BGR24), Vec4d{}, Vec4d{});
  EXPECT_EQ(normalized.Format(), PIX_FMT_BGRF);
  IMat tensor_f(DEV_CPU, IMatDims{1, 8}, ELEM_F32);
  IMat z = ZScoreNormalize(tensor_f);
  EXPECT_EQ(z.Format(), PIX_FMT_NONE);
  EXPECT_TRUE(z.Dims() == tensor_f.Dims());
}

// The float image made from a byte image keeps its channel order and its
// planar or packed layout, for the type conversion and both normalisations.
TEST_F(ImageApi, FloatOutputsKeepChannelOrderAndLayout) {
  const struct {
    PixelFormat in, out;
  } cases[] = {{PIX_FMT_GRAY8, PIX_FMT_GRAYF32}, {PIX_FMT_BGR24, PIX_FMT_BGRF},
               {PIX_FMT_RGB24, PIX_FMT_RGBF},    {PIX_FMT_BGRP24, PIX_FMT_BGRPF},
               {PIX_FMT_RGBP24, PIX_FMT_RGBPF}};
  for (const auto& c : cases) {
    const IMat in(DEV_CPU, 1, 2, 4, c.in);
    // All three operations must agree on the float format. The streamed input format tells which
    // case failed.
    EXPECT_EQ(ConvertType(in, ELEM_F32).Format(), c.out) << c.in;
    EXPECT_EQ(Normalize(in, Vec4d{}, Vec4d{}).Format(), c.out) << c.in;
    EXPECT_EQ(ZScoreNormalize(in).Format(), c.out) << c.in;
  }
}

TEST_F(ImageApi, ConvertToChainsLayoutTypeAndDevice) {
  IMat nchw(DEV_CPU, IMatDims{1, 3, 2, 2}, ELEM_U8);
  int flag = 1;
  // Layout, element type and device already match, so the chain has no step to take and hands back
  // the input.
  IMat same = convertTo(nchw, LAYOUT_NCHW, LAYOUT_NCHW, ELEM_U8, DEV_CPU, DEV_DEFAULT, &flag);
  EXPECT_EQ(same.GetRep(), nchw.GetRep());
  EXPECT_EQ(flag, 2);

  flag = 1;
  IMat net = convertTo(nchw, LAYOUT_NCHW, LAYOUT_NHWC, ELEM_F32, DEV_CPU, DEV_DEFAULT, &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(net.Dims() == (IMatDims{1, 2, 2, 3}));
  EXPECT_EQ(net.ElemType(), ELEM_F32);
  // The layout step runs first, while the elements are still bytes, and the type step then works
  // on the reordered image. There is no third entry, as the image is already on the CPU.
  ASSERT_EQ(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0].op, "cvt_layout");
  EXPECT_EQ(Calls()[1].op, "cvt_type");
}

}  // namespace
}  // namespace sdk_cv
