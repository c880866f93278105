// The shell tests draw text. Under the address sanitizer: fontconfig keeps its font cache until the
// process ends and frees none of it, which the leak check would report on
// every run that draws text. Those blocks are left out of the check; every
// other leak is still reported. Weak, so a program that brings its own list
// keeps it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
