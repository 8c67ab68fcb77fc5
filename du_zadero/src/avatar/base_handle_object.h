// Base of the avatar layer's handle objects: an owner value, a name and a
// process-wide sequence number that orders objects by construction. The
// roles of the other words belong to the subclasses.
#pragma once

#include <cstdint>
#include <string>

#include "utils/non_copyable.h"

namespace dovoradad {
namespace ar {
namespace avatar {

class GXBaseHandleObject : public NonCopyable {
 public:
  // What a new object takes over from another one.
  struct Description {
    std::string name;
    uint64_t owner = 0;
    uint64_t handle = 0;
  };

  explicit GXBaseHandleObject(uint64_t owner);
  // Name, owner and handle of the description; state -1.
  explicit GXBaseHandleObject(const Description& description);
  virtual ~GXBaseHandleObject();
  // Subclasses hook their clean-up here; the base has none.
  virtual void dispose() {}

  Description description() const { return {name_, owner_, handle_}; }
  int32_t state() const { return state_; }
  uint64_t handle() const { return handle_; }
  uint64_t owner() const { return owner_; }
  const std::string& name() const { return name_; }
  int32_t sequence() const { return sequence_; }

 protected:
  int32_t state_ = 0;
  uint64_t handle_ = 0;
  uint64_t owner_ = 0;
  int32_t kind_ = 0;
  std::string name_;
  uint64_t userData_ = 0;
  uint8_t flag_ = 0;
  int32_t sequence_ = 0;
};

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
