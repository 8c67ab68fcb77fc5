/*
 * Exercises the package manager from the outside: loading packages from archives, folders and
 * memory, reading files back, weighing preload lists against a memory budget, and releasing what
 * was loaded. Helpers build small archives on the fly, and the tests compare return codes, output
 * arguments and, for many refusals, the exact logged text. Codes are part of the contract: 0 is
 * success, -33 a name already taken, -8 a package that cannot be used. Each test starts with its
 * own manager, but the calls inside a test build on the state left by earlier ones, so their order
 * matters.
 */
#include "effect/package/zip_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "effect_package_kit.h"
#include "log_capture.h"
#include "package_writer.h"

namespace zip_manager_test {
namespace {

using dovoradad::PreloadList;
using dovoradad::ZipManager;
using dz_test::CapturedLog;
using dz_test::ErrorLine;
using dz_test::TempFolder;
using dz_test::ToBuffer;
using dz_test::ZipOf;
using Strings = std::vector<std::string>;

// Names a sticker type the parser accepts. An unknown word here would make loads that read the
// description fail with -32.
const std::string kDescription = R"({"stickerType":"2D"})";

// The description goes in as name/name.json because the package takes its name from an entry whose
// folder and stem agree. Other files are given relative to that folder: Package("dog", {{"a",
// "x"}}) holds dog/dog.json and dog/a.
std::string Package(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files = {}) {
  dz_test::Members members = {{name + "/" + name + ".json", kDescription}};
  for (const auto& file : files) members.push_back({name + "/" + file.first, file.second});
  return ZipOf(members);
}

// A model container: a model package whose first member name begins "GXEF".
std::string ModelContainer(const std::string& name) {
  // A tar archive starts with the name of its first member, so the pad member puts "GXEF" at byte
  // 0 of the buffer. It has to stay first.
  return dz_test::WriteTar({{"GXEF.pad", "x"},
                            {"meta.conf.bin", dz_test::MakeMeta(name).SerializePartialAsString()}});
}

TEST(ZipManagerLoad, FilesAndFolders) {
  ZipManager manager;
  TempFolder files;
  files.Write("renamed.zip", Package("cat_ears"));
  std::string name;
  ASSERT_EQ(manager.LoadPackageFromFile(files.path() + "/renamed.zip", name, -1.0f), 0);
  EXPECT_EQ(name, "cat_ears");  // the package's own name, not the file's stem
  EXPECT_TRUE(manager.HasPackage("cat_ears"));
  EXPECT_EQ(manager.GetFileList("cat_ears"), Strings{"cat_ears/cat_ears.json"});
  EXPECT_EQ(manager.GetPackageDescription("cat_ears").at("stickerType"), "2D");
  EXPECT_TRUE(manager.GetPackageDescription("nothing").empty());

  // The same file again: refused by its stem before it is read.
  files.Write("dog.zip", Package("dog"));
  ASSERT_EQ(manager.LoadPackageFromFile(files.path() + "/dog.zip", name, -1.0f), 0);
  std::string log = CapturedLog(
      [&] { EXPECT_EQ(manager.LoadPackageFromFile(files.path() + "/dog.zip", name, -1.0f), -33); });
  EXPECT_EQ(log, ErrorLine("same name with input package already loaded: dog"));

  // Another file naming the same package.
  dz_test::TempFile twin(Package("cat_ears"), ".zip");
  // This file's stem is not a loaded package, so the load passes the stem check and is refused
  // only once the name inside the archive is known. The code is the same -33, but the message
  // differs.
  log = CapturedLog([&] { EXPECT_EQ(manager.LoadPackageFromFile(twin.path(), name, -1.0f), -33); });
  EXPECT_EQ(log, ErrorLine("there is cat_ears in Manager."));

  log = CapturedLog([&] { EXPECT_EQ(manager.LoadPackageFromFile("/nonexistent/x.zip", name, -1.0f), -7); });
  EXPECT_EQ(log, ErrorLine("fail to read file /nonexistent/x.zip because No such file or directory\n") +
                     ErrorLine("load file failed: /nonexistent/x.zip"));
  dz_test::TempFile empty("", ".zip");
  // An empty file gives -3 although the budget is negative, so -3 does not by itself mean that a
  // package was too heavy. Bytes that are present but are no archive give -8, as below.
  EXPECT_EQ(manager.LoadPackageFromFile(empty.path(), name, -1.0f), -3);
  dz_test::TempFile junk("not a zip", ".zip");
  log = CapturedLog([&] { EXPECT_EQ(manager.LoadPackageFromFile(junk.path(), name, -1.0f), -8); });
  EXPECT_EQ(log, ErrorLine("mz_zip_reader_init_file() failed!\n") + ErrorLine("Load zip failed -8."));

  TempFolder root;
  root.Write("fold/fold.json", kDescription);
  root.Write("fold/a.png", "x");
  // The same call accepts a directory and loads it as a folder package, named after its last path
  // component.
  ASSERT_EQ(manager.LoadPackageFromFile(root.path() + "/fold", name, -1.0f), 0);
  EXPECT_EQ(name, "fold");
  EXPECT_EQ(manager.LoadFolderPackage(root.path() + "/fold", name, -1.0f), -33);
  // With a trailing slash nothing follows the last separator, so no package name can be taken from
  // the path. The result is -8, not the duplicate's -33.
  EXPECT_EQ(manager.LoadFolderPackage(root.path() + "/fold/", name, -1.0f), -8);
}

// A folder package named relative to the working folder is read later by
// the folder it named then: the application may change the working folder
// between its calls, and the files of the package are read after the load
// (by the workers, on request).
TEST(ZipManagerLoad, RelativeFolderIsReadWhereItWasNamed) {
  TempFolder root;
  root.Write("fold/fold.json", kDescription);
  root.Write("fold/a.png", "bytes of a");
  // The working folder belongs to the whole process. An open descriptor lets fchdir return to it
  // at the end, whatever chdir did in between.
  const int saved = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(saved, 0);
  for (const char* given : {"fold", "fold/", "./fold", "fold/."}) {
    // A new manager for each spelling, since all four name the package "fold" and a second load
    // into the same manager would be a duplicate.
    ZipManager manager;
    std::string name;
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    EXPECT_EQ(manager.LoadPackageFromFile(given, name, -1.0f), 0) << given;
    EXPECT_EQ(name, "fold") << given;
    // From here a relative "fold" no longer leads to the temporary folder, so the read below
    // succeeds only if the load kept a path independent of the working folder.
    ASSERT_EQ(chdir("/"), 0);
    ZipManager::BufferPtr bytes;
    ASSERT_TRUE(manager.ExtractFile("fold/a.png", bytes, false)) << given;
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data), bytes->size), "bytes of a")
        << given;
  }
  EXPECT_EQ(fchdir(saved), 0);
  close(saved);
}

TEST(ZipManagerLoad, BuffersBudgetsAndContainers) {
  ZipManager manager;
  std::string name = "untouched";
  EXPECT_EQ(manager.LoadPackageFromBuffer(nullptr, name, 1, -1.0f), 0);
  EXPECT_EQ(name, "untouched");

  // The first package is never weighed; later ones against the budget.
  const std::string mebibyte(1 << 20, 'z');
  // The mebibyte weighs 15 MB against a budget of 1, yet it loads because the manager is still
  // empty. The null buffer above therefore did not count as a first package.
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("big", {{"a", mebibyte}})), name, 1, 1.0f), 0);
  EXPECT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("big2", {{"a", mebibyte}})), name, 1, 1.0f), -3);
  // Weighed on its own: if the 15 MB of "big" were added, this tiny package would be refused too.
  EXPECT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("small")), name, 1, 1.0f), 0);

  // Bytes loaded without their description.
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("q")), name, 0, -1.0f), 0);
  // Without a description there is no name to read, so a fixed one is used. That is why the next
  // such load collides although its archive is named "r".
  EXPECT_EQ(name, "device_params");
  EXPECT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("r")), name, 0, -1.0f), -33);

  // Model containers live apart and may share a package's name.
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(ModelContainer("small")), name, 1, -1.0f), 0);
  EXPECT_EQ(name, "small");
  EXPECT_NE(manager.GetModelContainer("small"), nullptr);
  const std::string log = CapturedLog([&] {
    EXPECT_EQ(manager.LoadPackageFromBuffer(ToBuffer(ModelContainer("small")), name, 1, -1.0f), -33);
  });
  EXPECT_EQ(log, ErrorLine("there is small in Manager."));
  // The first four bytes alone select the container route. These 64 bytes are shorter than one
  // 512-byte tar header, so the load must fail there.
  EXPECT_NE(manager.LoadPackageFromBuffer(ToBuffer(std::string("GXEF") + std::string(60, '\0')), name, 1,
                                          -1.0f),
            0);
  EXPECT_EQ(manager.ReleaseModelContainer("small"), 0);
  EXPECT_EQ(manager.GetModelContainer("small"), nullptr);
  // Releasing an absent container still returns 0, unlike ReleasePackage, which returns -4 for a
  // package that is not loaded.
  EXPECT_EQ(manager.ReleaseModelContainer("small"), 0);
  EXPECT_TRUE(manager.HasPackage("small"));
}

TEST(ZipManagerRecords, IdsListingAndExtraction) {
  ZipManager manager;
  std::string name;
  ASSERT_EQ(manager.LoadPackageFromBuffer(
                ToBuffer(Package("pkg", {{"seq/seq_002.png", "2"}, {"seq/seq_000.png", "0"},
                                         {"seq/seq_001.png", "1"}, {"odd/f_1.png", "a"},
                                         {"odd/f_2.png", "b"}, {"odd/f_10.png", "c"}})),
                name, 1, -1.0f),
            0);
  manager.SetPackageId("pkg", 7);
  // An id for a package that is not loaded is dropped, so 8 stays unknown below.
  manager.SetPackageId("nothing", 8);
  EXPECT_TRUE(manager.HasPackageId(7));
  EXPECT_FALSE(manager.HasPackageId(8));

  Strings out;
  ASSERT_TRUE(manager.GetFilesInPath("pkg/seq", out, true));
  EXPECT_EQ(out, (Strings{"pkg/seq/seq_000.png", "pkg/seq/seq_001.png", "pkg/seq/seq_002.png"}));
  ASSERT_TRUE(manager.GetFilesInPath("pkg/odd", out, true));
  // Frames are ordered by number: plain text order would put f_10 between f_1 and f_2. The reused
  // output holds only this folder's files, so each successful call replaces its contents.
  EXPECT_EQ(out, (Strings{"pkg/odd/f_1.png", "pkg/odd/f_2.png", "pkg/odd/f_10.png"}));
  EXPECT_FALSE(manager.GetFilesInPath("pkg/none", out, true));
  EXPECT_FALSE(manager.GetFilesInPath("other/seq", out, true));

  ZipManager::BufferPtr bytes;
  ASSERT_TRUE(manager.ExtractFile("pkg/seq/seq_001.png", bytes, false));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes->data), bytes->size), "1");
  // The last argument restricts the call to cached files. The read just above did not fill the
  // cache, and the failed call also clears the buffer left in bytes.
  EXPECT_FALSE(manager.ExtractFile("pkg/seq/seq_001.png", bytes, true));  // not cached
  EXPECT_EQ(bytes, nullptr);
  std::string log = CapturedLog([&] { EXPECT_FALSE(manager.ExtractFile("pkg/missing", bytes, false)); });
  EXPECT_EQ(log, ErrorLine("extract file failed: pkg/missing"));
  log = CapturedLog([&] { EXPECT_FALSE(manager.ExtractFile("other/a", bytes, false)); });
  EXPECT_EQ(log, ErrorLine("this package other not in memory\n"));
  EXPECT_FALSE(manager.ExtractFile("", bytes, false));
  // The package name is the part before the first slash. Here, as with the empty path, that part
  // is empty.
  EXPECT_FALSE(manager.ExtractFile("/a", bytes, false));

  log = CapturedLog([&] { EXPECT_EQ(manager.ReleasePackageById(9), -1); });
  EXPECT_EQ(log, ErrorLine("package with id: 9 not found"));
  EXPECT_EQ(manager.ReleasePackageById(7), 0);
  EXPECT_FALSE(manager.HasPackage("pkg"));
  log = CapturedLog([&] { EXPECT_EQ(manager.ReleasePackage(""), -1); });
  EXPECT_EQ(log, ErrorLine("input zip root is empty."));
  EXPECT_EQ(manager.ReleasePackage("pkg"), -4);
}

TEST(ZipManagerBudget, LimitRemainingAndDecodeMode) {
  // The limit is the budget plus a fifth, 190 × 1.2 = 228, while the decode mode turns on the
  // budget itself. A total of 200 is thus not over, with 28 remaining, but already gives mode 1;
  // 180 gives mode 2.
  const struct {
    float preload;
    bool over;
    float remaining;
    int mode;
  } cases[] = {
      {200.0f, false, 190.0f * 1.2f - 200.0f, 1},
      {180.0f, false, 190.0f * 1.2f - 180.0f, 2},
      {229.0f, true, 0.0f, 1},
      {0.0f, false, 190.0f * 1.2f, 2},
  };
  for (const auto& c : cases) {
    ZipManager manager;
    EXPECT_EQ(manager.GetMemoryBudget(), 190.0f);
    EXPECT_EQ(manager.GetDecodeMode(), 0);
    // Two lists whose estimates add up to the case's total.
    manager.SetPreloadLists({{"p/a", PreloadList{c.preload / 2, {"p/a/1.png"}}},
                             {"p/b", PreloadList{c.preload / 2, {"p/b/1.png"}}},
                             {"p/empty", PreloadList{1000.0f, {}}}});
    float remaining = -1.0f;
    EXPECT_EQ(manager.IsOverBudget(&remaining), c.over) << c.preload;
    // Floats are compared exactly, so the expected values in the table repeat the same float
    // arithmetic. Rearranging it on either side could change the last bit.
    EXPECT_EQ(remaining, c.remaining) << c.preload;
    EXPECT_EQ(manager.IsOverBudget(nullptr), c.over);
    EXPECT_EQ(manager.GetDecodeMode(), c.mode) << c.preload;
    EXPECT_EQ(manager.GetPreloadList("p/a"), Strings{"p/a/1.png"});
    // The estimate of 1000 attached to this empty list was not counted, or every case would have
    // been over the limit.
    EXPECT_TRUE(manager.GetPreloadList("p/empty").empty());
  }
  ZipManager manager;
  manager.SetFolderPreload("p/a", {"p/a/1.png"}, 50.0f);
  EXPECT_EQ(manager.GetDecodeMode(), 2);
  manager.SetMemoryBudget(40.0f);
  // Changing the budget settles the mode anew without setting the lists again: 50 fitted into 190
  // but exceeds 40.
  EXPECT_EQ(manager.GetDecodeMode(), 1);
  manager.SetFolderPreload("p/a", {}, 1.0f);  // an empty list changes nothing
  // Had the call replaced the estimate of 50 by 1, the total would fit into 40 and the mode would
  // be 2 again.
  EXPECT_EQ(manager.GetDecodeMode(), 1);
  float remaining = -1.0f;
  EXPECT_TRUE(manager.IsOverBudget(&remaining));  // 50 ≥ 48
  EXPECT_EQ(remaining, 0.0f);
}

TEST(ZipManagerRelease, PreloadListsMarksAndContainers) {
  ZipManager manager;
  manager.SetMemoryBudget(0.0f);  // decode on request only: nothing is preloaded
  std::string name;
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("a")), name, 1, -1.0f), 0);
  // One name is a prefix of the other, so a purge that matched "a" without the slash would also
  // hit this package's list.
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(Package("ab")), name, 1, -1.0f), 0);
  manager.SetPreloadLists({{"a/x", PreloadList{1.0f, {"a/x/1.png"}}},
                           {"a/y", PreloadList{1.0f, {"a/y/1.png"}}},
                           {"ab/z", PreloadList{1.0f, {"ab/z/1.png"}}}});
  EXPECT_EQ(manager.ReleasePathImages("a", "x"), 0);
  EXPECT_TRUE(manager.GetPreloadList("a/x").empty());
  EXPECT_FALSE(manager.GetPreloadList("a/y").empty());
  EXPECT_TRUE(manager.HasPackage("a"));
  // A folder without a preload list is no error, whereas an unknown package is.
  EXPECT_EQ(manager.ReleasePathImages("a", "nothing"), 0);
  EXPECT_EQ(manager.ReleasePathImages("zz", ""), -4);
  // An empty folder purges every list under "a/" and the package itself;
  // "ab/" is another package.
  EXPECT_EQ(manager.ReleasePathImages("a", ""), 0);
  EXPECT_TRUE(manager.GetPreloadList("a/y").empty());
  EXPECT_FALSE(manager.GetPreloadList("ab/z").empty());
  EXPECT_FALSE(manager.HasPackage("a"));
  EXPECT_TRUE(manager.HasPackage("ab"));

  dovoradad::PackageDescription description;
  ASSERT_EQ(manager.LoadAndMarkPackage(nullptr, ToBuffer(Package("kept")), name, description, -1.0f), 0);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(description.at("stickerType"), "2D");
  // With neither a path nor a buffer there is nothing to load, and the call reports success.
  EXPECT_EQ(manager.LoadAndMarkPackage("", nullptr, name, description, -1.0f), 0);
  ASSERT_EQ(manager.LoadPackageFromBuffer(ToBuffer(ModelContainer("model")), name, 1, -1.0f), 0);
  // Drops unmarked packages together with their preload lists. The marked package stays, and so
  // does the model container, which has a release call of its own.
  EXPECT_EQ(manager.ReleaseAllPackages(), 0);
  EXPECT_TRUE(manager.HasPackage("kept"));
  EXPECT_FALSE(manager.HasPackage("ab"));
  EXPECT_TRUE(manager.GetPreloadList("ab/z").empty());
  EXPECT_NE(manager.GetModelContainer("model"), nullptr);
  // The mark was what held the package through the first release, so once it is gone the same call
  // removes it.
  manager.UnmarkPackage("kept");
  EXPECT_EQ(manager.ReleaseAllPackages(), 0);
  EXPECT_FALSE(manager.HasPackage("kept"));
}

}  // namespace
}  // namespace zip_manager_test
