// The loader of libraries that are loaded when first needed: a library that
// is not there, one that lacks a function, and one that appears later, asked
// for from several threads at once.

#include "platform/linux/lazy_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/linux_libraries/probe_library.h"

namespace missing {
#define TALVENOR_MISSING_FUNCTIONS(F) F(talvenor_probe_answer)
TALVENOR_LAZY_LIBRARY("libtalvenor-nowhere.so.7", TALVENOR_MISSING_FUNCTIONS)
}  // namespace missing

namespace incomplete {
#define TALVENOR_INCOMPLETE_FUNCTIONS(F) F(talvenor_probe_answer) F(talvenor_probe_absent)
TALVENOR_LAZY_LIBRARY(TALVENOR_PROBE_LIBRARY, TALVENOR_INCOMPLETE_FUNCTIONS)
}  // namespace incomplete

namespace later {
#define TALVENOR_LATER_FUNCTIONS(F) F(talvenor_probe_answer)
TALVENOR_LAZY_LIBRARY(TALVENOR_PROBE_COPY, TALVENOR_LATER_FUNCTIONS)
}  // namespace later

namespace {

TEST(LazyLibrary, AMissingLibraryIsUnavailableEveryTimeItIsAskedFor)
{
    EXPECT_FALSE(missing::available());
    EXPECT_FALSE(missing::available());
}

TEST(LazyLibrary, ALibraryWithoutOneOfItsFunctionsIsUnavailable)
{
    EXPECT_FALSE(incomplete::available());
    EXPECT_FALSE(incomplete::available()) << "asked again, still refused";
}

TEST(LazyLibrary, ALibraryInstalledLaterIsPickedUpAndItsCallsWorkFromEveryThread)
{
    const std::filesystem::path copy = TALVENOR_PROBE_COPY;
    std::filesystem::remove_all(copy.parent_path());
    EXPECT_FALSE(later::available());

    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(TALVENOR_PROBE_LIBRARY, copy);
    // Several threads ask at once: one loads, every one sees it whole.
    std::atomic<int> answers = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (later::available() && later::talvenor_probe_answer() == 42) ++answers;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(answers, 4);

    // Once loaded it stays loaded, whatever happens to the file.
    std::filesystem::remove_all(copy.parent_path());
    EXPECT_TRUE(later::available());
    EXPECT_EQ(later::talvenor_probe_answer(), 42);
}

}  // namespace
