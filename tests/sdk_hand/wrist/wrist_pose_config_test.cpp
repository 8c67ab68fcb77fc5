// The "pose_param" reader: every key lands in its field, lists append, the
// beta block's odd size key, the pretreatment keys only for beta, the
// object-point model's count rules, neutral values for wrong types.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "wrist/wrist_pose_config.h"

using namespace vizov;

namespace {

// Feeds the reader from memory and passes its verdict on unchanged; "pose.json" is just the name
// handed over, no such file is opened. The records are not cleared first, so a second call on the
// same r adds to what the first one left.
bool Read(const std::string& text, WristPoseRecords& r) {
  std::istringstream in(text);
  return read_wrist_pose_config("pose.json", in, &r);
}

// Each prefix carries its own separator, "_" for the first two and "." for the rest, so a full key
// is plain concatenation: prefix plus "linear_smooth_mode". The order must match the array in
// Block(), because both are indexed by the same i.
const char* const kBlocks[] = {"pose_delay_params_beta_", "pose_delay_params_gamma_",
                               "pose_delay_param.params_rho.", "pose_delay_param.params_OX.",
                               "pose_delay_param.params_OY.", "pose_delay_param.params_depth."};

// Maps an index of kBlocks to the record that block's keys should fill. i must lie in 0..5; it is
// not checked.
PoseSmoothParams& Block(WristPoseDelayParam& d, int i) {
  PoseSmoothParams* blocks[] = {&d.params_beta, &d.params_gamma, &d.params_rho,
                                &d.params_OX,   &d.params_OY,    &d.params_depth};
  return *blocks[i];
}

}  // namespace

// Builds one large document piece by piece, then checks each field against the value its key was
// given. Giving neighbouring keys different numbers is what exposes a key wired to the wrong
// field; equal values would hide a swap. The text stays an open object until the last append
// closes it, so every piece in between starts with a comma.
TEST(WristPoseConfig, EveryKeyReachesItsField) {
  // A document with all 97 keys, each block given distinct values.
  std::string doc = R"({"solve_pose_algo": 1.7, "num_pts": 12, "num_objp": 4, "num_groups": 2,
    "objp_cls_indice": [0, 1], "pose_delay_ellipse_ratio": 0.75, "pose_delay_size": 5,
    "objp_groups": [[[0,0,0],[1,0,0],[1,1,0],[0,1,0]], [[0,0,0],[2,0,0],[2,2,0],[0,2,0]]],
    "pose_delay_params_beta_is_smooth_size": 7,
    "pose_delay_params_beta_pretreatment_modes": [4],
    "pose_delay_params_beta_pretreatment_params": [[1.5, 2.5]],
    "pose_delay_params_gamma_smooth_size": 8)";
  int b = 0;
  // Block b gets the value 10 * (b + 1) throughout: 10 for beta, 20 for gamma, up to 60 for depth.
  // A value seen in the wrong block therefore tells which block it came from.
  for (const char* prefix : kBlocks) {
    const std::string p = prefix;
    const std::string v = std::to_string(10 * (b + 1));
    doc += ", \"" + p + "is_smooth_enabled\": true";
    // Beta and gamma already have their sizes, 7 and 8, in the literal above, beta's under its own
    // key name. Writing them here as well would test the plain name for beta, which the next test
    // expects to be ignored.
    if (b >= 2) doc += ", \"" + p + "smooth_size\": " + v;
    doc += ", \"" + p + "angle_induction_mode\": " + v + ", \"" + p + "linear_smooth_mode\": " + v +
           ", \"" + p + "nonlinear_smooth_mode\": " + v + ", \"" + p + "linear_smooth_params\": [" +
           v + "], \"" + p + "nonlinear_smooth_params\": [" + v + ", 1]" + ", \"" + p +
           "addition_depth_smooth_modes\": [" + v + "], \"" + p + "addition_depth_smooth_params\": [[" +
           v + "]], \"" + p + "addition_scale_smooth_modes\": [1, 3], \"" + p +
           "addition_scale_smooth_params\": [[1], [2, 3]]";
    ++b;
  }
  const char* const floats[] = {"ellipse_ratio", "xy_center_z", "xy_a1", "xy_a2", "xy_a3",
                                "z_a1", "z_a2", "z_a3", "gamma_a1", "gamma_a2", "gamma_a3",
                                "dxy_thres", "gamma_scale_factor", "rho_a1", "rho_a2", "rho_a3"};
  int f = 0;
  // Name number f gets 0.5 + f: "ellipse_ratio" 0.5, "xy_center_z" 1.5, up to "rho_a3" 15.5.
  // Halves survive the six decimals of std::to_string exactly, so no rounding enters the
  // comparison.
  for (const char* name : floats) doc += ", \"pose_param." + std::string(name) + "\": " + std::to_string(0.5 + f++);
  doc += R"(, "pose_param.m_size": 3, "pose_param.beta_m_size": 2, "pose_param.gamma_linear": true,
    "pose_param.gamma_nonlinear": true, "pose_param.lock_beta": true})";

  WristPoseRecords r;
  ASSERT_TRUE(Read(doc, r));
  const WristPoseParam& p = r.pose;
  // Not const like p, because Block() hands out mutable references.
  WristPoseDelayParam& d = r.delay;
  EXPECT_EQ(p.solve_pose_algo, 1);  // 1.7 truncated
  EXPECT_EQ(d.solve_pose_algo, 1);
  // Some keys feed one record and some both: "solve_pose_algo", "objp_cls_indice" and
  // "objp_groups" are checked in pose and in delay, since a reader filling just one of them would
  // otherwise pass.
  EXPECT_EQ(p.num_pts, 12);
  EXPECT_EQ(d.num_objp, 4);
  EXPECT_EQ(d.num_groups, 2);
  EXPECT_EQ(p.objp_cls_indice, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(d.objp_cls_indice, (std::vector<int32_t>{0, 1}));
  // Fatal checks, because the lines below index group 1 and would read past the end of a shorter
  // list.
  ASSERT_EQ(p.objp_groups.size(), 2u);
  ASSERT_EQ(d.objp_groups.size(), 2u);
  EXPECT_EQ(p.objp_groups[1].rows(), 4);
  EXPECT_EQ(p.objp_groups[1](2, 0), 2.0f);  // row j of group g: point j
  EXPECT_EQ(p.objp_groups[1](2, 1), 2.0f);
  EXPECT_NE(p.objp_groups[0].data(), d.objp_groups[0].data());  // independent copies
  EXPECT_FLOAT_EQ(d.pose_delay_ellipse_ratio, 0.75f);
  EXPECT_EQ(d.pose_delay_size, 5);
  f = 0;
  // Must list the fields in the order of the names in floats above: the expected value comes from
  // the position alone, which is why f starts again at 0.
  const float* fields[] = {&p.ellipse_ratio, &p.xy_center_z, &p.xy_a1, &p.xy_a2, &p.xy_a3,
                           &p.z_a1, &p.z_a2, &p.z_a3, &p.gamma_a1, &p.gamma_a2, &p.gamma_a3,
                           &p.dxy_thres, &p.gamma_scale_factor, &p.rho_a1, &p.rho_a2, &p.rho_a3};
  for (const float* field : fields) EXPECT_FLOAT_EQ(*field, 0.5f + f++);
  EXPECT_EQ(p.m_size, 3);
  EXPECT_EQ(p.beta_m_size, 2);
  EXPECT_TRUE(p.gamma_linear && p.gamma_nonlinear && p.lock_beta);

  EXPECT_EQ(d.params_beta.smooth_size, 7);   // "…beta_is_smooth_size"
  EXPECT_EQ(d.params_gamma.smooth_size, 8);  // "…gamma_smooth_size"
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(kBlocks[i]);
    PoseSmoothParams& s = Block(d, i);
    const int v = 10 * (i + 1);
    // The sizes of blocks 0 and 1 do not follow the 10 * (i + 1) pattern and were checked before
    // the loop.
    if (i >= 2) {
      EXPECT_EQ(s.smooth_size, v);
    }
    EXPECT_TRUE(s.is_smooth_enabled);
    EXPECT_EQ(s.angle_induction_mode, v);
    EXPECT_EQ(s.linear_smooth_mode, v);
    EXPECT_EQ(s.nonlinear_smooth_mode, v);
    EXPECT_EQ(s.linear_smooth_params, (std::vector<float>{static_cast<float>(v)}));
    EXPECT_EQ(s.nonlinear_smooth_params, (std::vector<float>{static_cast<float>(v), 1.0f}));
    // Mode lists start out as {0, 0} and the file's values go behind them, so depth's [60] reads
    // back as {0, 0, 60}. The parameter lists start out empty, hence sizes of exactly 2 and 1
    // below.
    EXPECT_EQ(s.addition_depth_smooth_modes, (std::vector<int32_t>{0, 0, v}));
    EXPECT_EQ(s.addition_scale_smooth_modes, (std::vector<int32_t>{0, 0, 1, 3}));
    ASSERT_EQ(s.addition_scale_smooth_params.size(), 2u);
    EXPECT_EQ(s.addition_scale_smooth_params[1], (std::vector<float>{2.0f, 3.0f}));
    ASSERT_EQ(s.addition_depth_smooth_params.size(), 1u);
    if (i == 0) {
      EXPECT_EQ(s.pretreatment_modes, (std::vector<int32_t>{0, 0, 4}));
      ASSERT_EQ(s.pretreatment_params.size(), 1u);
      EXPECT_EQ(s.pretreatment_params[0], (std::vector<float>{1.5f, 2.5f}));
    }
  }
}

// A key spelled for another block is skipped without failing the read: Read() returns true and the
// fields keep their starting values, 0 for sizes, {0, 0} for mode lists and empty for parameter
// lists.
TEST(WristPoseConfig, KeysOtherBlocksDoNotHave) {
  WristPoseRecords r;
  ASSERT_TRUE(Read(R"({"pose_delay_params_beta_smooth_size": 5,
                       "pose_delay_params_gamma_pretreatment_modes": [3],
                       "pose_delay_param.params_OX.pretreatment_params": [[1]],
                       "pose_delay_param.params_OY.is_smooth_size": 9})", r));
  EXPECT_EQ(r.delay.params_beta.smooth_size, 0);
  EXPECT_EQ(r.delay.params_gamma.pretreatment_modes, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(r.delay.params_OX.pretreatment_params.empty());
  EXPECT_EQ(r.delay.params_OY.smooth_size, 0);
  EXPECT_EQ(r.delay.params_OY.addition_scale_smooth_modes, (std::vector<int32_t>{0, 0}));
}

// Both reads go into the same records. The scalar ends as the later 9, while [1] followed by [0,
// 2] gives {1, 0, 2}, in reading order and in both records.
TEST(WristPoseConfig, SecondFileOverwritesScalarsAndAppendsLists) {
  WristPoseRecords r;
  ASSERT_TRUE(Read(R"({"num_pts": 8, "objp_cls_indice": [1]})", r));
  ASSERT_TRUE(Read(R"({"num_pts": 9, "objp_cls_indice": [0, 2]})", r));
  EXPECT_EQ(r.pose.num_pts, 9);
  EXPECT_EQ(r.pose.objp_cls_indice, (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(r.delay.objp_cls_indice, (std::vector<int32_t>{1, 0, 2}));
}

TEST(WristPoseConfig, WrongTypesReadAsNeutralValues) {
  WristPoseRecords r;
  // Preset to a nonzero value so that the 0 expected below proves that a wrong type overwrites the
  // field rather than leaving it alone.
  r.pose.m_size = 4;
  ASSERT_TRUE(Read(R"({"pose_param.m_size": "3", "pose_param.lock_beta": 1,
                       "objp_cls_indice": 5, "num_pts": 1e300})", r));
  EXPECT_EQ(r.pose.m_size, 0);
  EXPECT_FALSE(r.pose.lock_beta);
  EXPECT_TRUE(r.pose.objp_cls_indice.empty());
  EXPECT_EQ(r.pose.num_pts, 2147483647);  // saturated
  // A top-level value that is not an object stores nothing.
  WristPoseRecords s;
  EXPECT_TRUE(Read("[1, 2]", s));
  EXPECT_EQ(s.pose.num_pts, 0);
}

TEST(WristPoseConfig, RefusesTextThatIsNotJsonAndMalformedModels) {
  // groups is compared only when ok is true; what a refused text leaves in the records is not
  // pinned down.
  struct Case {
    const char* text;
    bool ok;
    size_t groups;
  };
  // The first three fail as JSON: empty, unclosed, and with a comment. The last four each break
  // one rule of an otherwise valid model: no "num_groups", three points where "num_objp" says 4, a
  // point with two coordinates, and a coordinate that is a string.
  const Case cases[] = {
      {"", false, 0},
      {"{\"num_pts\": 3", false, 0},
      {"{/* no comments */}", false, 0},
      // Model without "num_objp": neither stored nor checked.
      {R"({"objp_groups": [[[1,2]]], "num_groups": 1})", true, 0},
      {R"({"objp_groups": [[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]], "num_objp": 4, "num_groups": 1})",
       true, 1},
      {R"({"objp_groups": [[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]], "num_objp": 4})", false, 0},
      {R"({"objp_groups": [[[0,0,0],[1,0,0],[1,1,0]]], "num_objp": 4, "num_groups": 1})", false, 0},
      {R"({"objp_groups": [[[0,0],[1,0,0],[1,1,0],[0,1,0]]], "num_objp": 4, "num_groups": 1})",
       false, 0},
      {R"({"objp_groups": [[[0,0,"x"],[1,0,0],[1,1,0],[0,1,0]]], "num_objp": 4, "num_groups": 1})",
       false, 0},
  };
  // Fresh records for each case, since lists append and groups stored by an earlier case would be
  // counted again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WristPoseRecords r;
    EXPECT_EQ(Read(c.text, r), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.pose.objp_groups.size(), c.groups);
    }
  }
}
