// The stream record shared by the stream kinds, and the database-column kind's entry points
// that the common stream calls hand over to.
#pragma once

#include "mm_stream.h"

#include <cstdio>

struct mmrp_stream {
    mmrp_descriptor descriptor;
    char mode[8];
    bool readable, writable; // from the mode
    uint32_t position;
    uint32_t length;
    uint32_t capacity;
    std::FILE *file;
    void *handle;
    // Database columns only.
    bool select_done;
    bool length_known;
    uint8_t *cache;
    uint32_t cache_start;
    uint32_t cache_length;
    uint32_t previous_read;
    mmrp_stream *staging;
    mmmm_segment *staging_segment;
};

namespace mmstream {

constexpr uint32_t kUnknown = 0xFFFFFFFFu;
constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

bool has(const mmrp_stream *s, char letter);

bool database_open(ut_context *context, mmrp_stream *s);
uint32_t database_read(ut_context *context, mmrp_stream *s, uint32_t n, void *buffer);
uint32_t database_write(ut_context *context, mmrp_stream *s, uint32_t count, const void *data);
// Makes the length known (measuring the value when needed); false on a database failure.
bool database_measure(ut_context *context, mmrp_stream *s);
// Moves the staged copy, if any, to the position; false when it refuses.
bool database_seek(ut_context *context, mmrp_stream *s, uint32_t position);
void database_close(ut_context *context, mmrp_stream *s);

} // namespace mmstream
