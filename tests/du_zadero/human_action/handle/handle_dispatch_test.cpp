// The human-action handle with real model packages: the target each model
// name chooses (first matching row wins), the creation functions, the
// refusals of every export, destroy, and detection of the photograph in
// every format and rotation on a handle without models.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "du_zadero_color_convert.h"
#include "du_zadero_human_action.h"
#include "log_capture.h"
#include "package_writer.h"
#include "velrix_photo.h"

namespace {

// The rows' exact codes are zero or negative, so this positive value cannot be mistaken for a code
// to compare with. It only switches the check from equality to "not zero".
constexpr int kAnyFailure = 1;  // a loader's own non-zero code
// Creation bit 16 keeps the handle's work on the calling thread. The handles that these tests go
// on to use are all created with it.
constexpr uint32_t kCalling = 1u << 16;

// The package holds a model name and no member files. A target that needs a part therefore fails
// on the first one it looks for, and the outcome depends on the name alone.
std::string NamedPackage(const std::string& name) {
  return dz_test::WritePackage(dz_test::MakeMeta(name));
}

// Returns the add call's own code and checks nothing itself, so refusals reach the caller
// unchanged. Callers pass temporary strings, whose bytes live only until the end of the calling
// statement.
int AddBytes(du_zadero_handle_t h, const std::string& bytes) {
  return du_zadero_human_action_add_sub_model_from_buffer(
      h, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// The two expectations work together. An empty message beside rc 0 demands an empty log, while an
// empty message beside kAnyFailure leaves the log unchecked, because that text belongs to the
// loader.
struct RowCase {
  const char* name;
  int rc;               // kAnyFailure: any non-zero code
  const char* message;  // a part of the log, or "" for no log line
};

// Each row gets a new handle, so a target picked by one name cannot change what the next name
// does.
TEST(HumanActionDispatch, ModelNameChoosesTheTarget) {
  // The order of matching shows in the name that contains both "M_Tavemio_Face_Extra" and
  // "M_Tavemio_Face_Extra_Advanced": it must end in the 282 message, not in the eyebrow.model one
  // that the plain Extra name gives. Rows with rc 0 and a "not supported in sdk" message are names
  // that are recognised and accepted with a log line, unlike M_Unknown, which is refused with -4.
  const RowCase rows[] = {
      {"M_Tavemio_Face_Video_1.0", -8, "106 add model failed"},
      {"M_Tavemio_Face_Picture_1.0", -8, "106 add model failed"},
      {"M_Tavemio_Face_Extra_1.0", -8,
       "failed to find eyebrow.model in model package M_Tavemio_Face_Extra_1.0: the package lacks a part"},
      {"M_Tavemio_Face_Extra_Advanced_1.0", -8, "282 add model failed"},
      {"M_Tavemio_Face_Extra_M_Tavemio_Face_Extra_Advanced", -8, "282 add model failed"},
      {"FacePose3D_1", 0, "face pose3d detect not supported in sdk"},
      {"3DMesh_360_1", 0, "head mesh not supported in sdk"},
      {"3DMesh_2396", kAnyFailure, ""},
      {"M_Eyeball_Center", 0, ""},
      {"M_Iris", -8, "create face eyeball center handle failed: -8"},
      {"M_Ear", 0, "ear not supported in sdk"},
      {"M_Gaze", 0, "gaze not supported in sdk"},
      {"M_UpBody_Avatar", 0, "upbody_avatar not supported in sdk"},
      {"M_Body_2d", 0, "body not supported in sdk"},
      {"M_Kao", 0, "body not supported in sdk"},
      {"M_Sequence_3d", 0, "body not supported in sdk"},
      {"M_Hand_Skeleton_2d3d", 0, "hand detect not supported in sdk"},
      {"M_Hand_Video", -8, "failed to find hand_detect.model in model package M_Hand_Video"},
      {"M_Tongue", -8, "create tongue handle failed: -8"},
      {"M_Head", 0, "head not supported in sdk"},
      {"M_Nail", 0, "nail not supported in sdk"},
      {"M_ARKit_Expression", -8, "create avatarhelp handle failed: -8"},
      {"M_Avatar_Animation", -8, "create avatarhelp handle failed: -8"},
      {"M_Pintaxo_Foot", -8, "Invalid Model modelname M_Pintaxo_Foot m_bCallByAr 0"},
      {"M_Foot", -8, "failed to find foot_detect.model in model package M_Foot"},
      {"M_Wrist", -8, "failed to find detect_wrist.model in model package M_Wrist"},
      {"M_Unknown", -4, "model package M_Unknown not supported: its model name picks no target"},
  };
  for (const RowCase& row : rows) {
    SCOPED_TRACE(row.name);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
    int rc = 0;
    // CapturedLog hands back the text logged while the lambda runs, so the return code has to
    // leave through the captured rc.
    const std::string log =
        dz_test::CapturedLog([&] { rc = AddBytes(h, NamedPackage(row.name)); });
    if (row.rc == kAnyFailure) {
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_EQ(rc, row.rc);
    }
    // There are three cases: a message must appear somewhere in the log, a silent success must log
    // nothing at all, and a silent kAnyFailure row is judged by its code only.
    if (row.message[0] != '\0') {
      EXPECT_NE(log.find(row.message), std::string::npos) << log;
    } else if (row.rc == 0) {
      EXPECT_EQ(log, "");
    }
    // A refused or ignored package serves nothing.
    uint64_t served = 1;
    // The query asks for all 64 config bits at once. It must answer -31 even for rows whose add
    // returned 0, such as M_Eyeball_Center. Since served starts at 1, reading 0 afterwards proves
    // that the call wrote it.
    EXPECT_EQ(du_zadero_human_action_can_detect(h, ~0ULL, &served), -31);
    EXPECT_EQ(served, 0u);
    du_zadero_human_action_destroy(h);
  }
}

// A package that holds the part its target takes first, but a part that
// does not open (a copy cut short): every target that takes parts says the
// part is damaged, not that the package lacks it, whatever the code.
TEST(HumanActionDispatch, APartThatDoesNotOpenIsSaidToBeDamaged) {
  // A well-formed package is written first and then halved, so the part starts like a real package
  // but its end is gone. That leads to the "is cut short" line, which bytes that were never a
  // package need not give.
  const std::string whole =
      dz_test::WritePackage(dz_test::MakeMeta("part"), {{"net", std::string(1000, 'n')}});
  const std::string cut = whole.substr(0, whole.size() / 2);
  // Each part is the one its target asks for first. A later part would not do, because the target
  // would already stop at the missing first one and report it as lacking.
  const struct {
    const char* name;
    const char* part;
  } rows[] = {
      {"M_Tavemio_Face_Video_1.0", "face_detect.model"},
      {"M_Tavemio_Face_Extra_1.0", "eyebrow.model"},
      {"M_Hand_Video", "hand_detect.model"},
      {"M_Foot", "foot_detect.model"},
      {"M_Wrist", "detect_wrist.model"},
      {"M_Segment_Matting", "segment.model"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
    int rc = 0;
    // Two layers report the same failure in two places: the package layer's line is read from
    // stderr, and the handle's line from CapturedLog. Both are collected around the same add call.
    testing::internal::CaptureStderr();
    const std::string log = dz_test::CapturedLog([&] {
      rc = AddBytes(h, dz_test::WritePackage(dz_test::MakeMeta(row.name), {{row.part, cut}}));
    });
    // GoogleTest allows one stderr capture at a time, so this one has to be closed before the next
    // row opens its own.
    const std::string package_line = testing::internal::GetCapturedStderr();
    EXPECT_NE(rc, 0);
    EXPECT_NE(package_line.find(std::string("model package ") + row.part + " is cut short"),
              std::string::npos)
        << package_line;
    EXPECT_NE(log.find(std::string("failed to open ") + row.part + " in model package " +
                       row.name + " (-8): the package holds the part but it is damaged"),
              std::string::npos)
        << log;
    // The handle's wording for a part that is absent ends in "lacks a part". Finding it here would
    // mean that a damaged part had been reported as a missing one.
    EXPECT_EQ(log.find("lacks a part"), std::string::npos) << log;
    du_zadero_human_action_destroy(h);
  }
}

// The three packages are chosen for their different outcomes: M_Eyeball is accepted, M_Other is
// refused with -4 and M_Pintaxo with -8. The returned code thus tells which entry of a list
// decided the result.
TEST(HumanActionDispatch, CreationFromPathsAndBuffers) {
  const dz_test::TempFile eyeball(NamedPackage("M_Eyeball"), ".model");
  const dz_test::TempFile other(NamedPackage("M_Other"), ".model");
  const dz_test::TempFile pintaxo(NamedPackage("M_Pintaxo"), ".model");
  du_zadero_handle_t h = nullptr;
  // One accepted package of three is enough.
  const char* mixed[] = {other.path().c_str(), eyeball.path().c_str(), other.path().c_str()};
  // The accepted package stands between two refused ones, so neither an earlier nor a later
  // refusal may undo it or turn the result into a failure.
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(mixed, 3, kCalling, &h), 0);
  ASSERT_NE(h, nullptr);
  du_zadero_human_action_destroy(h);
  // All refused: the last refusal's code, no handle.
  h = nullptr;
  // The refusals come in the order -4, -4, -8. The expected -8 can only be the last one's code, as
  // returning the first would give -4.
  const char* refused[] = {other.path().c_str(), other.path().c_str(), pintaxo.path().c_str()};
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(refused, 3, kCalling, &h), -8);
  EXPECT_EQ(h, nullptr);
  // A path that does not open is passed over like a refused package: the
  // good one still makes the handle.
  const char* missing[] = {eyeball.path().c_str(), "/nonexistent/model.pkg"};
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(missing, 2, kCalling, &h), 0);
  ASSERT_NE(h, nullptr);
  du_zadero_human_action_destroy(h);
  // Destroy takes the handle by value and cannot clear this variable. Without the reset, the null
  // check after the next failed creation would see the old pointer.
  h = nullptr;
  // Only paths that do not open: the package layer's code.
  const char* none_open[] = {"/nonexistent/a.pkg", "/nonexistent/model.pkg"};
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(none_open, 2, kCalling, &h), -7);
  EXPECT_EQ(h, nullptr);
  // Null path and empty lists: a handle without models.
  EXPECT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
  ASSERT_NE(h, nullptr);
  du_zadero_human_action_destroy(h);
  h = nullptr;
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(nullptr, 0, kCalling, &h), 0);
  du_zadero_human_action_destroy(h);
  h = nullptr;
  EXPECT_EQ(du_zadero_human_action_create_from_buffer(nullptr, 0, kCalling, &h), 0);
  du_zadero_human_action_destroy(h);
  // Bytes that are no package, and a refused package.
  h = nullptr;
  const std::string junk(300, '\x7f');
  EXPECT_NE(du_zadero_human_action_create_from_buffer(
                reinterpret_cast<const unsigned char*>(junk.data()), 300, kCalling, &h),
            0);
  EXPECT_EQ(h, nullptr);
  // These bytes are an M_Other package, whose name picks no target. Creation from a buffer must
  // pass on the same -4 that adding the package by path gives further down.
  const std::string foot = NamedPackage("M_Other");
  EXPECT_EQ(du_zadero_human_action_create_from_buffer(
                reinterpret_cast<const unsigned char*>(foot.data()),
                static_cast<int>(foot.size()), kCalling, &h),
            -4);
  EXPECT_EQ(h, nullptr);
  // Adding by path.
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
  // One handle takes all three adds in turn. The two failures are plain return codes and do not
  // need a new handle to be made between them.
  EXPECT_EQ(du_zadero_human_action_add_sub_model(h, eyeball.path().c_str()), 0);
  EXPECT_EQ(du_zadero_human_action_add_sub_model(h, other.path().c_str()), -4);
  EXPECT_NE(du_zadero_human_action_add_sub_model(h, "/nonexistent/model.pkg"), 0);
  du_zadero_human_action_destroy(h);
}

// Every export's refusals, one row each.
TEST(HumanActionDispatch, RefusalsOfEveryExport) {
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
  // The buffer holds 64 x 64 pixels of four bytes, the largest layout the rows below name. A
  // refusal there is thus about the argument under test and not about too small a picture.
  std::vector<unsigned char> px(64 * 64 * 4, 100);
  du_zadero_human_action_t r{};
  float f = 0;
  uint64_t u = 0;
  du_zadero_mesh_list_t l1{}, l2{};
  gx_image_t img{};
  gx_multiplane_image_t planes{};
  du_zadero_handle_t out = nullptr;
  // A valid, non-null byte for the rows that pass a bad length, so that the length alone is the
  // reason for the refusal.
  const unsigned char one = 1;
  const char* paths[1] = {"/nonexistent/model.pkg"};
  // The field got is filled by the call itself while the table is being built, so a row holds a
  // finished result and not something still to run.
  struct Refusal {
    const char* what;
    int got;
    int want;
  };
  // The initialisers run from top to bottom on the one shared handle, so a row that changes state
  // affects the rows below it. A null handle mostly answers -2 and any other bad argument -1, but
  // the threshold setter and the foreground getter answer -1 for a null handle, and the mesh list
  // answers -2 for a null output. For the short stride, format 4 needs 64 x 4 = 256 bytes a row
  // and gets 100. The rows that want 0 are calls with nothing to do or to refuse.
  const Refusal rows[] = {
      {"create out", du_zadero_human_action_create(nullptr, 0, nullptr), -1},
      {"create list", du_zadero_human_action_create_with_sub_models(nullptr, 2, 0, &out), -1},
      {"create list negative", du_zadero_human_action_create_with_sub_models(paths, -1, 0, &out),
       -1},
      {"create buffer null", du_zadero_human_action_create_from_buffer(nullptr, 4, 0, &out), -1},
      {"create buffer negative", du_zadero_human_action_create_from_buffer(&one, -4, 0, &out), -1},
      {"add null handle", du_zadero_human_action_add_sub_model(nullptr, "x"), -2},
      {"add buffer null handle", du_zadero_human_action_add_sub_model_from_buffer(nullptr, &one, 1),
       -2},
      {"add buffer null", du_zadero_human_action_add_sub_model_from_buffer(h, nullptr, 1), -1},
      {"add buffer negative", du_zadero_human_action_add_sub_model_from_buffer(h, &one, -1), -1},
      {"remove null", du_zadero_human_action_remove_model_by_config(nullptr, 0), -2},
      {"remove unknown", du_zadero_human_action_remove_model_by_config(h, 12345), -1},
      {"remove -1", du_zadero_human_action_remove_model_by_config(h, -1), -1},
      {"remove INT_MAX", du_zadero_human_action_remove_model_by_config(h, INT_MAX), -1},
      {"remove INT_MIN", du_zadero_human_action_remove_model_by_config(h, INT_MIN), -1},
      {"remove between kinds", du_zadero_human_action_remove_model_by_config(h, 4), -1},
      {"remove absent", du_zadero_human_action_remove_model_by_config(h, 7), 0},
      {"detect null handle",
       du_zadero_human_action_detect(nullptr, px.data(), 0, 64, 64, 64, 0, 1, &r), -2},
      {"detect null pixels", du_zadero_human_action_detect(h, nullptr, 0, 64, 64, 64, 0, 1, &r),
       -1},
      {"detect null result",
       du_zadero_human_action_detect(h, px.data(), 0, 64, 64, 64, 0, 1, nullptr), -1},
      {"detect odd nv21", du_zadero_human_action_detect(h, px.data(), 3, 63, 64, 64, 0, 1, &r),
       -1},
      {"detect format 9", du_zadero_human_action_detect(h, px.data(), 9, 64, 64, 64, 0, 1, &r),
       -1},
      {"detect short stride",
       du_zadero_human_action_detect(h, px.data(), 4, 64, 64, 100, 0, 1, &r), -1},
      {"detect rotate 4", du_zadero_human_action_detect(h, px.data(), 0, 64, 64, 64, 4, 1, &r), -1},
      {"detect rotate -1", du_zadero_human_action_detect(h, px.data(), 0, 64, 64, 64, -1, 1, &r),
       -1},
      {"multi null handle",
       du_zadero_human_action_detect_from_multi_plane_image(nullptr, &planes, 0, 1, &r), -2},
      {"multi null image", du_zadero_human_action_detect_from_multi_plane_image(h, nullptr, 0, 1, &r),
       -1},
      {"multi empty", du_zadero_human_action_detect_from_multi_plane_image(h, &planes, 0, 1, &r),
       -1},
      {"setparam null", du_zadero_human_action_setparam(nullptr, 0, 1), -2},
      {"getparam null", du_zadero_human_action_getparam(nullptr, 0, &f), -2},
      {"getparam null out", du_zadero_human_action_getparam(h, 0, nullptr), -1},
      {"getparam absent owner", du_zadero_human_action_getparam(h, 0, &f), -4},
      {"getparam absent mesh", du_zadero_human_action_getparam(h, 20, &f), -4},
      {"getparam hand", du_zadero_human_action_getparam(h, 101, &f), -4},
      {"setparam 24", du_zadero_human_action_setparam(h, 24, 5), 0},
      {"set threshold null", du_zadero_set_human_action_threshold(nullptr, 2, 0.5f), -1},
      {"set threshold no tracker", du_zadero_set_human_action_threshold(h, 2, 0.5f), -1},
      {"get threshold null out", du_zadero_get_human_action_threshold(h, 2, nullptr), -1},
      {"roi null", du_zadero_human_action_set_roi(nullptr, 906, gx_rect_t{}), -2},
      {"roi other kind", du_zadero_human_action_set_roi(h, 5, gx_rect_t{}), -1},
      {"roi wrist setting 907", du_zadero_human_action_set_roi(h, 907, gx_rect_t{}), -1},
      {"roi kind INT_MIN", du_zadero_human_action_set_roi(h, INT_MIN, gx_rect_t{}), -1},
      {"can detect null", du_zadero_human_action_can_detect(nullptr, 1, &u), -2},
      {"can detect null out", du_zadero_human_action_can_detect(h, 1, nullptr), -1},
      {"can detect nothing", du_zadero_human_action_can_detect(h, 0, &u), 0},
      {"reset null", du_zadero_human_action_reset(nullptr), -2},
      {"mesh list null", du_zadero_human_action_get_mesh_list(nullptr, 1, &l1, &l2), -2},
      {"mesh list null out", du_zadero_human_action_get_mesh_list(h, 1, nullptr, &l2), -2},
      {"mesh list no mesh", du_zadero_human_action_get_mesh_list(h, 1, &l1, &l2), -31},
      {"obj null", du_zadero_human_action_load_standard_mesh_obj(nullptr, "x", 1), -2},
      {"obj kind", du_zadero_human_action_load_standard_mesh_obj(h, "x", 2), -31},
      {"obj no mesh", du_zadero_human_action_load_standard_mesh_obj(h, "x", 1), -31},
      {"obj buffer negative",
       du_zadero_human_action_load_standard_mesh_obj_from_buffer(h, "x", -1, 1), -1},
      {"foreground null", du_zadero_human_action_get_segment_foreground(nullptr, 1ULL << 16, &img),
       -1},
      {"foreground none", du_zadero_human_action_get_segment_foreground(h, 1ULL << 16, &img), -1},
      {"post null", du_zadero_human_action_post_process_segment(nullptr, nullptr, 0, nullptr), -2},
      {"post no entry", du_zadero_human_action_post_process_segment(h, nullptr, 0, nullptr), -1},
      {"refine no entry",
       du_zadero_human_action_gpu_segment_refine(h, nullptr, nullptr, 0, nullptr), -1},
      {"gl null", du_zadero_human_action_release_gl_resource(nullptr), -2},
  };
  for (const Refusal& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
  // The refused creations were all given this one variable except the row that passes no output at
  // all, so a single check shows that none of them left a handle behind.
  EXPECT_EQ(out, nullptr);
  // Config 0 asks for no detection, so the query succeeds and still reports no bit as served.
  EXPECT_EQ(u, 0u);
  // Each entry's own refusal names it in its line (and answers -1).
  float distance = 0;
  // The calls are stored, not made at once as in the table above, because each must run inside its
  // own log capture for its line to be matched to its entry.
  struct Named {
    const char* entry;
    std::function<int()> call;
  };
  // The lambdas capture by reference and use h, px and r when they are called, so this table has
  // to be worked through before the handle is destroyed below.
  const Named named[] = {
      {"du_zadero_human_action_add_sub_model_from_buffer",
       [&] { return du_zadero_human_action_add_sub_model_from_buffer(h, &one, 0); }},
      {"du_zadero_human_action_setparam",
       [&] { return du_zadero_human_action_setparam(h, 0, NAN); }},
      {"du_zadero_human_action_can_detect",
       [&] { return du_zadero_human_action_can_detect(h, 1, nullptr); }},
      {"du_zadero_human_action_post_process_segment",
       [&] { return du_zadero_human_action_post_process_segment(h, nullptr, 0, nullptr); }},
      {"du_zadero_human_action_calc_face_distance",
       [&] { return du_zadero_human_action_calc_face_distance(h, nullptr, 0, 64, 64, &distance, 60); }},
      {"du_zadero_human_action_get_segment_foreground",
       [&] { return du_zadero_human_action_get_segment_foreground(h, 1ULL << 16, nullptr); }},
      {"du_zadero_human_action_detect",
       [&] { return du_zadero_human_action_detect(h, px.data(), 0, 64, 64, 64, 4, 1, &r); }},
  };
  for (const Named& n : named) {
    int rc = 0;
    const std::string line = dz_test::CapturedLog([&] { rc = n.call(); });
    EXPECT_EQ(rc, -1) << n.entry;
    EXPECT_NE(line.find(n.entry), std::string::npos) << n.entry << ": " << line;
  }
  // A foreground asked of a kind that has one but is not loaded says so;
  // only another kind is told which kinds have one.
  const struct {
    uint64_t config;
    const char* says;
  } foregrounds[] = {{DU_ZADERO_SEG_BACKGROUND, "not loaded"},
                     {DU_ZADERO_SEG_SKY, "not loaded"},
                     {DU_ZADERO_SEG_HAIR, "only DU_ZADERO_SEG_BACKGROUND or DU_ZADERO_SEG_SKY"}};
  for (const auto& row : foregrounds) {
    int rc = 0;
    const std::string line = dz_test::CapturedLog(
        [&] { rc = du_zadero_human_action_get_segment_foreground(h, row.config, &img); });
    EXPECT_EQ(rc, -1) << row.config;
    EXPECT_NE(line.find(row.says), std::string::npos) << row.config << ": " << line;
    EXPECT_NE(line.find("du_zadero_human_action_get_segment_foreground"), std::string::npos) << line;
  }

  // A refused frame leaves the caller's result as it was.
  std::memset(&r, 0x5a, sizeof(r));
  // The comparison covers every byte of the structure, padding included. Both the fill and the
  // copy therefore work on raw memory, since a plain assignment need not carry padding bytes over.
  du_zadero_human_action_t before;
  std::memcpy(&before, &r, sizeof(r));
  EXPECT_EQ(du_zadero_human_action_detect(h, px.data(), 9, 64, 64, 64, 0, 1, &r), -1);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof(r)), 0);

  du_zadero_human_action_destroy(h);
  // Destroying again only logs.
  const std::string log = dz_test::CapturedLog([&] { du_zadero_human_action_destroy(h); });
  EXPECT_NE(log.find("human action handle is wide pointer"), std::string::npos);
  // Nothing is returned to compare, so the check is only that destroying a null handle comes back.
  du_zadero_human_action_destroy(nullptr);
}

// The face mesh's switches (23 reference output, 25 contour shrink) read
// back as set, before any mesh model is loaded.
TEST(HumanActionDispatch, MeshSwitchesReadBackAsSet) {
  // Setting has to come before reading: on a new handle the refusals table gets -4 for mesh
  // parameter 20, because nothing owns it yet.
  du_zadero_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
  for (int type : {23, 25}) {
    for (float value : {1.0f, 0.0f}) {
      // The start value -1 is neither of the values set, so a read that wrote nothing would be
      // noticed. Writing 1 and then 0 also shows that a switch can be turned off again, and both
      // values are exact as floats, so plain equality is enough.
      float out = -1;
      EXPECT_EQ(du_zadero_human_action_setparam(h, type, value), 0) << type;
      EXPECT_EQ(du_zadero_human_action_getparam(h, type, &out), 0) << type;
      EXPECT_EQ(out, value) << type;
    }
  }
  du_zadero_human_action_destroy(h);
}

// A face-mesh target made by one of its settings, or taken out by
// remove_model_by_config, holds no model: its mesh list and standard mesh
// answer as on a handle without the target, with a log line.
TEST(HumanActionDispatch, MeshTargetWithoutModelServesNoMesh) {
  // The steps run in a fixed order: the setting first, if there is one, and then the removal. The
  // last row has no setting and covers a removal on a handle that never had the target.
  struct Sequence {
    const char* what;
    int setting;  // a face-mesh parameter set first, or -1
    float value;
    bool remove;  // remove_model_by_config(7) after it
  };
  const Sequence sequences[] = {
      {"model mode set", 20, 1.0f, false},     {"start scale set", 21, 1.0f, false},
      {"end scale set", 22, 4.0f, false},      {"reference output set", 23, 1.0f, false},
      {"contour shrink set", 25, 1.0f, false}, {"set, then removed", 20, 1.0f, true},
      {"removed only", -1, 0.0f, true},
  };
  // This is a complete OBJ text of one triangle, three vertices and a face that counts them from
  // 1. With good input, the expected -31 must come from the missing model and not from the
  // parsing.
  const char obj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  for (const Sequence& q : sequences) {
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, kCalling, &h), 0);
    if (q.setting >= 0) {
      EXPECT_EQ(du_zadero_human_action_setparam(h, q.setting, q.value), 0);
    }
    if (q.remove) {
      EXPECT_EQ(du_zadero_human_action_remove_model_by_config(h, 7), 0);
    }
    du_zadero_mesh_list_t l1{}, l2{};
    int list_rc = 0, obj_rc = 0;
    // Both calls share one capture, so the log must hold two lines. The loop below looks for each
    // entry's name together with its reason, and one line cannot stand in for the other.
    const std::string log = dz_test::CapturedLog([&] {
      list_rc = du_zadero_human_action_get_mesh_list(h, 1, &l1, &l2);
      // The array's size counts the closing null character, which is not part of the OBJ text, so
      // one is taken off.
      obj_rc = du_zadero_human_action_load_standard_mesh_obj_from_buffer(
          h, obj, static_cast<int>(sizeof(obj) - 1), 1);
    });
    EXPECT_EQ(list_rc, -31) << q.what;
    EXPECT_EQ(obj_rc, -31) << q.what;
    // The list was zeroed before the call, so a null pointer here shows that the refusal put no
    // faces into the caller's structure.
    EXPECT_EQ(l1.p_faces, nullptr) << q.what;
    for (const char* entry : {"du_zadero_human_action_get_mesh_list: no face mesh model",
                              "du_zadero_human_action_load_standard_mesh_obj_from_buffer: no "
                              "face mesh model"}) {
      EXPECT_NE(log.find(entry), std::string::npos) << q.what << log;
    }
    du_zadero_human_action_destroy(h);
  }
}

// The photograph in one exported format, made by the landed converters.
std::vector<uint8_t> HaPhoto(int format, int w, int h) {
  // The picture starts as RGB, which is format 7 as it stands. It is then turned into BGR, which
  // is format 5, and the other formats are all converted from that BGR copy.
  std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h);
  if (format == 7) return rgb;
  std::vector<uint8_t> bgr(rgb.size());
  EXPECT_EQ(du_zadero_color_convert(rgb.data(), bgr.data(), w, h, GX_BGR_RGB), 0);
  if (format == 5) return bgr;
  const size_t px = static_cast<size_t>(w) * h;
  // Both tables are indexed by format and end at 6, which is enough because 5 and 7 have already
  // returned. Entry 5 only keeps the positions aligned. For 160 x 120 the sizes are 19200 bytes
  // for grey, 28800 for the three 4:2:0 formats and 76800 for four channels. The 3/2 is exact only
  // when width and height are even.
  const size_t sizes[7] = {px, px * 3 / 2, px * 3 / 2, px * 3 / 2, px * 4, 0, px * 4};
  const int codes[7] = {GX_BGR_GRAY, GX_BGR_YUV420P, GX_BGR_NV12, GX_BGR_NV21,
                        GX_BGR_BGRA, -1,             GX_BGR_RGBA};
  std::vector<uint8_t> out(sizes[format]);
  EXPECT_EQ(du_zadero_color_convert(bgr.data(), out.data(), w, h, codes[format]), 0);
  return out;
}

// Each of the two modes makes 8 x 4 x 3 = 96 single-buffer detections and one from separate
// planes, all on the same handle. Earlier frames of another format or rotation must therefore not
// disturb later ones.
TEST(HumanActionDispatch, PhotographInEveryFormatAndRotationWithoutModels) {
  const int w = 160, hgt = 120;
  const uint64_t configs[] = {0, DU_ZADERO_FACE_DETECT | DU_ZADERO_HAND_DETECT,
                              DU_ZADERO_SEG_BACKGROUND | DU_ZADERO_DETECT_FACE_MESH |
                                  DU_ZADERO_WRIST_DETECT | DU_ZADERO_FOOT_DETECT |
                                  DU_ZADERO_DETECT_TONGUE | DU_ZADERO_DETECT_EYEBALL_CONTOUR};
  for (uint32_t mode : {kCalling, kCalling | (1u << 18)}) {
    du_zadero_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_human_action_create(nullptr, mode, &h), 0);
    for (int format = 0; format < 8; ++format) {
      const std::vector<uint8_t> px = HaPhoto(format, w, hgt);
      // This gives the bytes per pixel in a row of the first plane, from which the stride follows:
      // 640 for formats 4 and 6, 480 for 5 and 7, and 160 for the rest. The 4:2:0 formats count as
      // 1 because their stride is that of the brightness plane.
      const int bpp = format == 4 || format == 6 ? 4 : (format == 5 || format == 7 ? 3 : 1);
      for (int rotate = 0; rotate < 4; ++rotate) {
        for (uint64_t config : configs) {
          SCOPED_TRACE(testing::Message() << format << " " << rotate << " " << config);
          du_zadero_human_action_t r{};
          dz_test::CapturedLog([&] {
            EXPECT_EQ(du_zadero_human_action_detect(h, px.data(), format, w, hgt, w * bpp, rotate,
                                                    config, &r),
                      0);
          });
          EXPECT_EQ(r.face_count, 0);
          EXPECT_EQ(r.hand_count, 0);
          // The segment pointer must be set after every successful detection, even for config 0
          // and without any model, while the face and hand counts stay at zero.
          EXPECT_NE(r.p_segments, nullptr);
        }
      }
    }
    // I420 with three planes apart.
    const std::vector<uint8_t> i420 = HaPhoto(1, w, hgt);
    gx_multiplane_image_t m{};
    // The planes only point into i420, which has to outlive the detection. The cast is needed
    // because the structure's plane pointers are not const.
    m.planes[0] = const_cast<uint8_t*>(i420.data());
    m.planes[1] = m.planes[0] + w * hgt;
    // The brightness plane takes 160 x 120 = 19200 bytes and each colour plane a quarter of that,
    // 4800. The planes thus start at 0, 19200 and 24000 and end at 28800, the size HaPhoto gives
    // format 1. The colour rows are half as wide, hence their stride of 80.
    m.planes[2] = m.planes[1] + w * hgt / 4;
    m.strides[0] = w;
    m.strides[1] = m.strides[2] = w / 2;
    m.width = w;
    m.height = hgt;
    m.pixel_format = 1;
    du_zadero_human_action_t r{};
    dz_test::CapturedLog([&] {
      EXPECT_EQ(du_zadero_human_action_detect_from_multi_plane_image(h, &m, 1, configs[1], &r), 0);
    });
    du_zadero_human_action_destroy(h);
  }
}

}  // namespace
