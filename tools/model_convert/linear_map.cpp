/*
 * Replaces a convolution followed by a fixed matrix with one convolution, by editing the network's
 * structure and weights together. FoldLinearMap first finds the layer that writes the blob and
 * checks it, its weights and the map. It then builds the combined filters and biases in separate
 * buffers, and last writes them back and renames layer, blob and net output. Each Refuse comes
 * before the first edit, so a refused fold leaves the net as it was.
 */
#include "linear_map.h"

#include "weight_formats.h"

namespace model_convert {

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw ConvertError("linear map: " + why); }

}  // namespace

void FoldLinearMap(ConvertedNet& net, const std::string& blob, const std::vector<double>& map, int rows,
                   const std::string& top) {
  caffe::LayerParameter* conv = nullptr;
  for (caffe::LayerParameter& l : *net.structure.mutable_layer()) {
    // A reader of the blob would receive the mapped values in place of the raw ones. This also
    // turns away a layer working in place on the blob, since it lists the blob as both bottom and
    // top.
    for (const std::string& b : l.bottom())
      if (b == blob) Refuse("layer \"" + l.name() + "\" reads \"" + blob + "\"");
    for (const std::string& t : l.top()) {
      if (t != blob) continue;
      if (conv != nullptr) Refuse("more than one layer writes \"" + blob + "\"");
      conv = &l;
    }
  }
  if (conv == nullptr) Refuse("no layer writes \"" + blob + "\"");
  // In a grouped convolution filters see different input channels, so a sum across groups would
  // not be one filter of the same shape.
  if (conv->type() != "Convolution" || conv->top_size() != 1 || conv->convolution_param().group() != 1)
    Refuse("\"" + blob + "\" is not written by a plain convolution");
  caffe::LayerParameter* weights = WeightsOf(net, conv->name());
  const bool has_bias = conv->convolution_param().bias_term();
  if (weights == nullptr || weights->blobs_size() != (has_bias ? 2 : 1) || weights->blobs(0).shape().dim_size() != 4)
    Refuse("layer \"" + conv->name() + "\" has no filters");
  caffe::BlobProto* filter = weights->mutable_blobs(0);
  const int64_t filters = filter->shape().dim(0);
  const int64_t width = filter->shape().dim(1) * filter->shape().dim(2) * filter->shape().dim(3);
  const std::vector<float> w = protector::BlobData(*filter);
  if (filters <= 0 || width <= 0 || static_cast<uint64_t>(w.size()) != static_cast<uint64_t>(filters * width))
    Refuse("layer \"" + conv->name() + "\" has filters of the wrong size");
  if (rows <= 0 || static_cast<uint64_t>(map.size()) != static_cast<uint64_t>(rows) * static_cast<uint64_t>(filters))
    Refuse("the map is not " + std::to_string(rows) + " rows of " + std::to_string(filters));
  std::vector<float> bias_in;
  if (has_bias) {
    bias_in = protector::BlobData(weights->blobs(1));
    if (static_cast<int64_t>(bias_in.size()) != filters) Refuse("layer \"" + conv->name() + "\" has a bias of the wrong size");
  }

  std::vector<float> folded(static_cast<size_t>(rows * width)), bias(static_cast<size_t>(rows));
  // Sums are kept in double and rounded to float once per finished weight.
  std::vector<double> sum(static_cast<size_t>(width));
  for (int64_t r = 0; r < rows; ++r) {
    std::fill(sum.begin(), sum.end(), 0.0);
    double b = 0;
    for (int64_t m = 0; m < filters; ++m) {
      // A map row {0.25, 0.75} over two filters whose first weights are 4 and 8 and biases 1 and 3
      // gives weight 0.25 * 4 + 0.75 * 8 = 7 and bias 2.5.
      const double a = map[static_cast<size_t>(r * filters + m)];
      if (a == 0) continue;  // the points' map is sparse: a few mesh points each
      const float* f = &w[static_cast<size_t>(m * width)];
      for (int64_t j = 0; j < width; ++j) sum[static_cast<size_t>(j)] += a * f[j];
      if (has_bias) b += a * bias_in[static_cast<size_t>(m)];
    }
    for (int64_t j = 0; j < width; ++j) folded[static_cast<size_t>(r * width + j)] = static_cast<float>(sum[static_cast<size_t>(j)]);
    bias[static_cast<size_t>(r)] = static_cast<float>(b);
  }
  // Only the filter count changes; input channels and kernel sides stay.
  filter->mutable_shape()->set_dim(0, rows);
  protector::SetBlobData(folded, filter);
  if (has_bias) {
    weights->mutable_blobs(1)->mutable_shape()->set_dim(0, rows);
    protector::SetBlobData(bias, weights->mutable_blobs(1));
  }
  conv->mutable_convolution_param()->set_num_output(static_cast<uint32_t>(rows));
  conv->set_name(top);
  conv->set_top(0, top);
  // WeightsOf is given the convolution's name, so both records must be renamed alike.
  weights->set_name(top);
  for (auto& [name, shape] : net.outputs)
    if (name == blob) {
      name = top;
      shape.c = rows;
    }
}

}  // namespace model_convert
