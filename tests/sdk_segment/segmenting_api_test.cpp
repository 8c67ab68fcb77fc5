/*
 * Exercises the public segmenting C API against scripted networks, so expected maps, return codes
 * and statistics are known in advance. A test sets a script, builds a Handle, which makes the
 * package and creates the API handle, then passes ApiFrame images through the process calls and
 * releases the maps it gets back. Some tests also look into the GenSeg behind the handle to see
 * flags and parameters the API does not return. The colour refinement test needs no handle and
 * works on single pixels.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "api/cv_common_segmenting.h"
#include "scripted_network.h"
#include "segment/gen_seg.h"

namespace {

using protector::ShadowBlob;

// Owns the pixels that its cv_image_t points to. Moving an ApiFrame keeps the pointer good because
// the vector hands over its buffer; a copy's image would still point into the source's buffer, so
// frames are returned by value and not copied.
struct ApiFrame {
  // Every byte starts at 60, which gives a flat grey BGR frame. The cast makes the size product
  // run in size_t instead of int.
  ApiFrame(int w, int h, int format, int bytes_per_row, int rows)
      : bytes(static_cast<size_t>(bytes_per_row) * rows, 60) {
    image.data = bytes.data();
    image.pixel_format = format;
    image.width = w;
    image.height = h;
    image.stride = bytes_per_row;
  }
  std::vector<unsigned char> bytes;
  cv_image_t image{};
};
ApiFrame BgrFrame(int w, int h) { return ApiFrame(w, h, CV_PIX_FMT_BGR888, 3 * w, h); }
// NV21 has a full-height luma plane followed by interleaved chroma at half height, rounded up: 48
// rows need 48 + 24 = 72, and 49 rows need 49 + 25 = 74.
ApiFrame Nv21Frame(int w, int h) { return ApiFrame(w, h, CV_PIX_FMT_NV21, w, h + (h + 1) / 2); }

// The map size here matches the 33 x 33 blobs that ScriptSquare returns, and "seg" is the key the
// script must supply.
const char* kApiDoc = R"({"width": 33, "height": 33, "output_name": ["seg"], "max_hwratio": 1})";

// A network whose map is 5 inside a centred square and -5 outside, with
// `channels` channels (channel k adds k).
void ScriptSquare(int channels = 1) {
  // The channel count is captured by value because the script outlives this call. The batch size
  // follows the input, so a run with several regions gets one map set for each.
  seg_test::SetScript([channels](const ShadowBlob& in, int) {
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], channels, 33, 33, [](int, int k, int y, int x) {
           // Columns and rows 12 to 20 are 9 cells around cell 16, the middle of 33. With three
           // channels the inside reads 5, 6, 7 and the outside -5, -4, -3.
           return ((x >= 12 && x <= 20 && y >= 12 && y <= 20) ? 5.0f : -5.0f) + k;
         })}};
  });
}

// Ties a package and the API handle made from it to one scope. If the package does not load, code
// stays at -99, a value the tests never expect, so the ASSERT on code stops the test before h is
// used. Set the script before building one.
struct Handle {
  explicit Handle(const std::string& name, const std::string& doc = kApiDoc) {
    package = seg_test::MakePackage(doc, "", false, name);
    if (package != nullptr) code = cv_common_segmenting_create(&package->package, &h);
  }
  // The destructor body runs before the members are destroyed, so the handle goes while its
  // package still exists. h is null when creation never ran, which destroy accepts.
  ~Handle() { cv_common_segmenting_destroy(h); }
  // Works because the opaque handle is a GenSeg pointer; tests use it to read state directly.
  GenSeg* seg() const { return static_cast<GenSeg*>(h); }
  std::unique_ptr<seg_test::Package> package;
  cv_segmenting_handle_t h = nullptr;
  int code = -99;
};

TEST(SegmentingApi, RecordLayout) {
  // The record is shared with C callers, so its layout is fixed in 4-byte words. The last field
  // checked sits at word 71, byte 284, and ends at 288 = 72 * 4. Inserting or reordering a field
  // moves the later offsets and fails here.
  EXPECT_EQ(sizeof(cv_segmenting_param_t), 72u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, hole_reducing_param), 0u);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, deflickering_param), 4u);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, prob_temperature_set), 23u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, crf_flag), 24u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, crf_settings), 26u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, crf_iterations_set), 59u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, flags_set), 60u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, flags), 61u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, facerect_coeff_set), 66u * 4);
  EXPECT_EQ(offsetof(cv_segmenting_param_t, faceminrect_coeff_set), 71u * 4);
  EXPECT_EQ(offsetof(cv_genmatting_rect_t, x1), 4u);
}

TEST(SegmentingApi, ArgumentCodes) {
  ScriptSquare();
  Handle plain("M_Segment_Person");
  Handle nv21("M_Segment_NV21_Person");
  ASSERT_EQ(plain.code, 0);
  ASSERT_EQ(nv21.code, 0);
  // One NV21 frame is odd only in width and the other only in height, so each refusal has a single
  // cause.
  ApiFrame bgr = BgrFrame(64, 48), odd_nv21 = Nv21Frame(63, 48), tall_nv21 = Nv21Frame(64, 49);
  cv_image_t no_data = bgr.image;
  // The image struct was copied, so clearing its pointer leaves the bgr frame usable for the other
  // cases.
  no_data.data = nullptr;
  float rect[4] = {0.1f, 0.1f, 0.9f, 0.9f};
  cv_segmenting_rois_t one_rect{1, rect}, null_rects{2, nullptr};
  float region[4] = {0, 0, 1, 1};
  cv_image_t** maps = nullptr;
  int count = -1;
  // Each failing row spoils one thing in a call that otherwise works, and the two rows at the end
  // show the working forms. The codes separate a null handle (-2), a bad argument (-1) and a pixel
  // format the model does not take (-6).
  struct Case {
    const char* what;
    cv_segmenting_handle_t h;
    const cv_image_t* image;
    const cv_segmenting_rois_t* rois;
    cv_image_t*** maps;
    float* region;
    int code;
  } cases[] = {
      {"null handle", nullptr, &bgr.image, nullptr, &maps, nullptr, -2},
      {"null image", plain.h, nullptr, nullptr, &maps, nullptr, -1},
      {"null maps", plain.h, &bgr.image, nullptr, nullptr, nullptr, -1},
      {"no pixels", plain.h, &no_data, nullptr, &maps, nullptr, -1},
      {"nv21 model, BGR frame", nv21.h, &bgr.image, nullptr, &maps, nullptr, -6},
      {"odd NV21 frame", nv21.h, &odd_nv21.image, nullptr, &maps, nullptr, -1},
      {"NV21 frame of odd height", nv21.h, &tall_nv21.image, nullptr, &maps, nullptr, -1},
      {"rects without region", plain.h, &bgr.image, &one_rect, &maps, nullptr, -1},
      {"null rects with a count", plain.h, &bgr.image, &null_rects, &maps, region, -1},
      {"plain", plain.h, &bgr.image, nullptr, &maps, nullptr, 0},
      {"rects with region", plain.h, &bgr.image, &one_rect, &maps, region, 0},
  };
  for (const Case& c : cases) {
    // Clearing the pointer for each case keeps a failed call from releasing the maps of the case
    // before it.
    maps = nullptr;
    EXPECT_EQ(cv_common_segmenting_process(c.h, c.image, c.rois, nullptr, c.maps, &count, c.region),
              c.code)
        << c.what;
    // The count is used only where success is expected; a failing call may leave an old value in
    // it.
    cv_common_segmenting_release_maps(maps, c.code == 0 ? count : 0);
  }

  // The region-list entry refuses rectangles together with targets, and
  // regions without a record to put them in.
  cv_target_t target{};
  cv_segmenting_roi_list_t both{1, rect, 0, 64, 48, 1, &target};
  // This list carries rectangles alone, so it serves twice: refused without a bbox record,
  // accepted with one.
  cv_segmenting_roi_list_t rects{1, rect, 0, 0, 0, 0, nullptr};
  cv_segmenting_roi_list_t null_targets{0, nullptr, 0, 64, 48, 3, nullptr};
  cv_segmenting_bbox_t bbox{};
  EXPECT_EQ(cv_common_segmenting_process_bbox(plain.h, &bgr.image, &both, nullptr, &maps, &count, &bbox), -1);
  EXPECT_EQ(cv_common_segmenting_process_bbox(plain.h, &bgr.image, &rects, nullptr, &maps, &count, nullptr), -1);
  EXPECT_EQ(cv_common_segmenting_process_bbox(plain.h, &bgr.image, &null_targets, nullptr, &maps, &count, &bbox), -1);
  ASSERT_EQ(cv_common_segmenting_process_bbox(plain.h, &bgr.image, &rects, nullptr, &maps, &count, &bbox), 0);
  cv_common_segmenting_release_maps(maps, count);
  cv_common_segmenting_release_bbox(&bbox);
  // Release also clears the pointers inside the record, so the caller is not left holding freed
  // ones.
  EXPECT_EQ(bbox.boxes, nullptr);
  EXPECT_EQ(bbox.ids, nullptr);

  // Other entries.
  float f3[3], hist[1024], hi, lo;
  cv_segmenting_param_t param{};
  EXPECT_EQ(cv_common_segmenting_get_param(nullptr, &param), -2);
  EXPECT_EQ(cv_common_segmenting_get_param(plain.h, nullptr), -1);
  EXPECT_EQ(cv_common_segmenting_set_param(nullptr, &param), -2);
  EXPECT_EQ(cv_common_segmenting_get_mean_color(nullptr, f3), -2);
  EXPECT_EQ(cv_common_segmenting_get_histogram(nullptr, hist), -2);
  EXPECT_EQ(cv_common_segmenting_reset(nullptr), -2);
  EXPECT_EQ(cv_common_segmenting_get_threshold(nullptr, &hi, &lo), -2);
  EXPECT_EQ(cv_common_segmenting_post_process(nullptr, &bgr.image, maps, 1, nullptr, nullptr), -2);
  EXPECT_EQ(cv_common_segmenting_post_process(plain.h, &bgr.image, nullptr, 1, nullptr, nullptr), -1);
  EXPECT_EQ(cv_common_segmenting_compose(plain.h, nullptr, 1, nullptr, nullptr, 1, 0), -1);
  // A recognisable non-null value goes in so the next check can tell that a failed create leaves
  // the output untouched instead of clearing it.
  cv_segmenting_handle_t out = &param;
  EXPECT_EQ(cv_common_segmenting_create(nullptr, &out), -1);
  EXPECT_EQ(out, &param);
  // Every release and destroy takes null.
  cv_common_segmenting_release_bbox(nullptr);
  cv_common_segmenting_release_maps(nullptr, 3);
  cv_common_segmenting_destroy(nullptr);
  cv_common_genmatting_destroy(nullptr);
  cv_common_genmatting_release_image(nullptr);
}

TEST(SegmentingApi, GuidanceModelsNeedTheRegionListEntry) {
  ScriptSquare();
  Handle g("M_Segment_Head_Guidance");
  ASSERT_EQ(g.code, 0);
  ApiFrame bgr = BgrFrame(64, 48);
  cv_image_t** maps = nullptr;
  int count = 0;
  // The same plain call is made twice in this test. Before any region-list run it gives -1000;
  // after a successful one, when the guidance flag is set on the engine, it gives -1.
  EXPECT_EQ(cv_common_segmenting_process(g.h, &bgr.image, nullptr, nullptr, &maps, &count, nullptr), -1000);
  // Guidance without regions or a record cannot run.
  cv_segmenting_bbox_t bbox{};
  EXPECT_EQ(cv_common_segmenting_process_bbox(g.h, &bgr.image, nullptr, nullptr, &maps, &count, &bbox), -1);
  float rect[4] = {0.2f, 0.2f, 0.8f, 0.8f};
  cv_segmenting_roi_list_t rois{1, rect, 0, 0, 0, 0, nullptr};
  ASSERT_EQ(cv_common_segmenting_process_bbox(g.h, &bgr.image, &rois, nullptr, &maps, &count, &bbox), 0);
  cv_common_segmenting_release_maps(maps, count);
  cv_common_segmenting_release_bbox(&bbox);
  // The flag is checked after the run that succeeded, which is the state the last call depends on.
  EXPECT_NE(g.seg()->m_flags & SEG_FLAG_KEYPOINT_GUIDANCE, 0u);
  EXPECT_EQ(cv_common_segmenting_process(g.h, &bgr.image, nullptr, nullptr, &maps, &count, nullptr), -1);
}

TEST(SegmentingApi, NameWordsSetInputAndStatistics) {
  ScriptSquare();
  Handle nv21("M_Segment_Sky_NV21");
  ASSERT_EQ(nv21.code, 0);
  // The NV21 word in the model name sets the input flag, and the Sky word turns on colour
  // statistics. The Hair model at the end has neither word and gets neither setting.
  EXPECT_EQ(nv21.seg()->m_flags & SEG_FLAG_NV21_INPUT, SEG_FLAG_NV21_INPUT);
  EXPECT_TRUE(nv21.seg()->m_net_params_list[0].color_stat);
  // A pushed flags word drops the input bit; the plain entry puts it back.
  cv_segmenting_param_t p{};
  // A field is taken only when its matching set word is nonzero; the rest of the zeroed record is
  // ignored.
  p.flags_set = 1;
  p.flags = SEG_FLAG_BYTE_OUTPUT;
  ASSERT_EQ(cv_common_segmenting_set_param(nv21.h, &p), 0);
  // The pushed word replaces all the flags; it is not merged with the old ones. That is why the
  // input bit is missing until the next process call.
  EXPECT_EQ(nv21.seg()->m_flags, static_cast<uint32_t>(SEG_FLAG_BYTE_OUTPUT));
  ApiFrame f = Nv21Frame(64, 48);
  cv_image_t** maps = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_segmenting_process(nv21.h, &f.image, nullptr, nullptr, &maps, &count, nullptr), 0);
  EXPECT_EQ(nv21.seg()->m_flags, static_cast<uint32_t>(SEG_FLAG_BYTE_OUTPUT | SEG_FLAG_NV21_INPUT));
  ASSERT_EQ(count, 1);
  // The byte output flag changes the map format from GRAYF32 to GRAY8, so a reader must check the
  // format before casting the data.
  EXPECT_EQ(maps[0]->pixel_format, CV_PIX_FMT_GRAY8);
  cv_common_segmenting_release_maps(maps, count);
  // The sky kind reads the histogram of the segmented colours.
  float hist[1024];
  ASSERT_EQ(cv_common_segmenting_get_histogram(nv21.h, hist), 0);
  // Zero or more means colours were gathered; -1 marks statistics that hold nothing.
  EXPECT_GE(hist[0], 0.0f);
  // A reset forgets them, and so does a frame the engine cannot read.
  ASSERT_EQ(cv_common_segmenting_reset(nv21.h), 0);
  ASSERT_EQ(cv_common_segmenting_get_histogram(nv21.h, hist), 0);
  EXPECT_EQ(hist[0], -1.0f);
  // The histogram is filled again after the reset, so the -1 checked below must come from the bad
  // frame and not from the reset.
  ASSERT_EQ(cv_common_segmenting_process(nv21.h, &f.image, nullptr, nullptr, &maps, &count, nullptr), 0);
  cv_common_segmenting_release_maps(maps, count);
  ASSERT_EQ(cv_common_segmenting_get_histogram(nv21.h, hist), 0);
  ASSERT_GE(hist[0], 0.0f);
  // Rows shorter than the frame: the engine reads no colours of it, and
  // those of the frame before are not this frame's.
  ApiFrame short_rows = Nv21Frame(64, 48);
  // 32 bytes a row is half of what a 64-pixel luma row needs. The buffer itself stays full size.
  short_rows.image.stride = 32;
  maps = nullptr;
  count = 0;
  // The return code is left unchecked because only the statistics matter here. That is why maps
  // and count are cleared first and the release is guarded.
  cv_common_segmenting_process(nv21.h, &short_rows.image, nullptr, nullptr, &maps, &count, nullptr);
  cv_common_segmenting_release_maps(maps, maps != nullptr ? count : 0);
  ASSERT_EQ(cv_common_segmenting_get_histogram(nv21.h, hist), 0);
  EXPECT_EQ(hist[0], -1.0f);

  Handle plain("M_Segment_Hair");
  EXPECT_EQ(plain.seg()->m_flags & SEG_FLAG_NV21_INPUT, 0u);
  EXPECT_FALSE(plain.seg()->m_net_params_list[0].color_stat);
}

TEST(SegmentingApi, ParametersRoundTrip) {
  Handle h("M_Segment_Person",
           R"({"width": 33, "height": 33, "output_name": ["seg"]})");
  ASSERT_EQ(h.code, 0);
  GenSeg* g = h.seg();
  // With two documents in the list, the loop at the end can show that set_param writes to each of
  // them and not just to the active one.
  g->m_seg_params_list.push_back(g->m_seg_params_list[0]);  // a second document
  cv_segmenting_param_t before{};
  ASSERT_EQ(cv_common_segmenting_get_param(h.h, &before), 0);
  // Nothing selected: nothing changes.
  cv_segmenting_param_t p{};
  std::memset(&p, 0, sizeof p);
  // The value is given but its set word stays 0, so the engine must ignore it.
  p.threshold_high = 123;
  ASSERT_EQ(cv_common_segmenting_set_param(h.h, &p), 0);
  cv_segmenting_param_t after{};
  ASSERT_EQ(cv_common_segmenting_get_param(h.h, &after), 0);
  // Comparing whole records works because both start zeroed and get_param leaves the set words
  // alone.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

  p = cv_segmenting_param_t{};
  // The engine keeps the negative reciprocal: 2 is stored as -1/2 = -0.5, and get_param turns it
  // back into 2.
  p.prob_temperature = 2;
  p.prob_temperature_set = 1;
  p.hole_reducing_param = 0.5f;
  p.hole_reducing_param_set = 1;
  p.spatial_kernel = 4;  // even: the box filters refuse it
  p.spatial_kernel_set = 1;
  // Unlike the refused values around it, a negative length is accepted and clamped, so it reads
  // back as 0.
  p.post_length = -3;
  p.post_length_set = 1;
  p.crf_band_box = -3;  // no box: refused
  p.crf_band_box_set = 1;
  // Any nonzero flag is normalised, so 7 reads back as 1.
  p.crf_flag = 7;
  p.crf_flag_set = 1;
  // Each CRF setting carries its own set word beside the value, whereas one set word covers the
  // whole facerect_coeff array below.
  p.crf_settings[10] = {9.5f, 1};
  p.facerect_coeff[0] = 3;
  p.facerect_coeff_set = 1;
  ASSERT_EQ(cv_common_segmenting_set_param(h.h, &p), 0);
  cv_segmenting_param_t r{};
  r.threshold_high_set = 55;  // is-set words are not written
  ASSERT_EQ(cv_common_segmenting_get_param(h.h, &r), 0);
  EXPECT_EQ(r.threshold_high_set, 55);
  EXPECT_FLOAT_EQ(r.prob_temperature, 2.0f);
  EXPECT_FLOAT_EQ(g->m_seg_params.prob_temperature, -0.5f);
  EXPECT_EQ(r.hole_reducing_param, 0.5f);
  EXPECT_EQ(r.deflickering_param, before.deflickering_param);
  // A refused value leaves the earlier setting in place, and the other fields of the same call
  // still take effect.
  EXPECT_EQ(r.spatial_kernel, before.spatial_kernel);
  EXPECT_EQ(r.post_length, 0);
  EXPECT_EQ(r.crf_band_box, before.crf_band_box);
  EXPECT_EQ(r.crf_flag, 1);
  EXPECT_EQ(r.crf_settings[10].value, 9.5f);
  EXPECT_EQ(r.facerect_coeff[0], 3.0f);
  for (const GenSegPostParam& doc : g->m_seg_params_list) {
    EXPECT_EQ(doc.hole_reducing_param, 0.5f);
    EXPECT_EQ(doc.facerect_coeff[0], 3.0f);
  }
}

TEST(SegmentingApi, MapsRegionAndStatistics) {
  // Each channel becomes its own map, so three channels give a count of 3, with values one apart
  // to show that the order is kept.
  ScriptSquare(3);
  Handle h("M_Segment_Person");
  ASSERT_EQ(h.code, 0);
  ApiFrame bgr = BgrFrame(64, 48);
  float region[4] = {0, 0, 1, 1}, score = -1;
  cv_image_t** maps = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_segmenting_process(h.h, &bgr.image, nullptr, &score, &maps, &count, region), 0);
  ASSERT_EQ(count, 3);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(maps[k]->pixel_format, CV_PIX_FMT_GRAYF32);
    ASSERT_EQ(maps[k]->width, 64);
    ASSERT_EQ(maps[k]->height, 48);
    const float* m = reinterpret_cast<const float*>(maps[k]->data);
    // Maps come back at frame size, 64 x 48, not at the network's 33 x 33. Row 24, column 32 is
    // the frame's middle and falls inside the square; element 0 is a corner, well outside it.
    EXPECT_FLOAT_EQ(m[24 * 64 + 32], 5.0f + k);
    EXPECT_FLOAT_EQ(m[0], -5.0f + k);
  }
  // The region comes back as the one the engine used: the whole frame first,
  // then the region tracked around the square.
  EXPECT_EQ(region[0], 0.0f);
  EXPECT_EQ(region[2], 1.0f);
  {
    // A fresh handle starts without tracking history, and the new script reaches only this one.
    // The outer handle keeps its three-channel script and its maps, which are used again below.
    ScriptSquare(1);
    Handle one("M_Segment_Person");
    cv_image_t** m1 = nullptr;
    int n1 = 0;
    // Two frames are needed: the first runs on the whole frame and finds the square, and the
    // second uses the region tracked from it. The region left after the loop is therefore the
    // second frame's.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(cv_common_segmenting_process(one.h, &bgr.image, nullptr, nullptr, &m1, &n1, region), 0);
      cv_common_segmenting_release_maps(m1, n1);
    }
    EXPECT_GT(region[0], 0.0f);
    EXPECT_LT(region[2], 1.0f);
  }
  float high = 0, low = 0;
  EXPECT_EQ(cv_common_segmenting_get_threshold(h.h, &high, &low), 0);
  EXPECT_EQ(high, h.seg()->m_seg_params.threshold_high);
  // The post-process entry never writes its region argument.
  const float kept[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  // The region passed in differs from the whole frame, so a write of either the default or a
  // tracked region would show up in the comparison.
  float post_region[4];
  std::memcpy(post_region, kept, sizeof kept);
  EXPECT_EQ(cv_common_segmenting_post_process(h.h, &bgr.image, maps, count, post_region, nullptr), 0);
  EXPECT_EQ(std::memcmp(post_region, kept, sizeof kept), 0);
  // The maps are released only now because the post-process call above still takes them as input.
  cv_common_segmenting_release_maps(maps, count);

  ASSERT_EQ(cv_common_segmenting_reset(h.h), 0);
  float mean[3], hist[1024];
  ASSERT_EQ(cv_common_segmenting_get_mean_color(h.h, mean), 0);
  ASSERT_EQ(cv_common_segmenting_get_histogram(h.h, hist), 0);
  // After a reset the mean colour and all 1024 histogram entries read -1, the same marker used
  // when no frame has been measured.
  EXPECT_EQ(mean[0], -1.0f);
  EXPECT_EQ(mean[2], -1.0f);
  for (float v : hist) ASSERT_EQ(v, -1.0f);
}

TEST(SegmentingApi, EmptyOutputsAndThrowingNetworks) {
  // No channels: success, no maps.
  seg_test::SetScript([](const ShadowBlob&, int) {
    // A null fill function is fine because zero channels leave MakeBlob nothing to fill.
    return std::map<std::string, ShadowBlob>{{"seg", seg_test::MakeBlob(1, 0, 33, 33, nullptr)}};
  });
  Handle h("M_Segment_Person");
  ASSERT_EQ(h.code, 0);
  ApiFrame bgr = BgrFrame(64, 48);
  cv_image_t** maps = nullptr;
  int count = -1;
  ASSERT_EQ(cv_common_segmenting_process(h.h, &bgr.image, nullptr, nullptr, &maps, &count, nullptr), 0);
  // The count started at -1, so 0 shows that the call wrote it.
  EXPECT_EQ(count, 0);
  cv_common_segmenting_release_maps(maps, count);
  // An output the network does not have throws inside the engine: -4.
  seg_test::SetScript([](const ShadowBlob&, int) { return std::map<std::string, ShadowBlob>{}; });
  Handle missing("M_Segment_Person");
  float region[4] = {0, 0, 1, 1};
  // Cleared first, so the null check after the call shows that a failed run hands back no array.
  maps = nullptr;
  EXPECT_EQ(cv_common_segmenting_process(missing.h, &bgr.image, nullptr, nullptr, &maps, &count, region), -4);
  EXPECT_EQ(maps, nullptr);
}

// Colour refinement on single pixels, against values worked out by hand.
TEST(SegmentingApi, ColorRefine) {
  auto image = [](int b, int g, int r) {
    ApiFrame f = BgrFrame(1, 1);
    // Assigning to the vector may replace its storage, so the image pointer is set again
    // afterwards.
    f.bytes = {static_cast<unsigned char>(b), static_cast<unsigned char>(g), static_cast<unsigned char>(r)};
    f.image.data = f.bytes.data();
    return f;
  };
  // The mask wraps the caller's float without copying it, so the refined value appears in that
  // variable, and each call needs a variable holding a fresh input.
  auto mask_of = [](float* v) {
    cv_image_t m{};
    m.data = reinterpret_cast<unsigned char*>(v);
    m.pixel_format = CV_PIX_FMT_GRAYF32;
    m.width = m.height = 1;
    m.stride = 4;
    return m;
  };
  // Mode 1 takes four histograms of 256 bins, 1024 floats in all. Blue starts at 0 and luma at
  // 768, as the dark-pixel case below uses them.
  std::vector<float> stats(1024, -1.0f);
  ApiFrame img = image(100, 100, 100), ov = image(200, 0, 50), dst = image(0, 0, 0);
  // Statistics without counts become 1.0; darkB = darkY = 0, so only the ramp
  // and the strength shape the mask.
  float a = 0.5f, hi = 0.8f, lo = 0.2f;
  cv_image_t m = mask_of(&a);
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), &ov.image, &img.image, &m, 1, &hi, &lo,
                                              nullptr, 0.5f, &dst.image), 0);
  // The call rewrites the statistics in place, so the next calls with this buffer start from 1.0
  // and not from -1.
  EXPECT_EQ(stats[0], 1.0f);
  EXPECT_EQ(stats[1023], 1.0f);
  // The ramp gives 0.3 / 0.6 = 0.5, and strength 0.5 halves it to about 0.25.
  const float F = (0.5f - 0.2f) / (0.8f - 0.2f) * 0.5f;
  EXPECT_EQ(a, F);
  const int ov_bytes[3] = {200, 0, 50};
  // The blend is truncated, not rounded: red is 100 * 0.75 + 50 * 0.25 = 87.5 and is stored as 87.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.bytes[k], static_cast<int>(100 * (1.0f - F) + F * ov_bytes[k]));
  // Below 0.01 nothing changes; equal ramp ends make a step.
  float tiny = 0.005f, at = 0.4f;
  m = mask_of(&tiny);
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), nullptr, &img.image, &m, 1, &hi, &lo,
                                              nullptr, 1.0f, nullptr), 0);
  EXPECT_EQ(tiny, 0.005f);
  // 0.01 itself is shaped; a low end below 0 counts as 0.
  float edge = 0.01f, quarter = 0.25f, neg = -0.5f, half = 0.5f;
  m = mask_of(&edge);
  // Null ramp ends skip the ramp, so only the strength applies: 0.01 * 0.5 = 0.005.
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), nullptr, &img.image, &m, 1, nullptr, nullptr,
                                              nullptr, 0.5f, nullptr), 0);
  EXPECT_EQ(edge, 0.01f * 0.5f);
  m = mask_of(&quarter);
  // With the low end raised from -0.5 to 0 the ramp gives 0.25 / 0.5 = 0.5. Left at -0.5 it would
  // give 0.75 / 1 = 0.75, so the result tells the two apart.
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), nullptr, &img.image, &m, 1, &half, &neg,
                                              nullptr, 1.0f, nullptr), 0);
  EXPECT_EQ(quarter, 0.5f);
  float eq = 0.4f;
  m = mask_of(&at);
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), nullptr, &img.image, &m, 1, &eq, &eq,
                                              nullptr, 1.0f, nullptr), 0);
  // The mask equals both ramp ends and still becomes 1, so the step includes its threshold and the
  // zero-width ramp is not divided by.
  EXPECT_EQ(at, 1.0f);
  // Dark pixels are damped by the histogram's dark end: the blue histogram
  // starts at bin 150 (bin 100 holds only a fifth of the peak), the luma
  // histogram at 200.
  std::fill(stats.begin(), stats.end(), 0.0f);
  stats[100] = 2;
  stats[150] = 10;
  stats[768 + 200] = 10;
  float c = 1.0f;
  ApiFrame dark = image(50, 100, 100);  // Y = (58700 + 5700 + 29900 + 500) / 1000 = 94
  m = mask_of(&c);
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), nullptr, &dark.image, &m, 1, nullptr, nullptr,
                                              nullptr, 1.0f, nullptr), 0);
  // Blue 50 against 150 gives 1/3 and luma 94 against 200 gives 0.47, so a full mask drops to
  // about 0.157. The two factors multiply.
  EXPECT_EQ(c, 1.0f * 1.0f * (50.0f / 150) * (94.0f / 200));

  // Recolouring: M = 100 above the overlay's peak 50 scales it; a black
  // overlay adds nothing; mask 0 copies the image.
  std::vector<float> mean = {40, 100, 60};
  ApiFrame ov2 = image(50, 25, 0), black = image(0, 0, 0), out = image(1, 1, 1);
  float c1 = 1.0f;
  m = mask_of(&c1);
  ASSERT_EQ(cv_common_segmenting_color_refine(mean.data(), &ov2.image, &img.image, &m, 0, nullptr,
                                              nullptr, nullptr, 1.0f, &out.image), 0);
  // X = (100, 50, 0); S = (65025 - (255 - X)(155)) * 0.003921569.
  for (int k = 0; k < 3; ++k) {
    const float X = k == 0 ? 100.0f : (k == 1 ? 50.0f : 0.0f);
    // This is a screen blend of X over a base of 100: 155 is 255 - 100, 65025 is 255 * 255, and
    // the factor is about 1/255. For X = 100 it gives 41000 / 255 = 160.8, stored as 160.
    const float S = (65025.0f - (255.0f - X) * 155.0f) * 0.003921569f;
    EXPECT_EQ(out.bytes[k], static_cast<int>(0.0f * 100 + 1.0f * S)) << k;
  }
  // A mask of 0.5 blends half way and scales the overlay by 0.2 * 0.5 + 0.8.
  float c5 = 0.5f;
  m = mask_of(&c5);
  ASSERT_EQ(cv_common_segmenting_color_refine(mean.data(), &ov2.image, &img.image, &m, 0, nullptr,
                                              nullptr, nullptr, 1.0f, &out.image), 0);
  for (int k = 0; k < 3; ++k) {
    // The factor is 0.9, so blue X is 90 and S is about 154.7. Blended half and half with 100 that
    // is 127.35, stored as 127.
    const float X = (k == 0 ? 100.0f : (k == 1 ? 50.0f : 0.0f)) * 0.9f;
    const float S = (65025.0f - (255.0f - X) * 155.0f) * 0.003921569f;
    EXPECT_EQ(out.bytes[k], static_cast<int>(0.5f * 100 + 0.5f * S)) << k;
  }
  m = mask_of(&c1);
  ASSERT_EQ(cv_common_segmenting_color_refine(mean.data(), &black.image, &img.image, &m, 0, nullptr,
                                              nullptr, nullptr, 1.0f, &out.image), 0);
  EXPECT_EQ(out.bytes[0], 100);  // screen with black: the base itself
  float zero = 0.0f;
  m = mask_of(&zero);
  ASSERT_EQ(cv_common_segmenting_color_refine(mean.data(), &ov2.image, &dark.image, &m, 0, nullptr,
                                              nullptr, nullptr, 1.0f, &out.image), 0);
  // out held 100 from the call before, so 50 can only be the blue of the dark image copied
  // through.
  EXPECT_EQ(out.bytes[0], 50);
  // Caller errors: mode 0 without dst, images unlike the mask.
  ApiFrame big = BgrFrame(2, 2);
  EXPECT_EQ(cv_common_segmenting_color_refine(mean.data(), &ov2.image, &img.image, &m, 0, nullptr,
                                              nullptr, nullptr, 1.0f, nullptr), -1);
  // Mode 1 accepts a null dst, as the calls above show, so the refusal here comes from the 2 x 2
  // image against a 1 x 1 mask.
  EXPECT_EQ(cv_common_segmenting_color_refine(mean.data(), &ov2.image, &big.image, &m, 1, nullptr,
                                              nullptr, nullptr, 1.0f, nullptr), -1);
  // Strength above 1 saturates the blend instead of wrapping.
  std::fill(stats.begin(), stats.end(), 1.0f);
  float full = 1.0f;
  ApiFrame white = image(255, 255, 255), bright = image(10, 10, 10);
  m = mask_of(&full);
  ASSERT_EQ(cv_common_segmenting_color_refine(stats.data(), &white.image, &bright.image, &m, 1, nullptr,
                                              nullptr, nullptr, 3.0f, &out.image), 0);
  // Without a limit the blend would be 10 * (1 - 3) + 3 * 255 = 745, whose low byte is 233.
  // Getting 255 therefore shows saturation and not wrapping.
  EXPECT_EQ(out.bytes[0], 255);
}

}  // namespace
