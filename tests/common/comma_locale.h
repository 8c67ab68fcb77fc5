// A numeric locale with ',' as the decimal point and '.' between digit
// groups (as German, French or Russian users have), for checks that what the
// library reads and writes does not follow the application's locale. Only
// LC_NUMERIC is defined; localedef builds it in a few milliseconds into a
// temporary folder, which is gone once the locale is loaded. Where localedef
// is missing the locale is unavailable and the check is skipped.
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <locale>
#include <memory>
#include <string>

#include "dz/sanitizers.h"
#if DZ_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace dz_test {

namespace comma_locale_detail {

struct Built {
  locale_t c = nullptr;                // "C" with the comma LC_NUMERIC
  std::unique_ptr<std::locale> cxx;  // the same for iostreams
};

inline const Built& Get() {
  static const Built built = [] {
    Built b;
    char dir[] = "/tmp/dz_comma_locale_XXXXXX";
    if (mkdtemp(dir) == nullptr) return b;
    const std::string source = std::string(dir) + "/comma.src";
    if (FILE* f = std::fopen(source.c_str(), "w")) {
      std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n",
                 f);
      std::fclose(f);
    }
    // Exit status 1 only says the other categories were left undefined.
    const std::string build = "localedef -c -f ANSI_X3.4-1968 -i " + source + " " + dir +
                              "/comma >/dev/null 2>&1";
    if (std::system(build.c_str()) != -1) {
#if DZ_ADDRESS_SANITIZER
      // glibc keeps (and loses) the search path it splits LOCPATH into
      // with each locale it loads from there: 44 bytes, not ours to free.
      __lsan::ScopedDisabler glibc_locale_path;
#endif
      const char* old = getenv("LOCPATH");
      const std::string kept = old ? old : "";
      setenv("LOCPATH", dir, 1);
      locale_t base = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
      b.c = base ? newlocale(LC_NUMERIC_MASK, "comma", base) : nullptr;
      if (b.c == nullptr && base) freelocale(base);
      try {
        b.cxx.reset(new std::locale("comma"));
      } catch (const std::exception&) {
      }
      if (old) setenv("LOCPATH", kept.c_str(), 1);
      else unsetenv("LOCPATH");
    }
    const std::string clean = std::string("rm -rf ") + dir;
    (void)std::system(clean.c_str());
    return b;
  }();
  return built;
}

}  // namespace comma_locale_detail

// While alive, the calling thread's C library (strtod, printf, ...) uses the
// comma locale, as after setlocale(LC_ALL, "") in a German application; with
// streams_too, std::locale::global is set to it as well. Restored on exit.
class CommaNumbers {
 public:
  explicit CommaNumbers(bool streams_too = false) {
    const comma_locale_detail::Built& b = comma_locale_detail::Get();
    if (b.c == nullptr || (streams_too && !b.cxx)) return;
    previous_ = uselocale(b.c);
    if (streams_too) global_.reset(new std::locale(std::locale::global(*b.cxx)));
    active_ = true;
  }
  ~CommaNumbers() {
    if (!active_) return;
    if (global_) std::locale::global(*global_);
    uselocale(previous_);
  }
  CommaNumbers(const CommaNumbers&) = delete;
  CommaNumbers& operator=(const CommaNumbers&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  locale_t previous_ = nullptr;
  std::unique_ptr<std::locale> global_;
};

}  // namespace dz_test
