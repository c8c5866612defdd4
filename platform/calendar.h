#pragma once
// The calendar store operations the calendar mode relies on. One backend
// implements them: platform/linux for the shipped helper, platform/sim for
// tests. Texts handed out by a backend are always valid UTF-8.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
// The seam mirrors the platform's calendar API, names included.
// NOLINTBEGIN(readability-identifier-naming)

// A point in time: seconds since 1970-01-01T00:00:00 UTC, fractions kept.
using Date = double;

// A URL as text. The scheme is the part before the first colon when that
// part is a valid scheme name (a letter, then letters, digits, '+', '-' or
// '.'); otherwise the URL has none.
struct URL {
    std::string absoluteString;

    std::optional<std::string> scheme() const
    {
        auto colon = absoluteString.find(':');
        if (colon == std::string::npos || colon == 0) return std::nullopt;
        for (std::size_t i = 0; i < colon; ++i) {
            unsigned char c = static_cast<unsigned char>(absoluteString[i]);
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            bool digit = c >= '0' && c <= '9';
            bool allowed = letter || (i > 0 && (digit || c == '+' || c == '-' || c == '.'));
            if (!allowed) return std::nullopt;
        }
        return absoluteString.substr(0, colon);
    }
};

enum EKEntityType { EKEntityTypeEvent = 0, EKEntityTypeReminder = 1 };

// 0 not determined, 1 restricted, 2 denied, 3 full access, 4 write only;
// a backend may report any other value too.
using EKAuthorizationStatus = long;
constexpr EKAuthorizationStatus EKAuthorizationStatusNotDetermined = 0;
constexpr EKAuthorizationStatus EKAuthorizationStatusRestricted = 1;
constexpr EKAuthorizationStatus EKAuthorizationStatusDenied = 2;
constexpr EKAuthorizationStatus EKAuthorizationStatusFullAccess = 3;
constexpr EKAuthorizationStatus EKAuthorizationStatusWriteOnly = 4;

// Response of a participant: 1 pending, 2 accepted, 3 declined, 4 tentative;
// 0 unknown, and other values (delegated, completed, in process) exist.
using EKParticipantStatus = long;
constexpr EKParticipantStatus EKParticipantStatusUnknown = 0;
constexpr EKParticipantStatus EKParticipantStatusPending = 1;
constexpr EKParticipantStatus EKParticipantStatusAccepted = 2;
constexpr EKParticipantStatus EKParticipantStatusDeclined = 3;
constexpr EKParticipantStatus EKParticipantStatusTentative = 4;
constexpr EKParticipantStatus EKParticipantStatusDelegated = 5;
constexpr EKParticipantStatus EKParticipantStatusCompleted = 6;
constexpr EKParticipantStatus EKParticipantStatusInProcess = 7;

// Kind of participant: 0 unknown, 1 person, 2 room, 3 resource, 4 group.
using EKParticipantType = long;
constexpr EKParticipantType EKParticipantTypeUnknown = 0;
constexpr EKParticipantType EKParticipantTypePerson = 1;
constexpr EKParticipantType EKParticipantTypeRoom = 2;
constexpr EKParticipantType EKParticipantTypeResource = 3;
constexpr EKParticipantType EKParticipantTypeGroup = 4;

struct EKParticipant {
    std::optional<std::string> name;
    EKParticipantStatus participantStatus = EKParticipantStatusUnknown;
    bool isCurrentUser = false;
    EKParticipantType participantType = EKParticipantTypeUnknown;
    platform::URL URL;
};

struct EKCalendar {
    std::optional<std::string> title;
};

// One event, or one occurrence of a recurring event (every occurrence
// carries the identifier of its series).
struct EKEvent {
    std::string calendarItemIdentifier;
    std::optional<std::string> title;
    std::optional<Date> startDate;
    std::optional<Date> endDate;
    bool isAllDay = false;
    std::shared_ptr<const EKCalendar> calendar;  // null: no calendar
    std::optional<std::vector<EKParticipant>> attendees;
    std::optional<EKParticipant> organizer;
    std::optional<std::string> location;
    std::optional<platform::URL> URL;
    std::optional<std::string> notes;
};

// Selects the events of a window in all calendars.
struct EKPredicate {
    Date startDate = 0;
    Date endDate = 0;
};

// Called once, on a thread of the backend's choosing, when a request for
// access is settled. The error is a description, when there is one.
using EKEventStoreRequestAccessCompletionHandler =
    std::function<void(bool granted, const std::optional<std::string>& error)>;

// The events question lists the 50 earliest-starting events of a window;
// the one place that number is written. The core sorts the store's events
// by start and cuts to it as the host expects, whatever a backend hands
// over; a backend may keep only a bounded selection of that many while it
// reads, so a dense or endless series costs memory for 50 occurrences, not
// for every one in the window.
inline constexpr std::size_t EVENTS_LISTED_AT_MOST = 50;

class EKEventStore {
public:
    // Needs no store.
    static EKAuthorizationStatus authorizationStatusForEntityType(EKEntityType entityType);

    EKEventStore();  // each backend defines it
    EKEventStore(const EKEventStore&) = delete;
    EKEventStore& operator=(const EKEventStore&) = delete;

    void requestFullAccessToEventsWithCompletion(EKEventStoreRequestAccessCompletionHandler completion);
    EKPredicate predicateForEventsWithStartDate(Date startDate, Date endDate) const;
    // The events of the window in the store's order, possibly none. Only the
    // EVENTS_LISTED_AT_MOST earliest-starting events of a window are ever
    // listed (equal starts in store order), so a backend may leave out any
    // event that cannot be among them.
    std::vector<EKEvent> eventsMatchingPredicate(const EKPredicate& predicate);
};

// NOLINTEND(readability-identifier-naming)
}  // namespace platform
