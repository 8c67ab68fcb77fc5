#include "opencv_peer.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "model_package.h"
#include "model_resource.h"

namespace model_convert_test {

namespace {

void Window(std::ostringstream& t, uint32_t kh, uint32_t kw, uint32_t sh, uint32_t sw, uint32_t ph, uint32_t pw) {
  t << " kernel_h: " << kh << " kernel_w: " << kw << " stride_h: " << sh << " stride_w: " << sw
    << " pad_h: " << ph << " pad_w: " << pw;
}

}  // namespace

cv::dnn::Net OpenCvNet(const caffe::NetParameter& structure, const caffe::NetParameter& weights) {
  std::ostringstream t;
  t.precision(9);
  for (int i = 0; i < structure.input_size(); ++i) {
    t << "input: \"" << structure.input(i) << "\"\ninput_shape {";
    for (int64_t d : structure.input_shape(i).dim()) t << " dim: " << d;
    t << " }\n";
  }
  for (const caffe::LayerParameter& l : structure.layer()) {
    std::string bottom = l.bottom(0);
    if (l.type() == "Log" && l.log_param().shift() != 0.0f) {
      t << "layer { name: \"" << l.name() << "/shift\" type: \"Power\" bottom: \"" << bottom << "\" top: \""
        << l.name() << "/shift\" power_param { power: 1 scale: " << l.log_param().scale()
        << " shift: " << l.log_param().shift() << " } }\n";
      bottom = l.name() + "/shift";
    }
    // OpenCV's Power, (shift + scale x) ^ 1, is the engine's Scales.
    const std::string type = l.type() == "Scales" ? "Power" : l.type();
    t << "layer { name: \"" << l.name() << "\" type: \"" << type << "\"";
    for (int b = 0; b < l.bottom_size(); ++b) t << " bottom: \"" << (b == 0 ? bottom : l.bottom(b)) << "\"";
    t << " top: \"" << l.top(0) << "\"";
    if (l.type() == "Convolution") {
      const auto& p = l.convolution_param();
      t << " convolution_param { num_output: " << p.num_output() << " bias_term: " << (p.bias_term() ? "true" : "false")
        << " group: " << p.group();
      if (p.has_kernel_size()) {
        Window(t, p.kernel_size(), p.kernel_size(), 1, 1, 0, 0);
      } else {
        Window(t, p.kernel_h(), p.kernel_w(), p.stride_h(), p.stride_w(), p.pad_h(), p.pad_w());
      }
      t << " }";
    } else if (l.type() == "Pooling") {
      const auto& p = l.pooling_param();
      t << " pooling_param { pool: " << (p.pool() == caffe::PoolingParameter::AVE ? "AVE" : "MAX");
      if (p.global_pooling()) {
        t << " global_pooling: true";
      } else {
        Window(t, p.kernel_h(), p.kernel_w(), p.stride_h(), p.stride_w(), p.pad_h(), p.pad_w());
      }
      t << " }";
    } else if (l.type() == "InnerProduct") {
      const auto& p = l.inner_product_param();
      t << " inner_product_param { num_output: " << p.num_output()
        << " bias_term: " << (p.bias_term() ? "true" : "false") << " }";
    } else if (l.type() == "Eltwise") {
      t << " eltwise_param { operation: SUM }";
    } else if (l.type() == "Scale") {
      t << " scale_param { bias_term: " << (l.scale_param().bias_term() ? "true" : "false") << " }";
    } else if (l.type() == "Scales") {
      t << " power_param { power: 1 scale: " << l.scales_param().alpha() << " shift: " << l.scales_param().beta()
        << " }";
    } else if (l.type() != "ReLU" && l.type() != "PReLU" && l.type() != "Sigmoid" && l.type() != "Concat" &&
               l.type() != "Log" && l.type() != "ReLU6" && l.type() != "Softmax" && l.type() != "Normalize") {
      throw std::runtime_error("no OpenCV form for layer type " + l.type());
    }
    t << " }\n";
  }
  const std::string text = t.str(), model = weights.SerializeAsString();
  cv::dnn::Net net = cv::dnn::readNetFromCaffe(text.data(), text.size(), model.data(), model.size());
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  return net;
}

caffe::NetParameter PackageNet(ModelPackage* package, const std::string& member) {
  protector::EntryPtr e = protector::find_entry(*package->GetEntries(), member);
  caffe::NetParameter net;
  if (e == nullptr || e->Data() == nullptr || !net.ParseFromArray(e->Data(), static_cast<int>(e->Size()))) std::abort();
  return net;
}

std::vector<std::string> PeerOutputNames(const cv::dnn::Net& net, const caffe::NetParameter& structure,
                                         const std::vector<std::string>& blobs) {
  std::vector<std::string> layers;
  for (const std::string& blob : blobs) {
    for (const caffe::LayerParameter& l : structure.layer()) {
      if (l.top(0) == blob) layers.push_back(net.getLayerId(l.name()) >= 0 ? l.name() : blob);
    }
  }
  return layers;
}

}  // namespace model_convert_test
