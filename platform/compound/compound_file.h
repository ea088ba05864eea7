// Compound files: our own reader and writer of the structured-storage file format: a root
// storage holding named streams and sub-storages, in a file or in memory. A compound file on disk is
// kept in place: large streams live in its sectors, and a commit writes the tables that
// describe them and then the header.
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

// A compound file in memory (its bytes come out of cf_image), and one in a temporary file of
// TMPDIR that is removed when its last handle is released.
cf_storage *cf_create_memory(void);
cf_storage *cf_create_temporary(void);
// Opens the compound file held in size bytes (copied); null when they are none.
cf_storage *cf_open_memory(const void *bytes, size_t size, int write);
// 0 when the bytes start like a compound file, 1 otherwise.
int cf_is_compound_memory(const void *bytes, size_t size);
// The compound file whose root holds what stg holds, in memory the caller frees with free().
int cf_image(cf_storage *stg, void **bytes, size_t *size);

// Sub-storages. Creating one that exists empties it (its elements must not be open); a name
// taken by a stream is refused. Each handle is released with cf_release and keeps its
// compound file open; committing any handle writes the whole file.
cf_storage *cf_storage_create(cf_storage *parent, const char *name);
cf_storage *cf_storage_open(cf_storage *parent, const char *name);
// Copies every element of from, and its class, into to; an element of the same name in to is
// replaced.
int cf_copy_to(cf_storage *from, cf_storage *to);
// Removes the stream or sub-storage name and all it holds (none of it may be open); -1 when
// there is none.
int cf_destroy_element(cf_storage *stg, const char *name);
// The element at index of a storage, in the order made or read: its name and kind; -1 past
// the last.
int cf_element(cf_storage *stg, size_t index, char *name, size_t size, int *is_storage);
// The class identifier of a storage (16 bytes, as stored).
void cf_get_class(cf_storage *stg, uint8_t clsid[16]);
int cf_set_class(cf_storage *stg, const uint8_t clsid[16]);

void cf_addref(cf_storage *stg);
void cf_release(cf_storage *stg);

// Writes the storage to its file when it was changed; 0 on success. A file's large streams are
// written to it as they are written and read from it as they are read; a commit writes what
// describes them, the header last, so that a failed commit leaves the file as it was.
int cf_commit(cf_storage *stg);
// Throws away what changed since the file was last read or written and reads it again; only
// a file's root whose handle is the only one open on it (-1 otherwise, or when the file can
// no longer be read, the handle then kept as it was).
int cf_revert(cf_storage *stg);

// Streams of a storage. Creating a stream that exists empties it; a name taken by a
// sub-storage is refused.
cf_stream *cf_stream_create(cf_storage *stg, const char *name);
cf_stream *cf_stream_open(cf_storage *stg, const char *name);
void cf_stream_release(cf_stream *stm);
long cf_stream_read(cf_stream *stm, int64_t offset, void *buf, size_t n);
long cf_stream_write(cf_stream *stm, int64_t offset, const void *buf, size_t n);
int64_t cf_stream_size(cf_stream *stm);
// Cuts the stream to size bytes or lengthens it with zeros; 0 on success.
int cf_stream_set_size(cf_stream *stm, int64_t size);

#ifdef __cplusplus
}
#endif
