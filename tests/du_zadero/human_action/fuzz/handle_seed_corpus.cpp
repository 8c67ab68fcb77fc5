// Writes a seed corpus for fuzz_human_action_handle: valid packages of
// several dispatch rows with tiny random-weight networks (so the fuzzer
// starts from packages that load and run, not from bytes the package reader
// refuses at once), plus packages of rows that load nothing.
//   make_human_action_handle_seeds <folder>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "package_writer.h"
#include "random_target_packages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const ha_random::Size small = ha_random::Size::kSmall;
  std::vector<std::pair<std::string, std::string>> seeds = {
      {"tongue", ha_random::TonguePackage(small)},
      {"iris", ha_random::IrisPackage(small)},
      {"face_extra", ha_random::FaceExtraPackage(small)},
      {"avatar_help", ha_random::AvatarHelpPackage(small)},
      {"hand", ha_random::HandPackage(small)},
      {"foot", ha_random::FootPackage(small)},
      {"wrist", ha_random::WristPackage(small)},
      {"segment", ha_random::SegmentPackage()},
      {"face", ha_random::FacePackage("M_Tavemio_Face_Video_seed", small)},
  };
  for (const char* name : {"M_Eyeball_Center", "M_Ear", "M_Hand_Dynamic_Gesture", "M_Unknown"})
    seeds.push_back({name, dz_test::WritePackage(dz_test::MakeMeta(name))});
  for (const auto& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.first + ".pkg";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(seed.second.data(), 1, seed.second.size(), f) !=
                            seed.second.size()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      if (f != nullptr) std::fclose(f);
      return 1;
    }
    std::fclose(f);
    std::printf("%s %zu bytes\n", path.c_str(), seed.second.size());
  }
  return 0;
}
