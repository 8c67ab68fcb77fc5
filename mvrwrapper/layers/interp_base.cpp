/*
 * Turns the resize settings of a layer into a kernel parameter object and uses it to shape the
 * top. Both readers collect an InterpSettings and pass it to init, which validates it and fills
 * the object. The output size comes from a zoom or shrink factor, from an explicit height and
 * width, or from a second bottom. The layer's reshape calls shapeTop of the parameter, so both
 * follow the same rule.
 */
#include "mvrwrapper/layers/interp_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kInterpBaseUnit = "mvrwrapper/parameters/interp_base_param";

// specs counts how many ways of stating the output size were given, and exactly one is expected.
// mode is 1 by default, 2 for a shrink factor and 0 when the size is explicit or taken from a
// second bottom.
struct InterpSettings {
  int zoom = 0, shrink = 0, height = 1, width = 1, padBeg = 0, padEnd = 0;
  bool alignCorners = true;
  int mode = 1, specs = 0;
};

// The values become sizes of the kernel object: a negative one is refused
// rather than turned into a huge size.
void init(mvr_interp_param* interp, InterpSettings s, bool twoBottoms) {
  // A second bottom counts as a size statement and overrides the mode chosen by the reader.
  // Together with a zoom factor it makes specs 2, which is logged below but does not stop the
  // setup.
  if (twoBottoms) {
    ++s.specs;
    s.mode = 0;
  }
  if (s.specs != 1) MVR_LOG(kInterpBaseUnit, "Output dimension IS NOT SET. num_specs: %d.", s.specs);
  if (s.padBeg != 0 || s.padEnd != 0) MVR_LOG(kInterpBaseUnit, "Only supports non-pos padding (cropping).");
  if (s.zoom < 0 || s.shrink < 0 || s.height < 0 || s.width < 0 || s.padBeg < 0 || s.padEnd < 0)
    throwCheckError(kInterpBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  // The kernel takes the width before the height, the reverse of their order in InterpSettings.
  MVR_CHECK_STATUS(kInterpBaseUnit, mvr_interp_param_init(interp, s.mode, static_cast<size_t>(s.zoom),
                                                static_cast<size_t>(s.shrink), static_cast<size_t>(s.width),
                                                static_cast<size_t>(s.height), static_cast<size_t>(s.padBeg),
                                                static_cast<size_t>(s.padEnd), s.alignCorners ? 1 : 0));
}

}  // namespace

// The object is created here and destroyed in the destructor; the readers just refill it, so
// reading twice does not leak.
InterpParameterBase::InterpParameterBase() { MVR_CHECK_STATUS(kInterpBaseUnit, mvr_interp_param_create(&interp)); }

InterpParameterBase::~InterpParameterBase() { mvr_interp_param_destroy(interp); }

void InterpParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::InterpParameter& m = layer.interp_param();
  InterpSettings s;
  s.zoom = m.zoom_factor();
  s.shrink = m.shrink_factor();
  s.padBeg = m.pad_beg();
  s.padEnd = m.pad_end();
  s.alignCorners = m.has_align_corners() ? m.align_corners() : true;
  if (m.has_zoom_factor()) ++s.specs;
  if (m.has_shrink_factor()) {
    ++s.specs;
    s.mode = 2;
  }
  // Height and width count as a single statement and need both fields; one alone is ignored.
  // Coming after the shrink test, they win over mode 2.
  if (m.has_height() && m.has_width()) {
    s.height = m.height();
    s.width = m.width();
    ++s.specs;
    s.mode = 0;
  }
  init(interp, s, layer.bottom_size() == 2);
}

void InterpParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "interp_param");
  InterpSettings s;
  p.getInt("zoom_factor", s.zoom);
  p.getInt("shrink_factor", s.shrink);
  p.getInt("height", s.height);
  p.getInt("width", s.width);
  p.getBool("align_corners", s.alignCorners);
  p.getInt("pad_beg", s.padBeg);
  p.getInt("pad_end", s.padEnd);
  // Presence is counted, not value: a zoom_factor spelled out as 0 still adds to specs.
  s.specs = (p.has("zoom_factor") ? 1 : 0) + (p.has("shrink_factor") ? 1 : 0);
  s.mode = p.has("shrink_factor") ? 2 : 1;
  if (p.has("height") && p.has("width")) {
    ++s.specs;
    s.mode = 0;
  }
  init(interp, s, textBottomCount(layer) == 2);
}

// A template because the parameter and the layer keep lists of different pointer types. With two
// bottoms the second one lends just its inner sizes, dim(0) and dim(1); channels and items come
// from the first. Otherwise the kernel derives the shape from the settings.
template <class List>
void InterpParameterBase::shapeTop(const List& list, Tensor& top) {
  const Tensor& bottom = *list[0];
  if (list.size() == 2) {
    top.reshape(list[1]->dim(0), list[1]->dim(1), bottom.dim(2), bottom.dim(3));
  } else {
    size_t ndims = 0;
    size_t dims[MVR_MAX_DIMS] = {};
    MVR_CHECK_STATUS(kInterpBaseUnit, mvr_interp_output_shape(interp, &bottom.desc, &ndims, dims));
    reshapeToDims(top, ndims, dims, kInterpBaseUnit);
  }
  // Checked after shaping, since it compares the descriptors of both tensors.
  MVR_CHECK_STATUS(kInterpBaseUnit, mvr_interp_check(&bottom.desc, &top.desc));
}

void InterpParameterBase::inferShapes() {
  requireOutOfPlace(*this, kInterpBaseUnit, __LINE__);
  if (!bottoms.empty() && !tops.empty()) shapeTop(bottoms, *tops[0]);
}

void InterpBase::reshape() {
  if (!bottoms.empty() && !tops.empty()) static_cast<InterpParameterBase*>(param)->shapeTop(bottoms, *tops[0]);
}

}  // namespace mvrwrapper
}  // namespace hpc
