#pragma once
// Calls into a shared library that is loaded the first time one of its
// functions is called. A helper started for one calendar answer then never
// loads the sound-server client (and the dozens of libraries behind it), and a
// capture never loads the iCalendar parser.
//
// A table lists the library's functions; for each one a callable object of the
// same name, in the table's namespace, forwards to it:
//
//     struct Table {
//         static constexpr const char* soname = "libexample.so.1";
//         decltype(&::ex_open) ex_open = nullptr;
//         template <typename Resolve> void resolve(Resolve&& slot) { slot(ex_open, "ex_open"); }
//     };
//     inline constexpr lazy_library::Function<&Table::ex_open> ex_open{};

#include <type_traits>

namespace lazy_library {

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

}  // namespace lazy_library
