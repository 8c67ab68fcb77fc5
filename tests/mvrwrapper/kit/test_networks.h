// Whole test networks of published architecture shapes with weights from a
// fixed seed, scaled so that activations stay of order one. Each network
// comes as the engine's text description with its flat weight file, as the
// schema's messages (structure without blobs, weights with blobs, for model
// packages and the reference engine), and as the Caffe text the reference
// engine reads (the same text except where the schemas name a setting
// differently).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"

namespace mvr_test {

struct TestNetwork {
  std::string name;
  std::array<int, 4> input{};  // n, c, h, w of "data"
  std::string text;            // engine text description
  std::string peerText;        // Caffe text of the reference engine
  std::string weightFile;      // flat weight file for `text`
  caffe::NetParameter structure;
  caffe::NetParameter weights;
  std::string output;          // the blob the tests compare
  std::vector<std::string> layerNames;
  std::vector<float> sampleInput(uint32_t seed = 7) const;
};

// Fire modules (squeeze 1x1; expand 1x1 and 3x3 concatenated), max pooling,
// global average pooling, Softmax; 227 x 227 in the published network.
TestNetwork squeezeNet(int size = 227, int classes = 1000);
// 3x3 stride-2 stem, 13 depthwise 3x3 + pointwise 1x1 blocks, each followed
// by BatchNorm + Scale + ReLU; width multiplier 0.5.
TestNetwork mobileNet(int size = 224, int classes = 1000);
// A stem and four basic residual blocks (the last three with stride-2
// projection shortcuts), Eltwise sums, global pooling, InnerProduct.
TestNetwork residualNet(int size = 224, int classes = 1000);
// A small backbone with two detection sources: Normalize, PriorBox,
// Permute, Flatten, Concat, Reshape, Softmax and DetectionOutput.
TestNetwork ssdHead(int size = 300, int classes = 5);
// Encoder-decoder segmentation shape: strided convolutions down,
// Deconvolution and Interp up, Sigmoid output.
TestNetwork encoderDecoder(int size = 256);
// Convolution, ReLU, Pooling and InnerProduct only.
TestNetwork smallClassifier(int size = 64, int classes = 10);

}  // namespace mvr_test
