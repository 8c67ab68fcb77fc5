/*
 * Builds small model packages in memory, opens them through the C-style cv_common_model calls and
 * checks result codes, outputs and ownership. The package helpers turn a meta record and a list of
 * named members into bytes, which a test loads from memory or from a temporary file. Tests that
 * need a network first register a fake backend or an empty creator in the shared registry, then
 * select it with the net options, because the network is made from those options when it is
 * queried. The last two tests skip the handle and feed JSON text straight to the readers, to pin
 * the nesting limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "caffe_model_registry.h"
#include "cv_common_model.h"
#include "fake_network.h"
#include "json_params.h"
#include "package_writer.h"

namespace {

using dz_test::MakeEntry;
using dz_test::MakeMeta;

// The caller owns the returned handle and must destroy it. A failed load is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value, so the test goes on with
// whatever the load left in h.
cv_common_model_t OpenBytes(const std::string& bytes) {
  cv_common_model_t h = nullptr;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(cv_common_model_load_from_memory(b, b + bytes.size(), &h), 0);
  return h;
}

// The table holds a single pair, raw 0 to normalised 1, so a score table query on this entry
// yields count 1 and values[0] equal to 1.
gx_model::ModelFile Norm() {
  gx_model::ModelFile e = MakeEntry("norm", gx_model::Normalize);
  e.mutable_score_norm_param()->add_raw_score(0);
  e.mutable_score_norm_param()->add_norm_score(1);
  return e;
}

TEST(CvCommonModel, LoadNameVersionEntries) {
  // A non-null starting value shows that a failed load writes null into the handle rather than
  // leaving it untouched.
  cv_common_model_t h = reinterpret_cast<cv_common_model_t>(0x1);
  EXPECT_EQ(cv_common_model_load("/nonexistent/x.model", &h), -7);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(cv_common_model_load(nullptr, &h), -1);

  // The 300-character name is longer than the 256-byte buffer used below, so the query has to cut
  // it to 255 characters and a terminator.
  const std::string bytes = dz_test::WritePackage(
      MakeMeta(std::string(300, 'N'), {MakeEntry("a", gx_model::Custom), Norm(),
                                        MakeEntry("c", gx_model::Custom)}));
  dz_test::TempFile file(bytes, ".model");
  ASSERT_EQ(cv_common_model_load(file.path().c_str(), &h), 0);
  char name[256];
  // With the buffer full of 'x', the comparison holds only if the query itself wrote the
  // terminator at index 255.
  std::memset(name, 'x', sizeof(name));
  cv_common_model_get_name(h, name);
  EXPECT_EQ(std::string(name), std::string(255, 'N'));
  char version[256];
  cv_common_model_get_version(h, version);
  EXPECT_STREQ(version, "4.5.6");
  char** names = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_model_get_entry_names(h, &names, &count), 0);
  ASSERT_EQ(count, 3);
  // Index 1 is the middle of the three entries, so this pins both the package order and that
  // entries of different kinds are listed together.
  EXPECT_STREQ(names[1], "norm");
  // The release takes the count as well as the array, so both must be kept as the query returned
  // them.
  cv_common_model_release_entry_names(names, count);
  cv_common_model_destroy(h);
  // Destroying a null handle must be harmless.
  cv_common_model_destroy(nullptr);
}

TEST(CvCommonModel, NetOptionsAndNestedPackages) {
  const std::string inner = dz_test::WritePackage(MakeMeta("Hand"));
  const std::string bytes =
      dz_test::WritePackage(MakeMeta("m", {MakeEntry("a", gx_model::Custom)}), {{"in", inner}});
  cv_common_model_t h = OpenBytes(bytes);
  EngineConfig config{};
  EXPECT_EQ(cv_common_model_set_net_options(nullptr, "a", 1, &config), -1);
  EXPECT_EQ(cv_common_model_set_net_options(h, "zz", 1, &config), -1);
  // A null entry name applies the options to the entries in general; reading them back through "a"
  // below proves it. An unknown name, as in the call before, is an error instead.
  EXPECT_EQ(cv_common_model_set_net_options(h, nullptr, 4, &config), 0);
  NetOptions options{};
  ASSERT_EQ(cv_common_model_get_net_options(h, "a", &options), 0);
  EXPECT_EQ(options.backend_id, 4);
  // The same address comes back, so the package keeps the pointer and not a copy of the config.
  // The config has to stay alive while the handle may use it.
  EXPECT_EQ(options.config, &config);

  cv_common_model_t nested = nullptr;
  // A null handle gives -2 here, unlike the -1 of the net options call; a null name gives -1 and a
  // name not in the package -26.
  EXPECT_EQ(cv_common_model_get_sub_package(nullptr, "in", &nested), -2);
  EXPECT_EQ(cv_common_model_get_sub_package(h, nullptr, &nested), -1);
  EXPECT_EQ(cv_common_model_get_sub_package(h, "out", &nested), -26);
  ASSERT_EQ(cv_common_model_get_sub_package(h, "in", &nested), 0);
  char name[256];
  cv_common_model_get_name(nested, name);
  EXPECT_STREQ(name, "Hand");
  cv_common_model_t own = nullptr;
  // Getting a sub package lends a handle, which this test never destroys, while opening one gives
  // the caller a handle of its own.
  ASSERT_EQ(cv_common_model_open_sub_package(h, "in", &own), 0);
  // The parent goes first on purpose: the opened package must still answer afterwards. The
  // borrowed handle is not used past this point.
  cv_common_model_destroy(h);
  cv_common_model_get_name(own, name);
  EXPECT_STREQ(name, "Hand");
  cv_common_model_destroy(own);
}

TEST(CvCommonModel, ModelQueriesCheckTheEntryKind) {
  dz_test::RegisterFakeNetwork();
  // The fake network takes its input count from the size of its structure member: one byte under
  // "n" gives one input, and the empty member under "f" gives none although the member is present.
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {Norm(), MakeEntry("net", gx_model::Caffe, {"n"}),
                     MakeEntry("flat", gx_model::Caffe, {"f"})}),
      {{"n/rel.prototxt.bin", "i"}, {"f/rel.prototxt.bin", ""}});
  cv_common_model_t h = OpenBytes(bytes);
  ASSERT_EQ(cv_common_model_set_net_options(h, nullptr, dz_test::kFakeBackend, nullptr), 0);
  float* knots = nullptr;
  float* values = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_model_get_score_table(h, "norm", &knots, &values, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(values[0], 1.0f);
  // The two arrays come from one query and are released together. The refused call below receives
  // the stale pointers purely as places to write, and nothing reads them afterwards.
  cv_common_model_release_score_table(knots, values);
  EXPECT_EQ(cv_common_model_get_score_table(h, "net", &knots, &values, &count), -1);
  int w = 0, hgt = 0;
  ASSERT_EQ(cv_common_model_get_input_size(h, "net", &w, &hgt), 0);
  // The fake shape is {1, 3, 48, 64} in NCHW order, so the width is the last number and the height
  // the one before it. Swapping them would show here.
  EXPECT_EQ(w, 64);
  EXPECT_EQ(hgt, 48);
  EXPECT_EQ(cv_common_model_get_input_size(h, "norm", &w, &hgt), -1);
  EXPECT_EQ(cv_common_model_get_input_size(h, "flat", &w, &hgt), -1);  // no inputs
  cv_common_model_destroy(h);
}

TEST(CvCommonModel, CheckAndNoExceptionLeaves) {
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {Norm(), MakeEntry("net", gx_model::Caffe, {"n"})}),
      {{"n/rel.prototxt.bin", "i"}});
  dz_test::TempFile file(bytes, ".model");
  // The check takes a path and an entry name and needs no handle. This passing call stays outside
  // the capture, which must hold the two failure lines alone.
  EXPECT_EQ(cv_common_model_check(file.path().c_str(), "norm"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(cv_common_model_check("/nonexistent/p.model", "norm"), -7);
  EXPECT_EQ(cv_common_model_check(file.path().c_str(), "other"), -8);
  // The whole captured text is compared, so an extra line, a missing one or a different order
  // fails the test.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[sdk_common] load model failed:/nonexistent/p.model\n"
            "[sdk_common] create net failed:other\n");
  // An empty creator throws inside the package; the entry turns it into -1.
  CaffeModelRegistry::Instance().Register(11, CaffeModelRegistry::Creator());
  cv_common_model_t h = OpenBytes(bytes);
  // Selecting the backend succeeds even with the empty creator; the failure appears when the size
  // query has to build the network. Id 11 differs from the fake backend's 5, so this registration,
  // which stays in the shared registry, does not disturb the other tests.
  ASSERT_EQ(cv_common_model_set_net_options(h, "net", 11, nullptr), 0);
  int w = 0, hgt = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cv_common_model_get_input_size(h, "net", &w, &hgt), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  cv_common_model_destroy(h);
}

// Each pointer argument of the loads and queries, null in turn, is refused
// up front: -1, and nothing logged.
TEST(CvCommonModel, NullArgumentsAreRefused) {
  dz_test::RegisterFakeNetwork();
  // The package and the options set below would satisfy the queries if their arguments were good,
  // so a -1 can be put down to the null argument.
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {Norm(), MakeEntry("net", gx_model::Caffe, {"n"}),
                     MakeEntry("param", gx_model::Custom, {"p.json"}),
                     MakeEntry("parameters", gx_model::Custom, {"p.json"})}),
      {{"n/rel.prototxt.bin", "i"}, {"p.json", R"({"class_name":[{"label":"cat"}]})"}});
  cv_common_model_t h = OpenBytes(bytes);
  ASSERT_EQ(cv_common_model_set_net_options(h, nullptr, dz_test::kFakeBackend, nullptr), 0);
  char** names = nullptr;
  float* knots = nullptr;
  float* values = nullptr;
  cv_common_model_class_t* table = nullptr;
  int count = 0, w = 0, hgt = 0;
  float v = 0;
  const cv_common_model_t none = nullptr;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  cv_common_model_t loaded = nullptr;
  dz_test::TempFile file(bytes, ".model");
  // The calls capture the outputs by reference and share them, which lets the checks after the
  // loop cover all the rows at once.
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"load: out", [&] { return cv_common_model_load(file.path().c_str(), nullptr); }},
      {"load from memory: begin",
       [&] { return cv_common_model_load_from_memory(nullptr, b + bytes.size(), &loaded); }},
      {"load from memory: end", [&] { return cv_common_model_load_from_memory(b, nullptr, &loaded); }},
      {"load from memory: out",
       [&] { return cv_common_model_load_from_memory(b, b + bytes.size(), nullptr); }},
      {"entry names: handle", [&] { return cv_common_model_get_entry_names(none, &names, &count); }},
      {"entry names: names", [&] { return cv_common_model_get_entry_names(h, nullptr, &count); }},
      {"entry names: count", [&] { return cv_common_model_get_entry_names(h, &names, nullptr); }},
      {"score table: handle",
       [&] { return cv_common_model_get_score_table(none, "norm", &knots, &values, &count); }},
      {"score table: entry",
       [&] { return cv_common_model_get_score_table(h, nullptr, &knots, &values, &count); }},
      {"score table: knots",
       [&] { return cv_common_model_get_score_table(h, "norm", nullptr, &values, &count); }},
      {"score table: values",
       [&] { return cv_common_model_get_score_table(h, "norm", &knots, nullptr, &count); }},
      {"score table: count",
       [&] { return cv_common_model_get_score_table(h, "norm", &knots, &values, nullptr); }},
      {"input size: handle", [&] { return cv_common_model_get_input_size(none, "net", &w, &hgt); }},
      {"input size: entry", [&] { return cv_common_model_get_input_size(h, nullptr, &w, &hgt); }},
      {"input size: width", [&] { return cv_common_model_get_input_size(h, "net", nullptr, &hgt); }},
      {"input size: height", [&] { return cv_common_model_get_input_size(h, "net", &w, nullptr); }},
      {"class table: handle", [&] { return cv_common_model_get_class_table(none, &table, &count); }},
      {"class table: table", [&] { return cv_common_model_get_class_table(h, nullptr, &count); }},
      {"class table: count", [&] { return cv_common_model_get_class_table(h, &table, nullptr); }},
      {"custom param: handle", [&] { return cv_common_model_get_custom_param(none, "size", &v); }},
      {"custom param: key", [&] { return cv_common_model_get_custom_param(h, nullptr, &v); }},
      {"custom param: value", [&] { return cv_common_model_get_custom_param(h, "size", nullptr); }},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(), -1) << c.what;
    // An exception caught at the boundary also gives -1 but leaves a log line, so the empty log is
    // what tells an early refusal from a late failure.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
  // Still null after the whole loop: a refused call must not write to the outputs that were valid.
  EXPECT_EQ(loaded, nullptr);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(knots, nullptr);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(table, nullptr);
  cv_common_model_destroy(h);
}

// Puts param in p.json and parameters in q.json, each behind the Custom entry of that name. With
// param_without_files the "param" entry lists no file, though p.json itself is still in the
// package.
std::string JsonPackage(const std::string& param, const std::string& parameters,
                        bool param_without_files = false) {
  gx_model::ModelFile p = MakeEntry("param", gx_model::Custom);
  if (!param_without_files) p.add_file("p.json");
  gx_model::ModelFile q = MakeEntry("parameters", gx_model::Custom, {"q.json"});
  return dz_test::WritePackage(MakeMeta("m", {p, q}), {{"p.json", param}, {"q.json", parameters}});
}

TEST(CvCommonModel, ClassTables) {
  // In a class_name list the label is the position and the name comes from "label"; in a lables
  // list the label is the number, cut toward zero (2.7 to 2, -2.7 to -2) and held at the int
  // maximum for 1e30, and the name comes from "value". A missing threshold reads as 0. A
  // class_name that is not an array counts as found and empty, so there is no fallback to
  // parameters.
  struct Case {
    const char* what;
    std::string param, parameters;
    bool no_files;
    int code, count;
    std::vector<std::tuple<int, float, std::string>> records;
  } cases[] = {
      {"class_name list",
       R"({"class_name":[{"label":"cat","threshold":0.5},{"label":"dog"}]})", "{}", false, 0, 2,
       {{0, 0.5f, "cat"}, {1, 0.0f, "dog"}}},
      {"lables list", R"({"lables":[{"label":3,"value":"x"},{"label":2.7},{"label":-2.7},{"label":1e30}]})",
       "{}", false, 0, 4,
       {{3, 0, "x"}, {2, 0, ""}, {-2, 0, ""}, {2147483647, 0, ""}}},
      {"class_name not an array", R"({"class_name":5})", "{}", false, 0, 0, {}},
      {"falls back to parameters", "not json", R"({"lables":[{"label":1,"value":"y"}]})", false,
       0, 1, {{1, 0, "y"}}},
      {"neither", R"({"a":1})", "[1]", false, -8, 0, {}},
      {"param without files", "", "", true, 0, -1, {}},
      {"comments refused", "// c\n{\"class_name\":[]}", "x", false, -8, 0, {}},
      {"long label cut", R"({"class_name":[{"label":")" + std::string(300, 'L') + R"("}]})", "{}",
       false, 0, 1, {{0, 0, std::string(255, 'L')}}},
      {"thresholds beyond float", R"({"class_name":[{"threshold":3.4028234663852886e38},)"
                                  R"({"threshold":1e39},{"threshold":-1e39}]})",
       "{}", false, 0, 3,
       {{0, std::numeric_limits<float>::max(), ""},
        {1, std::numeric_limits<float>::infinity(), ""},
        {2, -std::numeric_limits<float>::infinity(), ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = JsonPackage(c.param, c.parameters, c.no_files);
    cv_common_model_t h = OpenBytes(bytes);
    cv_common_model_class_t* table = nullptr;
    // Starts at 99 so that a successful query that forgets to set the count is noticed.
    int count = 99;
    EXPECT_EQ(cv_common_model_get_class_table(h, &table, &count), c.code);
    if (c.code == 0) {
      EXPECT_EQ(count, c.count);
      for (size_t i = 0; i < c.records.size(); ++i) {
        EXPECT_EQ(table[i].label, std::get<0>(c.records[i]));
        EXPECT_EQ(table[i].threshold, std::get<1>(c.records[i]));
        EXPECT_EQ(std::string(table[i].name), std::get<2>(c.records[i]));
      }
    }
    // A "param" entry without files is a success with count -1 and no table, distinct from an
    // empty list, which has count 0.
    if (count < 0) {
      EXPECT_EQ(table, nullptr);
    }
    // Runs for the rows without a table too, so the release has to accept null.
    cv_common_model_release_class_table(table);
    cv_common_model_destroy(h);
  }
}

TEST(CvCommonModel, CustomNumbers) {
  const std::string bytes = JsonPackage("{}", R"({"custom":{"size":40,"word":"w"}})");
  cv_common_model_t h = OpenBytes(bytes);
  float v = 0;
  ASSERT_EQ(cv_common_model_get_custom_param(h, "size", &v), 0);
  EXPECT_EQ(v, 40.0f);
  ASSERT_EQ(cv_common_model_get_custom_param(h, "other", &v), 0);
  // A missing key is a success with the value -1, so a caller cannot tell it from a stored -1. A
  // member that is not a number, as below, reads as 0.
  EXPECT_EQ(v, -1.0f);
  ASSERT_EQ(cv_common_model_get_custom_param(h, "word", &v), 0);
  EXPECT_EQ(v, 0.0f);
  // Keys may have up to 255 characters: 256 is refused with -1 as the result code, while 255 is
  // looked up and merely found absent.
  EXPECT_EQ(cv_common_model_get_custom_param(h, std::string(256, 'k').c_str(), &v), -1);
  ASSERT_EQ(cv_common_model_get_custom_param(h, std::string(255, 'k').c_str(), &v), 0);
  EXPECT_EQ(v, -1.0f);
  cv_common_model_destroy(h);
  // The text stops after the colon, so parsing fails and the result is -8, not the "absent"
  // answer.
  const std::string broken = JsonPackage("{}", "{\"custom\":");
  h = OpenBytes(broken);
  EXPECT_EQ(cv_common_model_get_custom_param(h, "size", &v), -8);
  cv_common_model_destroy(h);
}

TEST(JsonParams, DeepDocumentsAreRefused) {
  std::vector<cv_common_model_class_t> table;
  std::istringstream deep(std::string(201, '[') + std::string(201, ']'));
  EXPECT_FALSE(protector::ReadClassTable(deep, &table));
  // The object is one level and the arrays 198 more, 199 in all, which passes; the bare 201 arrays
  // above do not.
  const std::string ok = R"({"lables":)" + std::string(198, '[') + std::string(198, ']') + "}";
  std::istringstream shallow(ok);
  EXPECT_TRUE(protector::ReadClassTable(shallow, &table));
  float v = 0;
  std::istringstream brackets_in_strings(R"({"custom":{"k":1},"s":")" + std::string(300, '[') + "\"}");
  EXPECT_TRUE(protector::ReadCustomNumber(brackets_in_strings, "k", &v));
  EXPECT_EQ(v, 1.0f);
}

// The depth count must follow strings, escapes, closing brackets and the
// whitespace of pretty-printed files, or it refuses good settings and lets
// deep ones through to the parser.
TEST(JsonParams, DepthIsCountedOutsideStrings) {
  // Takes the brackets as strings so that a row can add spaces to them.
  const auto nest = [](int n, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // 302 opening brackets but a depth of only 2. A counter that ignored closing brackets would
  // refuse it.
  std::string wide = "[";
  for (int i = 0; i < 300; ++i) wide += "[],";
  wide += "[]]";
  // The outer object counts as a level: 199 arrays inside it make exactly 200 and pass, 200 make
  // 201 and fail. In the escaped quote row, taking \" for the end of the string would count the
  // 300 brackets after it.
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"exactly the limit", "{\"d\":" + nest(199, "[", "]") + "}", true},
      {"deep after a string", R"({"s":"x","d":)" + nest(200, "[", "]") + "}", false},
      {"deep with spaces", "{\"d\":" + nest(200, "[ ", "] ") + "}", false},
      {"escaped quote inside a string", R"({"s":"\")" + std::string(300, '[') + "\"}", true},
      {"wide but shallow", wide, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at 5 so that the -1 expected for accepted text must have been written by the reader.
    float v = 5.0f;
    std::istringstream in(c.text);
    EXPECT_EQ(protector::ReadCustomNumber(in, "k", &v), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(v, -1.0f);  // no "custom" member reads as absent
    }
  }
}

}  // namespace
