// Properties every message type of the schema shares, checked type by type.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "caffe/proto/wire_parse.h"
#include "schema_types.h"

namespace {

template <class T>
struct SchemaInfo;

#define DZ_SCHEMA_INFO(cls, name, required)          \
  template <>                                        \
  struct SchemaInfo<caffe::cls> {                    \
    static constexpr const char* kName = name;       \
    static constexpr bool kRequired = required;      \
  };
DZ_CAFFE_SCHEMA_TYPES(DZ_SCHEMA_INFO)
#undef DZ_SCHEMA_INFO

template <class Ignored, class... Rest>
struct DropFirst {
  using type = ::testing::Types<Rest...>;
};
#define DZ_SCHEMA_TYPE(cls, name, required) , caffe::cls
using AllSchemaTypes = DropFirst<void DZ_CAFFE_SCHEMA_TYPES(DZ_SCHEMA_TYPE)>::type;
#undef DZ_SCHEMA_TYPE

struct SchemaTypeName {
  template <class T>
  static std::string GetName(int) {
    std::string name = SchemaInfo<T>::kName;
    for (char& c : name) {
      if (c == '.') c = '_';
    }
    return name;
  }
};

template <class T>
class SchemaMessageTest : public ::testing::Test {};
TYPED_TEST_SUITE(SchemaMessageTest, AllSchemaTypes, SchemaTypeName);

TYPED_TEST(SchemaMessageTest, EmptyInputGivesTheDefaultMessage) {
  const std::string expected_name = std::string("caffe.") + SchemaInfo<TypeParam>::kName;
  const bool initialised = !SchemaInfo<TypeParam>::kRequired;

  TypeParam message;
  EXPECT_EQ(message.GetTypeName(), expected_name);
  ASSERT_TRUE(caffe::ParseWireMessagePartial("", 0, &message));
  EXPECT_EQ(message.ByteSizeLong(), 0u);
  EXPECT_TRUE(message.SerializePartialAsString().empty());
  EXPECT_EQ(message.IsInitialized(), initialised);
  // The checked parse fails exactly for the messages with required fields.
  EXPECT_EQ(caffe::ParseWireMessage("", 0, &message), initialised);

  const TypeParam& defaults = TypeParam::default_instance();
  EXPECT_EQ(defaults.GetTypeName(), expected_name);
  EXPECT_EQ(defaults.ByteSizeLong(), 0u);
  EXPECT_EQ(defaults.IsInitialized(), initialised);

  std::unique_ptr<google::protobuf::MessageLite> fresh(defaults.New());
  EXPECT_EQ(fresh->GetTypeName(), expected_name);
  EXPECT_EQ(fresh->ByteSizeLong(), 0u);
}

TEST(SchemaIndex, HoldsEveryMessageOnce) {
  std::set<std::string> names;
  size_t count = 0;
#define DZ_SCHEMA_NAME(cls, name, required) \
  names.insert(name);                       \
  ++count;
  DZ_CAFFE_SCHEMA_TYPES(DZ_SCHEMA_NAME)
#undef DZ_SCHEMA_NAME
  EXPECT_EQ(count, 125u);
  EXPECT_EQ(names.size(), count);
}

}  // namespace
