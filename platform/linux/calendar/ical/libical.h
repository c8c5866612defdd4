#pragma once
// The functions of the iCalendar library that the backend calls, loaded on
// first use.
// Call them as libical::name(...).

#include <libical/ical.h>

#include "platform/linux/lazy_library.h"

// The library's major version names the file to load.
static_assert(ICAL_MAJOR_VERSION == 3);

#define TALVENOR_LIBICAL_FUNCTIONS(F) \
    F(icalcomponent_add_component) \
    F(icalcomponent_add_property) \
    F(icalcomponent_free) \
    F(icalcomponent_get_first_component) \
    F(icalcomponent_get_first_property) \
    F(icalcomponent_get_next_component) \
    F(icalcomponent_get_next_property) \
    F(icalcomponent_get_parent) \
    F(icalcomponent_get_timezone) \
    F(icalcomponent_isa) \
    F(icalcomponent_new) \
    F(icalcomponent_remove_property) \
    F(icaldurationtype_as_int) \
    F(icaldurationtype_is_null_duration) \
    F(icalerror_set_errors_are_fatal) \
    F(icalparameter_get_cn) \
    F(icalparameter_get_cutype) \
    F(icalparameter_get_partstat) \
    F(icalparameter_get_tzid) \
    F(icalparameter_new_from_value_string) \
    F(icalparser_add_line) \
    F(icalparser_free) \
    F(icalparser_new) \
    F(icalproperty_add_parameter) \
    F(icalproperty_get_attendee) \
    F(icalproperty_get_description) \
    F(icalproperty_get_dtend) \
    F(icalproperty_get_dtstamp) \
    F(icalproperty_get_dtstart) \
    F(icalproperty_get_duration) \
    F(icalproperty_get_exdate) \
    F(icalproperty_get_first_parameter) \
    F(icalproperty_get_lastmodified) \
    F(icalproperty_get_location) \
    F(icalproperty_get_organizer) \
    F(icalproperty_get_rdate) \
    F(icalproperty_get_recurrenceid) \
    F(icalproperty_get_rrule) \
    F(icalproperty_get_sequence) \
    F(icalproperty_get_summary) \
    F(icalproperty_get_uid) \
    F(icalproperty_get_url) \
    F(icalproperty_get_value) \
    F(icalproperty_isa) \
    F(icalproperty_new) \
    F(icalproperty_set_value) \
    F(icalrecur_iterator_free) \
    F(icalrecur_iterator_new) \
    F(icalrecur_iterator_next) \
    F(icalrecur_iterator_set_start) \
    F(icaltime_adjust) \
    F(icaltime_as_timet) \
    F(icaltime_as_timet_with_zone) \
    F(icaltime_compare) \
    F(icaltime_day_of_week) \
    F(icaltime_from_timet_with_zone) \
    F(icaltime_is_null_time) \
    F(icaltime_is_utc) \
    F(icaltime_is_valid_time) \
    F(icaltime_null_time) \
    F(icaltimezone_free) \
    F(icaltimezone_get_component) \
    F(icaltimezone_get_utc_offset_of_utc_time) \
    F(icaltimezone_new) \
    F(icaltimezone_set_component) \
    F(icaltzutil_fetch_timezone) \
    F(icalvalue_new_from_string)

namespace platform::libical {
TALVENOR_LAZY_LIBRARY("libical.so.3", TALVENOR_LIBICAL_FUNCTIONS)
}  // namespace platform::libical
