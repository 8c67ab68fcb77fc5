// One run of the real pipeline: a 1x1 convolution network with seeded weights
// in a model package, run by the inference engine, against a transcription of
// the pad fill, normalisation, output window and map resampling in double.
#include <gtest/gtest.h>

#include <cmath>

#include "caffe/proto/caffe.pb.h"
#include "model_package.h"
#include "package_writer.h"
#include "segment/gen_seg.h"
#include "weight_formats.h"

namespace {

std::string Serialise(const google::protobuf::MessageLite& m) {
  std::string s;
  m.SerializeToString(&s);
  return s;
}

TEST(GenSegNetwork, OneByOneConvolutionMatchesTranscription) {
  caffe::NetParameter net;
  net.add_input("data");
  auto* shape = net.add_input_shape();
  for (int d : {1, 3, 33, 33}) shape->add_dim(d);
  auto* conv = net.add_layer();
  // Caffe matches trained blobs to layers by name, so the weights layer below must also be called
  // "conv".
  conv->set_name("conv");
  conv->set_type("Convolution");
  conv->add_bottom("data");
  conv->add_top("seg");
  conv->mutable_convolution_param()->set_num_output(1);
  conv->mutable_convolution_param()->set_kernel_size(1);
  caffe::NetParameter weights;
  auto* wl = weights.add_layer();
  wl->set_name("conv");
  // A fixed seed makes each run identical. The unsigned product wraps modulo 2^32, and the top 24
  // bits fit a float exactly, giving values from -0.5 up to but not including 0.5.
  uint32_t x = 12345;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
  };
  // Braced initialisers are evaluated left to right, so the weights take the first three draws and
  // the bias the fourth.
  const std::vector<float> w = {next(), next(), next()};
  const float bias = next();
  auto* wb = wl->add_blobs();
  for (int d : {1, 3, 1, 1}) wb->mutable_shape()->add_dim(d);
  protector::SetBlobData(w, wb);
  auto* bb = wl->add_blobs();
  bb->mutable_shape()->add_dim(1);
  protector::SetBlobData({bias}, bb);

  const std::string param = R"({"width": 33, "height": 33, "padding": true, "fixedsize": true,
      "pad_value": 300, "mean": [100, 110, 120], "data_scale": [0.02, 0.03, 0.04],
      "post_length": 50, "max_hwratio": 1, "output_name": ["seg"]})";
  const std::string bytes = dz_test::WritePackage(
      dz_test::MakeMeta("M_Segment_Real", {dz_test::MakeEntry("cnn", gx_model::Caffe, {"nets/cnn"}),
                                           dz_test::MakeEntry("param", gx_model::Custom, {"p.json"})}),
      {{"nets/cnn/rel.prototxt.bin", Serialise(net)},
       {"nets/cnn/model.bin", Serialise(weights)},
       {"p.json", param}});
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);
  GenSeg g;
  ASSERT_TRUE(g.Init(&package));

  // A 33 x 17 frame: scaled crop 33 x 17 in a 33 x 33 input, rows 8..24.
  const int W = 33, H = 17;
  std::vector<unsigned char> px(W * H * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((i * 37 + 11) % 251);
  cv_image_t frame{};
  frame.data = px.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = W;
  frame.height = H;
  frame.stride = 3 * W;
  protector::ShadowBlob out = g.Process(&frame, nullptr, nullptr, nullptr);
  // The long side takes post_length, 50; the short side is 50 * 17 / 33 = 25.76, cut to 25.
  ASSERT_EQ(out.shape_, (std::array<int, 4>{1, 1, 25, 50}));

  // The factors are float literals widened to double, so the reference starts from the same
  // rounding as a float record.
  const double mean[3] = {100, 110, 120}, scale[3] = {0.02f, 0.03f, 0.04f};
  // A 1x1 kernel sees one pixel at a time, so each network value follows from a single frame
  // pixel. Pad rows never enter the reference, and a window shifted by a row would show up as an
  // error.
  auto region = [&](int y, int x) {  // region map = network rows 8..24
    double v = bias;
    for (int c = 0; c < 3; ++c) v += w[c] * ((px[(y * W + x) * 3 + c] - mean[c]) * scale[c]);
    return v;
  };
  const float* m = static_cast<const float*>(out.data());
  double worst = 0;
  for (int y = 0; y < 25; ++y)
    for (int xx = 0; xx < 50; ++xx) {
      // Maps output pixel centres to region columns: xx = 0 lands at -0.17 and xx = 49 at 32.17,
      // both beyond the outer centres.
      const double X = 1.0 * ((33.0 / 33) * ((xx + 0.5) * 33 / 50 - 0) - 0.5);
      const double Y = 1.0 * ((17.0 / 17) * ((y + 0.5) * 17 / 25 - 0) - 0.5);
      // Picks the two neighbours and the blend weight, repeating the edge sample outside the
      // region. floor is needed because a plain cast would turn -0.17 into 0 and leave a negative
      // weight.
      auto taps = [](double p, int n, int* a, int* b2, double* f) {
        const int c = static_cast<int>(std::floor(p));
        if (c < 0) *a = *b2 = 0, *f = 0;
        else if (c >= n - 1) *a = *b2 = n - 1, *f = 0;
        else *a = c, *b2 = c + 1, *f = p - c;
      };
      int x0, x1, y0, y1;
      double fx, fy;
      taps(X, 33, &x0, &x1, &fx);
      taps(Y, 17, &y0, &y1, &fy);
      const double top = region(y0, x0) + fx * (region(y0, x1) - region(y0, x0));
      const double bot = region(y1, x0) + fx * (region(y1, x1) - region(y1, x0));
      // Keeps only the largest deviation, so a mismatch reports one number instead of up to 1250
      // failures.
      worst = std::max(worst, std::fabs(top + fy * (bot - top) - m[y * 50 + xx]));
    }
  EXPECT_LE(worst, 1e-4);
}

}  // namespace
