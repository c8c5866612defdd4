#include "platform/linux/calendar/calendar_sources.h"

#include "platform/linux/calendar/kde/akonadi_source.h"
#include "platform/linux/calendar/thunderbird/profile_source.h"
#include "platform/linux/calendar/vdir/store_source.h"
#include "platform/linux/eds/calendars.h"

namespace platform::calendar {

std::span<const source::CalendarSource* const> calendarSources()
{
    static const eds::ServiceSource service;
    static const kde::AkonadiSource akonadi;
    static const thunderbird::ProfileSource thunderbird;
    static const vdir::StoreSource store;
    static const source::CalendarSource* const sources[] = {&service, &akonadi, &thunderbird, &store};
    return sources;
}

}  // namespace platform::calendar
