// Execution-time statistics: a file of 80-byte little-endian records naming the timed objects,
// the begin and end marks of timed events with millisecond clock readings, and notes, written
// in loads of up to 51 records for a separate analysis tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr int32_t ISTAT_GLOBAL = -5, ISTAT_OBJECT = -3;
inline constexpr int32_t ISTAT_BEGIN = 1, ISTAT_END = 2, ISTAT_SINGLE = 3;
inline constexpr size_t ISTAT_RECORD = 80, ISTAT_CAPACITY = 51;

struct istat_caller {
    void *owner;
    void *(*allocate)(void *owner, size_t size);  // zeroed memory
    void (*release)(void *owner, void *block);
    uint32_t options;  // ISTAT_GLOBAL_TIMING
};
inline constexpr uint32_t ISTAT_GLOBAL_TIMING = 0x1;  // the whole run is timed as one global entry
struct istat_entry {
    istat_entry *next;
    char name[33];
    int32_t identifier;
    int32_t kind;
    int32_t counter;
    uint8_t enabled[50];
};
struct istat_context {
    int32_t sequence;
    int32_t entry_count;
    istat_entry *entries;
    istat_caller caller;
    int32_t total_sequence;
    FILE *file;
    char file_name[513];
    size_t capacity;
    size_t buffered;
    unsigned char *buffer;
    uint32_t (*clock)();  // milliseconds (none: the system's)
};

istat_context *istat_create(const istat_caller *caller);
int32_t istat_close(istat_context *context);
int32_t istat_available();
bool istat_declare_entry(istat_context *context, int32_t kind, const char *name, const char *second,
                         const char *third, int32_t unused1, int32_t unused2, int32_t *identifier);
bool istat_lower_counter(istat_context *context, int32_t identifier, const char *name, const char *text,
                         int32_t *counter);
bool istat_note(istat_context *context, int32_t first, const char *name, const char *text, int32_t second);
int32_t istat_enable(istat_context *context, int32_t on, int32_t identifier, int32_t position);
int32_t istat_record_event(istat_context *context, int32_t type, int32_t identifier, int32_t position,
                           const char *name, int32_t *sequence, int32_t first, int32_t second);
