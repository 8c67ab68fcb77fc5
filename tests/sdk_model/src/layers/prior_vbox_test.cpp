// "PriorVBox": the worked boxes, the readers' defaults (which differ between
// the two forms), the vector path against the formula, and the refusals.
#include "own_layer_test_util.h"

namespace own_test {
namespace {

caffe::NetParameter priorMessage(const Floats& heights, const Floats& variances, int64_t fw, int64_t fh,
                                 bool withParam = true) {
  caffe::NetParameter net;
  addInput(net, "f", {1, 8, fh, fw});
  addInput(net, "img", {1, 3, 32, 32});
  auto* l = addLayer(net, "prior", "PriorVBox", {"f", "img"}, {"boxes"});
  if (withParam) {
    auto* p = l->mutable_prior_vbox_param();
    for (float h : heights) p->add_height(h);
    for (float v : variances) p->add_variance(v);
    p->set_step(16);
  }
  return net;
}

const char* kPriorText = R"(input: "f" input_dim: 1 input_dim: 8 input_dim: 2 input_dim: 2
input: "img" input_dim: 1 input_dim: 3 input_dim: 32 input_dim: 32
layer { name: "prior" type: "PriorVBox" bottom: "f" bottom: "img" top: "boxes"
        prior_vbox_param { height: 8 height: 24 variance: 0.1 variance: 0.1 variance: 0.2 variance: 0.2
                           step: 16 offset: 0.5 %s } })";

std::string priorText(const char* width) {
  char text[600];
  std::snprintf(text, sizeof text, kPriorText, width);
  return text;
}

TEST(PriorVBox, WorkedBoxesFromMessageAndText) {
  Runner message, text;
  ASSERT_TRUE(loadMessage(message, priorMessage({8, 24}, {0.1f, 0.1f, 0.2f, 0.2f}, 2, 2)));
  ASSERT_TRUE(loadText(text, priorText("width: 16")));
  for (Runner* r : {&message, &text}) {
    ASSERT_TRUE(prepare(*r));
    EXPECT_EQ((std::vector<size_t>{1, 2, 32, 1}), dims(*r->net.getTensorByName("boxes")));
    const Floats out = r->run({}, {"boxes"})["boxes"];
    const Floats first = {0, 0.125f, 0.5f, 0.375f, 0, -0.125f, 0.5f, 0.625f, 0.5f, 0.125f, 1, 0.375f};
    EXPECT_EQ(first, Floats(out.begin(), out.begin() + 12));
    for (size_t b = 0; b < 8; ++b)
      EXPECT_EQ((Floats{0.1f, 0.1f, 0.2f, 0.2f}), Floats(out.begin() + 32 + 4 * b, out.begin() + 36 + 4 * b));
  }
  // Without "width" the text form's boxes have width 0.
  Runner noWidth;
  ASSERT_TRUE(loadText(noWidth, priorText("")));
  ASSERT_TRUE(prepare(noWidth));
  const Floats out = noWidth.run({}, {"boxes"})["boxes"];
  EXPECT_EQ(0.25f, out[0]);
  EXPECT_EQ(0.25f, out[2]);
}

TEST(PriorVBox, VectorHeightsEqualTheFormula) {
  // Six heights: one vector step of four and a tail of two, on a 3 x 2 map.
  const Floats heights = {3, 7.5f, 11, 19.25f, 30, 1};
  Runner r;
  ASSERT_TRUE(loadMessage(r, priorMessage(heights, {1, 2, 3, 4, 5}, 3, 2)));
  ASSERT_TRUE(prepare(r));
  const Floats out = r.run({}, {"boxes"})["boxes"];
  Floats e;
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 3; ++k)
      for (float h : heights) {
        const float cx = (k + 0.5f) * 16, cy = (j + 0.5f) * 16;
        e.insert(e.end(), {(cx - 16 * 0.5f) / 32, (cy - h * 0.5f) / 32, (cx + 16 * 0.5f) / 32, (cy + h * 0.5f) / 32});
      }
  for (int b = 0; b < 36; ++b) e.insert(e.end(), {1, 2, 3, 4});
  expectBits(e, out);
}

TEST(PriorVBox, NoSettingsGiveNoBoxesAndFewVariancesAreRefused) {
  Runner none;
  ASSERT_TRUE(loadMessage(none, priorMessage({}, {}, 2, 2, false)));
  ASSERT_TRUE(prepare(none));
  EXPECT_EQ((std::vector<size_t>{1, 2, 0, 1}), dims(*none.net.getTensorByName("boxes")));
  Runner few;
  ASSERT_TRUE(loadMessage(few, priorMessage({8}, {0.1f, 0.1f, 0.2f}, 2, 2)));
  EXPECT_FALSE(prepare(few));
  Runner oneInput;
  caffe::NetParameter net = priorMessage({8}, {1, 1, 1, 1}, 2, 2);
  net.mutable_layer(0)->mutable_bottom()->RemoveLast();
  EXPECT_FALSE(loadMessage(oneInput, net));
}

}  // namespace
}  // namespace own_test
