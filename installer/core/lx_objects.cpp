// The language data's object table: the boot file read through the callback set (or the
// built-in data when none is usable), objects loaded on demand and checked against the layout
// of their kind before anything reads them, and the writers of boot and object files.
#include "lx_objects.h"

#include "data_files.h"
#include "language_internal.h"
#include "msb_format.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ulsm {
namespace {

using msb::get16;
using msb::get32;
using msb::put16;
using msb::put32;

// ---- Default routines ----

void *default_allocate(void *, size_t size) { return size ? std::calloc(1, size) : nullptr; }
int default_release(void *, void *memory)
{
    std::free(memory);
    return 1;
}

void *default_load_boot(void *, const char *name, int where)
{
    DataFile *file = data_open_file(name, where == 0);
    if (!file)
        return nullptr;
    unsigned char header[kHeaderSize];
    unsigned char *image = nullptr;
    if (data_read(header, 1, sizeof header, file) == long(sizeof header)) {
        uint32_t size = get32(header + 8);
        // A recorded size outside what a boot file can be is refused before anything is taken.
        if (size >= kHeaderSize && size <= 65535 && (image = static_cast<unsigned char *>(std::calloc(1, size)))) {
            std::memcpy(image, header, sizeof header);
            if (size > kHeaderSize && data_read(image + kHeaderSize, 1, size - kHeaderSize, file) != long(size - kHeaderSize)) {
                std::free(image);
                image = nullptr;
            }
        }
    }
    data_close(file);
    return image;
}

void default_free_boot(void *, void *image) { std::free(image); }

void *default_load_object(void *, const char *name, ObjectTable *table, unsigned position)
{
    const auto *boot = static_cast<const unsigned char *>(table->slot[0]);
    uint16_t size = data_object_size(name, boot, table->boot_size);
    if (!size)
        return nullptr;
    void *object = table->callbacks->allocate(table->callbacks->allocate_user, size);
    if (!object)
        return nullptr;
    DataFile *file = data_open_file(name, false);
    if (!file || !data_read_object(boot, table->boot_size, position, object, size, file)) {
        table->callbacks->release(table->callbacks->release_user, object);
        return nullptr;
    }
    table->slot[position] = object;
    return object;
}

// Objects are loaded into memory of the set's allocate routine, so they go back through its
// release routine, whichever that is: the user data is the set itself.
void default_unload_object(void *user, void **slot)
{
    auto *callbacks = static_cast<ObjectCallbacks *>(user);
    callbacks->release(callbacks->release_user, *slot);
    *slot = nullptr;
}

// ---- The process holder ----

std::mutex g_holder_guard;
ObjectTable *g_table = nullptr;
const ObjectCallbacks *g_callbacks = nullptr;
unsigned g_uses = 0;

const unsigned char *entry(const ObjectTable *table, unsigned position)
{
    return static_cast<const unsigned char *>(table->slot[0]) + kHeaderSize + size_t(position) * kEntrySize;
}

bool in_memory(const ObjectTable *table) { return static_cast<const unsigned char *>(table->slot[0])[16] != 0; }

// The least size an object of each kind must have for the fields the services read.
bool fits_layout(unsigned kind, const unsigned char *object, size_t size)
{
    switch (kind) {
    case kLanguage: {
        if (size < 232)
            return false;
        for (int i = 0; i < 47; ++i)
            if (232 + size_t(get16(object + 138 + 2 * i)) > size)
                return false;
        return true;
    }
    case kTerritoryKind: {
        if (size < 172)
            return false;
        for (int i = 0; i < 20; ++i)
            if (172 + size_t(get16(object + 132 + 2 * i)) > size)
                return false;
        return true;
    }
    case kCharacterSet:
        if (size < 113)
            return false;
        return get16(object + 10) ? size >= 760 + 512 : size >= 3138;
    case kSort:
        return size >= 106;
    case kAuxiliary:
        return size >= 116 && 116 + size_t(get16(object + 104)) <= size;
    default:
        return size >= kHeaderSize;
    }
}

// The built-in AMERICAN, AMERICA and US7ASCII, put in a table at once.
ObjectTable *built_in_table(ObjectCallbacks *callbacks);

ObjectTable *make_table(ObjectCallbacks *callbacks, void *image)
{
    const auto *boot = static_cast<const unsigned char *>(image);
    uint16_t count = get16(boot + 28);
    auto *table = static_cast<ObjectTable *>(callbacks->allocate(callbacks->allocate_user, sizeof(ObjectTable)));
    if (!table)
        return nullptr;
    std::memset(table, 0, sizeof *table);
    table->slot = static_cast<void **>(callbacks->allocate(callbacks->allocate_user, count * sizeof(void *)));
    table->charsets = static_cast<Charset *>(callbacks->allocate(callbacks->allocate_user, count * sizeof(Charset)));
    if (!table->slot || !table->charsets) {
        if (table->slot)
            callbacks->release(callbacks->release_user, table->slot);
        if (table->charsets)
            callbacks->release(callbacks->release_user, table->charsets);
        callbacks->release(callbacks->release_user, table);
        return nullptr;
    }
    std::memset(table->slot, 0, count * sizeof(void *));
    std::memset(table->charsets, 0, count * sizeof(Charset));
    table->slot[0] = image;
    table->count = count;
    table->boot_size = get32(boot + 8);
    table->callbacks = callbacks;
    return table;
}

void release_table_memory(ObjectTable *table)
{
    ObjectCallbacks *c = table->callbacks;
    c->release(c->release_user, table->charsets);
    c->release(c->release_user, table->slot);
    c->release(c->release_user, table);
}

// A boot image is usable when its directory lies inside it, its runs are in order within the
// directory, the language, territory and character-set runs are not empty and each begins
// with object number 1.
bool usable_boot(const unsigned char *boot)
{
    if (get16(boot) != kBootMagic || get32(boot + 4) != kDataVersion)
        return false;
    uint32_t size = get32(boot + 8);
    uint16_t count = get16(boot + 28);
    if (size < kHeaderSize || size > 65535 || count == 0 || kHeaderSize + size_t(count) * kEntrySize > size)
        return false;
    uint16_t run[6];
    for (int k = 0; k < 6; ++k)
        run[k] = get16(boot + 18 + 2 * k);
    for (int k = 0; k < 5; ++k)
        if (run[k] > run[k + 1])
            return false;
    for (int k = 0; k < 3; ++k)
        if (run[k] == 0 || run[k] >= run[k + 1] || get16(boot + kHeaderSize + size_t(run[k]) * kEntrySize + 2) != 1)
            return false;
    for (uint16_t p = 0; p < count; ++p) {
        const unsigned char *e = boot + kHeaderSize + size_t(p) * kEntrySize;
        if (e[6] > 31 || std::memchr(e + 7, 0, 31) == nullptr)
            return false;
    }
    return true;
}

ObjectCallbacks *fill_callbacks(const ObjectCallbacks *given)
{
    auto *c = static_cast<ObjectCallbacks *>(std::calloc(1, sizeof(ObjectCallbacks)));
    if (!c)
        return nullptr;
    if (given)
        *c = *given;
    if (!c->allocate)
        c->allocate = default_allocate;
    if (!c->release)
        c->release = default_release;
    if (!c->load_object)
        c->load_object = default_load_object;
    if (!c->unload_object) {
        c->unload_object = default_unload_object;
        c->unload_object_user = c;
    }
    if (!c->load_boot)
        c->load_boot = default_load_boot;
    if (!c->free_boot)
        c->free_boot = default_free_boot;
    return c;
}

}  // namespace

bool pack_version(const char *text, uint32_t *packed)
{
    unsigned field[5] = {0};
    int n = 0;
    for (const char *p = text; p && *p; ++p) {
        if (*p == '.') {
            if (++n > 4)
                return false;
        } else if (std::isdigit(static_cast<unsigned char>(*p))) {
            field[n] = field[n] * 10 + unsigned(*p - '0');
        } else {
            return false;
        }
    }
    if (n != 4)
        return false;
    *packed = (field[0] << 24) + (field[1] << 20) + (field[2] << 12) + (field[3] << 8) + field[4];
    return true;
}

ObjectTable *load_boot_data(const ObjectCallbacks *callbacks, bool share, int32_t *status)
{
    *status = LX_STATUS_GOOD;
    std::lock_guard<std::mutex> lock(g_holder_guard);
    if (share && g_table) {
        ++g_uses;
        return g_table;
    }
    // The loader works on its own filled copy of the set, freed with the table.
    ObjectCallbacks *c = fill_callbacks(callbacks);
    if (!c) {
        *status = LX_STATUS_NO_DATA;
        return nullptr;
    }
    ObjectTable *table = nullptr;
    for (int where = 0; where < 2 && !table; ++where) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%1.1uboot", "lx", unsigned(2 - where));
        void *image = c->load_boot(c->load_boot_user, name, where);
        if (!image)
            continue;
        if (!usable_boot(static_cast<const unsigned char *>(image))) {
            c->free_boot(c->free_boot_user, image);
            continue;
        }
        table = make_table(c, image);
        if (!table)
            c->free_boot(c->free_boot_user, image);
    }
    if (!table) {
        table = built_in_table(c);
        if (!table) {
            std::free(c);
            *status = LX_STATUS_NO_DATA;
            return nullptr;
        }
        *status = LX_STATUS_BUILT_IN;
    }
    table->callbacks_built = true;
    if (share) {
        g_table = table;
        g_callbacks = c;
        g_uses = 1;
    }
    return table;
}

int32_t free_object_table(ObjectTable *table)
{
    if (!table)
        return 0;
    ObjectCallbacks *c = table->callbacks;
    int32_t result = 0;
    bool memory = in_memory(table);
    for (unsigned p = table->count; p-- > 1;) {
        if (!table->slot[p])
            continue;
        if (memory) {
            if (!c->release(c->release_user, table->slot[p]))
                result = 24;
            table->slot[p] = nullptr;
        } else {
            c->unload_object(c->unload_object_user, &table->slot[p]);
            if (table->slot[p])
                result = 24;
        }
    }
    void *image = table->slot[0];
    bool built = table->callbacks_built;
    release_table_memory(table);
    if (memory) {
        if (!c->release(c->release_user, image))
            result = 24;
    } else {
        c->free_boot(c->free_boot_user, image);
    }
    if (built)
        std::free(c);
    return result;
}

ObjectTable *built_in_data()
{
    static ObjectTable *table = [] {
        ObjectTable *t = built_in_table(fill_callbacks(nullptr));
        if (t)
            t->callbacks_built = true;
        return t;
    }();
    return table;
}

ObjectTable *shared_table()
{
    std::lock_guard<std::mutex> lock(g_holder_guard);
    return g_table;
}

int32_t release_shared_table(ObjectTable *table, bool *was_last)
{
    *was_last = false;
    {
        std::lock_guard<std::mutex> lock(g_holder_guard);
        if (table == g_table) {
            if (g_uses > 1) {
                --g_uses;
                return 0;
            }
            g_table = nullptr;
            g_callbacks = nullptr;
            g_uses = 0;
        }
    }
    *was_last = true;
    return free_object_table(table);
}

uint16_t object_size(const ObjectTable *table, unsigned position)
{
    return table && position < table->count ? get16(entry(table, position) + 4) : 0;
}

unsigned object_kind(const ObjectTable *table, unsigned position)
{
    return table && position < table->count ? get16(entry(table, position)) : ~0u;
}

unsigned object_number(const ObjectTable *table, unsigned position)
{
    return table && position < table->count ? get16(entry(table, position) + 2) : 0;
}

const char *object_name(const ObjectTable *table, unsigned position)
{
    return table && position < table->count ? reinterpret_cast<const char *>(entry(table, position) + 7) : "";
}

void kind_run(const ObjectTable *table, unsigned kind, unsigned *first, unsigned *end)
{
    const auto *boot = static_cast<const unsigned char *>(table->slot[0]);
    *first = get16(boot + 18 + 2 * kind);
    *end = get16(boot + 20 + 2 * kind);
}

const unsigned char *get_object(ObjectTable *table, unsigned position, lxctx *context)
{
    if (!table || position == 0 || position >= table->count) {
        if (context)
            context->status = 23;
        return nullptr;
    }
    if (!table->slot[position]) {
        char name[16];
        data_object_name(object_kind(table, position), object_number(table, position), name);
        void *object = table->callbacks->load_object(table->callbacks->load_object_user, name, table, position);
        if (object && !fits_layout(object_kind(table, position), static_cast<unsigned char *>(object),
                                   object_size(table, position))) {
            // A file too short for what its kind is read for is as good as missing.
            table->callbacks->unload_object(table->callbacks->unload_object_user, &table->slot[position]);
            object = nullptr;
        }
        if (!object) {
            table->slot[position] = nullptr;
            if (context)
                context->status = 23;
            return nullptr;
        }
        table->slot[position] = object;
    }
    return static_cast<const unsigned char *>(table->slot[position]);
}

unsigned find_by_number(const ObjectTable *table, unsigned number, unsigned kind, bool *not_found)
{
    *not_found = false;
    if (kind == kSort && number == 0)
        return 0;
    unsigned first, end;
    kind_run(table, kind, &first, &end);
    for (unsigned p = first; p < end && p < table->count; ++p)
        if (object_number(table, p) == number)
            return p;
    *not_found = true;
    return kind <= kCharacterSet ? first : 0;
}

unsigned find_by_name(const ObjectTable *table, const char *name, size_t length, unsigned kind)
{
    if (!table || !name || !length)
        return 0;
    unsigned first, end;
    kind_run(table, kind, &first, &end);
    for (unsigned p = first; p < end && p < table->count; ++p) {
        const unsigned char *e = entry(table, p);
        if (e[6] != length + 1)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = std::toupper(static_cast<unsigned char>(name[i])) == std::toupper(e[7 + i]);
        if (same)
            return p;
    }
    return 0;
}

const Charset *charset_at(ObjectTable *table, unsigned position, lxctx *context)
{
    if (!table || object_kind(table, position) != kCharacterSet)
        return nullptr;
    Charset &view = table->charsets[position];
    if (!view.object) {
        const unsigned char *object = get_object(table, position, context);
        if (!object)
            return nullptr;
        view = {get16(object + 100), object_name(table, position), object, object_size(table, position),
                uint16_t(position)};
    }
    return &view;
}

const Charset *charset_by_number(ObjectTable *table, unsigned number, lxctx *context)
{
    if (!table)
        return nullptr;
    // Character sets are filed under their own numbers; a directory that files one otherwise
    // is searched by the number in the object.
    bool missing;
    unsigned p = find_by_number(table, number, kCharacterSet, &missing);
    if (!missing) {
        const Charset *set = charset_at(table, p, context);
        if (set && set->number == number)
            return set;
    }
    unsigned first, end;
    kind_run(table, kCharacterSet, &first, &end);
    for (p = first; p < end && p < table->count; ++p) {
        const Charset *set = charset_at(table, p, nullptr);
        if (set && set->number == number)
            return set;
    }
    return nullptr;
}

// ---- Writing ----

std::vector<unsigned char> boot_bytes(const std::vector<DirectoryEntry> &entries, uint8_t in_memory_flag)
{
    size_t count = entries.size() + 1;
    std::vector<unsigned char> b(kHeaderSize + count * kEntrySize, 0);
    put16(&b[0], kBootMagic);
    put32(&b[4], kDataVersion);
    put32(&b[8], uint32_t(b.size()));
    put32(&b[12], uint32_t(b.size()));
    b[16] = in_memory_flag;
    // Each kind's run starts after the entries of the kinds before it.
    unsigned position = 1;
    for (unsigned kind = 0; kind <= kAuxiliary; ++kind) {
        put16(&b[18 + 2 * kind], uint16_t(position));
        for (const DirectoryEntry &e : entries)
            position += e.kind == kind;
    }
    put16(&b[28], uint16_t(count));
    size_t at = kHeaderSize + kEntrySize;
    for (unsigned kind = 0; kind <= kAuxiliary; ++kind)
        for (const DirectoryEntry &e : entries) {
            if (e.kind != kind)
                continue;
            put16(&b[at], uint16_t(e.kind));
            put16(&b[at + 2], uint16_t(e.number));
            put16(&b[at + 4], e.size);
            size_t n = std::min<size_t>(e.name.size(), 30);
            b[at + 6] = uint8_t(n + 1);
            std::memcpy(&b[at + 7], e.name.data(), n);
            at += kEntrySize;
        }
    // Entry 0 stands for the boot file itself.
    put16(&b[kHeaderSize + 4], uint16_t(b.size()));
    return b;
}

namespace {

// Texts at `area`, their start offsets (and the end offset) at `offsets`.
void put_texts(std::vector<unsigned char> &o, size_t offsets, size_t area, const std::vector<std::string> &texts)
{
    size_t at = 0;
    o.resize(area);
    for (size_t i = 0; i < texts.size(); ++i) {
        put16(&o[offsets + 2 * i], uint16_t(at));
        o.insert(o.end(), texts[i].begin(), texts[i].end());
        o.push_back(0);
        at += texts[i].size() + 1;
    }
    put16(&o[offsets + 2 * texts.size()], uint16_t(at));
}

std::vector<unsigned char> with_header(unsigned kind, std::vector<unsigned char> o)
{
    put16(&o[0], kObjectMagic);
    put32(&o[4], kDataVersion);
    put16(&o[8], uint16_t(kind));
    put32(&o[12], uint32_t(o.size()));
    return o;
}

}  // namespace

std::vector<unsigned char> language_object(const std::vector<std::string> &texts, uint16_t territory,
                                           uint16_t charset, uint16_t sort, uint16_t text_charset, uint8_t flags)
{
    std::vector<unsigned char> o(232, 0);
    put16(&o[102], territory);
    put16(&o[104], charset);
    put16(&o[106], sort);
    put16(&o[110], text_charset);
    o[124] = flags;
    put_texts(o, 138, 232, texts);
    return with_header(kLanguage, o);
}

std::vector<unsigned char> territory_object(const std::vector<std::string> &texts, uint16_t text_charset)
{
    std::vector<unsigned char> o(172, 0);
    put16(&o[102], text_charset);
    put_texts(o, 132, 172, texts);
    return with_header(kTerritoryKind, o);
}

std::vector<unsigned char> american_language()
{
    std::vector<std::string> texts = {"AMERICAN", "US", "sun", "mon", "tue", "wed", "thu", "fri", "sat",
                                      "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
                                      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
                                      "january", "february", "march", "april", "may", "june", "july", "august",
                                      "september", "october", "november", "december",
                                      "yes", "no", "am", "pm", "ad", "bc"};
    std::vector<unsigned char> o(232, 0);
    put16(&o[102], 1);
    put16(&o[104], 1);
    put16(&o[106], 0);
    put16(&o[110], 1);
    o[124] = 3;
    put_texts(o, 138, 232, texts);
    return with_header(kLanguage, o);
}

std::vector<unsigned char> america_territory()
{
    std::vector<std::string> texts = {"AMERICA", "US", ".", ",", "\\3", "USD", "$", ".", ",", "\\3", ",", "-", "+",
                                      " ", "%a %b %m %H:%M:%S %Y", "%m/%d/%y", "%H:%M:%S", "DD-MON-YY", "HH.MI.SS AM"};
    std::vector<unsigned char> o(172, 0);
    put16(&o[102], 1);
    put_texts(o, 132, 172, texts);
    return with_header(kTerritoryKind, o);
}

std::vector<unsigned char> single_byte_object(const SingleByteSet &set)
{
    std::vector<unsigned char> o(3152, 0);
    put16(&o[100], set.number);
    put16(&o[102], set.companion);
    o[104] = set.flags;
    std::memcpy(&o[112], set.upper, 256);
    std::memcpy(&o[368], set.lower, 256);
    for (int b = 0; b < 256; ++b)
        put16(&o[624 + 2 * b], set.code[b]);
    std::memcpy(&o[1136], set.byte_of_code, sizeof set.byte_of_code);
    put16(&o[3136], 0);
    // The byte map handles choose: bytes keep their value.
    o.resize(3152 + 256);
    for (int b = 0; b < 256; ++b)
        o[3152 + size_t(b)] = uint8_t(b);
    // The class words of the bytes.
    o.resize(kPropertyWords + 512);
    for (int b = 0; b < 256; ++b)
        put16(&o[kPropertyWords + 2 * size_t(b)], set.property[b]);
    return with_header(kCharacterSet, o);
}

std::vector<unsigned char> multi_byte_object(const MultiByteSet &set)
{
    std::vector<unsigned char> o(760 + 512, 0);
    put16(&o[10], 1);
    put16(&o[100], set.number);
    put16(&o[102], set.companion);
    o[104] = set.end_byte;
    o[105] = set.start_byte;
    o[106] = set.max_bytes;
    o[112] = set.flags;
    for (int b = 0; b < 256; ++b)
        put16(&o[760 + 2 * b], set.length_class[b]);
    return with_header(kCharacterSet, o);
}

std::vector<unsigned char> special_sort_object(uint16_t key_routine, uint16_t compare_routine)
{
    std::vector<unsigned char> o(106, 0);
    put16(&o[100], 0x20);
    put16(&o[102], key_routine);
    put16(&o[104], compare_routine);
    return with_header(kSort, o);
}

std::vector<unsigned char> table_sort_object(const TableSort &sort)
{
    // Header words at 100: flags, the two routine numbers (none), the number of codes, then the
    // positions of the major, minor, flag, expansion and contraction tables.
    std::vector<unsigned char> o(120, 0);
    uint16_t flags = 0;
    for (size_t c = 0; c < kSortCodes; ++c)
        if (sort.flags[c] & ~1u)
            flags |= 3;
    put16(&o[100], flags);
    put16(&o[106], uint16_t(kSortCodes));
    auto table = [&](size_t at, const uint8_t *bytes) {
        put16(&o[at], uint16_t(o.size()));
        o.insert(o.end(), bytes, bytes + kSortCodes);
    };
    table(108, sort.major);
    table(110, sort.minor);
    table(112, sort.flags);
    put16(&o[114], uint16_t(o.size()));
    for (const auto &e : sort.expansions) {
        o.resize(o.size() + 6);
        unsigned char *at = &o[o.size() - 6];
        put16(at, e.code);
        at[2] = e.major1, at[3] = e.minor1, at[4] = e.major2, at[5] = e.minor2;
    }
    o.resize(o.size() + 6, 0);
    put16(&o[116], uint16_t(o.size()));
    for (const auto &c : sort.contractions) {
        o.resize(o.size() + 6);
        unsigned char *at = &o[o.size() - 6];
        put16(at, c.first);
        put16(at + 2, c.second);
        at[4] = c.major, at[5] = c.minor;
    }
    o.resize(o.size() + 6, 0);
    return with_header(kSort, o);
}

std::vector<unsigned char> auxiliary_object(const std::vector<uint16_t> &table)
{
    std::vector<unsigned char> o(116 + 2 * table.size(), 0);
    put16(&o[104], 0);
    for (size_t i = 0; i < table.size(); ++i)
        put16(&o[116 + 2 * i], table[i]);
    return with_header(kAuxiliary, o);
}

namespace {

ObjectTable *built_in_table(ObjectCallbacks *c)
{
    SingleByteSet ascii{};
    ascii.number = 1;
    ascii.companion = 31;
    for (int b = 0; b < 256; ++b) {
        unsigned char low = uint8_t(b & 0x7F);
        ascii.upper[b] = uint8_t(low >= 'a' && low <= 'z' ? low - 32 : low);
        ascii.lower[b] = uint8_t(low >= 'A' && low <= 'Z' ? low + 32 : low);
        ascii.code[b] = low;
    }
    for (size_t code = 0; code < kCodes; ++code)
        ascii.byte_of_code[code] = code < 128 ? uint8_t(code) : '?';
    std::vector<unsigned char> objects[3] = {american_language(), america_territory(), single_byte_object(ascii)};
    // The built-in set is kept to its 3164 bytes, without a byte map of its own.
    objects[2].resize(3164);
    msb::put32(&objects[2][12], 3164);
    std::vector<DirectoryEntry> entries = {{kLanguage, 1, "AMERICAN", uint16_t(objects[0].size())},
                                           {kTerritoryKind, 1, "AMERICA", uint16_t(objects[1].size())},
                                           {kCharacterSet, 1, "US7ASCII", uint16_t(objects[2].size())}};
    std::vector<unsigned char> boot = boot_bytes(entries, 0xFF);
    auto *image = static_cast<unsigned char *>(c->allocate(c->allocate_user, boot.size()));
    if (!image)
        return nullptr;
    std::memcpy(image, boot.data(), boot.size());
    ObjectTable *table = make_table(c, image);
    if (!table) {
        c->release(c->release_user, image);
        return nullptr;
    }
    for (unsigned p = 1; p <= 3; ++p) {
        void *object = c->allocate(c->allocate_user, objects[p - 1].size());
        if (!object) {
            free_object_table(table);
            return nullptr;
        }
        std::memcpy(object, objects[p - 1].data(), objects[p - 1].size());
        table->slot[p] = object;
    }
    return table;
}

}  // namespace
}  // namespace ulsm
