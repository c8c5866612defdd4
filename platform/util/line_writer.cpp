#include "platform/util/line_writer.h"

#include "platform/util/write_all.h"

namespace platform::line_writer {

LineWriter::LineWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}

LineWriter::~LineWriter()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LineWriter::writeLine(std::string text)
{
    {
        std::lock_guard lock(lock_);
        if (writing_ == text) {
            waiting_.reset();
            return;
        }
        waiting_ = std::move(text);
    }
    wake_.notify_one();
}

void LineWriter::run()
{
    std::unique_lock lock(lock_);
    while (true) {
        wake_.wait(lock, [this] { return waiting_ || stopping_; });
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
