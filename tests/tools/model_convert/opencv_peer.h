// The same network description on OpenCV DNN: the layers as Caffe prototxt
// text (the layer types the converter writes; a shifted Log becomes Power +
// Log, which OpenCV's Log lacks) and the weights message as the binary model.
#pragma once

#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "caffe/proto/caffe.pb.h"

class ModelPackage;

namespace model_convert_test {

cv::dnn::Net OpenCvNet(const caffe::NetParameter& structure, const caffe::NetParameter& weights);

// A network member of a loaded package ("<entry>/rel.prototxt.bin",
// "<entry>/model.bin"); aborts when it is missing or does not parse.
caffe::NetParameter PackageNet(ModelPackage* package, const std::string& member);

// The names OpenCV gives the outputs written to these blobs, for
// Net::forward: the layer that writes each (a network's last convolution,
// though, goes by its top, its layer being fused away).
std::vector<std::string> PeerOutputNames(const cv::dnn::Net& net, const caffe::NetParameter& structure,
                                         const std::vector<std::string>& blobs);

}  // namespace model_convert_test
