// The sanitizer build carries its own options (cmake/sanitizer_defaults.cpp):
// a program of it started with no ASAN_OPTIONS, LSAN_OPTIONS or UBSAN_OPTIONS
// checks leaks with the suppressions of tests/lsan.supp, aborts on a report,
// leaves __tls_get_addr alone and prints the stack of undefined behaviour.
// Each case starts this program again (a threadsafe death test executes it
// anew) with those variables removed, or set as the case says, and reads how
// the child ended and what its runtime printed. The normal build has no
// sanitizers; there the cases skip.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>

namespace kest {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

const char* const kSanitizerVariables[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};

// Holds the last block allocated; volatile, so that the allocation stays.
void* volatile sanitizerProbeBlock = nullptr;

// Allocates `size` bytes with `allocate` on a thread that then ends, and
// forgets them: no stack, register or global points to the block at exit.
template <typename Allocate>
void leakOnEndedThread(Allocate allocate, size_t size) {
    std::thread([allocate, size] {
        sanitizerProbeBlock = allocate(size);
        sanitizerProbeBlock = nullptr;
    }).join();
}

// A flag's line in the runtime's help=1 listing, with its value in force.
std::string flagInForce(const std::string& name, const std::string& value) {
    return "\t" + name + "\n[^\n]*\\(Current Value: " + value + "\\)";
}

class SanitizerDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the normal build has no sanitizers";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        for (const char* name : kSanitizerVariables) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (const char* name : kSanitizerVariables) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SanitizerDefaultsTest, LeaksOutsideTheListAbortTheProgramAtExit) {
    // GLib's own allocator, so that the block's stack has a frame in libglib
    // (a line of tests/lsan.supp).
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW);
    ASSERT_NE(glib, nullptr) << dlerror();
    auto* gMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(glib, "g_malloc"));
    ASSERT_NE(gMalloc, nullptr) << dlerror();
    // Blocks of sizes told apart: the plain one alone is reported.
    EXPECT_EXIT(
        {
            leakOnEndedThread([](size_t size) { return std::malloc(size); }, 4093);
            leakOnEndedThread(gMalloc, 2046);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGABRT),
        AllOf(HasSubstr("LeakSanitizer: detected memory leaks"), HasSubstr("4093 byte(s) leaked in 1 allocation(s)"),
              ContainsRegex("Suppressions used:.*libglib")));
}

TEST_F(SanitizerDefaultsTest, AddressOptionsAreInForceAndTheEnvironmentOverridesThem) {
    setenv("ASAN_OPTIONS", "help=1:abort_on_error=0", 1);
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0),
                AllOf(ContainsRegex(flagInForce("intercept_tls_get_addr", "false")),
                      ContainsRegex(flagInForce("detect_leaks", "true")),
                      ContainsRegex(flagInForce("abort_on_error", "false"))));
}

TEST_F(SanitizerDefaultsTest, UndefinedBehaviourEndsTheProgramWithItsStack) {
    EXPECT_EXIT(
        {
            volatile int largest = INT_MAX;
            largest = largest + 1;
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "runtime error: signed integer overflow.*\n    #0 0x");
}

}  // namespace
}  // namespace kest
