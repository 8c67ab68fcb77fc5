// "RpnProposal": settings from the layer message or the text description,
// the anchor list and the upper-bound shape of the proposal rows.
#include <cmath>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/detection_base.h"
#include "mvrwrapper/layers/rpnproposal_shapes.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr char kRpnproposalBaseParamUnit[] = "mvrwrapper/parameters/rpnproposal_base_param";
constexpr char kRpnproposalBaseLayerUnit[] = "mvrwrapper/layers/rpnproposal_base";

}  // namespace

// Returns one box per pair of ratio and scale, ratios in the outer loop, so a box sits at ratio
// index * scales.size() + scale index. Reordering the loops would change which channels each
// anchor belongs to.
std::vector<AnchorBox> buildAnchors(int featStride, const std::vector<float>& ratios,
                                    const std::vector<int32_t>& scales, bool rounded) {
  // The base box is a square of one stride: for stride 16, w is 16, area is 256 and the centre c
  // is 8.
  const float w = static_cast<float>(featStride - 1) + 1.0f;
  const float area = w * w;
  const double c = 0.5 * static_cast<double>(w);
  std::vector<AnchorBox> anchors;
  anchors.reserve(ratios.size() * scales.size());
  // std::round takes halves away from zero, so -37.5 becomes -38 and 53.5 becomes 54.
  auto corner = [rounded](double v) {
    return static_cast<float>(rounded ? std::round(v) : v);
  };
  for (float r : ratios) {
    // r is height over width at a roughly constant area. For area 256 and r 0.5, the width is
    // sqrt(512) = 22.6, rounded to 23, and the height is 11.5, rounded to 12. The height comes
    // from the rounded width, so the order matters.
    const float ws = std::round(std::sqrt(area / r));
    const float hs = std::round(ws * r);
    for (int32_t s : scales) {
      // The 1 is taken off because corners are inclusive pixels: a box 92 wide spans 91 between
      // them. With ws 23, hs 12 and s 4 the halves are 45.5 and 23.5, and around centre 8 the
      // rounded box is (-38, -16, 54, 32).
      const double halfW = 0.5 * (static_cast<double>(ws) * s - 1.0);
      const double halfH = 0.5 * (static_cast<double>(hs) * s - 1.0);
      anchors.push_back({corner(c - halfW), corner(c - halfH), corner(c + halfW), corner(c + halfH)});
    }
  }
  return anchors;
}

// Throws at the first bottom that does not fit. The count test comes first because the references
// below index bottoms 0 to 2.
void checkProposalBottoms(const std::vector<Tensor*>& bottoms, size_t anchorCount, const char* unit) {
  if (bottoms.size() < 3) {
    MVR_LOG(unit, "A proposal layer needs scores, box deltas and image information, but has %zu bottoms.\n",
            bottoms.size());
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  const Tensor& scores = *bottoms[0];
  const Tensor& deltas = *bottoms[1];
  const Tensor& info = *bottoms[2];
  // Two scores per anchor, and the match is exact: 9 anchors need 18 channels, neither more nor
  // fewer.
  if (scores.dim(2) != 2 * anchorCount) {
    MVR_LOG(unit, "The score map has %zu channels, but %zu anchors need %zu.\n", scores.dim(2),
            anchorCount, 2 * anchorCount);
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  // Four deltas per anchor, but here a larger map is accepted: 9 anchors need at least 36
  // channels, and width and height at least those of the scores.
  if (deltas.dim(2) < 4 * anchorCount || deltas.dim(0) < scores.dim(0) || deltas.dim(1) < scores.dim(1)) {
    MVR_LOG(unit, "The box deltas (%zu, %zu, %zu) do not cover %zu anchors over a %zu x %zu score map.\n",
            deltas.dim(0), deltas.dim(1), deltas.dim(2), anchorCount, scores.dim(0), scores.dim(1));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  if (info.dim(2) < 3) {
    MVR_LOG(unit, "The image information needs 3 channels (height, width, scale), but has %zu.\n",
            info.dim(2));
    throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

// Checks the bottoms, then shapes the top and, if one is passed, the anchor tensor. The parameter
// pass sends a null anchorTensor and the layer pass sends its own.
void rpnProposalShapes(RpnProposalParameterBase& p, const std::vector<Tensor*>& bottoms,
                       const std::vector<Tensor*>& tops, Tensor* anchorTensor, const char* unit) {
  // The default three ratios and three scales make 9 anchors.
  const size_t anchorCount = p.anchor_ratios.size() * p.anchor_scales.size();
  checkProposalBottoms(bottoms, anchorCount, unit);
  if (tops.empty()) throwCheckError(unit, __LINE__, MVR_INVALID_ARGUMENTS);
  size_t ndims = 0, dims[4] = {0, 0, 0, 0}, anchorDims[4] = {0, 0, 0, 0};
  // The top is sized from testParam; trainParam plays no part in the shapes.
  MVR_CHECK_STATUS(unit, mvr_rpn_proposal_output_shape(&bottoms[0]->desc, p.testParam,
                                                       p.anchor_scales.size(), p.anchor_ratios.size(),
                                                       &ndims, dims, anchorDims));
  tops[0]->reshape(dims);
  if (anchorTensor != nullptr) {
    anchorTensor->setShape(bottoms[0]->dataType(), anchorDims[0], anchorDims[1], anchorDims[2],
                           anchorDims[3]);
    // Before bindData has attached memory only the shape is recorded. Afterwards a reshape must
    // allocate again, so that the storage matches the new anchor dimensions.
    if (anchorTensor->getMemory() != nullptr) anchorTensor->allocMemory();
  }
  // Comes last because it compares the bottoms with the top's descriptor, which the reshape above
  // has just set.
  MVR_CHECK_STATUS(unit, mvr_rpn_proposal_check(p.testParam, &bottoms[0]->desc, &bottoms[1]->desc,
                                                &bottoms[2]->desc, &tops[0]->desc));
}

RpnProposalParameterBase::RpnProposalParameterBase() {
  int status = mvr_rpn_proposal_param_create(&testParam);
  if (status == 0) status = mvr_rpn_proposal_param_create(&trainParam);
  // A constructor that throws never gets its destructor run, so the first kernel object has to be
  // released here when creating the second one fails.
  if (status != 0) {
    mvr_rpn_proposal_param_destroy(testParam);
    testParam = nullptr;
    throwCheckError(kRpnproposalBaseParamUnit, __LINE__, status);
  }
}

RpnProposalParameterBase::~RpnProposalParameterBase() {
  mvr_rpn_proposal_param_destroy(testParam);
  mvr_rpn_proposal_param_destroy(trainParam);
}

// Fills both kernel objects, but only the test values are mirrored in the public fields.
// refuseUnusable therefore judges the test settings.
void RpnProposalParameterBase::applyDescs(const Desc& test, const Desc& train) {
  pre_nms_top_n = test.pre;
  post_nms_top_n = test.post;
  min_size = test.minSize;
  nms_thresh = test.thresh;
  MVR_CHECK_STATUS(kRpnproposalBaseParamUnit, mvr_rpn_proposal_param_init(testParam, test.pre, test.post,
                                                           static_cast<float>(test.minSize), test.thresh));
  MVR_CHECK_STATUS(kRpnproposalBaseParamUnit, mvr_rpn_proposal_param_init(trainParam, train.pre, train.post,
                                                           static_cast<float>(train.minSize), train.thresh));
}

// Both readers call this last, once the post-NMS count, score and softmax flag have their final
// values.
void RpnProposalParameterBase::refuseUnusable() {
  // The top is sized for post_nms_top_n rows; without a positive bound the
  // forward would write every survivor past it.
  if (post_nms_top_n < 1) {
    MVR_LOG(kRpnproposalBaseParamUnit, "rpn_post_nms_top_n must be at least 1, but it is %d.\n", post_nms_top_n);
    throwCheckError(kRpnproposalBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
  // Logits cannot be thresholded at a probability of 0 or 1; the forward
  // would leave the tops untouched.
  if (withOutSoftmax && (score == 0.0f || score == 1.0f)) {
    MVR_LOG(kRpnproposalBaseParamUnit, "RPN without softmax NOT SUPPORTED score equal 0 or 1.\n");
    throwCheckError(kRpnproposalBaseParamUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  }
}

void RpnProposalParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::RpnProposalLayerParameter& m = layer.rpn_proposal_param();
  const auto& t = m.test_desc_param();
  const auto& r = m.train_desc_param();
  // The braces fill Desc by position: pre, post, minimum size, threshold. Swapping the two counts
  // would still compile.
  applyDescs({t.rpn_pre_nms_top_n(), t.rpn_post_nms_top_n(), t.rpn_min_size(), t.rpn_nms_thresh()},
             {r.rpn_pre_nms_top_n(), r.rpn_post_nms_top_n(), r.rpn_min_size(), r.rpn_nms_thresh()});
  feat_stride = m.feat_stride();
  allowed_border = m.allowed_border();
  score = m.score();
  withOutSoftmax = m.withoutsoftmax();
  bbox_reg_xy_limit = m.bbox_reg_xy_limit();
  bbox_reg_hw_temp = m.bbox_reg_hw_temp();
  bbox_reg_hw_ratio_thresh_hi = m.bbox_reg_hw_ratio_thresh_hi();
  bbox_reg_hw_ratio_thresh_lo = m.bbox_reg_hw_ratio_thresh_lo();
  anchor_scales.assign(m.anchor_scales().begin(), m.anchor_scales().end());
  anchor_ratios.assign(m.anchor_ratios().begin(), m.anchor_ratios().end());
  // An empty list would mean zero anchors, so each list falls back on its own. Giving only scales
  // keeps the three default ratios.
  if (anchor_scales.empty()) anchor_scales = {4, 8, 16};
  if (anchor_ratios.empty()) anchor_ratios = {0.5f, 1.0f, 2.0f};
  refuseUnusable();
}

void RpnProposalParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode node;
  layer.getChild("rpn_proposal_param", node);
  // These defaults stand when a block is absent. A block that is present overrides just the keys
  // it holds, because each getter writes straight into the prefilled Desc.
  Desc test{6000, 300, 16, 0.7f};
  Desc train{12000, 2000, 16, 0.7f};
  for (auto [key, desc] : {std::pair<const char*, Desc*>{"test_desc_param", &test},
                           std::pair<const char*, Desc*>{"train_desc_param", &train}}) {
    PrototxtNode child;
    if (!node.getChild(key, child)) continue;
    child.getInt("rpn_pre_nms_top_n", desc->pre);
    child.getInt("rpn_post_nms_top_n", desc->post);
    child.getInt("rpn_min_size", desc->minSize);
    child.getFloat("rpn_nms_thresh", desc->thresh);
  }
  applyDescs(test, train);
  bbox_reg_xy_limit = 5.0f;
  bbox_reg_hw_temp = 1.0f;
  bbox_reg_hw_ratio_thresh_hi = 5.0f;
  bbox_reg_hw_ratio_thresh_lo = 0.2f;
  feat_stride = 16;
  allowed_border = 0;
  score = 0.0f;
  // The defaults pass refuseUnusable only because softmax is assumed. A text that sets
  // withOutSoftmax but no score is refused, as score is still 0.
  withOutSoftmax = false;
  node.getInt("feat_stride", feat_stride);
  node.getInt("allowed_border", allowed_border);
  node.getFloat("score", score);
  node.getBool("withOutSoftmax", withOutSoftmax);
  node.getFloat("bbox_reg_xy_limit", bbox_reg_xy_limit);
  node.getFloat("bbox_reg_hw_temp", bbox_reg_hw_temp);
  node.getFloat("bbox_reg_hw_ratio_thresh_hi", bbox_reg_hw_ratio_thresh_hi);
  node.getFloat("bbox_reg_hw_ratio_thresh_lo", bbox_reg_hw_ratio_thresh_lo);
  std::vector<int32_t> scales;
  for (size_t i = 0, n = node.count("anchor_scales"); i < n; ++i) {
    int v = 0;
    // An entry that cannot be read as a number is skipped, so the list may be shorter than the
    // count. If none can be read, the defaults below apply.
    if (node.getInt("anchor_scales", i, v)) scales.push_back(v);
  }
  std::vector<float> ratios;
  for (size_t i = 0, n = node.count("anchor_ratios"); i < n; ++i) {
    float v = 0.0f;
    if (node.getFloat("anchor_ratios", i, v)) ratios.push_back(v);
  }
  anchor_scales = scales.empty() ? std::vector<int32_t>{4, 8, 16} : scales;
  anchor_ratios = ratios.empty() ? std::vector<float>{0.5f, 1.0f, 2.0f} : ratios;
  refuseUnusable();
}

void RpnProposalParameterBase::inferShapes() {
  rpnProposalShapes(*this, tensorList(bottoms), tensorList(tops), nullptr, kRpnproposalBaseParamUnit);
  // Built after the shapes have been accepted, with corners rounded to whole numbers. The list
  // depends on stride, ratios and scales alone, not on the size of the bottoms.
  anchors = buildAnchors(feat_stride, anchor_ratios, anchor_scales, true);
}

RpnProposalBase::~RpnProposalBase() = default;

void RpnProposalBase::bindData() {
  Memory* memory = createMemory(0);
  // The tensor owns the memory it is given. When createMemory returns null the tensor stays
  // without any, and reshape then sets only its shape.
  if (memory != nullptr) anchorTensor.setMemory(memory, MT_OwnsMemory);
}

void RpnProposalBase::reshape() {
  rpnProposalShapes(*static_cast<RpnProposalParameterBase*>(param), bottoms, tops, &anchorTensor,
                    kRpnproposalBaseLayerUnit);
}

}  // namespace mvrwrapper
}  // namespace hpc
