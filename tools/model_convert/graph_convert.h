// TF.js graph -> engine network description (NCHW) and weights.
//
// Op table: _FusedConv2D (BiasAdd, optionally Relu or Prelu) -> Convolution
// (+ ReLU / PReLU); DepthwiseConv2dNative (multiplier 1) -> grouped
// Convolution; Pad on the channel axis only -> 1x1 identity Convolution;
// AddV2 -> Eltwise SUM; Relu, Prelu, Sigmoid -> ReLU, PReLU, Sigmoid;
// MaxPool -> Pooling MAX; Reshape and Identity -> the same blob (only where
// no converted op reads them, since NHWC reshapes are not NCHW reshapes).
// FusedDepthwiseConv2dNative -> grouped Convolution with bias; Add/AddV2 and
// Mul with a scalar -> Scales, with a [C] weight -> Scale (a bias after a
// bias-free Convolution, Deconvolution or Scale read by nothing else folds
// into it); Mul of equal shapes -> Eltwise PROD, of a blob by C x 1 x 1 gates
// -> Scale with two bottoms; AddN -> Eltwise SUM; Relu6 -> ReLU6; AvgPool
// (unpadded) -> Pooling AVE; Mean over height and width -> global Pooling
// AVE; MatMul / _FusedMatMul of a C x 1 x 1 blob -> InnerProduct;
// ResizeBilinear (half-pixel or aligned corners) -> Interp;
// Conv2DBackpropInput (even padding) -> Deconvolution; Softmax -> Softmax;
// Minimum(ReLU output, 6) -> the ReLU becomes a ReLU6, and Maximum(x, 0) ->
// ReLU (nothing after a ReLU or ReLU6); _FusedMatMul with a Relu ->
// InnerProduct + ReLU. MaxPool with an uneven "SAME" padding keeps only the
// input in its border windows, as the engine's windows do.
//
// "SAME" padding is TF's: for an input side that is a multiple of the stride
// the total padding is max(k - s, 0) whatever the side, so one description
// serves every such input size; an odd total puts the extra row and column at
// the bottom/right, which becomes a kernel grown by one zero row and column at
// the top/left with symmetric padding. Sides that are not a multiple of the
// stride are refused (their padding would differ from the description's)
// unless the description is built for its one input size.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "caffe/proto/caffe.pb.h"
#include "tfjs_reader.h"

namespace model_convert {

struct ConvertOptions {
  std::string input;         // Placeholder node name (empty: the graph's only Placeholder)
  std::string input_blob = "data";
  int height = 0, width = 0;  // NHWC sides the description is built for
  int channels = 0;           // 0: from the Placeholder's shape
  // The network takes B, G, R planes where the graph takes R, G, B: the
  // first convolutions' input channels are reversed.
  bool reverse_input_channels = false;
  // The description serves only its own input size: "SAME" windows take
  // TF's padding for the sides they meet there, also sides that are not a
  // multiple of the stride.
  bool fixed_size = false;
  // Graph nodes (Identity/Reshape aliases allowed) -> names of the produced
  // blobs, in output order. Nodes no output needs are pruned.
  std::vector<std::pair<std::string, std::string>> outputs;
};

struct BlobShape {
  int c = 0, h = 0, w = 0;
};

struct ConvertedNet {
  caffe::NetParameter structure;  // layers with their tops and bottoms, no blobs
  caffe::NetParameter weights;    // layers by name, with their blobs
  std::vector<std::pair<std::string, BlobShape>> outputs;  // blob names and shapes, in output order
};

ConvertedNet ConvertGraph(const TfGraph& graph, const ConvertOptions& options);

// The layer of that name in the weights message, or null.
caffe::LayerParameter* WeightsOf(ConvertedNet& net, const std::string& name);

// Appends a layer to both messages; `blobs` may be empty.
caffe::LayerParameter* AddLayer(ConvertedNet& net, const std::string& name, const std::string& type,
                                const std::vector<std::string>& bottoms, const std::string& top,
                                const std::vector<std::pair<std::vector<int>, std::vector<float>>>& blobs);

}  // namespace model_convert
