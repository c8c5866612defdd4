#include "tests/linux_calendar/calendar_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace calendar_test {
namespace {

constexpr const char* SETPRIV = "/usr/bin/setpriv";

std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

CalendarHome::CalendarHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "calendar-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    rootFolder = pattern;
    std::filesystem::create_directories(rootFolder / "home");
}

CalendarHome::~CalendarHome()
{
    std::error_code ignored;
    // Tests take permissions away; give them back so everything can go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             rootFolder, std::filesystem::directory_options::skip_permission_denied, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(rootFolder / "data", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::permissions(store(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(rootFolder, ignored);
}

void CalendarHome::addFixture(const std::string& name) const
{
    std::filesystem::create_directories(store());
    std::filesystem::copy(std::filesystem::path(CALENDAR_FIXTURES) / name, store(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void CalendarHome::openToEveryone() const
{
    using std::filesystem::perms;
    const auto readable = perms::others_read | perms::others_exec | perms::group_read | perms::group_exec;
    std::filesystem::permissions(rootFolder, readable, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rootFolder)) {
        if (entry.is_symlink() || (!entry.is_directory() && !entry.is_regular_file())) continue;
        std::filesystem::permissions(entry.path(), readable, std::filesystem::perm_options::add);
    }
}

HelperRun CalendarHome::run(const std::vector<std::string>& arguments, const std::string& timeZone,
                            const std::string& locale, bool unprivileged) const
{
    const auto errorsFile = rootFolder / "stderr";
    // The shell only sends standard error to a file, then becomes the helper.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" 2>\"$CALENDAR_TEST_STDERR\"", "sh"};
    if (unprivileged && ::geteuid() == 0) {
        command.insert(command.end(), {SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    command.insert(command.end(), {TALVENOR_HELPER, "--calendar"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::map<std::string, std::string> environment = {
        {"HOME", (rootFolder / "home").string()},
        {"XDG_DATA_HOME", dataHome().string()},
        {"TZ", timeZone},
        {"LC_ALL", locale},
        {"CALENDAR_TEST_STDERR", errorsFile.string()},
    };
    const auto started = std::chrono::steady_clock::now();
    auto result = test_support::run("/bin/sh", command, environment, std::chrono::seconds(60));
    HelperRun run{result.status, result.output, contentsOf(errorsFile)};
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return run;
}

Message replyOf(const HelperRun& run)
{
    EXPECT_TRUE(run.status.exited && run.status.code == 0)
        << "exited " << run.status.exited << " with " << run.status.code;
    EXPECT_EQ(run.errors, "");
    if (run.output.empty() || run.output.back() != '\n' || run.output.find('\n') != run.output.size() - 1) {
        ADD_FAILURE() << "not one line: '" << run.output << "'";
        return Message();
    }
    return Message::parse(run.output);
}

void expectRecords(const Message& actual, const Message& expected)
{
    ASSERT_TRUE(actual.is_array()) << actual;
    ASSERT_TRUE(expected.is_array()) << expected;
    ASSERT_EQ(actual.size(), expected.size()) << actual.dump(1) << "\nexpected\n" << expected.dump(1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        const auto& got = actual[i];
        SCOPED_TRACE("record " + std::to_string(i) + " (" + want.value("id", "?") + ")");
        for (const auto& [key, value] : want.items()) {
            ASSERT_TRUE(got.contains(key)) << "missing " << key;
            EXPECT_EQ(got[key], value) << key;
        }
        for (const auto& [key, value] : got.items()) EXPECT_TRUE(want.contains(key)) << "unexpected " << key;
    }
}

bool canRunUnprivileged()
{
    if (::geteuid() != 0) return true;
    if (::access(SETPRIV, X_OK) != 0) return false;
    // The user nobody must reach the helper: every folder above it, and the
    // helper itself, executable by others.
    for (std::filesystem::path path = TALVENOR_HELPER; path != path.root_path(); path = path.parent_path()) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !(info.st_mode & S_IXOTH)) return false;
    }
    return true;
}

}  // namespace calendar_test
