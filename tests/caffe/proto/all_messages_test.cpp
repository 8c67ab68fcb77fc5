// Properties every message type of the schema shares, checked type by type.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "caffe/proto/wire_parse.h"
#include "schema_types.h"

namespace {

// Expands the schema's type list into a traits specialisation per message and a gtest type list,
// then runs the same empty-input checks on each type. A second test reads the .proto text with a
// small brace-counting scanner and compares the names it finds with the list, so a message missing
// from the list fails there instead of going untested.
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
// Each entry expands with a leading comma, so the list needs something before it; void fills that
// place and DropFirst removes it again.
#define DZ_SCHEMA_TYPE(cls, name, required) , caffe::cls
using AllSchemaTypes = DropFirst<void DZ_CAFFE_SCHEMA_TYPES(DZ_SCHEMA_TYPE)>::type;
#undef DZ_SCHEMA_TYPE

struct SchemaTypeName {
  template <class T>
  static std::string GetName(int) {
    std::string name = SchemaInfo<T>::kName;
    // gtest accepts only letters, digits and underscores in a type name, so a nested Outer.Inner
    // becomes Outer_Inner.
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

// The typed tests above run over this list; it must name every message the
// schema declares (nested ones as Outer.Inner), each once, and nothing else.
std::vector<std::string> DeclaredMessages(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, int>> open;  // message name, depth at its brace
  int depth = 0;
  std::string line, token, previous;
  std::stringstream words;
  while (std::getline(in, line)) {
    // Reading the previous line to its end left eof set, and str() does not reset it; without
    // clear() the later lines would yield no tokens.
    words.clear();
    words.str(line.substr(0, line.find("//")));
    while (words >> token) {
      if (previous == "message") {
        std::string name = token.substr(0, token.find('{'));
        if (!open.empty()) name = open.back().first + "." + name;
        names.push_back(name);
        open.emplace_back(name, depth + 1);
      }
      for (char c : token) {
        if (c == '{') ++depth;
        if (c == '}') {
          // A message is recorded with the depth its own brace brings, so the brace closing an
          // enum inside it does not end it. With Outer at 1 and Inner at 2, the } met at depth 2
          // pops Inner and the next one, at depth 1, pops Outer.
          if (!open.empty() && open.back().second == depth) open.pop_back();
          --depth;
        }
      }
      previous = token;
    }
  }
  return names;
}

TEST(SchemaIndex, HoldsEveryMessageOnce) {
  std::vector<std::string> listed;
#define DZ_SCHEMA_NAME(cls, name, required) listed.push_back(name);
  DZ_CAFFE_SCHEMA_TYPES(DZ_SCHEMA_NAME)
#undef DZ_SCHEMA_NAME
  std::vector<std::string> declared = DeclaredMessages(DZ_CAFFE_PROTO_FILE);
  EXPECT_EQ(declared.size(), 125u);
  // The set drops repeats, so a name listed twice makes the two sizes differ.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
  std::sort(listed.begin(), listed.end());
  std::sort(declared.begin(), declared.end());
  EXPECT_EQ(listed, declared);
}

}  // namespace
