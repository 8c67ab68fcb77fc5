// The same network description on OpenCV DNN: the layers as Caffe prototxt
// text (the layer types the converter writes; a shifted Log becomes Power +
// Log, which OpenCV's Log lacks) and the weights message as the binary model.
#pragma once

#include <opencv2/dnn.hpp>

#include "caffe/proto/caffe.pb.h"

namespace model_convert_test {

cv::dnn::Net OpenCvNet(const caffe::NetParameter& structure, const caffe::NetParameter& weights);

}  // namespace model_convert_test
