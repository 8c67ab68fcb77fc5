// Each export family over the classes of bad input a C caller can hand in:
// enum values outside their set, zero, negative and huge sizes and strides,
// values that are not finite, textures that do not exist. Every row gives
// the code the call must answer, and no row may write to the caller's
// output (filled with a sentinel before each call).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <optional>
#include <vector>

#include "du_zadero_animal_face.h"
#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_image_utils.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "du_zadero_trs.h"
#include "du_zadero_utils.h"
#include "log_capture.h"
#include "outside_context.h"

namespace {

// NaN compares false with every number, so a range test written as "below the least or above the
// greatest" lets it pass. The rows that hand it in therefore check for a test of finiteness, which
// a row such as the threshold of 1.5 does not reach.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// 0xA5 is neither 0 nor 0xFF, so a call that merely clears its output is noticed as much as one
// that fills it. A single byte that happens to be written as 0xA5 goes unnoticed, which matters
// little for a record or an image of many bytes.
constexpr unsigned char kSentinel = 0xA5;
// A readable buffer for rows whose fault lies elsewhere: a length of 0, a negative size, a null
// handle pointer or a type that takes no buffer. With good bytes behind the pointer, the pointer
// itself cannot be the reason for the refusal.
const unsigned char kBytes[4] = {1, 2, 3, 4};

// An enum-typed argument holding any int, as a C caller may store it.
template <typename Enum>
Enum Raw(int value) {
  // The int's bytes are copied in because a static_cast of a value outside the range of an enum
  // without a fixed underlying type is undefined in C++. The copy takes sizeof(e) bytes, so the
  // enum must be no wider than int; -3 then arrives with the same bits a C caller would have
  // stored.
  Enum e;
  std::memcpy(&e, &value, sizeof(e));
  return e;
}

// Live handles of every family and the caller-side buffers the rows use.
struct World {
  // The handles are made once and shared by every row of every test in the fixture, so a setting
  // that one row succeeds in changing is still there for the rows after it. Rows that would leave
  // something behind should use a handle of their own, as SetParamAlone does.
  void* human = nullptr;
  void* effect = nullptr;
  void* sticker = nullptr;
  void* makeup = nullptr;
  du_zadero_beautify_handle_t beautify = nullptr;
  void* animal = nullptr;
  void* convert = nullptr;
  void* filter = nullptr;
  // By the rows' habit this is the texture read from and texture2 the one drawn to. Both really
  // are 16 x 16, so a row that passes 16, 16 has good sides, and whatever else it gets wrong is
  // what the call has to find.
  unsigned int texture = 0;  // 16 x 16 RGBA
  unsigned int texture2 = 0;
  // 16384 zero bytes, enough for a 16 x 16 RGBA frame at stride 64 (1024 bytes) with room to
  // spare. Rows that claim huge sides or strides still point here, so their refusal has to come
  // before any pixel is read. Run does not compare this buffer with the sentinel.
  unsigned char input[64 * 64 * 4] = {};
  // The alignment lets OutRecord place floats, pointers and whole result records at the start of
  // the buffer. Its contents at construction do not matter, since the sentinel is written over all
  // of it before a call is checked.
  alignas(16) unsigned char out[64 * 64 * 4];  // also the place of output records
};

// The caller's output record of a row, placed in w.out so that the table
// sees any byte a refused call writes to it.
template <typename Record>
Record* OutRecord(World& w) {
  // A record type that grows past the 16384 bytes stops the build here instead of letting a call
  // write beyond the buffer. The record a call receives is full of sentinel bytes, so its pointers
  // and counts are meaningless and a refusing call must not follow or release them.
  static_assert(sizeof(Record) <= sizeof(World::out), "record fits the output buffer");
  return reinterpret_cast<Record*>(w.out);
}

// A path that names a folder: it opens for reading, but is no file.
const char kFolder[] = ".";

// Google Test makes a new fixture object for each test, so what the tests share has to live
// outside it. SetUpTestSuite fills this pointer before the first test and TearDownTestSuite sets
// it back to null; Run and the two tests that walk their own tables take the World from here.
World* g_world = nullptr;

// One bad call and its answer. The call is a plain function pointer, so a row's lambda can capture
// nothing and must take whatever it needs from the World or from globals. A row that ends after
// the call leaves the log name null, and then Run checks the code and the output bytes alone.
struct Row {
  const char* what;
  int expected;
  int (*call)(World& w);
  // The call the refusal's log line must name; null where the row does not
  // look at the log.
  const char* logged = nullptr;
};

// A 4 x 4 colour image resized to 2 x 2, rows at the strides given.
int ResizeColour(World& w, gx_pixel_format format, int src_stride, int dst_stride) {
  // Four RGBA pixels need 16 bytes a row and four BGR pixels 12; the two-pixel output rows need 8
  // and 6. The row with strides 15 and 8 is thus one byte short in the source alone, and the one
  // with 12 and 5 one byte short in the destination alone.
  gx_image_t src{w.input, format, 4, 4, src_stride, 0};
  gx_image_t dst{w.out, format, 2, 2, dst_stride, 0};
  return du_zadero_image_resize(&src, &dst, 1);
}

// The fixture for every table below. Its static part owns the shared handles and textures, and Run
// carries out the checks that are the same for each row.
class BadInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The context has to be current before the textures are made, as they are GL objects, and
    // before the creates of the families that draw. A failed ASSERT leaves the function at once,
    // so nothing after the failing create is attempted.
    ASSERT_EQ(outside_make_context_current(), 0);
    g_world = new World();
    World& w = *g_world;
    // Made with no model path, like the animal handle below. Several rows depend on that: reading
    // a face parameter answers -4 and setting an action threshold answers -1 because no face
    // tracker exists on the handle.
    ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &w.human), 0);
    ASSERT_EQ(du_zadero_effect_create_handle(0, &w.effect), 0);
    ASSERT_EQ(du_zadero_sticker_create(&w.sticker), 0);
    ASSERT_EQ(du_zadero_makeup_create(&w.makeup), 0);
    ASSERT_EQ(du_zadero_beautify_create(&w.beautify), 0);
    ASSERT_EQ(du_zadero_tracker_animal_face_create(nullptr, 0, &w.animal), 0);
    ASSERT_EQ(du_zadero_color_convert_create(&w.convert), 0);
    ASSERT_EQ(du_zadero_gl_filter_create(&w.filter), 0);
    // No pixels are passed: the rows look at return codes, at the log and at the caller's memory,
    // never at what these textures contain.
    w.texture = outside_texture(16, 16, nullptr);
    w.texture2 = outside_texture(16, 16, nullptr);
  }
  static void TearDownTestSuite() {
    World& w = *g_world;
    // The World holds bare handles and has no destructor that releases them, so each family's
    // destroy has to run before the delete below. A handle added to the World needs its create in
    // SetUpTestSuite and its destroy here.
    du_zadero_human_action_destroy(w.human);
    du_zadero_effect_destroy_handle(w.effect);
    du_zadero_sticker_destroy(w.sticker);
    du_zadero_makeup_destroy(w.makeup);
    du_zadero_beautify_destroy(w.beautify);
    du_zadero_tracker_animal_face_destroy(w.animal);
    du_zadero_color_convert_destroy(w.convert);
    du_zadero_gl_filter_destroy(w.filter);
    delete g_world;
    g_world = nullptr;
  }

  // Takes each row through the same steps: fill the output with the sentinel, make the call while
  // the log is captured, compare the code, look for the named log line, then count changed output
  // bytes. The checks are EXPECTs, so a failing row does not keep the rest of the table from
  // running.
  void Run(const std::vector<Row>& rows) {
    World& w = *g_world;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      // Done again for each row, so that a byte written by one call is not blamed on the next.
      std::memset(w.out, kSentinel, sizeof(w.out));
      int code = 0;
      // The log is captured for each row, including those that name no line, and the return code
      // comes out of the lambda through the reference to code.
      const std::string log = dz_test::CapturedLog([&] { code = row.call(w); });
      EXPECT_EQ(code, row.expected);
      if (row.logged != nullptr) {
        // The name must stand directly after the "error ==== " mark and be followed by a colon.
        // That makes it a whole-name match: a line from du_zadero_human_action_create_from_buffer
        // does not satisfy a row that asks for du_zadero_human_action_create.
        EXPECT_NE(log.find(std::string("error ==== ") + row.logged + ": "), std::string::npos)
            << "log: " << log;
      }
      size_t touched = 0;
      // Each comparison adds 0 or 1, so the sum is the number of changed bytes. A failure then
      // shows how much was written: 4 would suggest a single int or float, 1024 a whole 16 x 16
      // RGBA image.
      for (unsigned char b : w.out) touched += b != kSentinel;
      EXPECT_EQ(touched, 0u) << "bytes written to the caller's output";
    }
  }
};

TEST_F(BadInputTest, ImageUtilities) {
  Run({
      {"resize: format outside the set", -1,
       [](World& w) {
         // Both images carry the same unknown format, so a check that the two formats agree would
         // be satisfied and the format itself has to be refused. The row with -3 does the same for
         // a value below the set.
         gx_image_t src{w.input, Raw<gx_pixel_format>(99), 8, 8, 8, 0};
         gx_image_t dst{w.out, Raw<gx_pixel_format>(99), 4, 4, 4, 0};
         return du_zadero_image_resize(&src, &dst, 1);
       },
       "du_zadero_image_resize"},
      {"resize: negative format", -1,
       [](World& w) {
         gx_image_t src{w.input, Raw<gx_pixel_format>(-3), 8, 8, 8, 0};
         gx_image_t dst{w.out, Raw<gx_pixel_format>(-3), 4, 4, 4, 0};
         return du_zadero_image_resize(&src, &dst, 1);
       },
       "du_zadero_image_resize"},
      {"resize: sides past the frame limit", -1,
       [](World& w) {
         // The stride equals the width, which is a whole row of grey pixels, so only the size of
         // the frame is at fault. The product of two sides of INT_MAX does not fit in 32 bits and
         // has to be bounded without being computed in an int.
         gx_image_t src{w.input, GX_PIX_FMT_GRAY8, INT_MAX, INT_MAX, INT_MAX, 0};
         gx_image_t dst{w.out, GX_PIX_FMT_GRAY8, 4, 4, 4, 0};
         return du_zadero_image_resize(&src, &dst, 1);
       }},
      {"resize: stride shorter than a row", -1,
       [](World& w) {
         // The source is in order, 8 bytes a row for 8 grey pixels. The destination gives 3 bytes
         // for rows of 4 pixels, so each row written would run into the next.
         gx_image_t src{w.input, GX_PIX_FMT_GRAY8, 8, 8, 8, 0};
         gx_image_t dst{w.out, GX_PIX_FMT_GRAY8, 4, 4, 3, 0};
         return du_zadero_image_resize(&src, &dst, 1);
       }},
      {"resize: a source stride short of a colour row", -1,
       [](World& w) { return ResizeColour(w, GX_PIX_FMT_RGBA8888, 15, 8); },
       "du_zadero_image_resize"},
      {"resize: a destination stride short of a colour row", -1,
       [](World& w) { return ResizeColour(w, GX_PIX_FMT_BGR888, 12, 5); },
       "du_zadero_image_resize"},
      {"rotate: unknown rotation", -1,
       [](World& w) { return du_zadero_image_rotate(w.input, w.out, 4, 4, 4, 0, 7); },
       "rotate"},
      {"rotate: huge stride", -1,
       [](World& w) { return du_zadero_image_rotate(w.input, w.out, 4, 4, INT_MAX, 0, 1); }},
      {"rotate: format outside the set", -1,
       [](World& w) { return du_zadero_image_rotate(w.input, w.out, 4, 4, 4, 42, 1); },
       "rotate"},
      {"rotate: no source", -1,
       [](World& w) { return du_zadero_image_rotate(nullptr, w.out, 4, 4, 4, 0, 1); }, "rotate"},
      {"rotate: no destination", -1,
       [](World& w) { return du_zadero_image_rotate(w.input, nullptr, 4, 4, 4, 0, 1); }, "rotate"},
      {"colour convert: sides past the frame limit", -1,
       [](World& w) {
         // INT_MAX - 1 is 2147483646, an even number. A test for odd sides would let it pass,
         // which leaves the size as the reason for the refusal.
         return du_zadero_color_convert(w.input, w.out, INT_MAX - 1, INT_MAX - 1, 6);
       },
       "du_zadero_color_convert"},
      {"resize: float images have no resize", -6,
       [](World& w) {
         // All the sizes agree here: four floats take 16 bytes a row and two take 8. The format is
         // one of the set but has no resize, and that has a code of its own, -6, where an unknown
         // format or a bad stride answers -1.
         gx_image_t src{w.input, GX_PIX_FMT_FLOAT, 4, 4, 16, 0};
         gx_image_t dst{w.out, GX_PIX_FMT_FLOAT, 2, 2, 8, 0};
         return du_zadero_image_resize(&src, &dst, 1);
       },
       "du_zadero_image_resize"},
      {"rotate: odd 4:2:0 side", -1,
       [](World& w) { return du_zadero_image_rotate(w.input, w.out, 3, 4, 3, 3, 1); },
       "rotate"},
      {"colour convert: no destination", -1,
       [](World& w) { return du_zadero_color_convert(w.input, nullptr, 4, 4, 6); },
       "du_zadero_color_convert"},
      {"colour convert: negative side", -1,
       [](World& w) { return du_zadero_color_convert(w.input, w.out, -2, 4, 12); },
       "du_zadero_color_convert"},
      {"colour convert: odd 4:2:0 side", -1,
       [](World& w) { return du_zadero_color_convert(w.input, w.out, 3, 4, 22); },
       "du_zadero_color_convert"},
      {"colour convert: unknown type", -4,
       [](World& w) { return du_zadero_color_convert(w.input, w.out, 4, 4, 999); },
       "du_zadero_color_convert"},
      {"colour convert: negative type", -4,
       [](World& w) { return du_zadero_color_convert(w.input, w.out, 4, 4, -1); },
       "du_zadero_color_convert"},
  });
}

// A parameter set on a handle of its own, made without a model by the
// family's create, so that the trackers a setparam makes do not stay on the
// handle the other rows share.
struct ParamFamily {
  // The three calls of a handle family as function pointers. The human and the animal entries have
  // the same signatures, so one helper can drive either of them.
  int (*create)(const char*, unsigned int, void**);
  int (*setparam)(void*, int, float);
  void (*destroy)(void*);
};
// The two tables of calls are globals, which lets the captureless lambdas of the rows name them
// without holding anything themselves.
const ParamFamily kHumanParams{du_zadero_human_action_create, du_zadero_human_action_setparam,
                               du_zadero_human_action_destroy};
const ParamFamily kAnimalParams{du_zadero_tracker_animal_face_create,
                                du_zadero_tracker_animal_face_setparam,
                                du_zadero_tracker_animal_face_destroy};

// Makes a handle, tries the one parameter on it and destroys it whatever the answer was, so
// neither a refusal nor an unexpected success leaks the handle.
int SetParamAlone(const ParamFamily& family, int type, float value) {
  void* handle = nullptr;
  // No row expects -100, so a create that fails shows up as a wrong code instead of passing for
  // the refusal under test.
  if (family.create(nullptr, 0, &handle) != 0) return -100;
  const int code = family.setparam(handle, type, value);
  family.destroy(handle);
  return code;
}

// The distance of a face of 106 points spread over a 64 x 64 frame, given
// as a frame width wide, into w.out.
int SpreadFaceDistance(World& w, void* handle, int width, float fov) {
  // The points are ordinary ones, so the handle, the width or the field of view a row passes is
  // what has to be refused. The y offset uses integer division: point 0 is at (20, 20), point 37
  // at (27, 23) and point 105 at (25, 30), all inside the 64 x 64 frame.
  du_zadero_106_t face{};
  for (int i = 0; i < 106; ++i) face.points_array[i] = {20.0f + i % 10, 20.0f + i / 10};
  return du_zadero_human_action_calc_face_distance(handle, &face, 0, width, 64,
                                                   OutRecord<float>(w), fov);
}

// Both mesh lists of a get_mesh_list call, placed in w.out.
int MeshLists(World& w, int kind, bool first_given) {
  // The cast gives a pointer to an array of two lists, so both records lie side by side at the
  // start of w.out and a write to either is seen. With first_given false the first pointer is null
  // while the second stays good; that answers -2, apart from the -31 of an unknown kind.
  auto* lists = OutRecord<du_zadero_mesh_list_t[2]>(w);
  return du_zadero_human_action_get_mesh_list(w.human, kind, first_given ? &(*lists)[0] : nullptr,
                                              &(*lists)[1]);
}

// A 4 x 4 mask of w.input in the format, copied into an RGBA target.
int PostProcessSegment(World& w, gx_pixel_format format, unsigned int target, int stride = 4) {
  // With the default stride of 4 a grey mask is well formed, so the format or the target is what
  // the row gets wrong. A float mask needs 4 x 4 = 16 bytes a row, which is why the row that
  // passes a stride of 12 is refused.
  gx_image_t mask{w.input, format, 4, 4, stride, 0};
  gx_segment_entry_t entry{};
  entry.p_segment = &mask;
  du_zadero_texture_t texture{target, 16, 16, 6};
  return du_zadero_human_action_post_process_segment(w.human, &entry, DU_ZADERO_SEG_BACKGROUND,
                                                     &texture);
}

// The rows for the human-action handle. Many pairs of rows differ in a single argument, and the
// codes keep the kinds of refusal apart: -1 for a bad argument, -31 for an unknown mesh kind, -41
// for a parameter type that nothing owns and -4 for a type whose tracker is not there.
TEST_F(BadInputTest, HumanAction) {
  Run({
      {"detect: unknown rotation", -1,
       [](World& w) {
         // The result is left without a value on purpose of the call's contract: rotation 9 has to
         // be refused before the record is looked at. It is a local, so here the code and the log
         // line are what is checked.
         du_zadero_human_action_t result;
         return du_zadero_human_action_detect(w.human, w.input, 0, 16, 16, 16, 9, 1, &result);
       },
       "du_zadero_human_action_detect"},
      {"detect: no result", -1,
       [](World& w) {
         // The frame and the rotation are good, which leaves the null result as the sole fault.
         return du_zadero_human_action_detect(w.human, w.input, 0, 16, 16, 16, 0, 1, nullptr);
       },
       "du_zadero_human_action_detect"},
      {"detect planes: no frame", -1,
       [](World& w) {
         return du_zadero_human_action_detect_from_multi_plane_image(
             w.human, nullptr, 0, 1, OutRecord<du_zadero_human_action_t>(w));
       },
       "du_zadero_human_action_detect_from_multi_plane_image"},
      {"sub model from buffer: no bytes", -1,
       [](World& w) {
         // The pointer is good and the length is 0. A buffer without bytes is refused just as a
         // null one is in the animal-face rows.
         return du_zadero_human_action_add_sub_model_from_buffer(w.human, kBytes, 0);
       },
       "du_zadero_human_action_add_sub_model_from_buffer"},
      {"getparam: nowhere to put it", -1,
       [](World& w) { return du_zadero_human_action_getparam(w.human, 1, nullptr); },
       "du_zadero_human_action_getparam"},
      {"threshold: nowhere to put it", -1,
       [](World& w) { return du_zadero_get_human_action_threshold(w.human, 2, nullptr); },
       "du_zadero_get_human_action_threshold"},
      {"can detect: nowhere to put the answer", -1,
       [](World& w) { return du_zadero_human_action_can_detect(w.human, 1, nullptr); },
       "du_zadero_human_action_can_detect"},
      {"standard mesh: no path", -1,
       [](World& w) { return du_zadero_human_action_load_standard_mesh_obj(w.human, nullptr, 0); },
       "du_zadero_human_action_load_standard_mesh_obj"},
      {"standard mesh from buffer: a negative length", -1,
       [](World& w) {
         // A negative length beside a good pointer and a good kind answers -1. The later row with
         // one byte and kind -5 answers -31, so together the two show that the length and the kind
         // are refused with different codes.
         return du_zadero_human_action_load_standard_mesh_obj_from_buffer(w.human, "v", -1, 0);
       },
       "du_zadero_human_action_load_standard_mesh_obj_from_buffer"},
      {"segment foreground: no image", -1,
       [](World& w) { return du_zadero_human_action_get_segment_foreground(w.human, 1, nullptr); },
       "du_zadero_human_action_get_segment_foreground"},
      {"detect: format outside the set", -1,
       [](World& w) {
         return du_zadero_human_action_detect(w.human, w.input, 77, 16, 16, 16, 0, 1,
                                              OutRecord<du_zadero_human_action_t>(w));
       }},
      {"detect: huge stride", -1,
       [](World& w) {
         // The sides are small, but 16 rows at a stride of INT_MAX come to about 34 thousand
         // million bytes, which overflows a 32-bit product. A check of the sides alone would let
         // this frame through.
         return du_zadero_human_action_detect(w.human, w.input, 0, 16, 16, INT_MAX, 0, 1,
                                              OutRecord<du_zadero_human_action_t>(w));
       }},
      {"detect planes: chroma stride past the frame limit", -1,
       [](World& w) {
         // A well-formed NV21 frame but for one field: the luma plane fills 16 x 16 = 256 bytes
         // and the chroma plane starts right after it. The luma stride is good, so the stride of
         // the second plane has to be checked for itself.
         gx_multiplane_image_t image{};
         image.planes[0] = w.input;
         image.planes[1] = w.input + 16 * 16;
         image.strides[0] = 16;
         image.strides[1] = INT_MAX;
         image.width = 16;
         image.height = 16;
         image.pixel_format = GX_PIX_FMT_NV21;
         return du_zadero_human_action_detect_from_multi_plane_image(
             w.human, &image, 0, 1, OutRecord<du_zadero_human_action_t>(w));
       }},
      {"detect planes: unknown rotation", -1,
       [](World& w) {
         // The same frame with both strides good, so that the rotation of 9 is all there is to
         // refuse.
         gx_multiplane_image_t image{};
         image.planes[0] = w.input;
         image.planes[1] = w.input + 16 * 16;
         image.strides[0] = image.strides[1] = 16;
         image.width = 16;
         image.height = 16;
         image.pixel_format = GX_PIX_FMT_NV21;
         return du_zadero_human_action_detect_from_multi_plane_image(
             w.human, &image, 9, 1, OutRecord<du_zadero_human_action_t>(w));
       },
       "du_zadero_human_action_detect_from_multi_plane_image"},
      {"remove model: type -1", -1,
       [](World& w) { return du_zadero_human_action_remove_model_by_config(w.human, -1); }},
      {"remove model: type INT_MAX", -1,
       [](World& w) { return du_zadero_human_action_remove_model_by_config(w.human, INT_MAX); }},
      {"remove model: type INT_MIN", -1,
       [](World& w) { return du_zadero_human_action_remove_model_by_config(w.human, INT_MIN); }},
      {"region of interest: unknown kind", -1,
       [](World& w) { return du_zadero_human_action_set_roi(w.human, -906, gx_rect_t{0, 0, 8, 8}); }},
      {"setparam: NaN", -1,
       [](World& w) { return du_zadero_human_action_setparam(w.human, 1, kNaN); },
       "du_zadero_human_action_setparam"},
      {"threshold: infinity", -1,
       [](World& w) { return du_zadero_set_human_action_threshold(w.human, 2, kInf); },
       "du_zadero_set_human_action_threshold"},
      {"face distance: unknown rotation", -1,
       [](World& w) {
         du_zadero_106_t face{};
         float distance = 0;
         return du_zadero_human_action_calc_face_distance(w.human, &face, 5, 64, 64, &distance,
                                                          60.0f);
       }},
      {"face distance: a NaN point", -1,
       [](World& w) {
         du_zadero_106_t face{};
         // The points are those of SpreadFaceDistance, and one coordinate in the middle of the
         // array is then spoiled. Looking at the first point or at the bounds of the sound ones
         // would not find it.
         for (int i = 0; i < 106; ++i) face.points_array[i] = {20.0f + i % 10, 20.0f + i / 10};
         face.points_array[46].x = kNaN;
         return du_zadero_human_action_calc_face_distance(w.human, &face, 0, 64, 64,
                                                          OutRecord<float>(w), 60.0f);
       }},
      {"face distance: an infinite point", -1,
       [](World& w) {
         du_zadero_106_t face{};
         // Here the first point is the bad one and it is infinite instead of NaN. An infinite
         // value, unlike NaN, does compare as larger or smaller, so it can pass a test that was
         // written to catch NaN alone.
         face.points_array[0].y = -kInf;
         return du_zadero_human_action_calc_face_distance(w.human, &face, 0, 64, 64,
                                                          OutRecord<float>(w), 60.0f);
       }},
      {"segment post process: mask format outside the set", -1,
       [](World& w) { return PostProcessSegment(w, Raw<gx_pixel_format>(99), w.texture2); }},
      {"segment post process: target texture never made", -1,
       [](World& w) { return PostProcessSegment(w, GX_PIX_FMT_GRAY8, 4242); }},
      {"segment post process: float mask with a stride short of its rows", -1,
       [](World& w) { return PostProcessSegment(w, GX_PIX_FMT_FLOAT, w.texture2, 12); }},
      {"segment post process: no entry", -1,
       [](World& w) {
         du_zadero_texture_t texture{w.texture2, 16, 16, 6};
         return du_zadero_human_action_post_process_segment(w.human, nullptr,
                                                            DU_ZADERO_SEG_BACKGROUND, &texture);
       },
       "du_zadero_human_action_post_process_segment"},
      {"segment refine: no entry", -1,
       [](World& w) {
         // Source and target are the two live textures at their true size, so the missing entry is
         // the only thing wrong.
         du_zadero_texture_t source{w.texture, 16, 16, 6}, target{w.texture2, 16, 16, 6};
         return du_zadero_human_action_gpu_segment_refine(w.human, nullptr, &source,
                                                          DU_ZADERO_SEG_BACKGROUND, &target);
       },
       "du_zadero_human_action_gpu_segment_refine"},
      {"mesh list: nowhere for the first list", -2,
       [](World& w) { return MeshLists(w, 1, false); },
       "du_zadero_human_action_get_mesh_list"},
      {"mesh list: unknown kind", -31, [](World& w) { return MeshLists(w, 7, true); },
       "du_zadero_human_action_get_mesh_list"},
      {"mesh list: kind 0", -31, [](World& w) { return MeshLists(w, 0, true); },
       "du_zadero_human_action_get_mesh_list"},
      {"standard mesh: unknown kind", -31,
       [](World& w) { return du_zadero_human_action_load_standard_mesh_obj(w.human, "m.obj", 2); },
       "du_zadero_human_action_load_standard_mesh_obj"},
      {"standard mesh from buffer: unknown kind", -31,
       [](World& w) {
         // One byte at a good pointer is an acceptable buffer, so the call gets as far as the kind
         // and refuses that with -31. The contents would not make a mesh, which shows that the
         // kind is judged before they are.
         return du_zadero_human_action_load_standard_mesh_obj_from_buffer(w.human, "v", 1, -5);
       },
       "du_zadero_human_action_load_standard_mesh_obj_from_buffer"},
      // No face model loaded: no action has a threshold to read.
      {"threshold: no face tracker", -1,
       [](World& w) {
         return du_zadero_get_human_action_threshold(w.human, 1ULL << 40, OutRecord<float>(w));
       },
       "du_zadero_get_human_action_threshold"},
      {"threshold set: no face tracker", -1,
       [](World& w) { return du_zadero_set_human_action_threshold(w.human, 2, 0.5f); },
       "du_zadero_set_human_action_threshold"},
      {"expression threshold: NaN", -1,
       [](World&) { return du_zadero_set_expression_threshold(1, kNaN); },
       "du_zadero_set_expression_threshold"},
      {"expressions: unknown orientation", -1,
       [](World& w) {
         // The result is zeroed, a frame without faces, and the output is the watched buffer. An
         // orientation of 4 must be refused even though there is no face to apply it to.
         du_zadero_human_action_t result{};
         return du_zadero_get_expression(&result, 4, 0, w.out);
       },
       "du_zadero_get_expression"},
      // Refusals of values in range of their type but not of the setting:
      // each names its entry in the log, as every other refusal does.
      {"threshold set: a value above 1", -1,
       [](World& w) { return du_zadero_set_human_action_threshold(w.human, 2, 1.5f); },
       "du_zadero_set_human_action_threshold"},
      {"threshold set: a negative value", -1,
       [](World& w) { return du_zadero_set_human_action_threshold(w.human, 2, -0.25f); },
       "du_zadero_set_human_action_threshold"},
      {"threshold set: no handle", -1,
       [](World&) { return du_zadero_set_human_action_threshold(nullptr, 2, 0.5f); },
       "du_zadero_set_human_action_threshold"},
      {"face distance: a field of view of 0", -1,
       [](World& w) { return SpreadFaceDistance(w, w.human, 64, 0.0f); },
       "du_zadero_human_action_calc_face_distance"},
      {"face distance: a field of view of 180", -1,
       [](World& w) { return SpreadFaceDistance(w, w.human, 64, 180.0f); },
       "du_zadero_human_action_calc_face_distance"},
      {"face distance: a frame 0 wide", -1,
       [](World& w) { return SpreadFaceDistance(w, w.human, 0, 60.0f); },
       "du_zadero_human_action_calc_face_distance"},
      {"face distance: no handle", -1,
       [](World& w) { return SpreadFaceDistance(w, nullptr, 64, 60.0f); },
       "du_zadero_human_action_calc_face_distance"},
      {"face shape: no face", -1,
       [](World& w) {
         // The place for the answer is good and watched, so a call that stored a default shape
         // before looking at the face would be caught by the byte count.
         return du_zadero_human_action_get_face_shape(w.human, nullptr, OutRecord<int>(w));
       },
       "du_zadero_human_action_get_face_shape"},
      {"setparam: face detection interval 0", -1,
       [](World&) { return SetParamAlone(kHumanParams, 1, 0.0f); },
       "du_zadero_human_action_setparam"},
      {"setparam: hand detection interval -1", -1,
       [](World&) { return SetParamAlone(kHumanParams, 102, -1.0f); },
       "du_zadero_human_action_setparam"},
      {"setparam: foot detection interval 0", -1,
       [](World&) { return SetParamAlone(kHumanParams, 701, 0.0f); },
       "du_zadero_human_action_setparam"},
      {"setparam: wrist detection interval 0", -1,
       [](World&) { return SetParamAlone(kHumanParams, 901, 0.0f); },
       "du_zadero_human_action_setparam"},
      {"setparam: wrist zoom 0", -1,
       [](World&) { return SetParamAlone(kHumanParams, 909, 0.0f); },
       "du_zadero_human_action_setparam"},
      {"getparam: a type no target owns", -41,
       [](World& w) {
         // Compare this with the next row. Type 4242 belongs to no target and answers -41; type 1
         // is a face type that exists but has no tracker behind it on this handle and answers -4.
         // A caller can so tell a wrong number from a model that was not loaded.
         return du_zadero_human_action_getparam(w.human, 4242, OutRecord<float>(w));
       },
       "du_zadero_human_action_getparam"},
      {"getparam: a face type without a face tracker", -4,
       [](World& w) { return du_zadero_human_action_getparam(w.human, 1, OutRecord<float>(w)); },
       "du_zadero_human_action_getparam"},
  });
}

// The animal-face handle gets the same kinds of bad input as the human one. Its model types are a
// cat and a dog, so a removal has to name one of those two, and INT_MIN is tried in case the value
// is used in arithmetic before it is checked.
TEST_F(BadInputTest, AnimalFace) {
  Run({
      {"setparam: unknown id", -1,
       [](World& w) { return du_zadero_tracker_animal_face_setparam(w.animal, 77, 1.0f); }},
      {"remove model: neither cat nor dog", -1,
       [](World& w) { return du_zadero_tracker_animal_face_remove_model_by_config(w.animal, 5); }},
      {"remove model: INT_MIN", -1,
       [](World& w) {
         return du_zadero_tracker_animal_face_remove_model_by_config(w.animal, INT_MIN);
       }},
      {"setparam: NaN", -1,
       [](World& w) {
         return du_zadero_tracker_animal_face_setparam(w.animal, GX_ANIMAL_PARAM_CAT_THRESHOLD,
                                                       kNaN);
       },
       "du_zadero_tracker_animal_face_setparam"},
      {"setparam: infinity", -1,
       [](World& w) {
         // The sign matters: negative infinity is below every bound, where NaN in the row above is
         // neither below nor above one. Both have to be refused for a setting that ends up as a
         // whole number of pixels, as neither can be converted to an int.
         return du_zadero_tracker_animal_face_setparam(w.animal, GX_ANIMAL_PARAM_DETECT_LONG_SIDE,
                                                       -kInf);
       },
       "du_zadero_tracker_animal_face_setparam"},
      {"track: format outside the set, nothing asked for", -1,
       [](World& w) {
         // Nothing is asked for, yet the unknown format is still refused, so the frame is checked
         // before the empty request could end the call early. The list pointer sits at the start
         // of w.out and the count 16 bytes on, far enough apart not to overlap, and both are
         // watched for writes.
         return du_zadero_tracker_animal_face_track(
             w.animal, w.input, 77, 16, 16, 16, GX_CLOCKWISE_ROTATE_0, 0,
             OutRecord<gx_animal_face_t*>(w), reinterpret_cast<int*>(w.out + 16));
       }},
      {"track: nowhere for the faces", -1,
       [](World& w) {
         // The count has a good place and the list has none. Without somewhere to put the faces
         // the count would be of no use, so the call must answer -1 and not succeed with a number
         // alone.
         int count = 0;
         return du_zadero_tracker_animal_face_track(w.animal, w.input, 0, 16, 16, 16,
                                                    GX_CLOCKWISE_ROTATE_0, 0, nullptr, &count);
       },
       "du_zadero_tracker_animal_face_track"},
      {"track planes: no frame", -1,
       [](World& w) {
         return du_zadero_animal_face_detect_from_multi_plane_image(
             w.animal, nullptr, GX_CLOCKWISE_ROTATE_0, 0, OutRecord<gx_animal_face_t*>(w),
             reinterpret_cast<int*>(w.out + 16));
       },
       "du_zadero_animal_face_detect_from_multi_plane_image"},
      {"sub model from buffer: no bytes", -1,
       [](World& w) {
         return du_zadero_tracker_animal_face_add_sub_model_from_buffer(w.animal, nullptr, 4);
       },
       "du_zadero_tracker_animal_face_add_sub_model_from_buffer"},
      {"track: unknown rotation", -1,
       [](World& w) {
         // The value 12 goes through Raw since the parameter is of an enum type. Detection bits
         // are set here, so the rotation is refused on a call that does ask for work.
         gx_animal_face_t* faces = nullptr;
         int count = 0;
         return du_zadero_tracker_animal_face_track(w.animal, w.input, 0, 16, 16, 16,
                                                    Raw<gx_rotate_type>(12), 0x10, &faces,
                                                    &count);
       },
       "du_zadero_tracker_animal_face_track"},
      {"setparam: cat detection interval 0", -1,
       [](World&) {
         // An interval of 0 would mean detecting on no frame, or dividing by 0 where a frame
         // number is taken modulo the interval. It is refused on a handle made for this row alone.
         return SetParamAlone(kAnimalParams, GX_ANIMAL_PARAM_CAT_DETECT_INTERVAL, 0.0f);
       },
       "du_zadero_tracker_animal_face_setparam"},
      {"setparam: dog detection interval 0.5", -1,
       [](World&) {
         // 0.5 is above 0, so a test for positive values would accept it, but as a whole number of
         // frames it becomes 0. The refusal has to allow for that and ask for at least one whole
         // frame.
         return SetParamAlone(kAnimalParams, GX_ANIMAL_PARAM_DOG_DETECT_INTERVAL, 0.5f);
       },
       "du_zadero_tracker_animal_face_setparam"},
  });
}

// One GPU conversion of w.out (or w.input) with the given sides: 0 NV12/NV21
// planes to a texture, 1 a texture to NV12/NV21 planes, 2 a texture to grey
// planes (planes with the given stride, or one as wide as a row, at least 1);
// 3-6 the packed NV12/NV21 entries, both ways (format unused); 7 the
// handle's size.
int ConvertWithSides(World& w, int entry, gx_pixel_format format, int width, int height,
                     int stride = 0) {
  // The image is filled in for every entry but used by entries 0 to 2 alone; the packed entries
  // take the sides as arguments. w.out is the plane, so it is the source for entry 0 and the
  // destination for 1 and 2.
  gx_multi_plane_image_t image{};
  image.planes[0] = w.out;
  // A stride of 0 asks for one that suits the width, so that the sides and not the stride are at
  // fault: a width of 100001 gets 100001, and a width of -2 or 0 gets 1 so that the stride itself
  // stays positive.
  image.strides[0] = stride != 0 ? stride : (width > 0 ? width : 1);
  image.width = width;
  image.height = height;
  image.pixel_format = format;
  const int texture = static_cast<int>(w.texture);
  // The entries are tried by number so that a loop can go through them all. The two packed entries
  // to a texture also differ in rotation, 0 for NV12 and 1 for NV21, so the sides are checked both
  // with and without a turned frame.
  switch (entry) {
    case 0: return du_zadero_convert_yuv_buffer_2_rgba_tex(w.convert, &image, 0, 0, texture);
    case 1: return du_zadero_convert_rgba_tex_2_yuv_buffer(w.convert, texture, &image);
    case 2: return du_zadero_convert_rgba_tex_2_gray8_buffer(w.convert, texture, &image);
    case 3: return du_zadero_nv12_buffer_to_rgba_tex(w.convert, width, height, 0, 0, w.input, texture);
    case 4: return du_zadero_nv21_buffer_to_rgba_tex(w.convert, width, height, 1, 0, w.input, texture);
    case 5: return du_zadero_rgba_tex_to_nv12_buffer(w.convert, texture, width, height, w.out);
    case 6: return du_zadero_rgba_tex_to_nv21_buffer(w.convert, texture, width, height, w.out);
    default: return du_zadero_color_convert_set_size(w.convert, width, height);
  }
}

// Sides a caller may hand in that no frame has, for every GPU conversion:
// each is refused before anything is computed from it (a 4:2:0 height near
// INT_MAX once overflowed the size check of the planes entries itself).
TEST_F(BadInputTest, GpuColourConversionWithSidesNoFrameHas) {
  // Each pair gets past a simpler check. A height of 1610612736 fits an int, but half as much
  // again is 2415919104, past INT_MAX. INT_MIN times INT_MIN wraps to 0 in 32 bits. And 2 x 100002
  // is even on both sides and needs only 300006 bytes at 4:2:0, so a limit on the single side has
  // to refuse it.
  const struct {
    int width, height;
  } sides[] = {{1, 1610612736}, {1, INT_MAX}, {INT_MAX, 1},  {INT_MAX, INT_MAX}, {2, -2},
               {-2, 2},         {0, 2},       {1, INT_MIN}, {INT_MIN, INT_MIN}, {100001, 2},
               {2, 100002}};
  // The table is walked here (its calls take the sides), with Run's checks.
  World& w = *g_world;
  // Eight entries, with every pair of sides tried on each. Another conversion needs a new case in
  // ConvertWithSides and a higher bound here.
  for (int entry = 0; entry < 8; ++entry) {
    for (gx_pixel_format format : {GX_PIX_FMT_NV12, GX_PIX_FMT_NV21, GX_PIX_FMT_GRAY8}) {
      // Grey is a format for entry 2 alone, which runs with all three formats. Entries 0 and 1 run
      // with two, and the packed entries and the size setter, which take no format, once each with
      // NV12. That makes 4 + 3 + 5 = 12 combinations, times 11 pairs of sides: 132 calls.
      if (entry != 2 && format == GX_PIX_FMT_GRAY8) continue;
      if (entry > 2 && format != GX_PIX_FMT_NV12) continue;
      for (const auto& side : sides) {
        // The message names the entry, the format and the sides, since the loops have no row text
        // that could tell one failing call from another.
        SCOPED_TRACE(::testing::Message() << "entry " << entry << " format " << format << " "
                                          << side.width << " x " << side.height);
        // The refill belongs inside the innermost loop: w.out is the destination for most of the
        // entries, and each call has to start from an untouched buffer.
        std::memset(w.out, kSentinel, sizeof(w.out));
        EXPECT_EQ(ConvertWithSides(w, entry, format, side.width, side.height), -1);
        size_t touched = 0;
        for (unsigned char b : w.out) touched += b != kSentinel;
        EXPECT_EQ(touched, 0u) << "bytes written to the caller's output";
      }
    }
  }
}

TEST_F(BadInputTest, GpuColourConversion) {
  Run({
      {"buffer to texture: sides GL cannot take", -1,
       [](World& w) {
         // The width is even and the height small, so neither an odd side nor the height explains
         // the refusal. The check has to come before the width is multiplied by anything or given
         // to GL.
         return du_zadero_nv21_buffer_to_rgba_tex(w.convert, INT_MAX - 1, 2, 0, 0, w.input,
                                                  static_cast<int>(w.texture));
       }},
      {"buffer to texture: unknown rotation", -1,
       [](World& w) {
         // The four quarter turns are 0 to 3, so 4 is the first value past them. The sides, the
         // buffer and the texture are all good.
         return du_zadero_nv12_buffer_to_rgba_tex(w.convert, 16, 16, 4, 0, w.input,
                                                  static_cast<int>(w.texture));
       },
       "du_zadero_nv12_buffer_to_rgba_tex"},
      {"buffer to texture: no buffer", -1,
       [](World& w) {
         return du_zadero_nv21_buffer_to_rgba_tex(w.convert, 16, 16, 0, 0, nullptr,
                                                  static_cast<int>(w.texture));
       },
       "du_zadero_nv21_buffer_to_rgba_tex"},
      {"texture to buffer: no buffer", -1,
       [](World& w) {
         return du_zadero_rgba_tex_to_nv12_buffer(w.convert, static_cast<int>(w.texture), 16, 16,
                                                  nullptr);
       },
       "du_zadero_rgba_tex_to_nv12_buffer"},
      {"buffer to texture: texture 0", -1,
       [](World& w) {
         // Texture 0 is GL's default texture and never the name of an object a caller made, so it
         // can be refused without asking GL. The next row needs that question: 4242 looks like any
         // other name, but nothing was ever created under it.
         return du_zadero_nv12_buffer_to_rgba_tex(w.convert, 16, 16, 0, 0, w.input, 0);
       }},
      {"buffer to texture: texture never made", -1,
       [](World& w) {
         return du_zadero_nv12_buffer_to_rgba_tex(w.convert, 16, 16, 0, 0, w.input, 4242);
       }},
      {"texture to buffer: sides GL cannot take", -1,
       [](World& w) {
         // The destination is w.out, whose 16384 bytes are nothing beside the size claimed. The
         // refusal must come before any read-back, which would otherwise write far beyond the
         // buffer.
         return du_zadero_rgba_tex_to_nv21_buffer(w.convert, static_cast<int>(w.texture),
                                                  INT_MAX - 1, 2, w.out);
       }},
      {"texture to buffer: texture never made", -1,
       [](World& w) { return du_zadero_rgba_tex_to_nv12_buffer(w.convert, 4242, 16, 16, w.out); }},
      {"set size: sides GL cannot take", -1,
       [](World& w) { return du_zadero_color_convert_set_size(w.convert, INT_MAX, INT_MAX); }},
      {"planes: stride past the frame limit", -1,
       [](World& w) { return ConvertWithSides(w, 1, GX_PIX_FMT_NV12, 16, 16, INT_MAX); },
       "du_zadero_convert_rgba_tex_2_yuv_buffer"},
      {"grey plane: stride past the frame limit", -1,
       [](World& w) { return ConvertWithSides(w, 2, GX_PIX_FMT_GRAY8, 16, 16, INT_MAX); },
       "du_zadero_convert_rgba_tex_2_gray8_buffer"},
  });
}

// Rows for the two families that take a frame either as a texture or as a buffer. Each row spoils
// one argument and keeps the others as a working call would have them, for instance a stride of 64
// for 16 RGBA pixels.
TEST_F(BadInputTest, BeautifyAndFilter) {
  Run({
      {"beautify texture: sides GL cannot take", -1,
       [](World& w) {
         return du_zadero_beautify_process_texture(w.beautify, w.texture, INT_MAX, INT_MAX, 0,
                                                   nullptr, w.texture2, nullptr);
       }},
      {"beautify texture: unknown rotation", -1,
       [](World& w) {
         return du_zadero_beautify_process_texture(w.beautify, w.texture, 16, 16, 6, nullptr,
                                                   w.texture2, nullptr);
       },
       "du_zadero_beautify_process_texture"},
      {"beautify texture: texture never made", -1,
       [](World& w) {
         return du_zadero_beautify_process_texture(w.beautify, 4242, 16, 16, 0, nullptr,
                                                   w.texture2, nullptr);
       }},
      {"beautify output: format outside the set", -1,
       [](World& w) {
         // This entry both draws to a texture and copies the result out. The output format is
         // wrong while the buffer is good, so the byte count shows that no copy was begun with a
         // pixel size the call does not know.
         return du_zadero_beautify_process_and_output_texture(w.beautify, w.texture, 16, 16, 0,
                                                              nullptr, w.texture2, w.out, 55,
                                                              nullptr);
       },
       "du_zadero_beautify_process_and_output_texture"},
      {"beautify buffer: no output", -1,
       [](World& w) {
         // The input is a full RGBA frame at its proper stride, 16 x 4 = 64 bytes. The missing
         // output is what has to be refused, before the work of drawing the frame is done for
         // nothing.
         return du_zadero_beautify_process_buffer(w.beautify, w.input, 6, 16, 16, 64, 0, nullptr,
                                                  nullptr, 6, nullptr);
       },
       "du_zadero_beautify_process_buffer"},
      {"beautify buffer: huge stride", -1,
       [](World& w) {
         // Multiplied by 16 rows this stride no longer fits an int, so the extent of the frame has
         // to be worked out in a wider type or bounded first.
         return du_zadero_beautify_process_buffer(w.beautify, w.input, 6, 16, 16, INT_MAX, 0,
                                                  nullptr, w.out, 6, nullptr);
       }},
      // Rows are read at the stride: 0 is refused before the colour copy,
      // with a line that names the entry.
      {"beautify buffer: rows at stride 0", -1,
       [](World& w) {
         return du_zadero_beautify_process_buffer(w.beautify, w.input, 3, 16, 16, 0, 0, nullptr,
                                                  w.out, 6, nullptr);
       },
       "du_zadero_beautify_process_buffer"},
      {"beautify buffer: unknown rotation", -1,
       [](World& w) {
         return du_zadero_beautify_process_buffer(w.beautify, w.input, 6, 16, 16, 64, 7, nullptr,
                                                  w.out, 6, nullptr);
       },
       "du_zadero_beautify_process_buffer"},
      {"beautify: unknown parameter", -1,
       [](World& w) { return du_zadero_beautify_setparam(w.beautify, 999, 1.0f); },
       "beautify parameter 999"},
      {"beautify config: never set", -1,
       [](World& w) { return du_zadero_beautify_get_config(w.beautify, 999, OutRecord<float>(w)); },
       "beautify config 999"},
      {"beautify resource from buffer: no bytes", -1,
       [](World& w) {
         // The size says 4 bytes and the pointer is null. The two have to be checked together,
         // since a size above 0 says nothing about the pointer.
         return du_zadero_beautify_load_resource_from_buffer(w.beautify, nullptr, 4);
       },
       "beautify resource"},
      {"beautify config: nowhere to put it", -1,
       [](World& w) { return du_zadero_beautify_get_config(w.beautify, 0, nullptr); },
       "du_zadero_beautify_get_config"},
      {"beautify detect config: nowhere to put it", -1,
       [](World& w) { return du_zadero_beautify_get_detect_config(w.beautify, nullptr); },
       "du_zadero_beautify_get_detect_config"},
      {"filter parameter: nowhere to put it", -1,
       [](World& w) { return du_zadero_gl_filter_get_param(w.filter, 0, nullptr); },
       "du_zadero_gl_filter_get_param"},
      {"beautify: NaN strength", -1,
       [](World& w) { return du_zadero_beautify_setparam(w.beautify, 3, kNaN); }},
      {"beautify: NaN config", -1,
       [](World& w) { return du_zadero_beautify_set_config(w.beautify, 0, kNaN); },
       "du_zadero_beautify_set_config"},
      {"beautify resource: a folder", -8,
       [](World& w) { return du_zadero_beautify_load_resource(w.beautify, kFolder); }},
      {"filter style: a folder", -4,
       [](World& w) { return du_zadero_gl_filter_set_style(w.filter, kFolder); }},
      {"filter: unknown parameter", -1,
       [](World& w) { return du_zadero_gl_filter_set_param(w.filter, 7, 1.0f); }},
      {"filter texture: sides GL cannot take", -1,
       [](World& w) {
         return du_zadero_gl_filter_process_texture(w.filter, w.texture, INT_MAX, 16, w.texture2);
       }},
      {"filter output: format outside the set", -1,
       [](World& w) {
         // The source, the target and the buffer are all good, so the output format has to be
         // refused through the enum's value alone. Raw is needed to get 12 into an argument of
         // enum type.
         return du_zadero_gl_filter_process_texture_and_output_buffer(
             w.filter, w.texture, 16, 16, w.texture2, w.out, Raw<gx_pixel_format>(12));
       },
       "du_zadero_gl_filter_process_texture_and_output_buffer"},
      {"filter buffer: no output", -1,
       [](World& w) {
         return du_zadero_gl_filter_process_buffer(w.filter, w.input, GX_PIX_FMT_RGBA8888, 16, 16,
                                                   64, nullptr, GX_PIX_FMT_RGBA8888);
       },
       "du_zadero_gl_filter_process_buffer"},
      {"filter buffer: rows packed (stride 0)", -1,
       [](World& w) {
         // A stride of 0 is not taken to mean "rows without padding" here: the caller has to give
         // 64 for 16 RGBA pixels. The makeup prepare row below holds that family to the same rule.
         return du_zadero_gl_filter_process_buffer(w.filter, w.input, GX_PIX_FMT_RGBA8888, 16, 16,
                                                   0, w.out, GX_PIX_FMT_RGBA8888);
       },
       "du_zadero_gl_filter_process_buffer"},
      {"filter texture: one texture as source and destination", -1,
       [](World& w) {
         // Sampling a texture while it is also the one being drawn to has no defined result in GL,
         // so the filter cannot work in place and refuses equal names. Both names are live and the
         // sides are right; being equal is the only fault.
         return du_zadero_gl_filter_process_texture(w.filter, w.texture, 16, 16, w.texture);
       },
       "gl filter"},
      {"filter texture: a texture never made", -1,
       [](World& w) {
         return du_zadero_gl_filter_process_texture(w.filter, 4242, 16, 16, w.texture2);
       },
       "gl filter"},
      {"filter buffer: input format outside the set", -1,
       [](World& w) {
         return du_zadero_gl_filter_process_buffer(w.filter, w.input, Raw<gx_pixel_format>(31),
                                                   16, 16, 64, w.out, GX_PIX_FMT_RGBA8888);
       }},
      {"filter buffer: output format outside the set", -1,
       [](World& w) {
         // The input format is good this time, so the output format has to be checked on its own.
         // Being negative, -9 would also slip past a test that only compares with the largest
         // format.
         return du_zadero_gl_filter_process_buffer(w.filter, w.input, GX_PIX_FMT_RGBA8888, 16, 16,
                                                   64, w.out, Raw<gx_pixel_format>(-9));
       },
       "du_zadero_gl_filter_process_buffer"},
  });
}

// The effect frame of an input image (or else w.texture) into an output
// image (or else w.texture2).
int Render(World& w, gx_image_t* from, gx_image_t* into) {
  // Sets exactly one of the texture and the image on each side and leaves the other null, so a
  // refusal can be traced to the image a row passes. The texture records are locals that the
  // parameter records point to, and they last until the render has returned.
  gx_effect_texture_t in{w.texture, 16, 16, 0}, out{w.texture2, 16, 16, 0};
  gx_effect_render_in_param_t input{};
  input.p_tex = from != nullptr ? nullptr : &in;
  input.p_image = from;
  gx_effect_render_out_param_t output{};
  output.p_tex = into != nullptr ? nullptr : &out;
  output.p_image = into;
  return du_zadero_effect_render(w.effect, &input, &output);
}
// The image is taken by value so that a row can write it as a braced list. Its address is passed
// on, which is good for the length of the call because the parameter lives until this function
// returns.
int RenderIntoImage(World& w, gx_image_t image) { return Render(w, nullptr, &image); }
int RenderFromImage(World& w, gx_image_t image) { return Render(w, &image, nullptr); }

// The longest table, for the three handles that draw effects. Besides the refusals it holds some
// rows that expect 0, to pin down input that looks doubtful but is allowed, such as a frame
// without animals. A successful row must still leave w.out untouched.
TEST_F(BadInputTest, StickerMakeupAndEffect) {
  Run({
      {"sticker int getter: nowhere to put it", -1,
       [](World& w) { return du_zadero_sticker_get_param_int(w.sticker, 0, 8, nullptr); },
       "du_zadero_sticker_get_param_int"},
      {"sticker bool getter: nowhere to put it", -1,
       [](World& w) { return du_zadero_sticker_get_param_bool(w.sticker, 0, 102, nullptr); },
       "du_zadero_sticker_get_param_bool"},
      {"sticker string setter: no string", -1,
       [](World& w) { return du_zadero_sticker_set_param_str(w.sticker, 0, 0, nullptr); },
       "du_zadero_sticker_set_param_str"},
      {"sticker inputs: nowhere to put them", -1,
       [](World& w) { return du_zadero_sticker_get_needed_input_params(w.sticker, nullptr); },
       "du_zadero_sticker_get_needed_input_params"},
      {"sticker actions: nowhere to put them", -1,
       [](World& w) { return du_zadero_sticker_get_trigger_action(w.sticker, nullptr); },
       "du_zadero_sticker_get_trigger_action"},
      {"sticker animal bits: nowhere to put them", -1,
       [](World& w) { return du_zadero_sticker_get_animal_detect_config(w.sticker, nullptr); },
       "du_zadero_sticker_get_animal_detect_config"},
      {"sticker hot links: nowhere to put them", -1,
       [](World& w) {
         // The count has a good place and the list has none, so the missing list alone must be
         // enough for the refusal.
         int count = 0;
         return du_zadero_sticker_get_hotlink_info(w.sticker, nullptr, &count);
       },
       "du_zadero_sticker_get_hotlink_info"},
      {"sticker transition: an id of none", -1,
       [](World& w) { return du_zadero_sticker_remove_transition(w.sticker, 987654); },
       "du_zadero_sticker_remove_transition"},
      {"effect package information: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_package_info(w.effect, 1, nullptr); },
       "du_zadero_effect_get_package_info"},
      {"effect module record: none", -1,
       [](World& w) { return du_zadero_effect_set_module_info(w.effect, nullptr); },
       "du_zadero_effect_set_module_info"},
      {"effect overlapped count: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_overlapped_beauty_count(w.effect, nullptr); },
       "du_zadero_effect_get_overlapped_beauty_count"},
      {"effect beauty strength: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_beauty_strength(w.effect, 101, nullptr); },
       "du_zadero_effect_get_beauty_strength"},
      {"effect beauty strength: a type of none", -1,
       [](World& w) { return du_zadero_effect_set_beauty_strength(w.effect, 999, 0.5f); },
       "du_zadero_effect_set_beauty_strength"},
      {"effect beauty strength read: a type of none", -1,
       [](World& w) {
         // The place for the strength is good, which leaves type 999 as the fault. It lies in
         // w.input, which Run does not compare with the sentinel, so this row speaks for the code
         // and the log line and not for what is stored there.
         float* strength = reinterpret_cast<float*>(w.input);
         return du_zadero_effect_get_beauty_strength(w.effect, 999, strength);
       },
       "du_zadero_effect_get_beauty_strength"},
      {"effect beauty mode: a type without modes", -1,
       [](World& w) { return du_zadero_effect_set_beauty_mode(w.effect, 201, 1); },
       "du_zadero_effect_set_beauty_mode"},
      {"effect beauty mode: past the last mode of the kind", -1,
       [](World& w) { return du_zadero_effect_set_beauty_mode(w.effect, 605, 2); },
       "beautify mode 60"},
      {"effect beauty resource: a type of none", -1,
       [](World& w) { return du_zadero_effect_set_beauty(w.effect, 999, nullptr); },
       "du_zadero_effect_set_beauty"},
      {"effect beauty table: a beauty type other than 101 and 102", -1,
       [](World& w) {
         // Four readable bytes with a matching length, so the buffer passes. Type 103 is a beauty
         // type but takes no table, and the refusal has to come from the type before the bytes are
         // looked into.
         const gx_effect_buffer_t bytes{kBytes, 4};
         return du_zadero_effect_set_beauty_from_buffer(w.effect, 103, &bytes);
       },
       "set beauty package"},
      {"sticker array size: a module of none", -1,
       [](World& w) {
         // As with the strength above, the place for the answer is good and lies in w.input,
         // outside the bytes Run checks. The module id, which belongs to nothing on this handle,
         // is what is refused.
         int* size = reinterpret_cast<int*>(w.input);
         return du_zadero_sticker_get_param_array_size(w.sticker, 987654, 0, size);
       },
       "du_zadero_sticker_get_param_array_size"},
      {"effect beauty mode read: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_beauty_mode(w.effect, 101, nullptr); },
       "du_zadero_effect_get_beauty_mode"},
      {"effect beauty param: unknown", -1,
       [](World& w) { return du_zadero_effect_set_beauty_param(w.effect, 5, 1.0f); },
       "du_zadero_effect_set_beauty_param"},
      {"effect beauty param read: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_beauty_param(w.effect, 0, nullptr); },
       "du_zadero_effect_get_beauty_param"},
      {"effect try-on: a type of no try-on", -1,
       [](World& w) {
         // Two try-on rows with the same zeroed record give different codes. Type 101 is a beauty
         // type that has no try-on and answers -1; type 702 has one, but no package for it was set
         // on this handle, and that answers -31.
         const TryOnParam param{};
         return du_zadero_effect_set_tryon_param(w.effect, 101, &param);
       },
       "du_zadero_effect_set_tryon_param"},
      {"effect try-on: no package for the type", -31,
       [](World& w) {
         const TryOnParam param{};
         return du_zadero_effect_set_tryon_param(w.effect, 702, &param);
       },
       "du_zadero_effect_set_tryon_param"},
      {"effect try-on read: nowhere to put it", -1,
       [](World& w) { return du_zadero_effect_get_tryon_param(w.effect, 702, nullptr); },
       "du_zadero_effect_get_tryon_param"},
      {"effect detection bits: nowhere to put them", -1,
       [](World& w) { return du_zadero_effect_get_detect_config(w.effect, nullptr); },
       "du_zadero_effect_get_detect_config"},
      {"effect custom event bits: nowhere to put them", -1,
       [](World& w) { return du_zadero_effect_get_custom_event_config(w.effect, nullptr); },
       "du_zadero_effect_get_custom_event_config"},
      {"effect animal bits: nowhere to put them", -1,
       [](World& w) { return du_zadero_effect_get_animal_detect_config(w.effect, nullptr); },
       "du_zadero_effect_get_animal_detect_config"},
      {"effect custom parameter bits: nowhere to put them", -1,
       [](World& w) { return du_zadero_effect_get_custom_param_config(w.effect, nullptr); },
       "du_zadero_effect_get_custom_param_config"},
      {"effect frame: no records", -1,
       [](World& w) { return du_zadero_effect_render(w.effect, nullptr, nullptr); },
       "du_zadero_effect_render"},
      {"effect face mesh list: a negative face count", -1,
       [](World& w) {
         // The list pointer is null as well, as it may be for no faces at all. The count of -1 is
         // what makes the record wrong, so a test for null alone would not do.
         const du_zadero_mesh_list_t list{nullptr, -1};
         return du_zadero_effect_set_face_mesh_list(w.effect, &list);
       },
       "du_zadero_effect_set_face_mesh_list"},
      {"sticker frame: unknown rotation", -1,
       [](World& w) {
         // The sticker entries take two rotations, one after the other. This row spoils the first
         // with 8, and a later one spoils the second with 7, so each of them has to be checked.
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture(w.sticker, w.texture, 16, 16, 8, 0, false,
                                                  &detection, nullptr, w.texture2);
       },
       "du_zadero_sticker_process_texture"},
      {"sticker frame: texture never made", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture(w.sticker, 4242, 16, 16, 0, 0, false,
                                                  &detection, nullptr, w.texture2);
       }},
      {"sticker output: format outside the set", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_and_output_texture(w.sticker, w.texture, 16, 16, 0, 0,
                                                             false, &detection, nullptr,
                                                             w.texture2, w.out, 1234);
       },
       "du_zadero_sticker_process_and_output_texture"},
      {"sticker output: no buffer", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_and_output_texture(w.sticker, w.texture, 16, 16, 0, 0,
                                                             false, &detection, nullptr,
                                                             w.texture2, nullptr, 6);
       },
       "du_zadero_sticker_process_and_output_texture"},
      {"sticker frame: no detection", -1,
       [](World& w) {
         return du_zadero_sticker_process_texture(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                  nullptr, nullptr, w.texture2);
       },
       "du_zadero_sticker_process_texture"},
      {"sticker frame: unknown second rotation", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture(w.sticker, w.texture, 16, 16, 0, 7, false,
                                                  &detection, nullptr, w.texture2);
       },
       "du_zadero_sticker_process_texture"},
      {"sticker: NaN interval", -1,
       [](World& w) { return du_zadero_sticker_set_min_interval(w.sticker, kNaN); },
       "du_zadero_sticker_set_min_interval"},
      {"sticker frame: animal count without a list", -1,
       [](World& w) {
         // A count of 2 with no list behind it: if the count were believed, the call would read
         // two records through a null pointer. The rows further down that expect 0 show that a
         // null list by itself is no error.
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                       &detection, nullptr, nullptr, 2,
                                                       w.texture2);
       },
       "du_zadero_sticker_process_texture_both"},
      {"sticker frame: animal faces without a detection", -1,
       [](World& w) {
         // The animal arguments are a proper "none" here, so the missing detection is what is
         // refused. This entry, like the plain one, needs a detection record even when no face was
         // found; such a frame passes a zeroed one.
         return du_zadero_sticker_process_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                       nullptr, nullptr, nullptr, 0, w.texture2);
       },
       "du_zadero_sticker_process_texture_both"},
      // Animal faces: none (a null list and a count of 0, or a list and a
      // count of 0) is a frame without animals; a negative count is refused.
      {"sticker frame: no animal faces", 0,
       [](World& w) {
         // This call succeeds and draws to texture2. It takes no output buffer, so the sentinel in
         // w.out stays whole although the frame was processed.
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false, &detection,
                                                       nullptr, nullptr, 0, w.texture2);
       }},
      {"sticker frame: a list of no animal faces", 0,
       [](World& w) {
         du_zadero_human_action_t detection{};
         gx_animal_face_t animal{};
         return du_zadero_sticker_process_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false, &detection,
                                                       nullptr, &animal, 0, w.texture2);
       }},
      {"sticker output: no animal faces", 0,
       [](World& w) {
         du_zadero_human_action_t detection{};
         // A buffer of its own, 16 x 16 x 4 = 1024 bytes, because this call is meant to succeed
         // and write its pixels. Sent to w.out they would be counted as bytes a refused call had
         // written, and the row would fail.
         static unsigned char pixels[16 * 16 * 4];
         return du_zadero_sticker_process_and_outout_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                                  &detection, nullptr, nullptr, 0, w.texture2,
                                                                  pixels, GX_PIX_FMT_RGBA8888);
       }},
      {"sticker output: a negative animal count", -1,
       [](World& w) {
         // Here the output may be w.out again, since the call has to refuse before it writes. The
         // list holds a real record, so the count of -1 is the only fault.
         du_zadero_human_action_t detection{};
         gx_animal_face_t animal{};
         return du_zadero_sticker_process_and_outout_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                                  &detection, nullptr, &animal, -1, w.texture2,
                                                                  w.out, GX_PIX_FMT_RGBA8888);
       },
       "du_zadero_sticker_process_and_outout_texture_both"},
      {"sticker mask: unknown rotation of a good frame", -1,
       [](World& w) {
         // Both detections and the sides are good and the rotation is one past the last quarter
         // turn. The next row turns this round, with a good rotation and a width of 0, so the two
         // checks are shown apart.
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_update_internal_mask(w.sticker, &detection, &detection, 16, 16, 4);
       },
       "du_zadero_sticker_update_internal_mask"},
      {"sticker mask: a frame of no width", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_update_internal_mask(w.sticker, &detection, &detection, 0, 16, 0);
       },
       "du_zadero_sticker_update_internal_mask"},
      {"makeup frame: sides GL cannot take", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_process_texture(w.makeup, w.texture, INT_MAX, INT_MAX, 0,
                                                 &detection, w.texture2);
       }},
      {"makeup trigger actions: nowhere to put them", -1,
       [](World& w) { return du_zadero_makeup_get_trigger_action(w.makeup, nullptr); },
       "du_zadero_makeup_get_trigger_action"},
      {"makeup prepare: no detection", -1,
       [](World& w) { return du_zadero_makeup_prepare(w.makeup, w.input, 6, 16, 16, 64, nullptr); },
       "du_zadero_makeup_prepare"},
      {"makeup prepare: rows packed (stride 0)", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_prepare(w.makeup, w.input, 6, 16, 16, 0, &detection);
       },
       "du_zadero_makeup_prepare"},
      {"makeup frame: no detection", -1,
       [](World& w) {
         return du_zadero_makeup_process_texture(w.makeup, w.texture, 16, 16, 0, nullptr,
                                                 w.texture2);
       },
       "du_zadero_makeup_process_texture"},
      {"makeup output: format outside the set", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_process_and_output_texture(w.makeup, w.texture, 16, 16, 0,
                                                            &detection, w.texture2, w.out, 9);
       },
       "du_zadero_makeup_process_and_output_texture"},
      {"makeup frame: unknown rotation", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_process_texture(w.makeup, w.texture, 16, 16, 4, &detection,
                                                 w.texture2);
       },
       "du_zadero_makeup_process_texture"},
      {"makeup mask: unknown rotation", -1,
       [](World& w) {
         du_zadero_human_action_t first{};
         return du_zadero_makeup_update_internal_mask(w.makeup, &first, nullptr, 16, 16, -1);
       },
       "du_zadero_makeup_update_internal_mask"},
      {"makeup mask: a frame past the side limit", -1,
       [](World& w) {
         // 16 x 100001 is a small frame by area, and the rotation is good. What refuses it is the
         // limit on the length of a single side, the same one that the 100001 x 2 pair of the GPU
         // conversions meets.
         du_zadero_human_action_t first{};
         return du_zadero_makeup_update_internal_mask(w.makeup, &first, nullptr, 16, 100001, 0);
       },
       "du_zadero_makeup_update_internal_mask"},
      {"makeup: remove a package that does not exist", -1,
       [](World& w) { return du_zadero_makeup_remove_makeup(w.makeup, 77); }},
      {"makeup prepare: format outside the set", -1,
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_prepare(w.makeup, w.input, 40, 16, 16, 64, &detection);
       }},
      {"effect 3D parts: NaN strength", -1,
       [](World& w) {
         // The first part is left at a good strength of 0 and the second is NaN. The call must
         // look at every record before it answers, since stopping after the first would accept the
         // list.
         gx_effect_3d_beauty_part_t parts[2] = {};
         parts[1].strength = kNaN;
         return du_zadero_effect_set_3d_beauty_parts_strength(w.effect, parts, 2);
       }},
      {"effect 3D parts: names that fill their field", 0,
       [](World& w) {
         // No zero byte anywhere in the records: a name read past its field
         // runs off the end of the caller's array.
         std::vector<gx_effect_3d_beauty_part_t> parts(2);
         // Filling with 0x41 also sets the strength, and to a finite number (about 12.08 if read
         // as a float), so the check for finite values does not refuse the records. The vector
         // ends with the second record, so reading on past its name leaves the allocation, where a
         // memory checker can notice it.
         std::memset(parts.data(), 0x41, parts.size() * sizeof(parts[0]));
         return du_zadero_effect_set_3d_beauty_parts_strength(w.effect, parts.data(), 2);
       }},
      {"effect render: unknown rotation", -1,
       [](World& w) {
         // Built by hand instead of through Render, because the rotation has to be set. Both
         // textures are good, so rotation 9 is the only fault.
         gx_effect_texture_t in{w.texture, 16, 16, 0}, out{w.texture2, 16, 16, 0};
         gx_effect_render_in_param_t input{};
         input.rotate = 9;
         input.p_tex = &in;
         gx_effect_render_out_param_t output{};
         output.p_tex = &out;
         return du_zadero_effect_render(w.effect, &input, &output);
       }},
      {"effect render: negative input stride", -1,
       [](World& w) { return RenderFromImage(w, {w.input, GX_PIX_FMT_RGBA8888, 16, 16, -64, 0}); }},
      {"effect render: short input stride", -1,
       [](World& w) { return RenderFromImage(w, {w.input, GX_PIX_FMT_RGBA8888, 16, 16, 60, 0}); }},
      {"effect render: output image without pixels", -1,
       [](World& w) { return RenderIntoImage(w, {nullptr, GX_PIX_FMT_RGBA8888, 16, 16, 64, 0}); }},
      {"effect render: short output stride", -1,
       [](World& w) { return RenderIntoImage(w, {w.out, GX_PIX_FMT_RGBA8888, 16, 16, 60, 0}); }},
      {"effect render: negative output stride", -1,
       [](World& w) { return RenderIntoImage(w, {w.out, GX_PIX_FMT_RGBA8888, 16, 16, -64, 0}); }},
      {"effect render: padded planar output", -1,
       [](World& w) { return RenderIntoImage(w, {w.out, GX_PIX_FMT_NV21, 16, 16, 20, 0}); }},
      // A name no texture has, not 0: binding it would make an empty
      // texture of it (the input) or draw into nothing (the output).
      {"effect render: input texture never made", -1,
       [](World& w) {
         // The name differs from the 4242 of the other rows. In a context where binding an unknown
         // name creates the texture, a bind made by one of those rows could not bring this one
         // into being.
         gx_effect_texture_t in{4243, 16, 16, 0}, out{w.texture2, 16, 16, 0};
         gx_effect_render_in_param_t input{};
         input.p_tex = &in;
         gx_effect_render_out_param_t output{};
         output.p_tex = &out;
         return du_zadero_effect_render(w.effect, &input, &output);
       }},
      {"effect render: output texture never made, image out too", -1,
       [](World& w) {
         // The input and the output image are good; only the output texture does not exist. The
         // image points at w.out, so the byte count shows that the render does not go ahead and
         // fill the image while the texture it should draw to is missing.
         gx_effect_texture_t in{w.texture, 16, 16, 0}, out{4244, 16, 16, 0};
         gx_image_t image{w.out, GX_PIX_FMT_RGBA8888, 16, 16, 64, 0};
         gx_effect_render_in_param_t input{};
         input.p_tex = &in;
         gx_effect_render_out_param_t output{};
         output.p_tex = &out;
         output.p_image = &image;
         return du_zadero_effect_render(w.effect, &input, &output);
       }},
      {"effect render: input format outside the set", -1,
       [](World& w) {
         return RenderFromImage(w, {w.input, Raw<gx_pixel_format>(1 << 20), 16, 16, 64, 0});
       }},
  });
}

// Creation with nothing to create from or nowhere to put the handle: the
// code, and the caller's handle left as it was.
template <typename Create>
int NoHandle(Create create) {
  // The handle starts as null, and a refused create has to leave it so, since a caller may well
  // test the handle instead of the code.
  void* handle = nullptr;
  const int code = create(&handle);
  // No row expects 99, so a create that answers the right code but still stores a handle fails its
  // row.
  return handle == nullptr ? code : 99;
}

// A one-face result whose record operations must leave it as it was.
struct OneFace {
  // The result points at the face inside the same object. A plain copy of a OneFace would
  // therefore point at the face of the original, which is why the rows make a second one for
  // comparison instead of copying the first.
  du_zadero_face_t face;
  du_zadero_human_action_t result{};
  OneFace() {
    // Same() compares bytes, padding included: braces zero only the members
    // (clang leaves the padding as the stack had it), memset zeroes it all.
    std::memset(&face, 0, sizeof(face));
    // Values that an operation would visibly change: scaled by -2, the left edge of 2 would become
    // -4, and by 0 it would vanish. With a rectangle of zeros many wrong scalings would leave the
    // bytes as they were and go unnoticed.
    face.face106.rect = {2, 3, 10, 12};
    face.face106.score = 0.9f;
    result.p_face = &face;
    result.face_count = 1;
  }
  // Compares the bytes of the two faces, but holds the result's pointer against this object's own
  // face, because the two objects lie at different addresses. The count has to be 1 still, so an
  // operation that dropped the face is caught as well.
  bool Same(const OneFace& other) const {
    return std::memcmp(&face, &other.face, sizeof(face)) == 0 &&
           result.p_face == &face && result.face_count == 1;
  }
};

// The animal faces of a frame reach the sticker engines through the effect
// render's record and through the sticker entries' own arguments: every
// entry takes none as a count of 0 and refuses, with a line naming it, a
// null list with a count or a negative count. The render used to draw such
// a frame as one without animals.
TEST_F(BadInputTest, AnimalFaceListsAreReadAlikeByEveryEntry) {
  using Entry = int (*)(World&, const gx_animal_face_t*, int);
  // Each entry is wrapped to take just the list and the count, with everything else fixed to
  // values that work. The name beside it is the one its log line starts with; the render logs as
  // "effect render" and not under the name of its C function.
  const struct {
    const char* logged;
    Entry call;
  } entries[] = {
      {"effect render",
       [](World& w, const gx_animal_face_t* animals, int count) {
         gx_effect_texture_t in{w.texture, 16, 16, 0}, out{w.texture2, 16, 16, 0};
         gx_effect_render_in_param_t input{};
         input.p_tex = &in;
         // The cast is needed because the record's field is not const while the table hands the
         // list on as const. The same animal is passed to every entry, so none of them may change
         // it.
         input.p_animal_face = const_cast<gx_animal_face_t*>(animals);
         input.animal_face_count = count;
         gx_effect_render_out_param_t output{};
         output.p_tex = &out;
         return du_zadero_effect_render(w.effect, &input, &output);
       }},
      {"du_zadero_sticker_process_texture_both",
       [](World& w, const gx_animal_face_t* animals, int count) {
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_texture_both(w.sticker, w.texture, 16, 16, 0, 0, false,
                                                       &detection, nullptr, animals, count,
                                                       w.texture2);
       }},
      {"du_zadero_sticker_process_and_outout_texture_both",
       [](World& w, const gx_animal_face_t* animals, int count) {
         // Three of the lists are accepted, and then this entry writes 1024 bytes of pixels into
         // w.out. That is one reason why this test makes its calls itself instead of through Run,
         // which would count them as a fault.
         du_zadero_human_action_t detection{};
         return du_zadero_sticker_process_and_outout_texture_both(
             w.sticker, w.texture, 16, 16, 0, 0, false, &detection, nullptr, animals, count,
             w.texture2, w.out, GX_PIX_FMT_RGBA8888);
       }},
  };
  // The columns are whether there is a list, the count and the code. A null list is good with a
  // count of 0 and bad with 2; a list is good with 0 or 1 and bad with -1. So neither the pointer
  // nor the count can be judged without the other.
  const struct {
    bool list;
    int count;
    int expected;
  } lists[] = {{false, 0, 0}, {true, 0, 0},   {true, 1, 0},
               {false, 2, -1}, {false, -1, -1}, {true, -1, -1}};
  // One zeroed record, so a count of 1 is the most that the table may claim of a real list. Larger
  // counts have to stay with the null list, where they are refused before a record is read.
  gx_animal_face_t animal{};
  for (const auto& entry : entries) {
    for (const auto& list : lists) {
      SCOPED_TRACE(std::string(entry.logged) +
                   (list.list ? ", a list of count " : ", null, count ") +
                   std::to_string(list.count));
      int code = 0;
      const std::string log = dz_test::CapturedLog(
          [&] { code = entry.call(*g_world, list.list ? &animal : nullptr, list.count); });
      EXPECT_EQ(code, list.expected);
      // The text must go on with "animal" after the entry's name, so a refusal for another reason,
      // such as a bad texture, would not count as the one expected here.
      const bool named = log.find(std::string("error ==== ") + entry.logged + ": animal") !=
                         std::string::npos;
      // Checks both ways: a refused list has to leave the line, and an accepted one must not, so a
      // frame without animals does not fill the log.
      EXPECT_EQ(named, list.expected != 0) << "log: " << log;
    }
  }
}

// A transition to state 2 of module 1 on the condition (none: a null one),
// with or without a timing record, its id written to the caller's output.
using Condition = gx_transition_condition_t;
// A global, so that the captureless lambdas of the rows can take its address. It stands for a good
// trigger list, which leaves the count of -1 as what is wrong.
gx_transition_trigger_t g_trigger{};
int AddTransition(World& w, std::optional<Condition> condition, bool timed = true) {
  // The optional tells a missing condition from one that is present but faulty: without a value
  // the entry gets null. The condition and the timing are both locals and outlast the call. The id
  // goes to w.out, so storing one for a refused transition would be noticed.
  const gx_module_state_param_t timing{};
  return du_zadero_sticker_add_module_transition(w.sticker, 1, 2, condition ? &*condition : nullptr,
                                                 timed ? &timing : nullptr, OutRecord<int>(w));
}

// The list-taking queries and setters of the effect and sticker handles
// refuse a list they cannot read or write (no list, or a count below 1, or a
// negative capacity; a transition's triggers as the animal faces) with -1
// and a line naming the entry; they used to answer -1 without one.
TEST_F(BadInputTest, ListsTheEffectAndStickerEntriesRefuseAreNamedInTheLog) {
  // Each list is tried without a pointer and, mostly, with a count that cannot be right. In the
  // transition rows a condition with null triggers and a count of 2 is refused for its triggers,
  // while the one with null triggers and 0 is in order, so the missing timing is what that row
  // finds.
  Run({
      {"effect modules: no list", -1,
       [](World& w) { return du_zadero_effect_get_modules_in_package(w.effect, 1, nullptr, 3); },
       "du_zadero_effect_get_modules_in_package"},
      {"effect modules: a count of 0", -1,
       [](World& w) {
         return du_zadero_effect_get_modules_in_package(
             w.effect, 1, OutRecord<gx_effect_module_info_t>(w), 0);
       },
       "du_zadero_effect_get_modules_in_package"},
      {"effect modules: a negative count", -1,
       [](World& w) {
         return du_zadero_effect_get_modules_in_package(
             w.effect, 1, OutRecord<gx_effect_module_info_t>(w), -2);
       },
       "du_zadero_effect_get_modules_in_package"},
      {"effect overlapped beauties: no list", -1,
       [](World& w) { return du_zadero_effect_get_overlapped_beauty(w.effect, nullptr, 0); },
       "du_zadero_effect_get_overlapped_beauty"},
      {"sticker array setter: no values", -1,
       [](World& w) { return du_zadero_sticker_set_param_array(w.sticker, 0, 1, nullptr, 3); },
       "du_zadero_sticker_set_param_array"},
      {"sticker array setter: a count of 0", -1,
       [](World& w) { return du_zadero_sticker_set_param_array(w.sticker, 0, 1, w.input, 0); },
       "du_zadero_sticker_set_param_array"},
      {"sticker array setter: a negative count", -1,
       [](World& w) { return du_zadero_sticker_set_param_array(w.sticker, 0, 1, w.input, -3); },
       "du_zadero_sticker_set_param_array"},
      {"sticker array getter: nowhere to put them", -1,
       [](World& w) { return du_zadero_sticker_get_param_array(w.sticker, 0, 1, 3, nullptr); },
       "du_zadero_sticker_get_param_array"},
      {"sticker array getter: a count of 0", -1,
       [](World& w) { return du_zadero_sticker_get_param_array(w.sticker, 0, 1, 0, w.out); },
       "du_zadero_sticker_get_param_array"},
      {"sticker array getter: a negative count", -1,
       [](World& w) { return du_zadero_sticker_get_param_array(w.sticker, 0, 1, -1, w.out); },
       "du_zadero_sticker_get_param_array"},
      {"sticker modules: no list", -1,
       [](World& w) {
         // The capacity is passed by address, so there are three ways to get it wrong: no list for
         // a good capacity, a negative capacity with a good list, and no capacity at all. The
         // three rows take them in turn.
         int capacity = 3;
         return du_zadero_sticker_get_modules(w.sticker, nullptr, &capacity);
       },
       "du_zadero_sticker_get_modules"},
      {"sticker modules: a negative capacity", -1,
       [](World& w) {
         int capacity = -1;
         return du_zadero_sticker_get_modules(w.sticker, OutRecord<gx_sticker_module_info_t>(w),
                                              &capacity);
       },
       "du_zadero_sticker_get_modules"},
      {"sticker modules: no capacity", -1,
       [](World& w) {
         return du_zadero_sticker_get_modules(w.sticker, OutRecord<gx_sticker_module_info_t>(w),
                                              nullptr);
       },
       "du_zadero_sticker_get_modules"},
      {"sticker transition: no triggers for a count", -1,
       [](World& w) { return AddTransition(w, Condition{0, 1, nullptr, 2}); },
       "du_zadero_sticker_add_module_transition"},
      {"sticker transition: a negative trigger count", -1,
       [](World& w) { return AddTransition(w, Condition{0, 1, &g_trigger, -1}); },
       "du_zadero_sticker_add_module_transition"},
      {"sticker transition: no timing", -1,
       [](World& w) { return AddTransition(w, Condition{0, 1, nullptr, 0}, false); },
       "du_zadero_sticker_add_module_transition"},
      {"sticker transition: no condition", -1,
       [](World& w) { return AddTransition(w, std::nullopt); },
       "du_zadero_sticker_add_module_transition"},
  });
}

// Entries that work without one of the shared handles, or that make one. Many return nothing, so
// their rows end in a fixed 0 and the proof lies in the records left unchanged and in the log.
TEST_F(BadInputTest, CreationRecordsAndSettings) {
  Run({
      {"human action from buffer: no bytes", -1,
       [](World&) {
         // Two lambdas, one inside the other: the outer fits the row's plain function pointer, and
         // the inner receives the handle's address from NoHandle, which then also checks that
         // nothing was stored there.
         return NoHandle([](void** h) {
           return du_zadero_human_action_create_from_buffer(nullptr, 16, 0, h);
         });
       },
       "du_zadero_human_action_create_from_buffer"},
      {"human action from buffer: nowhere for the handle", -1,
       [](World&) { return du_zadero_human_action_create_from_buffer(kBytes, 4, 0, nullptr); },
       "du_zadero_human_action_create_from_buffer"},
      {"human action: nowhere for the handle", -1,
       [](World&) { return du_zadero_human_action_create(nullptr, 0, nullptr); },
       "du_zadero_human_action_create"},
      {"human action list: nowhere for the handle", -1,
       [](World&) {
         return du_zadero_human_action_create_with_sub_models(nullptr, 0, 0, nullptr);
       },
       "du_zadero_human_action_create_with_sub_models"},
      {"human action from paths: a negative count", -1,
       [](World&) {
         return NoHandle([](void** h) {
           // The array holds one path, so that the pointer is good and the count of -1 is the
           // fault. Taken as an unsigned number it would be over four thousand million paths.
           const char* paths[1] = {kFolder};
           return du_zadero_human_action_create_with_sub_models(paths, -1, 0, h);
         });
       },
       "du_zadero_human_action_create_with_sub_models"},
      {"face attribute: missing file", -7,
       [](World&) {
         return NoHandle([](void** h) { return du_zadero_face_attribute_create("/none/a", h); });
       }},
      {"face attribute: nowhere for the handle", -1,
       [](World&) { return du_zadero_face_attribute_create("/none/a", nullptr); },
       "du_zadero_face_attribute_create"},
      {"animal face from buffer: a negative size", -1,
       [](World&) {
         return NoHandle([](void** h) {
           return du_zadero_tracker_animal_face_create_from_buffer(kBytes, -4, 0, h);
         });
       },
       "du_zadero_tracker_animal_face_create_from_buffer"},
      {"face attribute floats: no frame", -1,
       [](World& w) {
         return du_zadero_face_attribute_detect_ext(nullptr, nullptr, GX_PIX_FMT_RGBA8888, 4, 4,
                                                    16, nullptr, 0,
                                                    OutRecord<float*>(w));
       },
       "du_zadero_face_attribute_detect_ext"},
      {"face attribute from buffer: no bytes", -1,
       [](World&) {
         return NoHandle([](void** h) {
           return du_zadero_face_attribute_create_from_buffer(nullptr, 16, h);
         });
       },
       "du_zadero_face_attribute_create_from_buffer"},
      // As the human-action handle does above: a size with no bytes behind
      // it is no package, not a handle without a model.
      {"animal face from buffer: no bytes for a size", -1,
       [](World&) {
         return NoHandle([](void** h) {
           return du_zadero_tracker_animal_face_create_from_buffer(nullptr, 16, 0, h);
         });
       },
       "du_zadero_tracker_animal_face_create_from_buffer"},
      {"animal face from buffer: nowhere for the handle", -1,
       [](World&) {
         return du_zadero_tracker_animal_face_create_from_buffer(kBytes, 4, 0, nullptr);
       },
       "du_zadero_tracker_animal_face_create_from_buffer"},
      {"animal face: nowhere for the handle", -1,
       [](World&) { return du_zadero_tracker_animal_face_create(nullptr, 0, nullptr); },
       "du_zadero_tracker_animal_face_create"},
      {"effect: nowhere for the handle", -1,
       [](World&) { return du_zadero_effect_create_handle(0, nullptr); },
       "du_zadero_effect_create_handle"},
      {"sticker: nowhere for the handle", -1,
       [](World&) { return du_zadero_sticker_create(nullptr); },
       "du_zadero_sticker_create"},
      {"makeup: nowhere for the handle", -1,
       [](World&) { return du_zadero_makeup_create(nullptr); },
       "du_zadero_makeup_create"},
      {"beautify: nowhere for the handle", -1,
       [](World&) { return du_zadero_beautify_create(nullptr); },
       "du_zadero_beautify_create"},
      {"colour conversion: nowhere for the handle", -1,
       [](World&) { return du_zadero_color_convert_create(nullptr); },
       "du_zadero_color_convert_create"},
      // A null out-pointer of this one create is answered as a null handle.
      {"gl filter: nowhere for the handle", -2,
       [](World&) { return du_zadero_gl_filter_create(nullptr); },
       "du_zadero_gl_filter_create"},
      {"copy: no source", -1,
       [](World&) {
         du_zadero_human_action_t dst{};
         return du_zadero_human_action_copy(nullptr, &dst);
       },
       "du_zadero_human_action_copy"},
      {"copy: no destination", -1,
       [](World&) {
         const OneFace src;
         return du_zadero_human_action_copy(&src.result, nullptr);
       },
       "du_zadero_human_action_copy"},
      {"delete, rotate, resize and mirror: null results", 0,
       [](World&) {
         // Each of these must simply return when the result is null. They have no code to answer
         // with, so the 0 comes from the row itself and the test is that the four calls get this
         // far.
         du_zadero_human_action_delete(nullptr);
         du_zadero_human_action_rotate(16, 16, 1, 1, nullptr);
         du_zadero_human_action_resize(2.0f, nullptr);
         du_zadero_human_action_mirror(16, nullptr);
         return 0;
       }},
      {"rotate: unknown rotation changes nothing", 0,
       [](World&) {
         OneFace one;
         const OneFace before;
         // 7 lies above the quarter turns and -1 below them, so both ends of the range are tried.
         // If either value were reduced to a quarter turn, say by keeping its low two bits, the
         // rectangle would move and Same would tell.
         du_zadero_human_action_rotate(64, 64, 7, 1, &one.result);
         du_zadero_human_action_rotate(64, 64, -1, 1, &one.result);
         return one.Same(before) ? 0 : 1;
       }},
      // The void entries below answer nothing: their log line is all a
      // caller learns of a value they ignore.
      {"resize: factors not finite or not positive change nothing", 0,
       [](World&) {
         OneFace one;
         const OneFace before;
         // Five factors in one row, each refused in its own right. The record is compared once
         // after them all, and the log line is looked for once in the output of the five calls
         // together.
         for (float factor : {kNaN, kInf, -kInf, 0.0f, -2.0f}) {
           du_zadero_human_action_resize(factor, &one.result);
         }
         return one.Same(before) ? 0 : 1;
       },
       "du_zadero_human_action_resize"},
      {"action thresholds: values not finite are ignored", 0,
       [](World&) {
         // These setters take no handle, so a NaN that was accepted would stay in force for
         // whatever ran later in the same program. Each of the six is given both a NaN and an
         // infinity.
         for (float value : {kNaN, kInf}) {
           du_zadero_set_eyeblink_threshold(value);
           du_zadero_set_mouthah_threshold(value);
           du_zadero_set_headyaw_threshold(value);
           du_zadero_set_headpitch_threshold(value);
           du_zadero_set_browjump_threshold(value);
           du_zadero_set_smooth_threshold(value);
         }
         return 0;
       }},
      {"head-pose threshold: values not finite are ignored", 0,
       [](World&) {
         for (float value : {kNaN, kInf}) du_zadero_set_headpose_threshold(value);
         return 0;
       },
       "du_zadero_set_headpose_threshold"},
      {"makeup strength: values not finite are ignored", 0,
       [](World& w) {
         // The entry returns nothing, so the 0 is the row's own and the line in the log is what
         // shows that the values were turned away.
         for (float value : {kNaN, kInf}) du_zadero_makeup_set_strength_for_type(w.makeup, 3, value);
         return 0;
       },
       "du_zadero_makeup_set_strength_for_type"},
      {"makeup smoothing: values not finite are ignored", 0,
       [](World& w) {
         for (float value : {kNaN, -kInf}) du_zadero_makeup_set_smooth_strength(w.makeup, 3, value);
         return 0;
       },
       "du_zadero_makeup_set_smooth_strength"},
      {"animal records: null and negative counts, scales not finite or not positive change nothing",
       0,
       [](World&) {
         gx_animal_face_t face{};
         face.rect = {1, 2, 5, 6};
         const gx_animal_face_t before = face;
         // The calls go through the record functions with a null list, a negative count, an
         // unknown rotation and unusable scales, one fault at a time. The quarter turn with a
         // count of -4 is a valid rotation, so there it is the count that has to stop the loop
         // over the faces.
         du_zadero_animal_face_copy(nullptr, 1, &face, 1);
         du_zadero_animal_face_copy(&before, -1, &face, -1);
         du_zadero_animal_face_delete(nullptr, 3);
         du_zadero_animal_face_mirror(16, nullptr, 2);
         du_zadero_animal_face_mirror(16, &face, -1);
         du_zadero_animal_face_rotate(16, 16, Raw<gx_rotate_type>(12), &face, 1);
         du_zadero_animal_face_rotate(16, 16, GX_CLOCKWISE_ROTATE_90, &face, -4);
         du_zadero_animal_face_resize(nullptr, 2, 2.0f);
         for (float scale : {kNaN, kInf, 0.0f, -2.0f}) du_zadero_animal_face_resize(&face, 1, scale);
         // One comparison covers all the calls above it. Any of them that touched the rectangle of
         // 1, 2, 5, 6 would make the bytes differ, and the row would answer 1 in place of 0.
         return std::memcmp(&face, &before, sizeof(face)) == 0 ? 0 : 1;
       },
       "du_zadero_animal_face_resize"},
      {"trs to matrix: no placement", -1,
       [](World& w) {
         return du_zadero_convert_trs_to_matrix(nullptr, reinterpret_cast<float*>(w.out));
       },
       "du_zadero_convert_trs_to_matrix"},
      {"trs to matrix: no matrix", -1,
       [](World&) {
         const gx_trs_t trs{};
         return du_zadero_convert_trs_to_matrix(&trs, nullptr);
       },
       "du_zadero_convert_trs_to_matrix"},
      {"matrix to trs: no matrix", -1,
       [](World&) {
         gx_trs_t trs{};
         return du_zadero_convert_matrix_to_trs(nullptr, &trs);
       },
       "du_zadero_convert_matrix_to_trs"},
      {"matrix to trs: no placement", -1,
       [](World&) {
         // The identity matrix, which does convert to a placement, so the missing output is the
         // only thing to refuse.
         const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         return du_zadero_convert_matrix_to_trs(matrix, nullptr);
       },
       "du_zadero_convert_matrix_to_trs"},
      {"log level: nowhere to put it", -1,
       [](World&) { return du_zadero_get_log_level(nullptr); },
       "du_zadero_get_log_level"},
      {"log level: any value is kept and read back", 0,
       [](World&) {
         int before = 0;
         // The level in force is read first and put back before the row returns. Rows and tests
         // after this one look for error lines in the log, and they would depend on whatever level
         // was left behind here.
         du_zadero_get_log_level(&before);
         int code = du_zadero_set_log_level(INT_MIN);
         int level = 0;
         // The codes of the set and the get are joined with an or, so a failure of either makes
         // the sum non-zero. If both succeed but another level is read back, the row answers 1.
         code |= du_zadero_get_log_level(&level);
         du_zadero_set_log_level(before);
         return level == INT_MIN ? code : 1;
       }},
      {"log file: a directory is not a regular file", -8,
       [](World&) {
         const int code = du_zadero_redirect_log_to_file("/", 1);
         // The code is kept first, and the log is then sent back from any file whatever the answer
         // was. The rows and tests that follow read the captured output and would find nothing if
         // the log still went elsewhere.
         du_zadero_redirect_log_to_file(nullptr, 0);
         return code;
       },
       "du_zadero_redirect_log_to_file"},
      {"frame services that take anything", 1,
       [](World&) {
         du_zadero_set_sse_only(-7);
         const char* version = du_zadero_get_version();
         // A version must exist and begin with a "v"; otherwise the row answers 99. The expected 1
         // is the answer of the library-path call to a null path, so 1 stands for success there
         // and not for an error.
         if (version == nullptr || version[0] != 'v') return 99;
         return du_zadero_set_snpe_library_path(nullptr);
       }},
  });
}

// A frame whose rows, at the stride given, reach past the frame limit
// (2^31 - 1 bytes) is refused before a pixel is read, and the log names the
// entry and the frame.
TEST_F(BadInputTest, FramesPastTheFrameLimitAreRefusedAloud) {
  // One row for each entry that reads a frame from the caller's memory by rows. The stride of 1 <<
  // 30 fits an int, but 16 rows of it make 2^34 bytes, eight times the limit, so the product has
  // to be formed in a wider type before it is compared.
  const struct {
    const char* entry;
    int (*call)(World& w);
  } rows[] = {
      {"du_zadero_beautify_process_buffer",
       [](World& w) {
         return du_zadero_beautify_process_buffer(w.beautify, w.input, 6, 16, 16, 1 << 30, 0,
                                                  nullptr, w.out, 6, nullptr);
       }},
      {"du_zadero_gl_filter_process_buffer",
       [](World& w) {
         return du_zadero_gl_filter_process_buffer(w.filter, w.input, GX_PIX_FMT_RGBA8888, 16, 16,
                                                   1 << 30, w.out, GX_PIX_FMT_RGBA8888);
       }},
      {"du_zadero_makeup_prepare",
       [](World& w) {
         du_zadero_human_action_t detection{};
         return du_zadero_makeup_prepare(w.makeup, w.input, 6, 16, 16, 1 << 30, &detection);
       }},
  };
  World& w = *g_world;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    std::memset(w.out, kSentinel, sizeof(w.out));
    // Captures the standard output itself, as the text wanted here is more than the entry's name.
    // Google Test allows one such capture at a time, so it has to be ended below before the next
    // row starts one; the EXPECT between them does not leave the loop.
    testing::internal::CaptureStdout();
    EXPECT_EQ(row.call(w), -1);
    const std::string log = testing::internal::GetCapturedStdout();
    // 1073741824 is 1 << 30 written out, so the line must show the caller's own stride and not a
    // product or a clipped value. The text stops before the closing bracket, which leaves the
    // entry free to add more after the stride.
    EXPECT_NE(log.find(std::string(row.entry) + ": frame 16 x 16 (format 6, stride 1073741824"),
              std::string::npos)
        << log;
    size_t touched = 0;
    // As in Run, the output must be as it was. Two of the entries got w.out as their destination;
    // for the makeup row, which has no output buffer, the count holds of itself unless something
    // stray is written.
    for (unsigned char b : w.out) touched += b != kSentinel;
    EXPECT_EQ(touched, 0u);
  }
}

}  // namespace
