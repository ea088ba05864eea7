// rastoke, the tracing library: the runtime calls through which a program registers its
// facilities and logs timed and point events into collections, beside the collection-file,
// registry, facility-definition, message and operating-system calls of its two lower
// layers (epcbase.h, epcreg.h).
#pragma once

#include <stdint.h>

#include "epcbase.h"
#include "epcreg.h"
#include "epcsc.h"

#ifdef __cplusplus
extern "C" {
#endif

// The database server's own facility, never joined to registered collections.
#define VUR_SERVER_VENDOR 192216243
#define VUR_SERVER_FACILITY 5

int32_t vur_init(int32_t reserved, int32_t vendor, int32_t facility, const char *version, const char *regid,
                 int32_t *flags, int32_t **flags_out, int32_t highest, int32_t mode);
int32_t vur_start_event(int32_t reserved, int32_t vendor, int32_t facility, int32_t event, uint32_t *handle,
                        int32_t context, void *buffer, int32_t length, int32_t buffer_mode, const int32_t *cf,
                        const int32_t *flags);
int32_t vur_end_event(int32_t reserved, int32_t vendor, int32_t facility, int32_t event, const uint32_t *handle,
                      int32_t context, void *buffer, int32_t length, int32_t buffer_mode, const int32_t *cf,
                      const int32_t *flags);
int32_t vur_event(int32_t reserved, int32_t vendor, int32_t facility, int32_t event, int32_t context, void *buffer,
                  int32_t length, int32_t buffer_mode, const int32_t *cf, const int32_t *flags);
// Routes one event with its built header to the thread's collections.
int32_t epcev_record(int32_t facility, const char *version, int32_t vendor, int32_t event, const void *items,
                     int32_t length, const void *header, int32_t header_length, int32_t context, const int32_t *cf);
// The registration-id steps of a facility registration (its node list is kept in the process).
epcstatus *epcpro_push_regid(void *registration, uint32_t id, uint32_t cf_number, uint32_t cf_value);
epcstatus *epcpro_remove_regid(uint8_t *record, uint8_t *slot, const char *text, void *runtime);
// The collection's entry for a facility registration, and the merge of the collection's
// wanted events into it; `state` is the thread's collection state.
epcstatus *epccol_find_facility(uint8_t *slot, uint8_t *record, uint8_t **entry, int32_t *found, int32_t *index);
epcstatus *epccol_merge_flags(int32_t merge_items, void *registration, uint8_t *entry, uint8_t *record, void *state,
                              int32_t index, sepcffile **definition);
int32_t vur_collect(int32_t reserved, int32_t vendor, int32_t facility, const char *version, const int32_t *event_flags,
                    const char *path, const char *fdf, int32_t *flags, int32_t size_limit);
int32_t vur_bind(int32_t reserved, int32_t vendor, int32_t facility, const char *version, const char *path);
int32_t vur_cancel(int32_t reserved, int32_t vendor, int32_t facility, const char *version, const char *path,
                   int32_t *flags);
int32_t vur_flush(void);
int32_t vur_add_reg_id(int32_t reserved, int32_t vendor, int32_t facility, const char *version, const char *regid,
                       int32_t cf_number);
int32_t vur_remove_reg_id(int32_t reserved, int32_t vendor, int32_t facility, const char *version,
                          const char *regid, int32_t cf_number);
int32_t vur_get_cf_items(int32_t reserved, int32_t *values, int32_t context, int32_t **array);
int32_t vur_set_cf_items(int32_t reserved, const int32_t *values, int32_t context);
int32_t vur_cf_value(int32_t reserved, int32_t cf_number, int32_t value, int32_t context, int32_t **address);
int32_t vur_context(int32_t reserved, int32_t *context);
int32_t vur_delete_context(int32_t reserved, int32_t *context);
void vur_exit_handler(void);
int32_t vur_drop_fac(int32_t vendor, int32_t facility, const char *version);

// Prints every record of a collection or facility definition file to standard output.
void epccdfdump(const char *name);

// Events this thread dropped because a data file could not be locked or written.
uint64_t vur_dropped_events(void);

#ifdef __cplusplus
}
#endif
