/*
 * Parses JSON texts on both sides of the depth limit and past the size limit, then checks which
 * paths count as a description lying in the folder of its own name.
 */
#include "effect/package/package_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dovoradad::IsJsonInOwnFolder;
using dovoradad::ParsePackageJson;

// A null `out` parses into a local document that is dropped on return, for cases that need only
// the code and the error.
int Parse(const std::string& text, nlohmann::json* out = nullptr, std::string* error = nullptr) {
  nlohmann::json document;
  return ParsePackageJson(text.data(), text.size(), out ? out : &document, error);
}

TEST(PackageJson, LimitsAndErrors) {
  const std::string nested200 = std::string(200, '[') + std::string(200, ']');
  const std::string nested201 = std::string(201, '[') + std::string(201, ']');
  // Depth counts objects and arrays alike; brackets inside strings do not.
  std::string mixed201;
  // 200 nested objects around one empty array make 201 levels, one too many.
  for (int i = 0; i < 200; ++i) mixed201 += "{\"a\":";
  mixed201 += "[]" + std::string(200, '}');
  const std::string in_string = "[\"" + std::string(5000, '[') + "\"]";
  // 16777215 letters and two quotes make 16777217 bytes, one over the limit.
  const std::string big = "\"" + std::string((16 << 20) - 1, 'x') + "\"";
  const struct {
    std::string text;
    int code;
    const char* reason;
  } cases[] = {
      {R"({"a":[1,2.5,"x",null,true]})", 0, ""},
      {nested200, 0, ""},
      {nested201, -8, "nesting deeper than 200 levels"},
      {mixed201, -8, "nesting deeper than 200 levels"},
      {in_string, 0, ""},
      {big, -8, "text longer than 16777216 bytes"},
      {"{\"a\":1} // note", -8, nullptr},
      {"{\"a\":", -8, nullptr},
      {"", -8, nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Parse(c.text, nullptr, &error), c.code) << c.text.substr(0, 40);
    // A null reason leaves the wording open: any non-empty message passes.
    if (c.reason) {
      EXPECT_EQ(error, c.reason);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  nlohmann::json document;
  ASSERT_EQ(Parse(R"({"b":{"c":[3]}})", &document), 0);
  EXPECT_EQ(document["b"]["c"][0], 3);
}

// The extension does not decide: x/x and x/x.json.bak pass. a/b/a.json fails although its first
// folder is also a, and /.json passes with an empty folder name.
TEST(PackageJson, DescriptionEntryTest) {
  const struct {
    const char* path;
    bool own;
    const char* directory;
  } cases[] = {
      {"look/look.json", true, "look"},  {"look/other.json", false, ""},
      {"a/b/a.json", false, ""},         {"look.json", false, ""},
      {"", false, ""},                   {"x/x", true, "x"},
      {"x/x.json.bak", true, "x"},       {"/.json", true, ""},
  };
  for (const auto& c : cases) {
    std::string directory;
    EXPECT_EQ(IsJsonInOwnFolder(c.path, &directory), c.own) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
  }
}

}  // namespace
