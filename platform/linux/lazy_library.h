#pragma once
// Calls into a shared library that is loaded the first time one of its
// functions is called. A helper started for one calendar answer then never
// loads the sound-server client (and the dozens of libraries behind it), and a
// capture never loads the iCalendar parser.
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

#include <type_traits>

namespace platform::lazy_library {

// Opens the library, or ends the process as a dynamic link to a missing
// library would have ended it before main.
void* openOrEnd(const char* soname);
// The address of one function of the library, or the end of the process.
void* functionOrEnd(void* library, const char* name);

template <typename Table>
const Table& loaded()
{
    static const Table table = [] {
        Table functions;
        void* library = openOrEnd(Table::soname);
        functions.resolve([library](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(functionOrEnd(library, name));
        });
        return functions;
    }();
    return table;
}

template <auto Slot>
struct Function;

template <typename Table, typename Result, typename... Arguments, Result (*Table::*Slot)(Arguments...)>
struct Function<Slot> {
    Result operator()(Arguments... arguments) const { return (loaded<Table>().*Slot)(arguments...); }
};

}  // namespace platform::lazy_library

// A table of the listed functions' addresses and, for each function, a
// callable object of the same name that forwards to it.
#define TALVENOR_LAZY_LIBRARY(sonameText, FUNCTIONS) \
    struct Table { \
        static constexpr const char* soname = sonameText; \
        FUNCTIONS(TALVENOR_LAZY_SLOT) \
        template <typename Resolve> \
        void resolve(Resolve&& slot) \
        { \
            FUNCTIONS(TALVENOR_LAZY_RESOLVE) \
        } \
    }; \
    FUNCTIONS(TALVENOR_LAZY_FUNCTION)

#define TALVENOR_LAZY_SLOT(name) decltype(&::name) name = nullptr;
#define TALVENOR_LAZY_RESOLVE(name) slot(name, #name);
#define TALVENOR_LAZY_FUNCTION(name) inline constexpr platform::lazy_library::Function<&Table::name> name{};
