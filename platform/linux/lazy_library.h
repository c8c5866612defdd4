#pragma once
// Calls into a shared library that is loaded the first time it is needed. A
// helper started for one calendar answer then never loads the sound-server
// client (and the dozens of libraries behind it), and a capture never loads
// the iCalendar parser.
//
// A library is declared by the list of its functions, in the namespace its
// calls will name:
//
//     #define EXAMPLE_FUNCTIONS(F) F(ex_open) F(ex_close)
//     namespace libexample {
//     TALVENOR_LAZY_LIBRARY("libexample.so.1", EXAMPLE_FUNCTIONS)
//     }
//
// and is then called as libexample::ex_open(...), with the signature its
// header declares.
//
// A machine may lack the library, or carry a version without one of the
// functions: that is a platform failure like any other. Every entry point of
// the backend that leads to a library asks libexample::available() first and
// fails the way its caller expects when it is false. While the library is
// missing each such question tries to load it again (the loader's search, some
// forty failed file look-ups, a millisecond or two), so a library installed
// later is picked up; once loaded it stays loaded.

#include <atomic>
#include <cstdlib>
#include <type_traits>

#include "platform/util/mutex.h"

namespace platform::lazy_library {

// The opened library, or null when it cannot be opened.
void* open(const char* soname);
// The address of one function of the library, or null when it has none.
void* function(void* library, const char* name);
// Gives back a library that turned out to lack a function.
void close(void* library);

template <typename Table>
struct Loaded {
    platform::util::Mutex trying;     // held while a load is tried
    std::atomic<bool> ready = false;  // set once, after table is filled
    // Written once under trying, before ready; read-only after, by any thread
    // without the lock (ready publishes it), so not marked as guarded.
    Table table;
};

// Never destroyed: the library's functions may be called until the process
// ends, from any thread.
template <typename Table>
Loaded<Table>& state()
{
    static Loaded<Table>* const loaded = new Loaded<Table>;
    return *loaded;
}

// True when the library is loaded with every listed function, loading it now
// if it was not yet.
template <typename Table>
bool available()
{
    Loaded<Table>& loaded = state<Table>();
    if (loaded.ready.load(std::memory_order_acquire)) return true;
    platform::util::MutexLock guard(loaded.trying);
    if (loaded.ready.load(std::memory_order_relaxed)) return true;
    void* library = open(Table::SONAME);
    if (library == nullptr) return false;
    Table functions;
    bool complete = true;
    functions.resolve([library, &complete](auto& slot, const char* name) {
        void* address = function(library, name);
        complete = complete && address != nullptr;
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
    });
    if (!complete) {
        close(library);
        return false;
    }
    loaded.table = functions;
    loaded.ready.store(true, std::memory_order_release);
    return true;
}

template <typename Table>
const Table& loaded()
{
    // Only reached without asking available() first: a fault of this
    // program, not of the machine.
    if (!available<Table>()) std::abort();
    return state<Table>().table;
}

template <auto Slot>
struct Function;

template <typename Table, typename Result, typename... Arguments, Result (*Table::*Slot)(Arguments...)>
struct Function<Slot> {
    Result operator()(Arguments... arguments) const { return (loaded<Table>().*Slot)(arguments...); }
};

}  // namespace platform::lazy_library

// A table of the listed functions' addresses, available() for the library,
// and, for each function, a callable object of the same name that forwards
// to it.
#define TALVENOR_LAZY_LIBRARY(sonameText, FUNCTIONS) \
    struct Table { \
        static constexpr const char* SONAME = sonameText; \
        FUNCTIONS(TALVENOR_LAZY_SLOT) \
        template <typename Resolve> \
        void resolve(Resolve&& slot) \
        { \
            FUNCTIONS(TALVENOR_LAZY_RESOLVE) \
        } \
    }; \
    inline bool available() { return platform::lazy_library::available<Table>(); } \
    FUNCTIONS(TALVENOR_LAZY_FUNCTION)

#define TALVENOR_LAZY_SLOT(name) decltype(&::name) name = nullptr;
#define TALVENOR_LAZY_RESOLVE(name) slot(name, #name);
#define TALVENOR_LAZY_FUNCTION(name) inline constexpr platform::lazy_library::Function<&Table::name> name{};
