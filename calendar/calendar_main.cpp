#include "calendar/calendar_main.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "calendar/access_word.h"
#include "calendar/events.h"
#include "calendar/say.h"
#include "calendar/time_window.h"
#include "platform/calendar.h"
#include "platform/confinement.h"
#include "platform/process.h"
#include "platform/util/dispatch.h"

namespace {

[[noreturn]] void replyUnknownQuestion() { say(Message{{"type", "calendar"}, {"error", "unknown_question"}}); }

[[noreturn]] void replyBadRange() { say(Message{{"type", "events"}, {"error", "bad_range"}}); }

[[noreturn]] void replyAccess() { say(Message{{"type", "calendar"}, {"access", currentAccessWord()}}); }

[[noreturn]] void requestAccess()
{
    // The store must outlive the request, which ends the process.
    static auto* store = new platform::EKEventStore;
    store->requestFullAccessToEventsWithCompletion([](bool, const std::optional<std::string>&) {
        platform::confineProcess(platform::Confinement::CalendarRequest);
        replyAccess();
    });
    platform::util::runMainLoop();
    std::exit(0);
}

[[noreturn]] void listEvents(const std::vector<std::string>& question)
{
    if (question.size() != 3) replyBadRange();
    auto window = windowFromOperands(question[1], question[2]);
    if (!window) replyBadRange();
    events(window->from, window->to);
}

}  // namespace

void calendarMain()
{
    const auto all = platform::commandLineArguments();
    const std::vector<std::string> question(all.size() > 2 ? all.begin() + 2 : all.end(), all.end());
    if (question.empty()) replyUnknownQuestion();
    if (question[0] == "status") {
        platform::confineProcess(platform::Confinement::CalendarStatus);
        replyAccess();
    }
    if (question[0] == "request") requestAccess();
    if (question[0] == "events") listEvents(question);
    replyUnknownQuestion();
}
