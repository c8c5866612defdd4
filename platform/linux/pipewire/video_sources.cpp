// A mirror of the PipeWire graph's video sources and links, kept by the
// PipeWire client thread from the registry's events: a node whose media
// class is "Video/Source" is bound to learn its state; a link is known by
// the node its output side belongs to. A query only reads the mirror, so a
// watcher tick costs a lock and a walk over a few entries.

#include "platform/linux/pipewire/video_sources.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/linux/pipewire/libpipewire.h"
#include "platform/util/thread_annotations.h"

// PipeWire's method macros (pw_core_get_registry, pw_registry_add_listener,
// ...) expand to statement expressions, which clang's pedantic warnings flag
// in our code although they come from the library's headers.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace platform::pipewire {

namespace {

// How long a fresh connection may take to list the graph.
constexpr std::int64_t LISTING_TIME = 1'000'000'000;  // ns
// A failed attempt costs a few hundred microseconds; on a desktop without a
// PipeWire daemon that would be most of every watcher tick, so after one the
// next waits this long.
constexpr std::chrono::seconds RETRY_AFTER{3};

std::string_view lookup(const spa_dict* properties, const char* key)
{
    const char* value = properties != nullptr ? spa_dict_lookup(properties, key) : nullptr;
    return value != nullptr ? std::string_view(value) : std::string_view();
}

bool parseId(std::string_view text, std::uint32_t& id)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size();
}

// The thread loop's lock as the lock analysis sees it; the loop does the
// locking, and runs its event callbacks with the lock held.
class CAPABILITY("mutex") ThreadLoopLock {};

// Everything below is touched on the PipeWire client thread (in its event
// callbacks) or by a query holding the thread loop's lock: the loop's lock
// guards it all.
class Graph {
public:
    static Graph& shared()
    {
        // Never destroyed: the client thread may run until the process ends.
        static Graph* const graph = new Graph;
        return *graph;
    }

    std::vector<VideoSource> sources()
    {
        std::vector<VideoSource> found;
        if (threadLoop == nullptr) {
            return found;
        }
        lockLoop();
        if ((core == nullptr || broken) && !reconnect()) {
            unlockLoop();
            return found;
        }
        for (const auto& [node, source] : sourceByNode) {
            bool linked = false;
            for (const auto& [link, output] : linkOutputs) {
                linked = linked || output == node;
            }
            found.push_back({node, runningNodes.contains(node) && linked});
        }
        unlockLoop();
        return found;
    }

private:
    struct Source {
        Graph* graph = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        std::uint32_t node = 0;
    };

    // The library's lock is opaque to the analysis: these two say what the
    // calls do, and their bodies are not checked.
    void lockLoop() ACQUIRE(loopLock) NO_THREAD_SAFETY_ANALYSIS { libpipewire::pw_thread_loop_lock(threadLoop); }
    void unlockLoop() RELEASE(loopLock) NO_THREAD_SAFETY_ANALYSIS { libpipewire::pw_thread_loop_unlock(threadLoop); }
    // Tells the analysis what the loop guarantees: its callbacks run with
    // the lock held.
    void inLoopCallback() ASSERT_CAPABILITY(loopLock) {}

    Graph()
    {
        if (!libpipewire::available()) {
            return;
        }
        libpipewire::pw_init(nullptr, nullptr);
        // The library writes its warnings to standard error, where the
        // helper writes nothing.
        libpipewire::pw_log_set_level(SPA_LOG_LEVEL_NONE);
        pw_thread_loop* loop = libpipewire::pw_thread_loop_new("talvenor-video", nullptr);
        if (loop == nullptr) {
            return;
        }
        context = libpipewire::pw_context_new(libpipewire::pw_thread_loop_get_loop(loop), nullptr, 0);
        if (context == nullptr || libpipewire::pw_thread_loop_start(loop) < 0) {
            return;
        }
        threadLoop = loop;
    }

    bool reconnect() REQUIRES(loopLock)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextAttempt) {
            return false;
        }
        if (connect()) {
            return true;
        }
        disconnect();
        nextAttempt = now + RETRY_AFTER;
        return false;
    }

    // Called with the lock held. Drops what the last connection knew, then
    // connects and waits until the graph has been listed and every video
    // source has told its state: two round trips, since the sources are
    // bound while the first listing arrives.
    bool connect() REQUIRES(loopLock)
    {
        disconnect();
        core = libpipewire::pw_context_connect(context, nullptr, 0);
        if (core == nullptr) {
            return false;
        }
        static const pw_core_events coreEvents = [] {
            pw_core_events events{};
            events.version = PW_VERSION_CORE_EVENTS;
            events.done = onDone;
            events.error = onError;
            return events;
        }();
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        if (registry == nullptr) {
            broken = true;
            return false;
        }
        static const pw_registry_events registryEvents = [] {
            pw_registry_events events{};
            events.version = PW_VERSION_REGISTRY_EVENTS;
            events.global = onGlobal;
            events.global_remove = onGlobalRemove;
            return events;
        }();
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);

        timespec deadline{};
        libpipewire::pw_thread_loop_get_time(threadLoop, &deadline, LISTING_TIME);
        for (int roundTrip = 0; roundTrip < 2; ++roundTrip) {
            const int sequence = pw_core_sync(core, PW_ID_CORE, 0);
            roundTripDone = false;
            awaited = sequence;
            while (!roundTripDone && !broken) {
                if (libpipewire::pw_thread_loop_timed_wait_full(threadLoop, &deadline) == -ETIMEDOUT) {
                    broken = true;
                }
            }
        }
        return !broken;
    }

    void disconnect() REQUIRES(loopLock)
    {
        for (auto& [node, source] : sourceByNode) {
            spa_hook_remove(&source->listener);
            libpipewire::pw_proxy_destroy(source->proxy);
        }
        sourceByNode.clear();
        runningNodes.clear();
        linkOutputs.clear();
        if (registry != nullptr) {
            spa_hook_remove(&registryListener);
            libpipewire::pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core != nullptr) {
            spa_hook_remove(&coreListener);
            libpipewire::pw_core_disconnect(core);
            core = nullptr;
        }
        broken = false;
    }

    static void onDone(void* self, std::uint32_t id, int sequence)
    {
        auto& graph = *static_cast<Graph*>(self);
        graph.inLoopCallback();
        if (id == PW_ID_CORE && sequence == graph.awaited) {
            graph.roundTripDone = true;
            libpipewire::pw_thread_loop_signal(graph.threadLoop, false);
        }
    }

    // An error on the core itself is a lost connection (the daemon went
    // away): the next query connects anew.
    static void onError(void* self, std::uint32_t id, int, int, const char*)
    {
        auto& graph = *static_cast<Graph*>(self);
        graph.inLoopCallback();
        if (id == PW_ID_CORE) {
            graph.broken = true;
            libpipewire::pw_thread_loop_signal(graph.threadLoop, false);
        }
    }

    static void onGlobal(void* self, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                         const spa_dict* properties)
    {
        auto& graph = *static_cast<Graph*>(self);
        graph.inLoopCallback();
        if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            std::uint32_t output = 0;
            if (parseId(lookup(properties, PW_KEY_LINK_OUTPUT_NODE), output)) {
                graph.linkOutputs[id] = output;
            }
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0 &&
                   lookup(properties, PW_KEY_MEDIA_CLASS) == "Video/Source") {
            graph.watchSource(id);
        }
    }

    static void onGlobalRemove(void* self, std::uint32_t id)
    {
        auto& graph = *static_cast<Graph*>(self);
        graph.inLoopCallback();
        graph.linkOutputs.erase(id);
        graph.runningNodes.erase(id);
        if (const auto found = graph.sourceByNode.find(id); found != graph.sourceByNode.end()) {
            spa_hook_remove(&found->second->listener);
            libpipewire::pw_proxy_destroy(found->second->proxy);
            graph.sourceByNode.erase(found);
        }
    }

    void watchSource(std::uint32_t id) REQUIRES(loopLock)
    {
        auto* proxy =
            static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (proxy == nullptr) {
            return;
        }
        auto source = std::make_unique<Source>();
        source->graph = this;
        source->proxy = proxy;
        source->node = id;
        static const pw_node_events nodeEvents = [] {
            pw_node_events events{};
            events.version = PW_VERSION_NODE_EVENTS;
            events.info = onNodeInfo;
            return events;
        }();
        pw_node_add_listener(reinterpret_cast<pw_node*>(proxy), &source->listener, &nodeEvents, source.get());
        sourceByNode[id] = std::move(source);
    }

    static void onNodeInfo(void* data, const pw_node_info* info)
    {
        const auto& source = *static_cast<Source*>(data);
        Graph& graph = *source.graph;
        graph.inLoopCallback();
        if (info == nullptr || (info->change_mask & PW_NODE_CHANGE_MASK_STATE) == 0) {
            return;
        }
        if (info->state == PW_NODE_STATE_RUNNING) {
            graph.runningNodes.insert(source.node);
        } else {
            graph.runningNodes.erase(source.node);
        }
    }

    pw_thread_loop* threadLoop = nullptr;  // set once by the constructor
    pw_context* context = nullptr;         // set once by the constructor
    ThreadLoopLock loopLock;
    pw_core* core GUARDED_BY(loopLock) = nullptr;
    spa_hook coreListener GUARDED_BY(loopLock){};
    pw_registry* registry GUARDED_BY(loopLock) = nullptr;
    spa_hook registryListener GUARDED_BY(loopLock){};
    // The connection was lost or never listed the graph.
    bool broken GUARDED_BY(loopLock) = false;
    int awaited GUARDED_BY(loopLock) = -1;  // the round trip a connect waits for
    bool roundTripDone GUARDED_BY(loopLock) = false;
    // No connection attempt before this.
    std::chrono::steady_clock::time_point nextAttempt GUARDED_BY(loopLock){};
    std::map<std::uint32_t, std::unique_ptr<Source>> sourceByNode GUARDED_BY(loopLock);  // by node id
    // The watched sources whose node is running (kept here rather than in
    // Source, so the analysis sees the one lock that guards it).
    std::set<std::uint32_t> runningNodes GUARDED_BY(loopLock);
    // Link id -> output node id.
    std::map<std::uint32_t, std::uint32_t> linkOutputs GUARDED_BY(loopLock);
};

}  // namespace

std::vector<VideoSource> videoSources() { return Graph::shared().sources(); }

}  // namespace platform::pipewire
