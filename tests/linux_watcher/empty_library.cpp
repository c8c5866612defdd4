// A shared library with the PipeWire client library's name and none of its
// functions, to show that the helper copes with such a library.
int talvenorEmptyLibraryMarker = 0;
