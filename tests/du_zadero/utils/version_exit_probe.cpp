// Child process for the version test, in the place of a host that loads the
// library as a plug-in: it registers its exit handler first, then opens the
// library (path in argv[1]), so the handler runs after the library's own
// static destructors and asks for the version there.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using GetVersion = const char* (*)();
GetVersion g_get_version = nullptr;

void AtExit() { std::printf("exit:%s\n", g_get_version()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::atexit(AtExit);
  void* library = dlopen(argv[1], RTLD_NOW);
  if (library == nullptr) {
    std::printf("dlopen: %s\n", dlerror());
    std::_Exit(3);
  }
  g_get_version = reinterpret_cast<GetVersion>(dlsym(library, "du_zadero_get_version"));
  if (g_get_version == nullptr) std::_Exit(4);
  std::printf("main:%s\n", g_get_version());
  return 0;
}
