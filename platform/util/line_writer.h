#pragma once
// Lines written by a thread of their own, for a mode that must go on looking
// at the world while its reader does not read: the caller never waits for the
// descriptor. Each line is the whole current picture, so a newer line makes
// an older one that has not started out of date: while one line is being
// written only the newest line given since waits, older ones are dropped.
// Every line that is written is written whole, followed by a line feed.

#include <optional>
#include <string>
#include <thread>

#include "platform/util/mutex.h"

namespace platform::util {

class LineWriter {
public:
    explicit LineWriter(int fd);
    // Waits for the line being written, if any, to be done; the line waiting
    // after it is dropped.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Hands the text on and returns at once. A text equal to the line being
    // written replaces nothing and is not written again.
    void writeLine(std::string text) EXCLUDES(mutex);

private:
    void run() EXCLUDES(mutex);

    const int fd;
    platform::util::Mutex mutex;
    platform::util::ConditionVariable wake;
    // Set by writeLine (any thread), taken by the writing thread.
    std::optional<std::string> waiting GUARDED_BY(mutex);
    // The line the writing thread is writing, if any; only the writing thread
    // sets it.
    std::optional<std::string> writing GUARDED_BY(mutex);
    bool stopping GUARDED_BY(mutex) = false;  // set once by the destructor
    std::thread writerThread;                 // started last, once the fields above exist
};

}  // namespace platform::util
