#pragma once
// The connection to the host: a Unix-domain stream socket on which the
// helper writes frames, one at a time and in submission order, from a serial
// queue. The host's only signal back is closing its end.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/util/dispatch.h"
#include "platform/util/message.h"
#include "platform/util/mutex.h"

class Link : public std::enable_shared_from_this<Link> {
public:
    // The longest socket path, in UTF-8 bytes, that leaves room for the
    // terminating zero in the address.
    static constexpr std::size_t MAX_PATH_BYTES = 103;
    // How long a host that listens may leave the connection waiting (its
    // backlog full) before the link counts as not connected.
    static constexpr std::chrono::seconds CONNECT_TIMEOUT{3};
    // PCM frames waiting for a host that reads too slowly: 3 s of audio in
    // 100 ms frames. Beyond it the oldest waiting PCM frame is dropped;
    // status frames are never dropped.
    static constexpr std::size_t MAX_QUEUED_PCM_FRAMES = 30;

    // A connected link, or nothing when the socket cannot be created, the
    // path is empty or too long, or nobody accepts the connection in time.
    static std::shared_ptr<Link> connect(const std::string& path);

    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Queues one frame and returns at once; callable from any thread.
    void send(std::uint8_t kind, std::vector<std::uint8_t> payload) EXCLUDES(queuedLock);
    // Queues the Message as a status frame; a Message that cannot be
    // serialised is dropped.
    void status(const Message& message) EXCLUDES(queuedLock);
    // Blocks until the host has closed its end of the socket or reading fails.
    void waitForClose();
    // Blocks until every frame queued so far has been written or dropped.
    void waitForQueued();

private:
    struct QueuedFrame {
        std::uint8_t kind;
        std::vector<std::uint8_t> payload;
    };

    explicit Link(int fd);
    void writeNext() EXCLUDES(queuedLock);
    void writeFrame(std::uint8_t kind, const std::vector<std::uint8_t>& payload);
    bool write(const std::uint8_t* bytes, std::size_t size);

    int fd;
    std::unique_ptr<platform::util::SerialQueue> queue;
    bool open = true;  // touched only by jobs on queue
    // Frames sent and not yet taken by a job, oldest first, and how many of
    // them are PCM: send appends (any thread), jobs on queue take from the
    // front, send drops the oldest PCM frame beyond the bound. There is always
    // one job on queue for each frame held here.
    platform::util::Mutex queuedLock;
    std::deque<QueuedFrame> queued GUARDED_BY(queuedLock);
    std::size_t queuedPCM GUARDED_BY(queuedLock) = 0;
};
