#pragma once
// The one ISO 8601 formatter of calendar mode: internet date-time in UTC,
// without fractional seconds, for example "2026-03-09T09:30:00Z".

#include <string>

#include "platform/calendar.h"

class IsoFormatter {
public:
    // Whole seconds: a fraction is dropped towards the past.
    std::string stringFromDate(platform::Date date) const;

    // The formatter writes the dates whose year has at most 4 digits as
    // they are, and larger years with more digits; dates beyond about
    // 285 million years either side of 1970, and non-finite ones, cannot
    // be written.
    static bool canFormat(platform::Date date);

    // Whether the date's text has the form YYYY-MM-DDThh:mm:ssZ, its year
    // of four digits: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
    static bool inFourDigitYears(platform::Date date);
};

// Created on first use and kept for the life of the process.
const IsoFormatter& isoFormatter();
