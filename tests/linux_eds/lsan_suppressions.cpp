// The test programs link GLib and the calendar service's client libraries
// directly; their by-design process-long data is not a leak of ours. The
// helper started by the tests gets the same list (lsan_suppressions.txt).

// The sanitizer runtime looks both functions up by these names.
// NOLINTBEGIN(readability-identifier-naming)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libedataserver-1.2.so\n"
           "leak:libecal-2.0.so\n"
           "leak:libical-glib.so\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// The threaded build's: the same libraries are not instrumented
// (tsan_suppressions.txt).
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libedataserver-1.2.so.27\n"
           "called_from_lib:libecal-2.0.so.2\n"
           "called_from_lib:libical-glib.so.3\n"
           "called_from_lib:libcamel-1.2.so.64\n"
           "called_from_lib:libsoup-3.0.so.0\n"
           "called_from_lib:libsecret-1.so.0\n"
           "called_from_lib:libical.so.3\n"
           "thread:libglib-2.0.so.0\n";
}

// A lock those libraries take where it is not seen and release where it is
// looks like an unlock of an unlocked mutex; the locks of ours are checked
// by the compiler's lock analysis.
extern "C" const char* __tsan_default_options() { return "report_mutex_bugs=0"; }
// NOLINTEND(readability-identifier-naming)
