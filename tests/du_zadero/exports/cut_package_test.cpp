// A converted model package copied part-way (a failed download, a full
// disk) reaches every package-taking family by path, by buffer and as a
// package nested inside a whole one: each refuses it with the
// invalid-format code and a line that says the package is cut short, not
// that it lacks the members it lost; a whole package holding a cut part is
// said to hold a damaged part.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "du_zadero_animal_face.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_human_action.h"

namespace {

#ifdef DZ_REAL_MODELS_DIR
// A file that cannot be opened gives an empty string, not an error; the size checks at the start
// of the test catch that.
std::string ReadModel(const char* name) {
  std::ifstream in(std::string(DZ_REAL_MODELS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The archive with member `name`'s data cut to `keep` bytes, its header
// (size field and checksum) saying so: a whole outer package around a cut
// nested one.
std::string WithMemberCut(const std::string& tar, const std::string& name, size_t keep) {
  // Walks the archive header by header. The zero blocks that end a tar read as size 0, so the walk
  // steps over them 512 bytes at a time until no whole header is left.
  for (size_t p = 0; p + 512 <= tar.size();) {
    // The size is octal text in a 12-byte field at offset 124; the substr copy gives strtoull a
    // terminated string to read.
    const size_t size = std::strtoull(tar.substr(p + 124, 12).c_str(), nullptr, 8);
    // Member data is padded to whole 512-byte blocks: a size of 1000000 rounds up to 1954 blocks,
    // so the next header lies 512 + 1000448 bytes on.
    const size_t next = p + 512 + (size + 511) / 512 * 512;
    // The comparison takes in the terminating NUL, so a longer member name that merely begins with
    // `name` does not match.
    if (tar.compare(p, name.size() + 1, name.c_str(), name.size() + 1) == 0) {
      std::string header = tar.substr(p, 512);
      // Eleven octal digits and the NUL fill the field exactly: 1000000 becomes 00003641100.
      std::snprintf(&header[124], 12, "%011zo", keep);
      // A tar checksum is summed with its own field read as eight spaces, so the new size must
      // already be in place and the field blanked before the loop.
      std::memset(&header[148], ' ', 8);
      unsigned sum = 0;
      for (unsigned char c : header) sum += c;
      // Six digits and a NUL overwrite seven of the eight spaces; the last space stays, as tar
      // writers leave it.
      std::snprintf(&header[148], 8, "%06o", sum);
      // The kept bytes are padded back to a block boundary so that the following headers stay
      // aligned: 1000000 leaves 64 bytes in its last block, so 448 zeros follow. The outer % 512
      // turns a padding of 512 into none. `keep` must not exceed the member's size, or bytes of
      // the next member would be taken in.
      return tar.substr(0, p) + header + tar.substr(p + 512, keep) +
             std::string((512 - keep % 512) % 512, '\0') + tar.substr(next);
    }
    p = next;
  }
  // The caller still gets a usable archive, but the test is already marked as failed.
  ADD_FAILURE() << "no member " << name;
  return tar;
}

struct TempModel {
  // mkstemp writes the final name over the X's, so the template has to be a local array and is
  // copied to path only afterwards.
  explicit TempModel(const std::string& bytes) {
    char name[] = "/tmp/dz_cut_XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    const bool written =
        fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) close(fd);
    if (!written) ADD_FAILURE() << "cannot write " << path;
  }
  ~TempModel() { unlink(path.c_str()); }
  std::string path;
};

// The pointer borrows the string's storage: the string must outlive the call and stay unchanged
// during it.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
int Length(const std::string& s) { return static_cast<int>(s.size()); }

// The step's code on a handle made without a model.
template <typename Handle, typename Create, typename Destroy>
int OnEmptyHandle(Create create, Destroy destroy, const std::function<int(Handle)>& step) {
  Handle h = nullptr;
  // -1000 says that the empty handle itself could not be made and the step never ran.
  if (create(nullptr, 0, &h) != 0) return -1000;
  const int rc = step(h);
  destroy(h);
  return rc;
}
#endif

TEST(CutPackage, EveryFamilyAndRouteSaysSo) {
#ifndef DZ_REAL_MODELS_DIR
  GTEST_SKIP() << "built without the converted networks";
#else
  const std::string face = ReadModel("face_video.model");
  const std::string hand = ReadModel("hand_video.model");
  const std::string attribute = ReadModel("face_attribute.model");
  // Stops here when a model could not be read, before anything is cut from an empty string.
  ASSERT_GT(face.size(), 2048u);
  ASSERT_GT(hand.size(), 2048u);
  ASSERT_GT(attribute.size(), 2048u);
  // Half of each: inside a member's data.
  const std::string face_cut = face.substr(0, face.size() / 2);
  const std::string attribute_cut = attribute.substr(0, attribute.size() / 2);
  // Only the inner package is short; the outer archive stays consistent, so the refusal has to
  // come from opening the part. The cut must fall inside align/model.bin, the member the expected
  // line names.
  const std::string nested = WithMemberCut(face, "face_align.model", 1000000);
  const std::string hand_nested = WithMemberCut(hand, "hand_track.model", 7000000);
  // The routes capture these by reference and read the paths only when they run, so the files must
  // live until the loop ends.
  const TempModel face_file(face_cut), attribute_file(attribute_cut), nested_file(nested);
  // Starts after the package's own name, so one text serves the path and the buffer routes.
  const char* const kOuter = "is cut short: member \"face_align.model\"";
  const char* const kNested = "model package face_align.model is cut short: member \"align/model.bin\"";
  const char* const kAttribute = "is cut short: member \"model/model.bin\"";
  // Ends before the member's name, so the test does not fix which member of the hand package the
  // cut hits.
  const char* const kHandNested = "model package hand_track.model is cut short: member";
  const char* const kFaceDamaged =
      "failed to open face_align.model in model package M_Tavemio_Face_Video_open (-8): the "
      "package holds the part but it is damaged";
  const char* const kHandDamaged = "failed to open hand_track.model in model package";

  using Open = std::function<int()>;
  const auto human_add = [](std::function<int(du_zadero_handle_t)> add) {
    return OnEmptyHandle<du_zadero_handle_t>(du_zadero_human_action_create,
                                             du_zadero_human_action_destroy, add);
  };
  // h starts null so that destroy never receives an indeterminate pointer when a failing create
  // leaves it unwritten.
  const auto human_create = [](std::function<int(du_zadero_handle_t*)> create) {
    du_zadero_handle_t h = nullptr;
    const int rc = create(&h);
    du_zadero_human_action_destroy(h);
    return rc;
  };
  const auto animal_add = [](std::function<int(du_zadero_animal_face_handle_t)> add) {
    return OnEmptyHandle<du_zadero_animal_face_handle_t>(du_zadero_tracker_animal_face_create,
                                                         du_zadero_tracker_animal_face_destroy, add);
  };
  // line: the package layer's line; logged: the library's (null: any).
  const struct Route {
    const char* what;
    // Held as a function so that the call runs inside the output capture, not while the table is
    // built.
    Open open;
    // Looked for on stderr, while `logged` is looked for on stdout.
    const char* line;
    const char* logged = nullptr;
  } routes[] = {
      {"human action create", [&] { return human_create([&](du_zadero_handle_t* h) {
         return du_zadero_human_action_create(face_file.path.c_str(), 0, h); }); }, kOuter},
      {"human action create from buffer", [&] { return human_create([&](du_zadero_handle_t* h) {
         return du_zadero_human_action_create_from_buffer(Bytes(face_cut), Length(face_cut), 0, h); }); },
       kOuter},
      {"human action create with sub models", [&] { return human_create([&](du_zadero_handle_t* h) {
         const char* paths[] = {face_file.path.c_str()};
         return du_zadero_human_action_create_with_sub_models(paths, 1, 0, h); }); }, kOuter},
      {"human action add", [&] { return human_add([&](du_zadero_handle_t h) {
         return du_zadero_human_action_add_sub_model(h, face_file.path.c_str()); }); }, kOuter},
      {"human action add from buffer", [&] { return human_add([&](du_zadero_handle_t h) {
         return du_zadero_human_action_add_sub_model_from_buffer(h, Bytes(face_cut), Length(face_cut)); }); },
       kOuter},
      {"human action add, nested", [&] { return human_add([&](du_zadero_handle_t h) {
         return du_zadero_human_action_add_sub_model(h, nested_file.path.c_str()); }); }, kNested,
       kFaceDamaged},
      {"human action add from buffer, nested", [&] { return human_add([&](du_zadero_handle_t h) {
         return du_zadero_human_action_add_sub_model_from_buffer(h, Bytes(nested), Length(nested)); }); },
       kNested, kFaceDamaged},
      {"human action add from buffer, nested hand", [&] { return human_add([&](du_zadero_handle_t h) {
         return du_zadero_human_action_add_sub_model_from_buffer(h, Bytes(hand_nested), Length(hand_nested)); }); },
       kHandNested, kHandDamaged},
      {"face attribute create", [&] {
         du_zadero_handle_t h = nullptr;
         const int rc = du_zadero_face_attribute_create(attribute_file.path.c_str(), &h);
         du_zadero_face_attribute_destroy(h);
         return rc; }, kAttribute},
      {"face attribute create from buffer", [&] {
         du_zadero_handle_t h = nullptr;
         const int rc = du_zadero_face_attribute_create_from_buffer(Bytes(attribute_cut), Length(attribute_cut), &h);
         du_zadero_face_attribute_destroy(h);
         return rc; }, kAttribute},
      {"animal face create", [&] {
         // This family gets the cut face package too, so the same member must be named as on the
         // human action routes.
         du_zadero_animal_face_handle_t h = nullptr;
         const int rc = du_zadero_tracker_animal_face_create(face_file.path.c_str(), 0, &h);
         du_zadero_tracker_animal_face_destroy(h);
         return rc; }, kOuter},
      {"animal face create from buffer", [&] {
         du_zadero_animal_face_handle_t h = nullptr;
         const int rc = du_zadero_tracker_animal_face_create_from_buffer(Bytes(face_cut), Length(face_cut), 0, &h);
         du_zadero_tracker_animal_face_destroy(h);
         return rc; }, kOuter},
      {"animal face add", [&] { return animal_add([&](du_zadero_animal_face_handle_t h) {
         return du_zadero_tracker_animal_face_add_sub_model(h, face_file.path.c_str()); }); }, kOuter},
      {"animal face add from buffer", [&] { return animal_add([&](du_zadero_animal_face_handle_t h) {
         return du_zadero_tracker_animal_face_add_sub_model_from_buffer(h, Bytes(face_cut), Length(face_cut)); }); },
       kOuter},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    // Both captures start right before the call and are read back before the checks, so the
    // failure messages of the checks are not swallowed.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int rc = r.open();
    // Pushes text still buffered by stdio into the capture before it is read.
    std::fflush(stdout);
    const std::string logged = testing::internal::GetCapturedStdout();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, DU_ZADERO_E_INVALID_FILE_FORMAT);
    EXPECT_NE(log.find(r.line), std::string::npos) << log;
    // Checked on every route, also where no library line is given: a cut package must not be
    // reported as one that never had the part.
    EXPECT_EQ(logged.find("lacks a part"), std::string::npos) << logged;
    if (r.logged != nullptr) {
      EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
    }
  }
#endif
}

}  // namespace
