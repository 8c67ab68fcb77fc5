// Version parsers of the pinch controller configuration. They hold no
// state: one is made for a single parse and dropped after it.
#pragma once

#include "avatar/avatar_records.h"
#include "avatar/gx_utils.h"

namespace dovoradad {
namespace ar {
namespace avatar {

class GlobalConfigParserX_Y_Z {
 public:
  virtual ~GlobalConfigParserX_Y_Z() = default;
  virtual int parse(const Json& document, GlobalConfig& out) = 0;
};

// "ControllerList": appends every controller with an id >= 0.
class GlobalConfigParser1_0 : public GlobalConfigParserX_Y_Z {
 public:
  int parse(const Json& document, GlobalConfig& out) override;
};

// The controllers, then the stand-point fields of "PinchInnerParam".
class GlobalConfigParser2_0 : public GlobalConfigParser1_0 {
 public:
  int parse(const Json& document, GlobalConfig& out) override;
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
