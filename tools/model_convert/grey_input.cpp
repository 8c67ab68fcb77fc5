/*
 * Edits the network in place, in both of its halves: the structure says which layers read the
 * input, and the weights hold the filters to sum. Each reader is checked and folded in turn, and
 * the declared input shape changes only after the loop.
 */
#include "grey_input.h"

#include "weight_formats.h"

namespace model_convert {

void FoldGreyInput(ConvertedNet& net) {
  caffe::NetParameter& s = net.structure;
  if (s.input_size() != 1 || s.input_shape_size() != 1 || s.input_shape(0).dim_size() != 4 ||
      s.input_shape(0).dim(1) != 3) {
    throw ConvertError("grey input: the network does not take one three-channel input");
  }
  const std::string& input = s.input(0);
  int folded = 0;
  for (const caffe::LayerParameter& l : s.layer()) {
    bool reads = false;
    for (const std::string& b : l.bottom()) reads = reads || b == input;
    if (!reads) continue;
    // With group 3 a filter would span one input channel, leaving nothing to sum across.
    if (l.type() != "Convolution" || l.bottom_size() != 1 || l.convolution_param().group() != 1) {
      throw ConvertError("grey input: layer \"" + l.name() + "\" reads the input and is not a plain convolution");
    }
    caffe::LayerParameter* w = WeightsOf(net, l.name());
    if (w == nullptr || w->blobs_size() < 1 || w->blobs(0).shape().dim_size() != 4 ||
        w->blobs(0).shape().dim(1) != 3) {
      throw ConvertError("grey input: layer \"" + l.name() + "\" has no filter of three input channels");
    }
    caffe::BlobProto* filter = w->mutable_blobs(0);
    const int64_t co = filter->shape().dim(0), taps = filter->shape().dim(2) * filter->shape().dim(3);
    const std::vector<float> colour = protector::BlobData(*filter);
    if (co <= 0 || taps <= 0 || static_cast<uint64_t>(colour.size()) != static_cast<uint64_t>(co * 3 * taps)) {
      throw ConvertError("grey input: layer \"" + l.name() + "\" has a filter of the wrong size");
    }
    std::vector<float> grey(static_cast<size_t>(co * taps));
    for (int64_t o = 0; o < co; ++o)
      for (int64_t t = 0; t < taps; ++t) {
        // Values run output, channel, tap, so one tap's three weights lie taps apart: with 3x3
        // filters, o = 1 and t = 4 read 31, 40 and 49 and write grey[13].
        const float* at = &colour[static_cast<size_t>(o * 3 * taps + t)];
        grey[static_cast<size_t>(o * taps + t)] = static_cast<float>(
            static_cast<double>(at[0]) + static_cast<double>(at[taps]) + static_cast<double>(at[2 * taps]));
      }
    // Blob 0 alone changes; a bias does not depend on the input channels.
    filter->mutable_shape()->set_dim(1, 1);
    protector::SetBlobData(grey, filter);
    ++folded;
  }
  if (folded == 0) throw ConvertError("grey input: nothing reads the input");
  s.mutable_input_shape(0)->set_dim(1, 1);
}

}  // namespace model_convert
