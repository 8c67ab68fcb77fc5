// Loading one-layer networks for the layer tests: the load steps of the
// model with the status of a refused shape step kept, inputs of any rank, and
// nets run on chosen inputs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/weight_file.h"

namespace caffe {
class LayerParameter;
}

namespace mvr_test {

using Dims = std::vector<size_t>;  // descriptor order: d0 (width) first

struct Loaded {
  std::unique_ptr<hpc::mvrwrapper::NetModel> model;
  // 0 loaded; -1 the description or weights were refused; otherwise the
  // check_error status of shape inference or preparation.
  int status = 0;
  hpc::mvrwrapper::LayerParameter* layer(size_t i = 0) const;
  Dims topDims(const std::string& name) const;
};

// An empty weight map skips binding (for shape and weight-count checks).
// `inputs` gives each net input its dims (any rank 1..4) before shapes are
// inferred; the text declares the inputs with 4-D placeholder shapes.
Loaded loadNet(const std::string& text, const std::map<std::string, Dims>& inputs,
               const hpc::mvrwrapper::WeightMap& weights = {}, int type = hpc::mvrwrapper::FLOAT32);
// The same steps from a structure message: the inputs named, then `layer`
// (its bottoms and tops set by the caller); weights from the map.
Loaded loadMessage(const caffe::LayerParameter& layer, const std::map<std::string, Dims>& inputs,
                   const hpc::mvrwrapper::WeightMap& weights = {}, int type = hpc::mvrwrapper::FLOAT32);

// "input: name input_shape { dim: 1 dim: 1 dim: 1 dim: 1 }" per name.
std::string declareInputs(const std::vector<std::string>& names);

Dims dimsOf(const hpc::mvrwrapper::Tensor& t);

// A prepared net (null with a test failure when init or prepare fails).
std::unique_ptr<hpc::mvrwrapper::Net> preparedNet(hpc::mvrwrapper::NetModel& model);
// The status of a refused prepare, 0 when it succeeds (prepare logs it).
int prepareStatus(hpc::mvrwrapper::NetModel& model);
void setInput(hpc::mvrwrapper::Net& net, const std::string& name, const std::vector<float>& values);
std::vector<float> readTensor(hpc::mvrwrapper::Net& net, const std::string& name);
// The status a forward throws, 0 when it runs.
int forwardStatus(hpc::mvrwrapper::Net& net);

std::vector<float> seededValues(size_t n, unsigned seed);

}  // namespace mvr_test
