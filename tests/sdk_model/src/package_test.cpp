#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "caffe_model_registry.h"
#include "fake_network.h"
#include "model_package.h"
#include "package_writer.h"

namespace dz_test {

void RegisterFakeNetwork() {
  CaffeModelRegistry::Instance().Register(kFakeBackend, [] { return new FakeNetwork(); });
}

}  // namespace dz_test

namespace {

using dz_test::MakeEntry;
using dz_test::MakeMeta;
using dz_test::WritePackage;

std::unique_ptr<ModelPackage> Open(const std::string& bytes, int expected = 0) {
  std::unique_ptr<ModelPackage> p(new ModelPackage());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(p->LoadFromMemory(b, b + bytes.size()), expected);
  return p;
}

class PackageTest : public testing::Test {
 protected:
  void SetUp() override { dz_test::RegisterFakeNetwork(); }
  // A network entry "net" (fake backend: the structure member's size is its
  // input count), a custom entry and a score table.
  std::string NetworkPackage(int inputs = 1) {
    gx_model::ModelFile net = MakeEntry("net", gx_model::Caffe, {"nets/net"});
    gx_model::ModelFile custom = MakeEntry("param", gx_model::Custom, {"p.json"});
    return WritePackage(MakeMeta("M_X", {net, custom}),
                        {{"nets/net/rel.prototxt.bin", std::string(inputs, 'i')},
                         {"p.json", "{}"}});
  }
};

TEST_F(PackageTest, MetaFieldsAndEntries) {
  const std::string bytes = NetworkPackage();
  auto p = Open(bytes);
  EXPECT_EQ(p->GetName(), "M_X");
  EXPECT_EQ(p->GetMajorVersion(), 4);
  EXPECT_EQ(p->GetPatchVersion(), 6);
  EXPECT_EQ(p->GetTrainDate(), "20261213");
  EXPECT_EQ(p->GetEntryNames(), (std::vector<std::string>{"net", "param"}));
  EXPECT_EQ(p->GetEntryNamesOfType(gx_model::Custom), std::vector<std::string>{"param"});
  ASSERT_EQ(p->GetEntryInfos().size(), 2u);
  EXPECT_EQ(p->GetEntryInfos()[0].files, std::vector<std::string>{"nets/net"});
}

TEST_F(PackageTest, LoadFailures) {
  gx_model::ModelMeta no_type = MakeMeta("m");
  no_type.clear_type();
  gx_model::ModelMeta bad_entry = MakeMeta("m", {MakeEntry("e", gx_model::Custom)});
  bad_entry.mutable_model_file(0)->mutable_version()->clear_train_date();
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"no meta member", dz_test::WriteTar({{"other", "x"}}), -8},
      {"not a tar archive", std::string(2048, 'z'), -8},
      {"meta without type", WritePackage(no_type), -8},
      {"entry version without date", WritePackage(bad_entry), -8},
      {"garbage meta", dz_test::WriteTar({{"meta.conf.bin", "\xff\xff\xff"}}), -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.bytes, c.code);
  }
  ModelPackage p;
  EXPECT_EQ(p.LoadFromFile("/nonexistent/dz.model"), -7);
  EXPECT_EQ(p.LoadFromFile(nullptr), -1);
  EXPECT_EQ(p.LoadFromMemory(nullptr, nullptr), -1);
  testing::internal::CaptureStderr();
  p.DumpMeta();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no meta file!\n");
}

// A package cut short is refused where it is opened, by every route, with
// the invalid-format code and one line that says how short it is, not as a
// package that lacks the members it lost.
TEST_F(PackageTest, CutPackagesAreRefusedAsCutShort) {
  const std::string whole = WritePackage(MakeMeta("M_Cut"), {{"part", std::string(1000, 'p')}});
  // The last member's data (1000 bytes, padded to 1024) sits before the two end blocks.
  const size_t data = whole.size() - 2048;
  const std::string cut = whole.substr(0, data + 100);
  const std::string line = "is cut short: member \"part\" at byte " + std::to_string(data) +
                           " needs 1000 bytes, 100 are left";
  dz_test::TempFile file(cut, ".model");
  dz_test::TempFile zip(dz_test::WriteZip({{"p", cut}}), ".zip");
  const std::string outer_bytes = WritePackage(MakeMeta("Outer"), {{"inner.model", cut}});
  auto outer = Open(outer_bytes);
  // named: how the line names the package (empty: not checked).
  const struct Route {
    const char* what;
    std::function<int()> open;
    std::string named;
  } routes[] = {
      {"memory", [&] { return ModelPackage().LoadFromMemory(
                           reinterpret_cast<const unsigned char*>(cut.data()),
                           reinterpret_cast<const unsigned char*>(cut.data()) + cut.size()); },
       "(buffer)"},
      {"file", [&] { return ModelPackage().LoadFromFile(file.path().c_str()); }, file.path()},
      {"zip file", [&] { return ModelPackage().LoadFromFile(zip.path().c_str()); }, ""},
      {"nested", [&] {
         ModelPackage* nested = nullptr;
         return outer->GetSubPackage("inner.model", &nested);
       }, ""},
      {"nested copy", [&] {
         ModelPackage* nested = nullptr;
         const int code = outer->OpenSubPackage("inner.model", true, &nested);
         delete nested;
         return code;
       }, ""},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.open(), -8);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    if (!r.named.empty()) {
      EXPECT_NE(log.find("model package " + r.named + " is cut short"), std::string::npos) << log;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST_F(PackageTest, OutOfRangeEntryTypeMakesMetaInvalid) {
  gx_model::ModelMeta meta = MakeMeta("m", {MakeEntry("e", gx_model::Custom)});
  std::string bytes = meta.SerializeAsString();
  // The entry's type is the varint after tag 0x20 inside the nested entry.
  const size_t at = bytes.find(std::string("\x20\x01", 2));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = 6;
  Open(dz_test::WriteTar({{"meta.conf.bin", bytes}}), -8);
}

TEST_F(PackageTest, NetworkModelsThroughTheRegistry) {
  const std::string bytes = NetworkPackage(2);
  auto p = Open(bytes);
  EngineConfig config{};
  ASSERT_EQ(p->SetNetOptions("net", NetOptions{dz_test::kFakeBackend, &config}), 0);
  std::unique_ptr<protector::Model> model(p->GetModel("net"));
  auto* net = dynamic_cast<dz_test::FakeNetwork*>(model.get());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->name(), "M_X");
  EXPECT_EQ(net->entry_name_, "net");
  EXPECT_EQ(net->backend_id_, dz_test::kFakeBackend);
  EXPECT_EQ(net->config_, &config);
  EXPECT_EQ(net->GetName(), "net");
  EXPECT_EQ(net->GetVersionText(), "1.2.3-T7");
  EXPECT_EQ(p->GetModel("Net"), nullptr);
  EXPECT_EQ(p->CreateNetworkModel("absent"), nullptr);
  EXPECT_EQ(p->GetModel("param"), nullptr);  // custom entries make no model
  const auto all = p->CreateNetworkModels();
  ASSERT_EQ(all.size(), 1u);
  delete all[0];
  // Backend 7 has no creator.
  ASSERT_EQ(p->SetNetOptions("", NetOptions{7, nullptr}), 0);
  EXPECT_EQ(p->GetModel("net"), nullptr);
}

TEST_F(PackageTest, NetOptions) {
  const std::string bytes = NetworkPackage();
  auto p = Open(bytes);
  EXPECT_EQ(p->GetNetOptions("net").backend_id, 0);
  EXPECT_EQ(p->SetNetOptions("nope", NetOptions{3, nullptr}), -1);
  EXPECT_EQ(p->GetNetOptions("nope").backend_id, 0);
  EXPECT_EQ(p->SetNetOptions("", NetOptions{3, nullptr}), 0);
  EXPECT_EQ(p->GetNetOptions("param").backend_id, 3);
  EXPECT_EQ(p->GetNetOptions("").backend_id, 3);  // the first entry's
  EXPECT_EQ(Open(WritePackage(MakeMeta("no entries")))->GetNetOptions("").backend_id, 0);
  // Options for every entry reach the network made afterwards.
  EngineConfig config{};
  ASSERT_EQ(p->SetNetOptions("", NetOptions{dz_test::kFakeBackend, &config}), 0);
  std::unique_ptr<protector::CaffeModel> made(p->CreateNetworkModel("net"));
  auto* net = dynamic_cast<dz_test::FakeNetwork*>(made.get());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->backend_id_, dz_test::kFakeBackend);
  EXPECT_EQ(net->config_, &config);
}

bool Collect(const char* name, std::istream& in, void* user) {
  auto* seen = static_cast<std::vector<std::string>*>(user);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  seen->push_back(std::string(name) + "=" + text);
  return text != "refuse";
}

TEST_F(PackageTest, ReadCustomModelFiles) {
  gx_model::ModelFile net = MakeEntry("dup", gx_model::Caffe, {"n"});
  gx_model::ModelFile dup = MakeEntry("dup", gx_model::Custom, {"a", "b"});
  gx_model::ModelFile empty = MakeEntry("empty", gx_model::Custom);
  gx_model::ModelFile missing = MakeEntry("missing", gx_model::Custom, {"a", "gone"});
  gx_model::ModelFile refuse = MakeEntry("refuse", gx_model::Custom, {"r", "a"});
  const std::string big(600, 'q');
  const std::string bytes = WritePackage(MakeMeta("m", {net, dup, empty, missing, refuse}),
                                         {{"a", "A"}, {"b", big}, {"r", "refuse"}});
  auto p = Open(bytes);
  std::vector<std::string> seen;
  EXPECT_TRUE(p->ReadCustomModelFiles("dup", Collect, &seen));
  EXPECT_EQ(seen, (std::vector<std::string>{"a=A", "b=" + big}));
  seen.clear();
  EXPECT_TRUE(p->ReadCustomModelFiles("empty", Collect, &seen));
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(p->ReadCustomModelFiles("missing", Collect, &seen));
  seen.clear();
  EXPECT_FALSE(p->ReadCustomModelFiles("refuse", Collect, &seen));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(p->ReadCustomModelFiles("none", Collect, &seen));
  EXPECT_FALSE(p->ReadCustomModelFiles("dup", nullptr, &seen));
  EXPECT_FALSE(ModelPackage().ReadCustomModelFiles("dup", Collect, &seen));  // nothing loaded
}

TEST_F(PackageTest, NestedPackages) {
  const std::string inner = WritePackage(MakeMeta("Inner"));
  const std::string zipped = dz_test::WriteZip({{"t", WritePackage(MakeMeta("Zipped"))}});
  const std::string outer_bytes =
      WritePackage(MakeMeta("Outer"), {{"inner.model", inner}, {"x.zip", zipped}, {"junk", "j"}});
  std::unique_ptr<ModelPackage> copy;
  {
    auto outer = Open(outer_bytes);
    ModelPackage* a = nullptr;
    ModelPackage* b = nullptr;
    ASSERT_EQ(outer->GetSubPackage("inner.model", &a), 0);
    ASSERT_EQ(outer->GetSubPackage("inner.model", &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetName(), "Inner");
    ModelPackage* z = nullptr;
    ASSERT_EQ(outer->GetSubPackage("x.zip", &z), 0);
    EXPECT_EQ(z->GetName(), "Zipped");
    EXPECT_EQ(outer->GetSubPackage("absent", &z), -26);
    EXPECT_EQ(outer->GetSubPackage("junk", &z), -8);
    ModelPackage* raw = nullptr;
    ASSERT_EQ(outer->OpenSubPackage("inner.model", true, &raw), 0);
    copy.reset(raw);
  }
  EXPECT_EQ(copy->GetName(), "Inner");
}

TEST_F(PackageTest, OpensFromFileAndZip) {
  const std::string tar = NetworkPackage();
  dz_test::TempFile plain(tar, ".model");
  dz_test::TempFile zipped(dz_test::WriteZip({{"whatever", tar}}), ".zip");
  for (const dz_test::TempFile* f : {&plain, &zipped}) {
    ModelPackage p;
    ASSERT_EQ(p.LoadFromFile(f->path().c_str()), 0);
    EXPECT_EQ(p.GetName(), "M_X");
  }
}

TEST_F(PackageTest, DumpMeta) {
  const std::string bytes = NetworkPackage();
  auto p = Open(bytes);
  testing::internal::CaptureStdout();
  p->DumpMeta();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("name         M_X\n"), std::string::npos);
  EXPECT_NE(out.find("version      4.5.6\n"), std::string::npos);
  EXPECT_NE(out.find("    Caffe         net\n    Custom        param\n"), std::string::npos);
}

TEST(CaffeModelRegistryTest, DefaultsAndMissingCreators) {
  CaffeModelRegistry& r = CaffeModelRegistry::Instance();
  EXPECT_EQ(&r, &CaffeModelRegistry::Instance());
  EXPECT_EQ(r.GetDefault(), 1);
  dz_test::RegisterFakeNetwork();
  EXPECT_EQ(r.Create(7), nullptr);
  r.SetDefault(dz_test::kFakeBackend);
  std::unique_ptr<protector::CaffeModel> m(r.Create(0));
  EXPECT_NE(dynamic_cast<dz_test::FakeNetwork*>(m.get()), nullptr);
  r.SetDefault(1);
  r.Register(9, CaffeModelRegistry::Creator());
  EXPECT_THROW(r.Create(9), std::bad_function_call);
  const std::vector<int> ids = r.GetIds();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

}  // namespace

namespace {

TEST(CaffeModelDeathTest, BaseOperationsThatAreNotImplemented) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dz_test::FakeNetwork net;
  protector::CaffeModel& base = net;
  EXPECT_FALSE(base.SetInput({}));
  EXPECT_FALSE(base.SupportsSetBlob());
  EXPECT_EQ(base.GetDataLayout(), sdk_cv::LAYOUT_NCHW);
  EXPECT_EQ(base.GetElementType(), sdk_cv::ELEM_F32);
  EXPECT_DEATH(base.GetOutput(true), "Assert failed: !\"GetOutput unimplemented\"");
  EXPECT_DEATH(base.RunOnly({}, nullptr, nullptr),
               "Assert failed: !\"RunOnly with single start and end unimplemented\"");
  EXPECT_DEATH(base.Run({}, std::vector<std::string>{}, std::vector<std::string>{}, true),
               "Assert failed: !\"Run with multiple starts and ends unimplemented\"");
}

}  // namespace
