// DZ_ADDRESS_SANITIZER is 1 in an AddressSanitizer build and 0 otherwise,
// whichever the compiler: GCC defines __SANITIZE_ADDRESS__, clang 14 answers
// only __has_feature(address_sanitizer). Code that talks to LeakSanitizer
// (objects it must not count as leaks) tests this, not either macro.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DZ_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef DZ_ADDRESS_SANITIZER
#define DZ_ADDRESS_SANITIZER 0
#endif
