// Host routines entered through the slot table's own type. The engine calls every slot of a
// host callback table through the one variadic type psi_host_callback; a routine written with
// its own parameter list goes into the table through psi_slot_of<&routine>(), an entry of the
// table's type that takes the arguments off the list in order and hands them on. (Slot 10,
// the interface routine, slot 11, the file check, and slot 40, the bind description
// (ph2_describe_bind_fn), are called through fixed types of their own and hold routines of
// exactly those types.)
#pragma once

#include "istrond.h"

#include <cstdarg>
#include <tuple>
#include <type_traits>

namespace host_slot_entry {

// What a variadic call passes for a parameter of type T: integers narrower than int travel
// as int.
template <typename T>
using passed = std::conditional_t<std::is_integral_v<T> && (sizeof(T) < sizeof(int)), int, T>;

template <typename T> T next_argument(va_list &list) { return static_cast<T>(va_arg(list, passed<T>)); }

template <typename Routine, Routine routine> struct entry;
template <typename Result, typename... Arguments, Result (*routine)(psi_engine_context *, uint32_t, Arguments...)>
struct entry<Result (*)(psi_engine_context *, uint32_t, Arguments...), routine> {
    static intptr_t call(psi_engine_context *ectx, uint32_t host, ...)
    {
        va_list list;
        va_start(list, host);
        // A braced list is read left to right: the arguments come off the list in their order.
        std::tuple<Arguments...> arguments{next_argument<Arguments>(list)...};
        va_end(list);
        if constexpr (std::is_void_v<Result>) {
            std::apply([&](Arguments... each) { routine(ectx, host, each...); }, arguments);
            return 0;
        } else {
            return std::apply([&](Arguments... each) { return intptr_t(routine(ectx, host, each...)); },
                              arguments);
        }
    }
};

} // namespace host_slot_entry

// The slot-table entry of `routine`: itself when it already has the table's type.
template <auto routine> psi_host_callback psi_slot_of()
{
    if constexpr (std::is_same_v<decltype(routine), psi_host_callback>)
        return routine;
    else
        return &host_slot_entry::entry<decltype(routine), routine>::call;
}
