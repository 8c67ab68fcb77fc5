// Runs a check where a thread still inside a call finds the library when the
// application exits: after the C++ runtime has destroyed every static object.
// For a death-test child: RunAfterStaticDestruction never returns, and the
// child's exit status is the check's result (0 for sound).
#ifndef DZ_TEST_AFTER_STATIC_DESTRUCTION_H
#define DZ_TEST_AFTER_STATIC_DESTRUCTION_H

#include <cstdlib>

namespace dz_test {
namespace {

// Plain pointer: nothing of it is destroyed at exit. One per test file.
int (*g_check)() = nullptr;

// The program's destructor functions run after exit() has run every static
// object's destructor (those of the shared libraries too).
__attribute__((destructor)) void RunPendingCheck() {
  if (g_check != nullptr) std::_Exit(g_check());
}

// The check runs once before exit too, so what it uses is made by then as in
// a running application; a failure there ends the child with 100 + its code.
[[noreturn]] void RunAfterStaticDestruction(int (*check)()) {
  const int before = check();
  if (before != 0) std::_Exit(100 + before);
  g_check = check;
  std::exit(0);
}

}  // namespace
}  // namespace dz_test

#endif  // DZ_TEST_AFTER_STATIC_DESTRUCTION_H
