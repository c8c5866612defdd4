// Calendar questions to the shipped helper for the soak's length while its
// store changes under it: some event files are rewritten in place, in
// pieces, between two versions (a question may read one half-written), and
// others are replaced whole by a rename, as calendar applications write
// them; one file never changes.
//
// Checked on every answer: exit status 0, nothing on standard error, one
// line holding the events reply; every record is one whole version of its
// file (its title, start and end belong together), the unchanging event and
// the renamed files' events are always there (a rename never shows a file
// half-written or missing), and an in-place file's event is either a whole
// version or absent (a half-written file is left out).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tests/linux_calendar/calendar_helper.h"
#include "tests/soak/soak.h"

namespace {

using namespace std::chrono_literals;
using calendar_test::CalendarHome;
using soak_test::Clock;
using soak_test::report;

struct Version {
    std::string title, start, end;
    bool operator==(const Version&) const = default;
};

// Version 0 or 1 of a file's event, inside the test window's week.
Version versionOf(const std::string& uid, int version)
{
    return {uid + " version " + std::to_string(version), version == 0 ? "2026-03-24T10:00:00Z" : "2026-03-25T14:00:00Z",
            version == 0 ? "2026-03-24T11:00:00Z" : "2026-03-25T16:30:00Z"};
}

std::string compact(const std::string& isoTime)  // 2026-03-24T10:00:00Z -> 20260324T100000Z
{
    std::string text;
    for (char c : isoTime) {
        if (c != '-' && c != ':') text += c;
    }
    return text;
}

// The file as a calendar application writes it, long enough (a folded
// description of some kilobytes) to be written in several pieces.
std::string calendarFile(const std::string& uid, int version)
{
    const Version v = versionOf(uid, version);
    std::string description = "DESCRIPTION:";
    for (int i = 0; i < 120; ++i) description += "Agenda item " + std::to_string(i) + " for " + uid + ". ";
    std::string folded;
    for (std::size_t i = 0; i < description.size(); i += 74) {
        folded += (i == 0 ? "" : " ") + description.substr(i, 74) + "\r\n";
    }
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talvenor Tests//Soak//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260301T000000Z\r\nDTSTART:" + compact(v.start) + "\r\nDTEND:" + compact(v.end) +
           "\r\nSUMMARY:" + v.title + "\r\n" + folded + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

void writeWhole(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Truncates and writes in four pieces with pauses between them, so that
// readers see the file empty and partly written.
void rewriteInPlace(const std::filesystem::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    const std::size_t piece = text.size() / 4 + 1;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const auto written = ::write(fd, text.data() + at, std::min(piece, text.size() - at));
        (void)written;
        std::this_thread::sleep_for(300us);
    }
    ::close(fd);
}

const std::vector<std::string> IN_PLACE = {"soak-in-place-0", "soak-in-place-1"};
const std::vector<std::string> RENAMED = {"soak-renamed-0", "soak-renamed-1"};
const std::string UNCHANGING = "soak-unchanging";
const std::set<std::string> KNOWN = {IN_PLACE[0], IN_PLACE[1], RENAMED[0], RENAMED[1], UNCHANGING};

TEST(CalendarSoak, AnswersStayWholeWhileFilesAreRewrittenAndReplaced)
{
    TALVENOR_SOAK_LENGTH(length);
    CalendarHome home;
    const auto folder = home.store() / "soak";
    const auto staging = home.root() / "staging";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(staging);
    writeWhole(folder / "displayname", "Soak");
    for (const auto& uid : IN_PLACE) writeWhole(folder / (uid + ".ics"), calendarFile(uid, 0));
    for (const auto& uid : RENAMED) writeWhole(folder / (uid + ".ics"), calendarFile(uid, 0));
    writeWhole(folder / (UNCHANGING + ".ics"), calendarFile(UNCHANGING, 0));

    std::atomic<bool> writing{true};
    std::atomic<long> rewrites{0}, renames{0};
    std::thread writer([&] {
        for (int round = 1; writing; ++round) {
            for (const auto& uid : IN_PLACE) {
                rewriteInPlace(folder / (uid + ".ics"), calendarFile(uid, round % 2));
                ++rewrites;
            }
            for (const auto& uid : RENAMED) {
                const auto next = staging / (uid + ".ics");
                writeWhole(next, calendarFile(uid, round % 2));
                std::filesystem::rename(next, folder / (uid + ".ics"));
                ++renames;
            }
        }
    });

    const auto start = Clock::now();
    long answers = 0, badAnswers = 0, inPlaceAbsent = 0, inPlaceSeen = 0;
    const auto fail = [&](const std::string& why, const std::string& output) {
        if (++badAnswers <= 5) ADD_FAILURE() << why << ": " << output;
    };
    while (Clock::now() - start < length) {
        const auto run = home.run({"events", calendar_test::WEEK_START, calendar_test::WEEK_END});
        ++answers;
        if (!run.status.exited || run.status.code != 0 || !run.errors.empty()) {
            fail("exit " + std::to_string(run.status.code) + ", errors '" + run.errors + "'", run.output);
            continue;
        }
        if (run.output.empty() || run.output.find('\n') != run.output.size() - 1) {
            fail("not one line", run.output);
            continue;
        }
        const auto reply = nlohmann::json::parse(run.output, nullptr, false);
        if (!reply.is_object() || reply.value("type", "") != "events" || !reply["events"].is_array()) {
            fail("not an events reply", run.output);
            continue;
        }
        std::map<std::string, int> seen;
        for (const auto& record : reply["events"]) {
            const std::string id = record.value("id", "");
            const Version got{record.value("title", ""), record.value("start", ""), record.value("end", "")};
            if (got != versionOf(id, 0) && got != versionOf(id, 1)) fail("not a whole version", record.dump());
            if (!KNOWN.contains(id)) fail("an unknown event", record.dump());
            ++seen[id];
        }
        for (const auto& uid : RENAMED) {
            if (seen[uid] != 1) fail(uid + " missing or repeated", run.output);
        }
        if (seen[UNCHANGING] != 1) fail(UNCHANGING + " missing or repeated", run.output);
        for (const auto& uid : IN_PLACE) {
            if (seen[uid] > 1) fail(uid + " repeated", run.output);
            (seen[uid] == 1 ? inPlaceSeen : inPlaceAbsent) += 1;
        }
    }
    writing = false;
    writer.join();

    EXPECT_EQ(badAnswers, 0);
    EXPECT_GT(inPlaceSeen, 0) << "the in-place files were never read whole";
    report("seconds", std::to_string(std::chrono::duration<double>(Clock::now() - start).count()));
    report("answers", std::to_string(answers));
    report("in_place_rewrites", std::to_string(rewrites.load()));
    report("renames", std::to_string(renames.load()));
    report("in_place_events_seen_absent", std::to_string(inPlaceSeen) + " " + std::to_string(inPlaceAbsent));
}

}  // namespace
