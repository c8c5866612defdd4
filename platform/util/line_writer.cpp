#include "platform/util/line_writer.h"

#include "platform/util/write_all.h"

namespace platform::util {

LineWriter::LineWriter(int fd) : fd(fd), writerThread([this] { run(); }) {}

LineWriter::~LineWriter()
{
    {
        platform::util::MutexLock lock(mutex);
        stopping = true;
    }
    wake.notifyOne();
    writerThread.join();
}

void LineWriter::writeLine(std::string text)
{
    {
        platform::util::MutexLock lock(mutex);
        if (writing == text) {
            waiting.reset();
            return;
        }
        waiting = std::move(text);
    }
    wake.notifyOne();
}

void LineWriter::run()
{
    platform::util::MutexLock lock(mutex);
    while (true) {
        while (!waiting && !stopping) wake.wait(lock);
        if (stopping) return;
        writing = std::move(*waiting);
        waiting.reset();
        const std::string line = *writing + "\n";
        lock.unlock();
        // A line that cannot be written (the reader has gone) leaves nothing
        // to do: nobody can be told.
        platform::util::writeAll(fd, line.data(), line.size());
        lock.lock();
        writing.reset();
    }
}

}  // namespace platform::util
