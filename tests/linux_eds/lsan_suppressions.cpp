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
// NOLINTEND(readability-identifier-naming)
