// Compound files: our own reader and writer of the structured-storage file format, as far as
// the object store uses it: one root storage holding named streams. A storage is read whole
// into memory and written back whole (atomically, by rename) when it is committed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct cf_storage cf_storage;
typedef struct cf_stream cf_stream;

// 0 when the file at path is a compound file, 1 otherwise (also when it cannot be read).
int cf_is_compound(const char *path);

// Makes a new compound file at path. With convert set, the file's present bytes become the
// stream "CONTENTS" of the new compound file. The file is written at once.
cf_storage *cf_create(const char *path, int convert);

// Opens a compound file; null when it cannot be read or is not a sound compound file.
cf_storage *cf_open(const char *path, int write);

void cf_addref(cf_storage *stg);
void cf_release(cf_storage *stg);

// Writes the storage to its file when it was changed; 0 on success.
int cf_commit(cf_storage *stg);

// Streams of the root storage. Creating a stream that exists empties it.
cf_stream *cf_stream_create(cf_storage *stg, const char *name);
cf_stream *cf_stream_open(cf_storage *stg, const char *name);
void cf_stream_release(cf_stream *stm);
long cf_stream_read(cf_stream *stm, int64_t offset, void *buf, size_t n);
long cf_stream_write(cf_stream *stm, int64_t offset, const void *buf, size_t n);
int64_t cf_stream_size(cf_stream *stm);

#ifdef __cplusplus
}
#endif
