// The same network description on OpenCV DNN: the layers as Caffe prototxt
// text (the layer types the converter writes; a shifted Log becomes Power +
// Log, which OpenCV's Log lacks) and the weights message as the binary model.
#pragma once

#include <opencv2/dnn.hpp>

#include "caffe/proto/caffe.pb.h"

class ModelPackage;

namespace model_convert_test {

cv::dnn::Net OpenCvNet(const caffe::NetParameter& structure, const caffe::NetParameter& weights);

// A network member of a loaded package ("<entry>/rel.prototxt.bin",
// "<entry>/model.bin"); aborts when it is missing or does not parse.
caffe::NetParameter PackageNet(ModelPackage* package, const std::string& member);

}  // namespace model_convert_test
