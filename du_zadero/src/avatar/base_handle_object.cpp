#include "avatar/base_handle_object.h"

#include <atomic>

namespace dovoradad {
namespace ar {
namespace avatar {

namespace {
// Objects may be made on several threads (one per effect handle).
std::atomic<int32_t> gNextHandleSequence{1};
}  // namespace

GXBaseHandleObject::GXBaseHandleObject(uint64_t owner)
    : owner_(owner), sequence_(gNextHandleSequence.fetch_add(1)) {}

GXBaseHandleObject::GXBaseHandleObject(const Description& description)
    : state_(-1),
      handle_(description.handle),
      owner_(description.owner),
      name_(description.name),
      sequence_(gNextHandleSequence.fetch_add(1)) {}

GXBaseHandleObject::~GXBaseHandleObject() {
  handle_ = 0;
  userData_ = 0;
  owner_ = 0;
  name_.clear();
  name_.shrink_to_fit();
}

}  // namespace avatar
}  // namespace ar
}  // namespace dovoradad
