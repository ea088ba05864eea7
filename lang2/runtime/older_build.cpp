// The older build's own routines: table registration, and the index-table test routines that
// drive the element interface and print what they find, in the older build's words.
#include "older_build.h"

#include "numdate.h"

#include <cstdio>
#include <cstring>

namespace {

// The process's registered tables and counts, by registration type.
void *registered[4];

// Type codes as pegttec and pegttri return them. Those calls give -1 for bad type information,
// which is no member here and has to be tested apart.
enum : int32_t { VARCHAR = 1, NUMBER = 2, BINARY_INTEGER = 3, DATE = 12, RAW = 23, CHAR = 96, MLSLABEL = 106, RECORD = 250 };

// Reads two bytes in machine order without asking for alignment. The value is signed, so length
// readers cast it to uint16_t; otherwise 40000 would come out as -25536.
int16_t half(const uint8_t *p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Address 0 stands for no cell and becomes a null pointer, which pet_print_value prints as null
// and pet_copy_value refuses.
uint8_t *cell_at(pei_context *ictx, uint32_t address) { return address ? pmc_at(ictx, address, 8) : nullptr; }

// The element of key at its cell, or null.
uint8_t *element(pei_context *ictx, uint32_t table, int32_t key)
{
    return cell_at(ictx, pegteg(ictx, table, key));
}

void dump_entry(pei_context *ictx, uint32_t table, int32_t key)
{
    if (!pegttth(ictx, table)) {
        std::printf("TABLE has no type information\n");
        return;
    }
    // A -1 from these calls marks a broken description. fields is judged only in the record
    // branch, as the other types do not use it.
    const int32_t type = pegttec(ictx, table), fields = pegttrn(ictx, table), maximum = pegttxc(ictx, table);
    const uint32_t at = pegteg(ictx, table, key);
    if (type == -1) {
        std::printf("TABLE has bad type information\n");
    } else if (maximum == -1) {
        std::printf("TABLE has bad extra information\n");
    } else if (!at) {
        std::printf("TABLE has no entry at %d\n", key);
    } else if (type != RECORD) {
        std::printf("%3d: ", key);
        pet_print_value(cell_at(ictx, at), type, maximum);
        std::printf("\n");
    } else if (fields == -1) {
        std::printf("Type info for TABLE is totally broken\n");
    } else {
        std::printf("%3d: {\n", key);
        for (int32_t f = 0; f < fields; ++f) {
            std::printf("      %2d: ", f + 1);
            // The offset counts from the element's own address. If one of the three values is -1,
            // a marker is printed and the loop goes on to the next field. Fields are asked for
            // from 0 and printed from 1.
            const int32_t offset = pegttro(ictx, table, static_cast<uint32_t>(f));
            const int32_t field_type = pegttri(ictx, table, static_cast<uint32_t>(f));
            const int32_t field_maximum = pegttrx(ictx, table, static_cast<uint32_t>(f));
            if (offset == -1 || field_type == -1 || field_maximum == -1)
                std::printf("<bad column type or offset>");
            else
                pet_print_value(cell_at(ictx, at + static_cast<uint32_t>(offset)), field_type, field_maximum);
            std::printf("\n");
        }
        std::printf("     }\n");
    }
}

// A number cell holding zero: one byte 128, or a length byte 1 followed by 128.
bool zero_number(pei_context *ictx, uint32_t cell)
{
    const uint8_t *bytes = nullptr;
    uint32_t n = 0;
    if (peginu(ictx, cell, &bytes, &n) != 0 || !bytes)
        return false;
    return (n == 1 && bytes[0] == 128) || (n >= 2 && bytes[0] == 1 && bytes[1] == 128);
}

bool copy_element(pei_context *ictx, uint32_t from_table, int32_t from, uint32_t to_table, int32_t to)
{
    // pegtei makes the target element before the source is looked up, so the source address is the
    // one the table has after the insertion. A refused copy leaves the new element in place.
    uint8_t *target = cell_at(ictx, pegtei(ictx, to_table, to));
    uint8_t *source = element(ictx, from_table, from);
    return pet_copy_value(source, pegttec(ictx, from_table), pegttxc(ictx, from_table), target,
                          pegttec(ictx, to_table), pegttxc(ictx, to_table)) != 0;
}

} // namespace

extern "C" {

int32_t sspldll(void *value, uint32_t type)
{
    // type is unsigned, so a negative number passed in is refused too. Registering a type again
    // replaces the pointer; the object stays the caller's.
    if (type > 3)
        return 1;
    registered[type] = value;
    return 0;
}

void *sspldll_value(uint32_t type) { return type <= 3 ? registered[type] : nullptr; }

const char *pet_type_name(int32_t type)
{
    switch (type) {
    case VARCHAR: return "VARCHAR";
    case NUMBER: return "NUMBER";
    case BINARY_INTEGER: return "BINARY_INTEGER";
    case DATE: return "DATE";
    case RAW: return "RAW";
    case CHAR: return "CHAR";
    case MLSLABEL: return "MLSLABEL";
    case RECORD: return "RECORD";
    default: return "UNKNOWN TYPE";
    }
}

// Returns 0 and fills target and out_length, or returns 1 and leaves both alone. target needs room
// for up to 64 bytes and gets no terminator.
int32_t pet_number_text(const uint8_t *number, uint32_t length, uint32_t, char *target, uint32_t *out_length)
{
    uint8_t v[numdate::EVN_VALUE_SIZE] = {};
    if (length == 0 || length > 21)
        return 1;
    v[0] = static_cast<uint8_t>(length);
    std::memcpy(v + 1, number, length);
    char field[64];
    numdate::evnnuc(v, field, 64);
    // The field says a number does not fit with its fill character.
    if (field[0] == '*' || field[0] == '#')
        return 1;
    uint32_t from = 0;
    // The number stands at the right of the 64-character field: for 42 there are 62 blanks, so
    // from is 62 and the length is 2.
    while (from < 64 && field[from] == ' ')
        ++from;
    std::memcpy(target, field + from, 64 - from);
    *out_length = 64 - from;
    return 0;
}

void pet_print_value(const uint8_t *cell, int32_t type, int32_t maximum)
{
    std::printf("%s: ", pet_type_name(type));
    if (!cell) {
        std::printf("<null>");
        return;
    }
    // A cell starts with a two-byte indicator, non-zero for null. Text, raw and number cells then
    // hold a two-byte length and their bytes from offset 4; the length read here means nothing for
    // the other types.
    const bool null = half(cell) != 0;
    const int32_t length = static_cast<uint16_t>(half(cell + 2));
    switch (type) {
    case VARCHAR:
    case CHAR:
        if (null)
            std::printf("<null>");
        else if (length > maximum)
            std::printf("<garbled string -- len == %d, maxlen == %d>", length, maximum);
        else
            std::printf("'%.*s'", length, reinterpret_cast<const char *>(cell + 4));
        return;
    case NUMBER: {
        if (null) {
            std::printf("<null>");
            return;
        }
        char text[1024] = {};
        uint32_t n = 0;
        if (pet_number_text(cell + 4, static_cast<uint32_t>(length), 0, text, &n) != 0)
            std::printf("<ill-formed number>");
        else
            std::printf("%.*s", static_cast<int>(n), text);
        return;
    }
    case BINARY_INTEGER: {
        int32_t v;
        std::memcpy(&v, cell + 4, 4);
        if (null)
            std::printf("<null>");
        else
            std::printf("%d", v);
        return;
    }
    case DATE: {
        if (null) {
            std::printf("<null>");
            return;
        }
        // A date cell has no length: the year takes bytes 2 and 3, and five single-byte parts
        // follow from byte 4.
        const int16_t year = half(cell + 2);
        const auto b = [&](int i) { return static_cast<int>(static_cast<int8_t>(cell[i])); };
        std::printf("%02d/%02d/%04d %02d:%02d:%02d", b(4), b(5), year, b(6), b(7), b(8));
        return;
    }
    case RAW:
    case MLSLABEL:
        // The length is tested before null here, the reverse of text: a null raw cell with an
        // overlong length prints as garbled.
        if (length > maximum) {
            std::printf("<garbled raw array -- len == %d, maxlen == %d>", length, maximum);
        } else if (null) {
            std::printf("<null>");
        } else {
            std::printf("'");
            for (int32_t i = 0; i < length; ++i)
                std::printf("%02X", cell[4 + i]);
            std::printf("'");
        }
        return;
    default:
        std::printf("(ub1 *) %p", static_cast<const void *>(cell));
    }
}

int32_t pet_copy_value(const uint8_t *source, int32_t source_type, int32_t source_maximum, uint8_t *target,
                       int32_t target_type, int32_t target_maximum)
{
    // Copying a cell onto itself succeeds before types are compared. Two null pointers do not pass
    // here and are refused below.
    if (source && source == target)
        return 1;
    if (!source || !target || source_type != target_type)
        return 0;
    switch (source_type) {
    case VARCHAR:
    case CHAR:
    case RAW:
    case MLSLABEL: {
        const bool null = half(source) != 0;
        const int32_t length = static_cast<uint16_t>(half(source + 2));
        // The length matters only when the declared maxima differ: from maximum 20 to maximum 10,
        // a length of 8 is copied and one of 12 is refused.
        if (source_maximum != target_maximum && !null && length > target_maximum)
            return 0;
        std::memcpy(target, source, 4);
        if (!null)
            std::memmove(target + 4, source + 4, static_cast<size_t>(length));
        return 1;
    }
    // The sizes are whole cells: 4 header bytes and 22 for a number, 4 and 4 for an integer, and a
    // 2-byte indicator with 8 for a date.
    case NUMBER: std::memmove(target, source, 26); return 1;
    case BINARY_INTEGER: std::memmove(target, source, 8); return 1;
    case DATE: std::memmove(target, source, 10); return 1;
    // For a record the maximum is its size in bytes, so equal maxima are the one check that the
    // block fits. Fields are not compared.
    case RECORD:
        if (source_maximum != target_maximum)
            return 0;
        std::memmove(target, source, static_cast<size_t>(source_maximum));
        return 1;
    default:
        return 0;
    }
}

void petoato_test1(pei_context *ictx, uint32_t, uint32_t *args)
{
    const uint32_t table = args[0];
    const int32_t count = pegtec(ictx, table);
    if (!pegttth(ictx, table)) {
        std::printf("Index table has no type information\n");
    } else if (count == -1) {
        std::printf("Malformed index table \n");
    } else if (count == 0) {
        std::printf("Empty index table \n");
    } else {
        std::printf("Contents of table (%d %s)\n", count, count == 1 ? "entry" : "entries");
        // The key is stepped through a word of the machine's memory, as the element interface
        // hands keys back.
        const uint32_t key_at = pmc_reserve(ictx, 4);
        uint8_t *key_cell = key_at ? pmc_at(ictx, key_at, 4) : nullptr;
        // pegtef writes the first key to key_at and pegten replaces it with the next, so the loop
        // body runs first and the step comes after.
        if (key_cell && pegtef(ictx, table, key_at)) {
            do {
                int32_t key;
                std::memcpy(&key, key_cell, 4);
                dump_entry(ictx, table, key);
            } while (pegten(ictx, table, key_at));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

void petoatt_test2(pei_context *ictx, uint32_t, uint32_t *args)
{
    const uint32_t t1 = args[0], t2 = args[3];
    // args[2] serves one purpose: when both tables are the same and this number is zero, the call
    // clears the word at offset 12 of the table and returns.
    if (t1 == t2 && pegttth(ictx, t1) && zero_number(ictx, args[2])) {
        std::printf("Flushing type info for table!\n");
        if (uint8_t *w = pmc_at(ictx, t1 + 12, 4))
            std::memset(w, 0, 4);
        std::fflush(stdout);
        return;
    }
    if (!pegttth(ictx, t1) || !pegttth(ictx, t2)) {
        std::printf("BAD ARGS (missing type info) to petoatt_test2()!\n");
        std::fflush(stdout);
        return;
    }
    const uint32_t key_at = pmc_reserve(ictx, 4);
    uint8_t *key_cell = key_at ? pmc_at(ictx, key_at, 4) : nullptr;
    if (!key_cell)
        return;
    auto key = [&] {
        int32_t k;
        std::memcpy(&k, key_cell, 4);
        return k;
    };
    auto set_key = [&](int32_t k) { std::memcpy(key_cell, &k, 4); };
    const bool t1_empty = pegtec(ictx, t1) <= 0;
    int32_t f1 = 0, f2 = 0;
    if (pegtef(ictx, t1, key_at))
        f1 = key();
    if (pegtef(ictx, t2, key_at))
        f2 = key();
    bool a_set = false;
    int32_t a = 0;
    // The first element of t1 goes just below t2's first key: 5 gives key 4; an empty t2 keeps f2
    // at 0 and gives -1.
    if (!t1_empty) {
        if (!copy_element(ictx, t1, f1, t2, f2 - 1))
            std::printf("LOSING on copy!\n");
        std::printf(t1 == t2 ? "Inserting TABLE1[%d] into TABLE1[%d]\n" : "Inserting TABLE1[%d] into TABLE2[%d]\n", f1,
                    f2 - 1);
        // The first key is asked for again because, when t1 and t2 are the same table, the
        // insertion has made a new one. With keys 1 and 2, key 0 is added, n becomes 1 and a 101.
        pegtef(ictx, t1, key_at);
        int32_t n = key();
        const bool has_next = pegten(ictx, t1, key_at) != 0;
        if (has_next)
            n = key();
        a = n + 100;
        a_set = true;
        // A table of one element has no next one: its only element is not duplicated.
        if (!has_next || !copy_element(ictx, t1, n, t1, a))
            std::printf("LOSING on duplication!\n");
        std::printf("Copying TABLE1[%d] to TABLE1[%d]\n", n, a);
        pegtef(ictx, t1, key_at);
        const int32_t first = key();
        if (!pegtee(ictx, t1, first) || pegtee(ictx, t1, first - 1))
            std::printf("LOSING on test of pegtee() and pegtef()!\n");
        pegtel(ictx, t1, key_at);
        const int32_t last = key();
        if (!pegtee(ictx, t1, last) || last < first)
            std::printf("LOSING on test of pegtel() and pegtef()!\n");
        std::printf("TABLE1[%d] is the last entry\n", last);
    }
    if (a_set) {
        // A copy to a + 1 and then a removal of a move the entry: 101 goes to 102. The copy has to
        // come before the removal.
        if (!copy_element(ictx, t1, a, t1, a + 1))
            std::printf("LOSING on dup of entry %d to %d in first table!\n", a, a + 1);
        if (!pegted(ictx, t1, a))
            std::printf("LOSING on removing entry %d in first table!\n", a);
        std::printf("Moving TABLE1[%d] to TABLE1[%d]\n", a, a + 1);
    }
    // 10 need not be a key: the search starts from the value in the word, and pegtep leaves the
    // nearest lower key there.
    set_key(10);
    if (pegtep(ictx, t1, key_at)) {
        const int32_t p = key();
        std::printf("Last entry in TABLE1 before 10 is TABLE1[%d]\n", p);
        set_key(30);
        if (pegten(ictx, t1, key_at))
            std::printf("Next entry in TABLE1 after 30 is TABLE1[%d]\n", key());
        // pegtei alone makes an element with no value; the test keeps an existing entry from being
        // touched.
        if (!pegtee(ictx, t1, p - 1)) {
            pegtei(ictx, t1, p - 1);
            std::printf("Installing NULL at TABLE1[%d]\n", p - 1);
        }
    }
    std::fflush(stdout);
}

} // extern "C"
