#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "du_zadero_utils.h"
#include "dz/regular_file.h"
#include "utils/log.h"

namespace {

using dovoradad::log_message;

std::string capture_log(int level, const char* text) {
  testing::internal::CaptureStdout();
  log_message(level, text);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string temp_path(const char* name) {
  return testing::TempDir() + "dz_log_" + std::to_string(::getpid()) + "_" + name;
}

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    du_zadero_redirect_log_to_file(nullptr, 0);
    du_zadero_set_log_level(3);
  }
  void TearDown() override {
    du_zadero_redirect_log_to_file(nullptr, 0);
    du_zadero_set_log_level(3);
  }
};

struct FilterCase {
  int threshold;
  int level;
  bool written;
};

TEST_F(LoggerTest, FiltersBySignedThreshold) {
  const FilterCase cases[] = {
      {3, 0, false}, {3, 1, false}, {3, 2, false}, {3, 3, true}, {3, 4, true},
      {0, 0, true},  {0, 2, true},  {5, 4, false}, {5, 7, true}, {-5, -1, true},
      {-1, -2, false},
  };
  for (const auto& c : cases) {
    du_zadero_set_log_level(c.threshold);
    const std::string out = capture_log(c.level, "x");
    EXPECT_EQ(!out.empty(), c.written) << "threshold " << c.threshold << " level " << c.level;
  }
}

TEST_F(LoggerTest, PrefixPerLevel) {
  du_zadero_set_log_level(-100);
  const std::pair<int, const char*> cases[] = {
      {0, "==== marlowen debug ==== abc\n"},
      {1, "==== marlowen trace ==== abc\n"},
      {2, "==== marlowen debug human action info ==== abc\n"},
      {3, "==== marlowen warning ==== abc\n"},
      {4, "==== marlowen error ==== abc\n"},
      {5, "==== marlowen UNKOWN ==== abc\n"},
      {-1, "==== marlowen UNKOWN ==== abc\n"},
  };
  for (const auto& [level, expected] : cases) EXPECT_EQ(capture_log(level, "abc"), expected);
  // A text's own newlines at its end make no empty lines: each text is one
  // line.
  EXPECT_EQ(capture_log(4, "abc\n"), "==== marlowen error ==== abc\n");
  EXPECT_EQ(capture_log(4, "abc\n\n"), "==== marlowen error ==== abc\n");
  EXPECT_EQ(capture_log(4, "a\nb\n"), "==== marlowen error ==== a\nb\n");
  EXPECT_EQ(capture_log(4, "\n"), "==== marlowen error ==== \n");
}

TEST_F(LoggerTest, GetLogLevel) {
  EXPECT_EQ(du_zadero_get_log_level(nullptr), -1);
  EXPECT_EQ(du_zadero_set_log_level(-7), 0);
  int level = 0;
  EXPECT_EQ(du_zadero_get_log_level(&level), 0);
  EXPECT_EQ(level, -7);
}

TEST_F(LoggerTest, RedirectWritesHeaderAndThreadId) {
  const std::string path = temp_path("redirect.log");
  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  // The header is in the file before the first line is logged.
  EXPECT_EQ(read_file(path).rfind("#SDK Version# ", 0), 0u);
  EXPECT_EQ(capture_log(4, "abc\n"), "");  // nothing on standard output while redirected
  ASSERT_EQ(du_zadero_redirect_log_to_file(nullptr, 0), 0);

  const std::string content = read_file(path);
  const std::regex header(
      "#SDK Version# v8\\.9\\.3@.{7}\\(.{19}\\) ------> start of log stream: "
      "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(content, m, header)) << content;
  EXPECT_EQ(m.position(0), 0);
  const std::string rest = m.suffix();
  EXPECT_TRUE(std::regex_match(rest, std::regex("==== marlowen error ==== \\(0x[0-9a-f]+\\) abc\n")))
      << rest;
  std::remove(path.c_str());
}

TEST_F(LoggerTest, RedirectAppendsOrOverwrites) {
  const std::string path = temp_path("append.log");
  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  log_message(4, "first");
  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 0), 0);
  log_message(4, "second");
  du_zadero_redirect_log_to_file(nullptr, 0);
  std::string content = read_file(path);
  EXPECT_NE(content.find("first"), std::string::npos);
  EXPECT_NE(content.find("second"), std::string::npos);
  EXPECT_NE(content.find("#SDK Version#", content.find("first")), std::string::npos);

  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  log_message(4, "third");
  du_zadero_redirect_log_to_file(nullptr, 0);
  content = read_file(path);
  EXPECT_EQ(content.find("first"), std::string::npos);
  EXPECT_EQ(content.rfind("#SDK Version#", 0), 0u);
  EXPECT_NE(content.find("third"), std::string::npos);
  std::remove(path.c_str());
}

TEST_F(LoggerTest, RedirectToMissingFolderFallsBackToStdout) {
  const std::string good = temp_path("before.log");
  ASSERT_EQ(du_zadero_redirect_log_to_file(good.c_str(), 1), 0);
  EXPECT_EQ(du_zadero_redirect_log_to_file("/nonexistent-dir/sub/x.log", 1), -1);
  EXPECT_EQ(capture_log(4, "abc"), "==== marlowen error ==== abc\n");
  EXPECT_EQ(du_zadero_redirect_log_to_file(nullptr, 0), 0);
  std::remove(good.c_str());
}

int OpenDescriptors() {
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

// A regular file that opens but takes no bytes (here: past the process's file
// size limit, which holds for every user; a full disk is the same) is refused
// with -1 rather than taken silently, the lines stay on standard output
// and the refused file is closed (no descriptor left behind per refusal).
TEST_F(LoggerTest, RedirectRefusesAFileThatCannotBeWritten) {
  const std::string path = temp_path("unwritable.log");
  for (int overwrite : {0, 1}) {
    SCOPED_TRACE(overwrite);
    {
      std::ofstream(path) << "earlier lines\n";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 1;  // the truncated file still takes no header
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int before = OpenDescriptors();
    const int code = du_zadero_redirect_log_to_file(path.c_str(), overwrite);
    const int after = OpenDescriptors();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(capture_log(4, "abc"), "==== marlowen error ==== abc\n");
    const std::string content = read_file(path);
    EXPECT_EQ(content.find("abc"), std::string::npos);
    if (overwrite == 0) {
      EXPECT_EQ(content, "earlier lines\n");
    }
  }
  std::remove(path.c_str());
}

// A path that is not a regular file is refused with -8 and opens nothing; a
// pipe without a reader never holds the call (or, through the log lock, any
// other thread's line). The redirect runs on a thread and the pipe's read end
// is opened once both threads are started, so a call that waited ends too
// and the test fails on its result instead of hanging.
TEST_F(LoggerTest, RedirectRefusesWhatIsNotARegularFileWithoutWaiting) {
  const std::string fifo = temp_path("fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = testing::TempDir();
  const char* const cases[] = {fifo.c_str(), folder.c_str(), "/dev/null"};
  for (const char* path : cases) {
    const std::string good = temp_path("before.log");
    ASSERT_EQ(du_zadero_redirect_log_to_file(good.c_str(), 1), 0);
    std::atomic<int> result{1};
    testing::internal::CaptureStdout();
    std::thread redirect([&] { result = du_zadero_redirect_log_to_file(path, 1); });
    std::thread other([] { log_message(4, "other thread"); });
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    redirect.join();
    other.join();
    log_message(4, "after");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.load(), -8) << path;
    // Nothing went into the pipe, and the earlier file was closed: lines
    // now go to standard output.
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << path;
    close(reader);
    EXPECT_NE(out.find("==== marlowen error ==== after\n"), std::string::npos) << path << out;
    du_zadero_redirect_log_to_file(nullptr, 0);
    std::remove(good.c_str());
  }
  std::remove(fifo.c_str());
}

// Each redirect closes the file before it, whether the new one opens or not.
TEST_F(LoggerTest, EachRedirectClosesTheFileBefore) {
  const std::string path = temp_path("closes.log");
  const int before = OpenDescriptors();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), i % 2), 0);
  EXPECT_EQ(OpenDescriptors(), before + 1);  // the last file only
  EXPECT_EQ(du_zadero_redirect_log_to_file("/nonexistent-dir/x.log", 1), -1);
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  EXPECT_EQ(du_zadero_redirect_log_to_file(nullptr, 0), 0);
  EXPECT_EQ(OpenDescriptors(), before);
  std::remove(path.c_str());
}

// Whether anything opened a path since the watch began: the kernel queues
// the event during the open itself, so it is there once the call returns.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool watching() const { return watch_ >= 0; }
  bool opened() {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof(events)) > 0;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// A pipe, a device or a folder is refused from its name alone: opening it at
// all would be seen on the other side (a pipe's writer waiting for a reader
// goes on, a device's driver acts on the open). Reading and writing routes
// alike; a reader holds the pipe open, so that an open for writing would
// succeed instead of failing for want of one.
TEST_F(LoggerTest, WhatIsNotARegularFileIsNeverOpened) {
  const std::string fifo = temp_path("watched_fifo");
  const std::string device = temp_path("watched_null");
  std::remove(fifo.c_str());
  std::remove(device.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A copy of /dev/null where the test may make device nodes.
  const bool have_device = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  // A folder of its own: a watch on a folder also sees opens of what is in it.
  const std::string folder = temp_path("watched_folder");
  rmdir(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    const std::string* path;
    bool write;  // the log redirect, else a loader's read
    bool needs_device;
  };
  const Case cases[] = {
      {&fifo, false, false},  {&fifo, true, false},   {&folder, false, false},
      {&device, false, true}, {&device, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path + (c.write ? " for writing" : " for reading"));
    if (c.needs_device && !have_device) continue;
    OpenWatch watch(*c.path);
    ASSERT_TRUE(watch.watching());
    if (c.write) {
      EXPECT_EQ(du_zadero_redirect_log_to_file(c.path->c_str(), 1), -8);
    } else {
      std::FILE* file = nullptr;
      uint64_t size = 0;
      EXPECT_EQ(dz::OpenRegularFile(c.path->c_str(), &file, &size), dz::FileOpen::kNotRegular);
      EXPECT_EQ(file, nullptr);
      // The stream loaders' route (keypoint and SVM models) alike.
      std::string text = "left over";
      EXPECT_FALSE(dz::ReadRegularFile(c.path->c_str(), &text, 1024));
      EXPECT_TRUE(text.empty());
    }
    EXPECT_FALSE(watch.opened());
  }
  close(reader);
  std::remove(fifo.c_str());
  std::remove(device.c_str());
  rmdir(folder.c_str());
}

// The stream loaders get a regular file whole, bytes as they are, and
// nothing past their limit.
TEST_F(LoggerTest, ReadRegularFileTakesTheWholeFileWithinItsLimit) {
  const std::string path = temp_path("whole_file");
  const std::string bytes("one\ntwo\0three\r\n", 15);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  std::string text;
  EXPECT_TRUE(dz::ReadRegularFile(path.c_str(), &text, bytes.size()));
  EXPECT_EQ(text, bytes);
  EXPECT_FALSE(dz::ReadRegularFile(path.c_str(), &text, bytes.size() - 1));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(dz::ReadRegularFile("/nonexistent-dir/whole_file", &text, 1024));
  EXPECT_FALSE(dz::ReadRegularFile(nullptr, &text, 1024));
  std::remove(path.c_str());
}

TEST_F(LoggerTest, ConcurrentLinesAreWholeAndOneLoggerExists) {
  const std::string path = temp_path("threads.log");
  ASSERT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  std::set<dovoradad::Logger*> instances;
  std::mutex instances_lock;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &instances, &instances_lock] {
      dovoradad::Logger* mine = &dovoradad::Logger::instance();
      {
        std::lock_guard<std::mutex> g(instances_lock);
        instances.insert(mine);
      }
      for (int i = 0; i < kLines; ++i) {
        char text[64];
        std::snprintf(text, sizeof(text), "thread-%d-line-%d-end", t, i);
        log_message(4, text);
      }
    });
  }
  for (auto& th : threads) th.join();
  du_zadero_redirect_log_to_file(nullptr, 0);
  EXPECT_EQ(instances.size(), 1u);

  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  int count = 0;
  const std::regex whole("==== marlowen error ==== \\(0x[0-9a-f]+\\) thread-\\d-line-\\d+-end");
  while (std::getline(in, line)) {
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  std::remove(path.c_str());
}

// The first use of the logger from many threads at once must make one logger.
// A fresh child process (the threadsafe death-test style re-runs only this
// test) is the only place where no earlier call has created it already.
TEST(LoggerFirstUse, ConcurrentFirstUseMakesOneLogger) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kThreads = 8;
        std::atomic<bool> go{false};
        std::vector<dovoradad::Logger*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
          threads.emplace_back([t, &go, &seen] {
            while (!go.load(std::memory_order_acquire)) {
            }
            seen[t] = &dovoradad::Logger::instance();
          });
        }
        go.store(true, std::memory_order_release);
        for (auto& th : threads) th.join();
        for (dovoradad::Logger* l : seen) {
          if (l != seen[0] || l == nullptr) std::_Exit(1);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
