// The options of the sanitizer build, compiled into each of its programs
// (cmake/kest.cmake links this file into every executable when KEST_SANITIZE
// is on), so that a test program, ctest or the kest executable started by
// hand checks exactly what CI checks. The runtimes read these first and the
// environment's ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS after them: an
// option set there wins, and a suppressions file named there adds to the
// list of tests/lsan.supp.

// kLsanSuppressions: the list of tests/lsan.supp, read when the build is configured.
#include "lsan_suppressions.inc"

#define KEST_SANITIZER_DEFAULT extern "C" __attribute__((visibility("default"), used))

// Leaks are checked at exit, and a report ends the program with abort().
//
// intercept_tls_get_addr=0: up to GCC 13 and LLVM 16 the runtime's
// __tls_get_addr interceptor takes a dynamic TLS block that starts at a
// certain offset in its page for one with glibc's old (before 2.25) header
// and reads two words before the block. Now and then that crashes the leak
// check at exit ("Tracer caught signal 11", "LeakSanitizer has encountered a
// fatal error") and fails a program that did its work right. Fixed in GCC 14
// and LLVM 17.
KEST_SANITIZER_DEFAULT const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0";
}

KEST_SANITIZER_DEFAULT const char* __lsan_default_suppressions() { return kLsanSuppressions; }

KEST_SANITIZER_DEFAULT const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
