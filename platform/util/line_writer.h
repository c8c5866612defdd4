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

namespace platform::line_writer {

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
    void writeLine(std::string text) EXCLUDES(lock_);

private:
    void run() EXCLUDES(lock_);

    const int fd_;
    platform::util::Mutex lock_;
    platform::util::ConditionVariable wake_;
    // Set by writeLine (any thread), taken by the writing thread.
    std::optional<std::string> waiting_ GUARDED_BY(lock_);
    // The line the writing thread is writing, if any; only the writing thread
    // sets it.
    std::optional<std::string> writing_ GUARDED_BY(lock_);
    bool stopping_ GUARDED_BY(lock_) = false;  // set once by the destructor
    std::thread thread_;                       // started last, once the fields above exist
};

}  // namespace platform::line_writer
