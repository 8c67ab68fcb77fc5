/*
 * Detects the faces on one still picture and leaves the caller with copies that outlive the
 * detector. StartFaceDemo lets the photo start-up fill in the picture and the models folder, then
 * hands both to FindDemoFace, which creates a handle, detects once, copies the faces and destroys
 * the handle. A detected record points at arrays held elsewhere, so Keep (for the target) and
 * KeepOther (for the rest) copy the points and aim the new record at storage inside the DemoFace.
 */
#include "demo_face.h"

#include <algorithm>
#include <cstdio>

namespace {

// The face's arrays copied into the demo face, which the record then points
// into; false unless every array the demos draw with is there.
bool Keep(const du_zadero_face_t& found, DemoFace& out) {
  // The counts must equal the sizes DemoFace gives its vectors (134, 38 and 2), so the copies
  // below fill them exactly. A face that came with 0 eyeball centres is refused here, before
  // anything in `out` changes.
  if (found.extra_face_points_count != static_cast<int>(out.extra.size()) ||
      found.eyeball_contour_points_count != static_cast<int>(out.contour.size()) ||
      found.eyeball_center_points_count != static_cast<int>(out.centres.size()))
    return false;
  std::copy_n(found.p_extra_face_points, out.extra.size(), out.extra.begin());
  std::copy_n(found.p_eyeball_contour, out.contour.size(), out.contour.begin());
  std::copy_n(found.p_eyeball_center, out.centres.size(), out.centres.begin());
  du_zadero_face_t& face = out.face;
  // Cleared first, so a field not copied below stays zero or null instead of still pointing into
  // the detector's result.
  face = du_zadero_face_t{};
  face.face106 = found.face106;
  face.left_eyeball_score = found.left_eyeball_score;
  face.right_eyeball_score = found.right_eyeball_score;
  // From here on the record depends on these vectors' storage: resizing one of them later would
  // leave its pointer dangling.
  face.p_extra_face_points = out.extra.data();
  face.extra_face_points_count = static_cast<int>(out.extra.size());
  face.p_eyeball_contour = out.contour.data();
  face.eyeball_contour_points_count = static_cast<int>(out.contour.size());
  face.p_eyeball_center = out.centres.data();
  face.eyeball_center_points_count = static_cast<int>(out.centres.size());
  const gx_rect_t& r = found.face106.rect;
  out.box = r;
  return true;
}

// Another face's record, its arrays copied into `arrays` (whose inner
// vectors keep their storage when the outer one grows).
du_zadero_face_t KeepOther(const du_zadero_face_t& found, std::vector<std::vector<gx_pointf_t>>& arrays) {
  du_zadero_face_t face{};
  face.face106 = found.face106;
  face.left_eyeball_score = found.left_eyeball_score;
  face.right_eyeball_score = found.right_eyeball_score;
  auto copy = [&arrays](const gx_pointf_t* p, int n, gx_pointf_t** to, int* count) {
    // A missing array adds nothing to `arrays` and leaves a null pointer with count 0 in the
    // record. A face therefore adds from 0 to 3 entries, and a position in `arrays` does not tell
    // which face it belongs to.
    if (!p || n <= 0) return;
    arrays.emplace_back(p, p + n);
    *to = arrays.back().data();
    *count = n;
  };
  copy(found.p_extra_face_points, found.extra_face_points_count, &face.p_extra_face_points,
       &face.extra_face_points_count);
  copy(found.p_eyeball_contour, found.eyeball_contour_points_count, &face.p_eyeball_contour,
       &face.eyeball_contour_points_count);
  copy(found.p_eyeball_center, found.eyeball_center_points_count, &face.p_eyeball_center,
       &face.eyeball_center_points_count);
  return face;
}

}  // namespace

bool FindDemoFace(Demo& demo, const std::string& models, const std::vector<unsigned char>& photo,
                  int W, int H, DemoFace& out, const std::string& picture) {
  // Checked before a handle exists, so this return has nothing to release.
  const std::string error = ModelsProblem(models, {"face_video.model", "face_advanced_video.model"});
  if (!error.empty()) {
    std::fprintf(stderr, "%s", error.c_str());
    return false;
  }
  // A still picture: image mode. The face package tracks 106 points, the
  // advanced one all 282 with the extra points and eyeballs.
  const std::string face = models + "/face_video.model",
                    advanced = models + "/face_advanced_video.model";
  const char* packages[] = {face.c_str(), advanced.c_str()};
  du_zadero_handle_t handle = nullptr;
  if (!demo.Check(du_zadero_human_action_create_with_sub_models(packages, 2, 1u << 18, &handle),
                  "du_zadero_human_action_create_with_sub_models"))
    return false;
  const uint64_t wanted = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS |
                          DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  du_zadero_human_action_t result{};
  const int rc = du_zadero_human_action_detect(handle, photo.data(), GX_PIX_FMT_RGBA8888, W, H,
                                               W * 4, 0, wanted, &result);
  bool kept = false;
  // The outcome is kept instead of returned at once, so that a failed detection also reaches the
  // destroy call below.
  const bool detected = demo.Check(rc, "du_zadero_human_action_detect");
  if (detected && result.face_count == 0)
    std::fprintf(stderr, "no face found on %s: the face demos place everything on the face found there\n",
                 picture.c_str());
  if (detected && result.face_count > 0) {
    // The most confident face.
    const du_zadero_face_t* best =
        std::max_element(result.p_face, result.p_face + result.face_count,
                         [](const du_zadero_face_t& a, const du_zadero_face_t& b) {
                           // With equal scores the first face in the result wins.
                           return a.face106.score < b.face106.score;
                         });
    // Must come before `all` is filled, because its first entry is a copy of out.face and shares
    // the target's arrays with it.
    kept = Keep(*best, out);
    out.others.clear();
    out.all.assign(1, out.face);
    out.arrays.clear();
    // The target is told apart by address, not by score, so another face with the same score is
    // still listed. With three faces and the second one best, `others` holds the first and third,
    // and `all` holds the second, first, third: others[k] and all[k + 1] are the same face.
    for (int i = 0; i < result.face_count; ++i)
      if (&result.p_face[i] != best) {
        out.others.push_back(result.p_face[i].face106);
        out.all.push_back(KeepOther(result.p_face[i], out.arrays));
      }
  }
  // The faces in `result` are read for the last time above; afterwards only its count, a plain
  // value in the local struct, is used.
  du_zadero_human_action_destroy(handle);
  if (!kept) {
    if (detected && result.face_count > 0)
      std::fprintf(stderr, "the face found on %s came without its extra and eyeball points\n", picture.c_str());
    return false;
  }
  const gx_rect_t& b = out.box;
  std::printf("face at (%d, %d)-(%d, %d), score %.3f\n", b.left, b.top, b.right, b.bottom,
              out.face.face106.score);
  for (const du_zadero_106_t& other : out.others)
    std::printf("another face at (%d, %d)-(%d, %d), score %.3f\n", other.rect.left, other.rect.top,
                other.rect.right, other.rect.bottom, other.score);
  return true;
}

bool StartFaceDemo(int argc, char** argv, Demo& demo, std::vector<unsigned char>& rgba, int& width,
                   int& height, DemoFace& face) {
  std::string models;
  // The order matters: the start fills `models` and the picture, which the search then reads, and
  // a failed start skips the search.
  return StartPhotoDemo(argc, argv, DZ_DEMO_MODELS_DIR, demo, rgba, width, height, models) &&
         FindDemoFace(demo, models, rgba, width, height, face, PictureName(argc, argv));
}
