#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model_package.h"
#include "package_writer.h"

namespace models_test {
namespace {

using dz_test::MakeEntry;
using dz_test::MakeMeta;

std::string Matrix(std::vector<int> dims, std::vector<float> data) {
  gx_model::Matrix m;
  for (int d : dims) m.add_dim(d);
  for (float v : data) m.add_data(v);
  return m.SerializeAsString();
}

std::string PcaMember(const std::string* mean, const std::string* projection) {
  gx_model::PCAParam param;
  param.set_input_dim(2);
  param.set_output_dim(1);
  if (mean != nullptr) param.mutable_mean()->ParseFromString(*mean);
  if (projection != nullptr) param.mutable_projection()->ParseFromString(*projection);
  return param.SerializeAsString();
}

template <typename Kind>
std::unique_ptr<Kind> ModelOf(ModelPackage& p, const std::string& name) {
  std::unique_ptr<protector::Model> m(p.GetModel(name));
  Kind* k = dynamic_cast<Kind*>(m.get());
  if (k != nullptr) m.release();
  return std::unique_ptr<Kind>(k);
}

std::unique_ptr<ModelPackage> Open(const std::string& bytes) {
  std::unique_ptr<ModelPackage> p(new ModelPackage());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(p->LoadFromMemory(b, b + bytes.size()), 0);
  return p;
}

TEST(PCAModelTest, LoadsAndProjects) {
  const std::string mean = Matrix({1, 2}, {1, 2});
  const std::string w = Matrix({2, 1}, {3, 4});
  const std::string short_mean = Matrix({1, 1}, {1});
  const std::string short_w = Matrix({1, 1}, {3});
  const std::string empty_w = Matrix({0, 1}, {});
  const std::string no_cols = Matrix({2, 0}, {});
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"pca.bin"}),
                     MakeEntry("noproj", gx_model::PCA, {"noproj.bin"}),
                     MakeEntry("short_mean", gx_model::PCA, {"short_mean.bin"}),
                     MakeEntry("short_w", gx_model::PCA, {"short_w.bin"}),
                     MakeEntry("nomean", gx_model::PCA, {"nomean.bin"}),
                     MakeEntry("nocols", gx_model::PCA, {"nocols.bin"})}),
      {{"pca.bin", PcaMember(&mean, &w)},
       {"noproj.bin", PcaMember(&mean, nullptr)},
       {"short_mean.bin", PcaMember(&short_mean, &w)},
       {"short_w.bin", PcaMember(&mean, &short_w)},
       {"nomean.bin", PcaMember(nullptr, &empty_w)},
       {"nocols.bin", PcaMember(&mean, &no_cols)}});
  auto p = Open(bytes);
  auto pca = ModelOf<protector::PCAModel>(*p, "pca");
  p.reset();
  ASSERT_NE(pca, nullptr);
  EXPECT_EQ(pca->GetOutputDim(), 1);
  EXPECT_EQ(pca->Project({2, 4}), std::vector<float>{11});
  EXPECT_TRUE(pca->Project({2, 4, 6}).empty());
  EXPECT_TRUE(pca->Project({2}).empty());
  auto p2 = Open(bytes);
  auto noproj = ModelOf<protector::PCAModel>(*p2, "noproj");
  ASSERT_NE(noproj, nullptr);
  EXPECT_EQ(noproj->GetOutputDim(), 0);
  EXPECT_TRUE(noproj->Project({2, 4}).empty());
  // Either matrix shorter than the input, or no mean at all, projects
  // nothing; so does a projection of no columns, which is no error.
  for (const char* name : {"short_mean", "short_w", "nocols"}) {
    auto m = ModelOf<protector::PCAModel>(*p2, name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(m->Project({2, 4}).empty()) << name;
  }
  auto nomean = ModelOf<protector::PCAModel>(*p2, "nomean");
  ASSERT_NE(nomean, nullptr);
  EXPECT_TRUE(nomean->Project({}).empty());
}

TEST(PCAModelTest, RefusesInconsistentMatrices) {
  const std::string mean = Matrix({1, 2}, {1, 2});
  const std::vector<std::string> bad = {
      Matrix({2}, {3, 4}),                 // one dimension
      Matrix({-2, -1}, {3, 4}),            // negative dimensions
      Matrix({-1, 0}, {}),                 // one negative, no data
      Matrix({0, -1}, {}),
      Matrix({2, 2}, {3, 4}),              // data shorter than rows x cols
      Matrix({65536, 65536}, {3, 4}),      // product past int
      Matrix({1, 2}, {3, 4, 5}),           // data longer than rows x cols
      // The product in 64 bits: in 32 it would wrap to the 65536 values given.
      Matrix({65536, 65537}, std::vector<float>(65536, 0.0f)),
  };
  const std::string w = Matrix({2, 1}, {3, 4});
  for (const std::string& m : bad) {
    // As the projection, and as the mean.
    const std::string bytes = dz_test::WritePackage(
        MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"pca.bin"}),
                       MakeEntry("bad_mean", gx_model::PCA, {"bad_mean.bin"})}),
        {{"pca.bin", PcaMember(&mean, &m)}, {"bad_mean.bin", PcaMember(&m, &w)}});
    auto p = Open(bytes);
    EXPECT_EQ(p->GetModel("pca"), nullptr);
    EXPECT_EQ(p->GetModel("bad_mean"), nullptr);
  }
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"gone"}), MakeEntry("nofile", gx_model::PCA),
                     MakeEntry("garbage", gx_model::PCA, {"junk"})}),
      {{"junk", "\xff"}});
  auto p = Open(bytes);
  EXPECT_EQ(p->GetModel("pca"), nullptr);
  EXPECT_EQ(p->GetModel("nofile"), nullptr);
  EXPECT_EQ(p->GetModel("garbage"), nullptr);
}

gx_model::ModelFile NormEntry(const std::string& name, std::vector<float> knots,
                              std::vector<float> values) {
  gx_model::ModelFile e = MakeEntry(name, gx_model::Normalize);
  auto* t = e.mutable_score_norm_param();
  for (float k : knots) t->add_raw_score(k);
  for (float v : values) t->add_norm_score(v);
  return e;
}

// Repeated knots make steps: at a knot the value after the step holds. A
// last knot that compares false with every score leaves the score as it
// was, and nothing is read past the table.
TEST(NormModelTest, PiecewiseLinearTable) {
  const float nan = std::nanf("");
  const std::string bytes = dz_test::WritePackage(MakeMeta(
      "m", {NormEntry("t", {0, 1, 2}, {0, 10, 40}), NormEntry("one", {5}, {0.7f}),
            NormEntry("none", {}, {}), NormEntry("uneven", {0, 1}, {0}),
            MakeEntry("absent", gx_model::Normalize),
            NormEntry("steps", {0, 0, 1, 1, 2}, {0, 5, 10, 30, 40}),
            NormEntry("nan", {0, nan}, {1, 2})}));
  auto p = Open(bytes);
  const struct {
    const char* table;
    float in, out;
  } cases[] = {
      {"t", -1, 0},         {"t", 0.5f, 5},       {"t", 1, 10},        {"t", 1.5f, 25},
      {"t", 2, 40},         {"t", 3, 40},         {"one", -100, 0.7f}, {"one", 5, 0.7f},
      {"one", 100, 0.7f},   {"none", 3.5f, 3.5f}, {"steps", -1, 0},    {"steps", 0, 5},
      {"steps", 0.5f, 7.5f}, {"steps", 1, 30},    {"steps", 1.5f, 35}, {"steps", 2, 40},
      {"nan", 0.5f, 0.5f},
  };
  for (const auto& c : cases) {
    auto m = ModelOf<protector::NormModel>(*p, c.table);
    ASSERT_NE(m, nullptr) << c.table;
    float s = c.in;
    m->Normalize(&s);
    EXPECT_FLOAT_EQ(s, c.out) << c.table << " at " << c.in;
  }
  auto t = ModelOf<protector::NormModel>(*p, "t");
  float score = nan;
  t->Normalize(&score);
  EXPECT_TRUE(std::isnan(score));
  EXPECT_EQ(p->GetModel("uneven"), nullptr);
  EXPECT_EQ(p->GetModel("absent"), nullptr);
}

TEST(ModelResourceStreamTest, RefillsUntilTheEnd) {
  std::string text(600, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  auto* b = reinterpret_cast<unsigned char*>(&text[0]);
  protector::MemoryModelResource r(b, b + text.size());
  r.Seek(0);
  protector::ModelResourceStream buffer(&r, 256);
  std::istream in(&buffer);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, text);
}

TEST(ModelTest, VersionTextIsCutAt127) {
  gx_model::ModelFile e = MakeEntry("e", gx_model::Custom);
  e.mutable_version()->set_train_date(std::string(200, 'd'));
  protector::NormModel m(e);
  EXPECT_EQ(m.GetVersionText().size(), 127u);
  EXPECT_EQ(m.GetVersionText().substr(0, 7), "1.2.3-d");
  EXPECT_EQ(protector::NormModel().GetVersionText(), "0.0.0-");
}

}  // namespace
}  // namespace models_test
