#include <gtest/gtest.h>

#include <string>

#include "caffe/proto/wire_parse.h"
#include "model/gx_model.pb.h"

namespace {

TEST(GxModelSchema, ScoreTablesOneTagPerFloatAndPackedAlike) {
  gx_model::ScoreNormalizationParameter table;
  table.add_raw_score(1.0f);
  table.add_raw_score(2.0f);
  const std::string bytes = table.SerializeAsString();
  EXPECT_EQ(bytes, std::string("\x0d\x00\x00\x80\x3f\x0d\x00\x00\x00\x40", 10));
  const std::string packed("\x0a\x08\x00\x00\x80\x3f\x00\x00\x00\x40", 10);
  gx_model::ScoreNormalizationParameter read;
  ASSERT_TRUE(caffe::ParseWireMessage(packed.data(), packed.size(), &read));
  ASSERT_EQ(read.raw_score_size(), 2);
  EXPECT_EQ(read.raw_score(1), 2.0f);
}

TEST(GxModelSchema, MatrixIsPackedAndStable) {
  gx_model::Matrix m;
  m.add_dim(1);
  m.add_dim(4);
  for (int i = 0; i < 4; ++i) m.add_data(0.5f * i);
  const std::string bytes = m.SerializeAsString();
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x0a\x02\x01\x04", 4));
  gx_model::Matrix again;
  ASSERT_TRUE(caffe::ParseWireMessage(bytes.data(), bytes.size(), &again));
  EXPECT_EQ(again.SerializeAsString(), bytes);
  // One value per tag reads the same.
  const std::string unpacked("\x08\x01\x08\x04", 4);
  ASSERT_TRUE(caffe::ParseWireMessage(unpacked.data(), unpacked.size(), &again));
  EXPECT_EQ(again.dim_size(), 2);
}

TEST(GxModelSchema, EnumValuesOutOfRangeAreDropped) {
  gx_model::CaffeParam param;
  const std::string format10("\x28\x0a", 2);
  ASSERT_TRUE(caffe::ParseWireMessage(format10.data(), format10.size(), &param));
  EXPECT_FALSE(param.has_model_format());
  const std::string format9("\x28\x09", 2);
  ASSERT_TRUE(caffe::ParseWireMessage(format9.data(), format9.size(), &param));
  EXPECT_EQ(param.model_format(), 9);
}

TEST(GxModelSchema, RequiredFields) {
  gx_model::ModelMeta meta;
  meta.set_name("n");
  meta.set_type("t");
  gx_model::Version* v = meta.mutable_version();
  v->set_major(1);
  v->set_minor(0);
  v->set_patch(0);
  v->set_train_date("d");
  gx_model::ModelFile* e = meta.add_model_file();
  e->set_name("norm");
  e->set_type(gx_model::Normalize);
  *e->mutable_version() = *v;
  EXPECT_TRUE(meta.IsInitialized());  // no description, no table: valid
  const std::string bytes = meta.SerializeAsString();
  gx_model::ModelMeta read;
  EXPECT_TRUE(caffe::ParseWireMessage(bytes.data(), bytes.size(), &read));
  meta.clear_type();
  const std::string no_type = meta.SerializePartialAsString();
  EXPECT_FALSE(caffe::ParseWireMessage(no_type.data(), no_type.size(), &read));
}

}  // namespace
