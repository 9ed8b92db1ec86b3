// The options the sanitizers start with in every program of a sanitizer build that the tests run, so
// that a program started on its own (from a debugger, an IDE, or ctest outside ./test) reports what
// ./test's runs report. ASAN_OPTIONS and UBSAN_OPTIONS set in the environment still override them
// one option at a time.
//
// handle_sigill: GCC's sanitizer build stops at undefined behaviour with a trap instruction (see the
// top CMakeLists.txt); AddressSanitizer reports that illegal instruction with its stack and file:line
// only when it handles the signal, otherwise the program ends with "Illegal instruction" and nothing
// else.
#include <sanitizer/asan_interface.h>

extern "C" const char* __asan_default_options() {
  return "halt_on_error=1:abort_on_error=1:detect_leaks=1:handle_sigill=1";
}

// Read only when the program carries the UB runtime (ORMELA_SANITIZE_UB_RUNTIME=ON).
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
