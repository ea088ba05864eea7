// Services the common area takes from the libraries above it: the message templates of
// resource files (caxergmsg) and the bytes of a long value's memory segment (the data cache).
// Each library that offers one fills its hook when it is loaded, so the common area stands
// below both; a call whose hook is empty fails as it does without a resource context.
#pragma once

#include <cstdint>

// Copies the template stored under a message key and set name in the resource files of the
// context into buffer (*length: its room in, the template's length out); 0, or nonzero when
// there is none to read.
typedef uint32_t (*ca_template_reader_fn)(void *rem_context, const char *key, const char *set_name, char *buffer,
                                          int32_t *length);
// Copies count bytes between buffer and a memory segment at offset: into the segment when
// to_segment is nonzero, out of it otherwise.
typedef void (*ca_segment_copy_fn)(void *rem_context, void *segment, void *buffer, uint32_t offset, uint32_t count,
                                   int32_t to_segment);

void caxsettemplatereader(ca_template_reader_fn reader);
ca_template_reader_fn caxgettemplatereader();
void caxsetsegmentcopy(ca_segment_copy_fn copy);
ca_segment_copy_fn caxgetsegmentcopy();
