#pragma once

// Calendar mode: answers the question named by the arguments after
// "--calendar" with one JSON line on standard output. Never returns.
[[noreturn]] void calendarMain();
