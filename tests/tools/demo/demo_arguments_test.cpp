// The demos' positional arguments: up to as many as a demo reads, none of
// them an option (--help or a mistyped flag would become an output folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_arguments.h"

namespace {

TEST(DemoArguments, FitOnlyTheirPlaces) {
  struct Case {
    std::vector<std::string> words;  // after the program's name
    int most;
    bool fit;
  };
  const Case cases[] = {
      {{}, 3, true},
      {{"out"}, 3, true},
      {{"out", "me.jpg", "models"}, 3, true},
      {{"out dir", "Föto 1.png"}, 2, true},
      {{"out", "me.jpg", "models", "more"}, 3, false},
      {{"out", "me.jpg", "models"}, 2, false},
      {{"out", "more"}, 1, false},
      {{"--help"}, 3, false},
      {{"-h"}, 1, false},
      {{"out", "-x"}, 3, false},
      {{"out", "me.jpg", "--models=m"}, 3, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"du_zadero_demo"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    SCOPED_TRACE(testing::PrintToString(c.words) + " of at most " + std::to_string(c.most));
    EXPECT_EQ(demo_photo::ArgumentsFit(static_cast<int>(words.size()), argv.data(), c.most, "[a] [b] [c]"), c.fit);
  }
}

}  // namespace
