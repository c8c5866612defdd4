#include "calendar/calendar_main.h"

#include <cstdlib>

// Calendar mode is not built yet: it ends at once, printing nothing.
void calendarMain() { std::exit(0); }
