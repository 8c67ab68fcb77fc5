#include "layers/own_layer_registration.h"

#include "layers/affine_trans.h"
#include "layers/affine_trans_point.h"
#include "layers/calc_affine_mat.h"
#include "layers/channel_normalize.h"
#include "layers/lstm_layer.h"
#include "layers/prior_vbox_layer.h"
#include "layers/reverse_layer.h"
#include "layers/roi_layer.h"

using hpc::mvrwrapper::Layer;
using hpc::mvrwrapper::LayerParameter;
using hpc::mvrwrapper::LayerTypeRow;

namespace {

template <typename T>
Layer* newLayer() {
  return new T();
}

template <typename T>
LayerParameter* newParameter() {
  return new T();
}

template <typename L, typename P>
constexpr LayerTypeRow row(const char* type) {
  return {type, newLayer<L>, newParameter<P>};
}

const bool kRegisteredAtLoad = (ensureOwnLayerRegistrations(), true);

}  // namespace

const LayerTypeRow* ownLayerTypeTable(size_t& count) {
  static const LayerTypeRow rows[] = {
      row<AffineTransPoint, AffineTransPointParameter>("AffineTransPoint"),    // 90
      row<AffineTrans, AffineTransParameter>("AffineTrans"),                   // 91
      row<ChannelNormalize, ChannelNormalizeParameter>("ChannelNormalize"),    // 92
      row<Lstm, LstmParameter>("Lstm"),                                        // 93
      row<PriorVBoxLayer, PriorVBoxLayerParameter>("PriorVBox"),               // 94
      row<CalcAffineMat, CalcAffineMatParameter>("CalcAffineMat"),             // 95
      row<ROI, ROIParameter>("ROI"),                                           // 96
      row<ReverseLayer, ReverseLayerParameter>("Reverse"),                     // 97, refused
  };
  count = sizeof rows / sizeof rows[0];
  return rows;
}

void ensureOwnLayerRegistrations() {
  (void)kRegisteredAtLoad;
  hpc::mvrwrapper::registerModelLayerTypes(ownLayerTypeTable);
}
