// Fuzz target: the conversion of values between the callers' external types and the
// databases' own: a bound value of any type and bytes, a NUMBER form, a DATE's seven bytes
// and a date text read, and a fetched cell of any kind written into a slot of any type and
// width. Input: a type byte, a width byte, a cell-kind byte, then the value's bytes. Nothing
// may crash, write past the slot, or claim more bytes delivered than the slot holds, and the
// inline conversions answer as the general one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "value_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    static const int kTypes[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, 23, 24, 94, 95, 96, 97, 105, 106, 932};
    const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const int width = data[1];
    const uint8_t kind = data[2];
    const uint8_t *bytes = data + 3;
    const size_t n = size - 3;

    upi::Value value;
    upi::value_from_external(bytes, static_cast<int>(n), type, value);
    std::string text;
    upi::number_to_text(bytes, static_cast<int>(n < 22 ? n : 22), text);
    unsigned char number[22];
    int length = 0;
    upi::number_from_text(std::string_view(reinterpret_cast<const char *>(bytes), n), number, &length);
    upi::DateTime when;
    if (n >= 7 && upi::date_from_bytes(bytes, when))
        upi::default_date_text(when);
    upi::parse_datetime(std::string_view(reinterpret_cast<const char *>(bytes), n), when);

    upi::Cell cell;
    cell.kind = static_cast<upi::Cell::Kind>(kind % 5);
    if (n >= 8) {
        std::memcpy(&cell.i, bytes, 8);
        std::memcpy(&cell.d, bytes, 8);
    }
    cell.p = reinterpret_cast<const char *>(bytes);
    cell.n = n;
    // The slot has a guard after it that no conversion may touch.
    std::vector<unsigned char> slot(static_cast<size_t>(width) + 16, 0xA5);
    int delivered = 0, full = 0;
    const int column_type = (kind >> 3) % 2 ? 12 : (kind >> 4) % 2 ? 2 : 1;
    const int r = upi::cell_to_external(cell, column_type, slot.data(), width, type, &delivered, &full);
    for (size_t i = static_cast<size_t>(width); i < slot.size(); ++i)
        if (slot[i] != 0xA5)
            std::abort();
    if ((r == 0 || r == 1406) && (delivered < 0 || delivered > width + 1))
        std::abort();
    // The inline paths of an array fetch answer exactly as the general conversion does.
    std::vector<unsigned char> general(slot.size(), 0xA5);
    int general_delivered = 0, general_full = 0;
    const int g = upi::cell_to_external_general(cell, column_type, general.data(), width, type, &general_delivered,
                                                &general_full);
    if (g != r || (r == 0 || r == 1406 ? general_delivered != delivered || general_full != full || general != slot : false))
        std::abort();
    upi::cell_text(cell, column_type);
    return 0;
}
