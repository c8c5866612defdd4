// Which libraries the helper loads while it answers, as the dynamic loader
// itself reports them (LD_DEBUG=files into a file of the test's): every
// object it opens, at start or later by dlopen, even one closed again
// before the process ends, which a look at the mappings at exit would miss.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/linux_eds/desktop_session.h"
#include "tests/linux_eds/helper_run.h"
#include "tests/support/loader_reports.h"
#include "tests/support/temp_folder.h"

namespace {

// The loader's report of one helper run with the arguments: the names of
// the objects opened at start ("needed by") and later ("dynamically loaded
// by"), one a line each, in the order opened.
struct LoadedObjects {
    eds_test::HelperRun run;
    std::vector<std::string> atStart;
    std::vector<std::string> later;
};

LoadedObjects loadedBy(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment)
{
    test_support::TempFolder folder;
    environment["LD_DEBUG"] = "files";
    environment["LD_DEBUG_OUTPUT"] = folder / "loader";
    auto run = eds_test::runHelper(arguments, environment);
    auto reported = test_support::loaderReports(folder.path());
    return {std::move(run), std::move(reported.atStart), std::move(reported.later)};
}

// status finds the calendar service by asking the bus; it loads none of the
// service's client libraries, nor anything else, to answer. The same
// observation of events shows the libraries being loaded.
TEST(StatusLibraries, StatusLoadsNoLibraryWhereEventsLoadsTheServiceClient)
{
    eds_test::DesktopSession session;
    const auto status = loadedBy({"status"}, session.environment());
    EXPECT_EQ(eds_test::replyOf(status.run)["access"], "granted");
    ASSERT_FALSE(status.atStart.empty()) << "the loader reported nothing";
    EXPECT_EQ(status.later, std::vector<std::string>());

    const auto events = loadedBy({"events", eds_test::WEEK_START, eds_test::WEEK_END}, session.environment());
    EXPECT_NE(std::find(events.later.begin(), events.later.end(), "libecal-2.0.so.2"), events.later.end())
        << "the observation would not have seen a library loaded";
}

}  // namespace
