#include "gxrender/animation_curve.h"

namespace gxrender {

AnimationCurve::~AnimationCurve() = default;

}  // namespace gxrender
