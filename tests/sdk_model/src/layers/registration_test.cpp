// The package's own rows in the engine's layer-type table: present after
// load beside the CPU rows, each name building its own classes, and the
// second "Reverse" refused.
#include <memory>
#include <set>
#include <typeinfo>

#include "layers/affine_trans.h"
#include "layers/affine_trans_point.h"
#include "layers/calc_affine_mat.h"
#include "layers/channel_normalize.h"
#include "layers/lstm_layer.h"
#include "layers/prior_vbox_layer.h"
#include "layers/reverse_layer.h"
#include "layers/roi_layer.h"
#include "own_layer_test_util.h"

namespace own_test {
namespace {

using namespace hpc::mvrwrapper;

template <typename L, typename P>
void expectBuilds(const char* type) {
  const LayerCreatorRegistry& registry = getLayerCreatorRegistry();
  std::unique_ptr<Layer> layer(registry.createLayer(type, 0));
  std::unique_ptr<LayerParameter> parameter(registry.createLayerParameter(type, 0));
  ASSERT_NE(nullptr, layer) << type;
  ASSERT_NE(nullptr, parameter) << type;
  const Layer& built = *layer;
  const LayerParameter& builtParameter = *parameter;
  EXPECT_EQ(typeid(L), typeid(built)) << type;
  EXPECT_EQ(typeid(P), typeid(builtParameter)) << type;
}

TEST(OwnLayerRegistration, RowsFollowTheEngineRows) {
  // The load-time initialiser has already handed the rows over.
  EXPECT_EQ(1u, getLayerCreatorRegistry().types().count("ROI"));
  ensureOwnLayerRegistrations();
  size_t cpuCount = 0, ownCount = 0;
  const LayerTypeRow* cpu = cpuLayerTypeTable(cpuCount);
  const LayerTypeRow* own = ownLayerTypeTable(ownCount);
  ASSERT_EQ(8u, ownCount);
  EXPECT_STREQ("Reverse", own[7].type);
  std::set<std::string> names;
  for (size_t i = 0; i < cpuCount; ++i) names.insert(cpu[i].type);
  const bool engineReverse = names.count("Reverse") != 0;
  for (size_t i = 0; i < ownCount; ++i) names.insert(own[i].type);
  const auto& types = getLayerCreatorRegistry().types();
  EXPECT_EQ(names.size(), types.size());
  if (cpuCount == 89) {
    EXPECT_EQ(96u, types.size());
  }
  for (size_t i = 0; i < cpuCount; ++i) EXPECT_EQ(cpu[i].layer, types.at(cpu[i].type).at(0).layer) << cpu[i].type;
  for (size_t i = 0; i + 1 < ownCount; ++i) {
    EXPECT_EQ(own[i].layer, types.at(own[i].type).at(0).layer) << own[i].type;
    EXPECT_EQ(1u, types.at(own[i].type).size()) << own[i].type;
  }
  if (engineReverse) {
    EXPECT_NE(own[7].layer, types.at("Reverse").at(0).layer);
  }

  expectBuilds<AffineTransPoint, AffineTransPointParameter>("AffineTransPoint");
  expectBuilds<AffineTrans, AffineTransParameter>("AffineTrans");
  expectBuilds<CalcAffineMat, CalcAffineMatParameter>("CalcAffineMat");
  expectBuilds<ChannelNormalize, ChannelNormalizeParameter>("ChannelNormalize");
  expectBuilds<ROI, ROIParameter>("ROI");
  expectBuilds<Lstm, LstmParameter>("Lstm");
  expectBuilds<PriorVBoxLayer, PriorVBoxLayerParameter>("PriorVBox");

  // Handing the table over again changes nothing.
  ensureOwnLayerRegistrations();
  EXPECT_EQ(names.size(), getLayerCreatorRegistry().types().size());
}

Layer* engineReverse() { return new Layer(); }

TEST(OwnLayerRegistration, SecondReverseIsRefused) {
  // The same rows after an engine "Reverse": every row but the last is
  // stored, and "Reverse" keeps the engine's creators.
  LayerCreatorRegistry registry;
  ASSERT_TRUE(registerLayerCreator(registry, "Reverse", engineReverse, nullptr, 0));
  size_t count = 0;
  const LayerTypeRow* rows = ownLayerTypeTable(count);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(i + 1 < count, registerLayerCreator(registry, rows[i].type, rows[i].layer, rows[i].parameter, 0))
        << rows[i].type;
  EXPECT_EQ(&engineReverse, registry.find("Reverse", 0)->layer);
  std::unique_ptr<Layer> own(rows[7].layer());
  const Layer& ownLayer = *own;
  EXPECT_EQ(typeid(ReverseLayer), typeid(ownLayer));
}

}  // namespace
}  // namespace own_test
