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
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"pca.bin"}),
                     MakeEntry("noproj", gx_model::PCA, {"noproj.bin"})}),
      {{"pca.bin", PcaMember(&mean, &w)}, {"noproj.bin", PcaMember(&mean, nullptr)}});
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
}

TEST(PCAModelTest, RefusesInconsistentMatrices) {
  const std::string mean = Matrix({1, 2}, {1, 2});
  const std::vector<std::string> bad = {
      Matrix({2}, {3, 4}),                 // one dimension
      Matrix({-2, -1}, {3, 4}),            // negative dimensions
      Matrix({2, 2}, {3, 4}),              // data shorter than rows x cols
      Matrix({65536, 65536}, {3, 4}),      // product past int
  };
  for (const std::string& w : bad) {
    const std::string bytes = dz_test::WritePackage(
        MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"pca.bin"})}),
        {{"pca.bin", PcaMember(&mean, &w)}});
    auto p = Open(bytes);
    EXPECT_EQ(p->GetModel("pca"), nullptr);
  }
  const std::string bytes = dz_test::WritePackage(
      MakeMeta("m", {MakeEntry("pca", gx_model::PCA, {"gone"}), MakeEntry("nofile", gx_model::PCA)}),
      {{"junk", "\xff"}});
  auto p = Open(bytes);
  EXPECT_EQ(p->GetModel("pca"), nullptr);
  EXPECT_EQ(p->GetModel("nofile"), nullptr);
}

gx_model::ModelFile NormEntry(const std::string& name, std::vector<float> knots,
                              std::vector<float> values) {
  gx_model::ModelFile e = MakeEntry(name, gx_model::Normalize);
  auto* t = e.mutable_score_norm_param();
  for (float k : knots) t->add_raw_score(k);
  for (float v : values) t->add_norm_score(v);
  return e;
}

TEST(NormModelTest, PiecewiseLinearTable) {
  const std::string bytes = dz_test::WritePackage(MakeMeta(
      "m", {NormEntry("t", {0, 1, 2}, {0, 10, 40}), NormEntry("one", {5}, {0.7f}),
            NormEntry("none", {}, {}), NormEntry("uneven", {0, 1}, {0}),
            MakeEntry("absent", gx_model::Normalize)}));
  auto p = Open(bytes);
  auto t = ModelOf<protector::NormModel>(*p, "t");
  ASSERT_NE(t, nullptr);
  const float cases[][2] = {{-1, 0}, {0.5f, 5}, {1, 10}, {1.5f, 25}, {2, 40}, {3, 40}};
  for (const auto& c : cases) {
    float s = c[0];
    t->Normalize(&s);
    EXPECT_FLOAT_EQ(s, c[1]) << c[0];
  }
  float nan = std::nanf("");
  t->Normalize(&nan);
  EXPECT_TRUE(std::isnan(nan));
  auto one = ModelOf<protector::NormModel>(*p, "one");
  for (float s : {-100.0f, 5.0f, 100.0f}) {
    one->Normalize(&s);
    EXPECT_FLOAT_EQ(s, 0.7f);
  }
  auto none = ModelOf<protector::NormModel>(*p, "none");
  float s = 3.5f;
  none->Normalize(&s);
  EXPECT_EQ(s, 3.5f);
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
