#pragma once
// The shipped helper in calendar mode inside a desktop session.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/util/message.h"
#include "tests/linux_calendar/calendar_helper.h"
#include "tests/support/child_process.h"

namespace eds_test {

// The fixture week, the run's result, the reply and the record comparison
// are the calendar tests' own.
using calendar_test::expectRecords;
using calendar_test::HelperRun;
using calendar_test::replyOf;
using calendar_test::WEEK_END;
using calendar_test::WEEK_START;

// Runs "--calendar" with the arguments in the given environment (added to
// this process's), in Tokyo's zone unless the environment says otherwise.
HelperRun runHelper(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment);

}  // namespace eds_test
