#include "platform/util/line_writer.h"

#include "platform/util/write_all.h"

namespace platform::line_writer {

LineWriter::LineWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}

LineWriter::~LineWriter()
{
    {
        platform::util::MutexLock lock(lock_);
        stopping_ = true;
    }
    wake_.notifyOne();
    thread_.join();
}

void LineWriter::writeLine(std::string text)
{
    {
        platform::util::MutexLock lock(lock_);
        if (writing_ == text) {
            waiting_.reset();
            return;
        }
        waiting_ = std::move(text);
    }
    wake_.notifyOne();
}

void LineWriter::run()
{
    platform::util::MutexLock lock(lock_);
    while (true) {
        while (!waiting_ && !stopping_) wake_.wait(lock);
        if (stopping_) return;
        writing_ = std::move(*waiting_);
        waiting_.reset();
        const std::string line = *writing_ + "\n";
        lock.unlock();
        // A line that cannot be written (the reader has gone) leaves nothing
        // to do: nobody can be told.
        platform::write_all::writeAll(fd_, line.data(), line.size());
        lock.lock();
        writing_.reset();
    }
}

}  // namespace platform::line_writer
