// A stand-in for the helper around the real KDE calendar plugin that takes
// its time over every item, as the helper does on a busy machine, to show
// that the plugin still returns once its time is up.
//
//   talvenor_kde_slow_reader --calendar PLUGIN LIMIT_MS ITEM_MS
//
// Prints {"calendars":[titles...],"elapsed":MS,"items":N}: what the plugin
// handed over and how long it took.

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/linux/calendar/kde/plugin_interface.h"

namespace {

struct Received {
    std::chrono::milliseconds itemTime{};
    std::string calendars;
    long items = 0;
};

void userAddress(void*, const char*) {}

void calendar(void* context, const char* title, const char*)
{
    auto& received = *static_cast<Received*>(context);
    received.calendars += std::string(received.calendars.empty() ? "" : ",") + "\"" + title + "\"";
}

void item(void* context, const char*, size_t, const char*)
{
    auto& received = *static_cast<Received*>(context);
    ++received.items;
    std::this_thread::sleep_for(received.itemTime);
}

void calendarEnd(void*) {}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) return 2;
    void* plugin = ::dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return 1;
    using Read = void (*)(long, const TalvenorKdeReceiver*);
    const auto read = reinterpret_cast<Read>(::dlsym(plugin, "talvenor_kde_read_calendars"));
    if (!read) return 1;
    Received received;
    received.itemTime = std::chrono::milliseconds(std::stol(argv[4]));
    const TalvenorKdeReceiver receiver{&received, userAddress, calendar, item, calendarEnd};
    const auto started = std::chrono::steady_clock::now();
    read(std::stol(argv[3]), &receiver);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("{\"calendars\":[%s],\"elapsed\":%ld,\"items\":%ld}\n", received.calendars.c_str(),
                static_cast<long>(elapsed.count()), received.items);
    return 0;
}
