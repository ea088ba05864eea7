// Execution-time statistics. Entry points: istat_create, istat_close, istat_available,
// istat_declare_entry, istat_lower_counter, istat_note, istat_enable, istat_record_event.
//
// Every record is laid out field by field: numbers 32-bit little-endian, texts copied up to
// their field size from no further than their own end and padded with zeros, so a record never
// carries bytes from past a name.
#include "istat.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const int32_t kObjectDefaults[] = {1, 6, 10, 12, 13, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 28, 29, 30};

void put32(unsigned char *at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16), at[3] = uint8_t(v >> 24);
}

void put_text(unsigned char *at, size_t field, const char *text)
{
    if (!text) return;
    const size_t n = strnlen(text, field);
    std::memcpy(at, text, n);
}

uint32_t system_clock()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

bool buffer_record(istat_context *s, const unsigned char *record)
{
    if (!s->buffer) return false;
    std::memcpy(s->buffer + s->buffered * ISTAT_RECORD, record, ISTAT_RECORD);
    if (++s->buffered < s->capacity) return true;
    const size_t bytes = s->buffered * ISTAT_RECORD;
    s->buffered = 0;
    if (!s->file) return false;
    const bool written = std::fwrite(s->buffer, 1, bytes, s->file) == bytes;
    std::fflush(s->file);
    return written;
}

istat_entry *find(istat_context *s, int32_t identifier)
{
    for (istat_entry *e = s->entries; e; e = e->next)
        if (e->identifier == identifier) return e;
    return nullptr;
}

void enable_defaults(istat_entry *e, int32_t on)
{
    if (e->kind == ISTAT_OBJECT) {
        for (int32_t p : kObjectDefaults) e->enabled[p] = uint8_t(on);
    } else {
        std::memset(e->enabled, on, sizeof e->enabled);
    }
}

// The statistics file: in %TMP% (else the current directory), named after the first entry.
// Only the entry name's last path part is used, so a name never places the file elsewhere.
bool open_file(istat_context *s, const char *name)
{
    s->buffer = static_cast<unsigned char *>(s->caller.allocate(s->caller.owner, ISTAT_RECORD * ISTAT_CAPACITY));
    if (!s->buffer) return false;
    s->capacity = ISTAT_CAPACITY;
    std::string path;
    if (const char *tmp = std::getenv("TMP"); tmp && *tmp) {
        path = tmp;
        if (path.back() != '/' && path.back() != '\\' && !(path.size() == 2 && path[1] == ':')) path += '/';
    }
    const char *base = name;
    for (const char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string file = base;
    for (char &ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    path += file + ".dat";
    std::snprintf(s->file_name, sizeof s->file_name, "%s", path.c_str());
    s->file = std::fopen(s->file_name, "wb");
    return s->file != nullptr;
}

}  // namespace

istat_context *istat_create(const istat_caller *caller)
{
    if (!caller || !caller->allocate || !caller->release) return nullptr;
    auto *s = static_cast<istat_context *>(caller->allocate(caller->owner, sizeof(istat_context)));
    if (!s) return nullptr;
    *s = istat_context{};
    s->caller = *caller;
    s->sequence = 1;
    s->clock = system_clock;
    if (caller->options & ISTAT_GLOBAL_TIMING) {
        int32_t identifier = 0;
        if (!istat_declare_entry(s, ISTAT_GLOBAL, "Global", nullptr, nullptr, 0, 0, &identifier)) {
            istat_close(s);
            return nullptr;
        }
        istat_record_event(s, ISTAT_BEGIN, ISTAT_GLOBAL, 1, "Total Execution Time", &s->total_sequence, 0, 0);
    }
    return s;
}

int32_t istat_close(istat_context *s)
{
    if (!s) return 0;
    if (s->caller.options & ISTAT_GLOBAL_TIMING) {
        int32_t sequence = s->total_sequence;
        istat_record_event(s, ISTAT_END, ISTAT_GLOBAL, 1, "Total Execution Time", &sequence, 0, 0);
    }
    if (s->file) {
        if (s->buffered) std::fwrite(s->buffer, 1, s->buffered * ISTAT_RECORD, s->file);
        std::fclose(s->file);
    }
    for (istat_entry *e = s->entries; e;) {
        istat_entry *next = e->next;
        s->caller.release(s->caller.owner, e);
        e = next;
    }
    if (s->buffer) s->caller.release(s->caller.owner, s->buffer);
    const istat_caller caller = s->caller;
    caller.release(caller.owner, s);
    return 1;
}

int32_t istat_available() { return 1; }

bool istat_declare_entry(istat_context *s, int32_t kind, const char *name, const char *second, const char *third,
                         int32_t, int32_t, int32_t *identifier)
{
    if (!s || !name) return false;
    if (kind == ISTAT_OBJECT)
        for (istat_entry *e = s->entries; e; e = e->next)
            if (e->kind == ISTAT_OBJECT && std::strncmp(e->name, name, 32) == 0) {
                if (identifier) *identifier = e->identifier;
                return true;
            }
    if (!s->entries && !open_file(s, name)) return false;
    auto *e = static_cast<istat_entry *>(s->caller.allocate(s->caller.owner, sizeof(istat_entry)));
    if (!e) return false;
    *e = istat_entry{};
    if (kind == ISTAT_GLOBAL) {
        ++s->entry_count;
        e->identifier = ISTAT_GLOBAL;
    } else {
        e->identifier = ++s->entry_count;
    }
    std::snprintf(e->name, sizeof e->name, "%.32s", name);
    e->kind = kind;
    enable_defaults(e, 1);
    if (!s->entries) {
        s->entries = e;
    } else {
        e->next = s->entries->next;
        s->entries->next = e;
    }
    if (identifier) *identifier = e->identifier;
    unsigned char record[ISTAT_RECORD] = {1};
    put_text(record + 8, 32, name);
    put_text(record + 40, 16, second);
    put_text(record + 56, 16, third);
    put32(record + 72, e->identifier);
    put32(record + 76, kind);
    return buffer_record(s, record);
}

bool istat_lower_counter(istat_context *s, int32_t identifier, const char *name, const char *text, int32_t *counter)
{
    istat_entry *e = s ? find(s, identifier) : nullptr;
    if (!e) return false;
    --e->counter;
    if (counter) *counter = e->counter;
    unsigned char record[ISTAT_RECORD] = {2};
    put_text(record + 8, 32, name);
    put_text(record + 40, 16, text);
    put32(record + 56, identifier);
    put32(record + 60, e->counter);
    return buffer_record(s, record);
}

bool istat_note(istat_context *s, int32_t first, const char *name, const char *text, int32_t second)
{
    if (!s) return false;
    unsigned char record[ISTAT_RECORD] = {5};
    put32(record + 8, second);
    put32(record + 12, first);
    put_text(record + 16, 32, name);
    put_text(record + 48, 32, text);
    return buffer_record(s, record);
}

int32_t istat_enable(istat_context *s, int32_t on, int32_t identifier, int32_t position)
{
    istat_entry *e = s ? find(s, identifier) : nullptr;
    if (!e || position < 0 || position >= 50) return 0;
    const int32_t value = on == 1 ? 1 : 0;
    if (position == 0)
        enable_defaults(e, value);
    else
        e->enabled[position] = uint8_t(value);
    return 1;
}

int32_t istat_record_event(istat_context *s, int32_t type, int32_t identifier, int32_t position, const char *name,
                           int32_t *sequence, int32_t first, int32_t second)
{
    if (!s) return 0;
    istat_entry *e = find(s, identifier);
    if (!e || position < 0 || position >= 50 || !e->enabled[position]) return 1;
    int32_t number = sequence ? *sequence : 0;
    if (type != ISTAT_END) {
        number = s->sequence++;
        if (sequence) *sequence = number;
    }
    const uint32_t now = s->clock ? s->clock() : system_clock();
    unsigned char record[ISTAT_RECORD] = {3};
    put_text(record + 8, 30, name);
    put32(record + 40, identifier);
    put32(record + 44, position);
    put32(record + 48, type);
    put32(record + 52, number);
    put32(record + 56, first);
    put32(record + 60, second);
    put32(record + 64, int32_t(now));
    put32(record + 68, int32_t(now));
    return buffer_record(s, record) ? 1 : 0;
}
