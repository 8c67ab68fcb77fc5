// The handle-object base: construction order numbers and what a described
// object takes over.
#include "avatar/base_handle_object.h"

#include <gtest/gtest.h>

namespace {

using dovoradad::ar::avatar::GXBaseHandleObject;

TEST(BaseHandleObject, NumbersConstructionsAndTakesOverADescription) {
  GXBaseHandleObject first(42);
  EXPECT_EQ(first.owner(), 42u);
  EXPECT_EQ(first.state(), 0);
  EXPECT_TRUE(first.name().empty());

  GXBaseHandleObject::Description description{"head", 7, 99};
  GXBaseHandleObject second(description);
  // Numbers are compared with the previous object's and not with constants, because objects made
  // earlier would shift the count.
  EXPECT_EQ(second.sequence(), first.sequence() + 1);
  EXPECT_EQ(second.state(), -1);
  EXPECT_EQ(second.name(), "head");
  EXPECT_EQ(second.owner(), 7u);
  EXPECT_EQ(second.handle(), 99u);

  // Name and handle travel on through description(), but the new object still draws its own
  // sequence number.
  GXBaseHandleObject third(second.description());
  EXPECT_EQ(third.sequence(), second.sequence() + 1);
  EXPECT_EQ(third.name(), "head");
  EXPECT_EQ(third.handle(), 99u);
}

}  // namespace
