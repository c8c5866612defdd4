#include "platform/linux/calendar/vdir/candidate_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <system_error>
#include <thread>

#include "platform/linux/calendar/ical/window_prefilter.h"
#include "platform/util/file_contents.h"

namespace platform::vdir {
namespace {

// One event per file is the rule; a file far beyond this is no calendar
// entry a person wrote, and reading it would hold up every answer.
constexpr std::size_t MAXIMUM_EVENT_FILE_SIZE = 8 * 1024 * 1024;
// Below this many files a second reader costs more than it saves.
constexpr std::size_t FILES_WORTH_A_SECOND_READER = 512;

struct Slot {
    const CalendarFolder* calendar;
    int folder;  // the calendar's folder, open for reading its files
    FolderEntry file;
    std::optional<std::string> text;
};

// The calendars' folders, opened once: each file is then opened by its name
// in the folder instead of by its whole path.
class OpenFolders {
public:
    explicit OpenFolders(const std::vector<CalendarFolder>& calendars)
    {
        for (const auto& calendar : calendars) {
            descriptors.push_back(::open(calendar.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    ~OpenFolders()
    {
        for (int descriptor : descriptors) {
            if (descriptor >= 0) ::close(descriptor);
        }
    }
    OpenFolders(const OpenFolders&) = delete;
    OpenFolders& operator=(const OpenFolders&) = delete;
    int operator[](std::size_t index) const { return descriptors[index]; }

private:
    std::vector<int> descriptors;
};

void readSlots(std::vector<Slot>& slots, std::size_t begin, std::size_t end, platform::Date from, platform::Date to)
{
    for (std::size_t i = begin; i < end; ++i) {
        Slot& slot = slots[i];
        slot.text = util::fileContentsAt(slot.folder, slot.file.name, MAXIMUM_EVENT_FILE_SIZE, slot.file.regular);
        if (slot.text && !ical::mayTouchWindow(*slot.text, from, to)) slot.text.reset();
    }
}

// Reading a large store is system calls more than anything: the later half
// of the files is read on a second thread while this one reads the first.
void readAll(std::vector<Slot>& slots, platform::Date from, platform::Date to)
{
    const std::size_t half = slots.size() / 2;
    if (slots.size() >= FILES_WORTH_A_SECOND_READER) {
        try {
            std::thread second([&] { readSlots(slots, half, slots.size(), from, to); });
            readSlots(slots, 0, half, from, to);
            second.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: read them all here.
        }
    }
    readSlots(slots, 0, slots.size(), from, to);
}

}  // namespace

std::vector<CandidateFile> candidateFiles(const std::vector<CalendarFolder>& calendars, platform::Date from,
                                          platform::Date to)
{
    const OpenFolders folders(calendars);
    std::vector<Slot> slots;
    for (std::size_t c = 0; c < calendars.size(); ++c) {
        if (folders[c] < 0) continue;
        for (auto& file : eventFiles(calendars[c].path)) {
            slots.push_back({&calendars[c], folders[c], std::move(file), std::nullopt});
        }
    }
    readAll(slots, from, to);
    std::vector<CandidateFile> candidates;
    for (auto& slot : slots) {
        if (slot.text) candidates.push_back({slot.calendar, std::move(slot.file.name), std::move(*slot.text)});
    }
    return candidates;
}

}  // namespace platform::vdir
