// Images of a page: the run's image-name table that lets every object linking one file share
// one image, images read from a column value through the image library, and the bounding
// rectangle of a picture's group.
#pragma once

#include <stdint.h>

#include "hfk_objects.h"

struct run_context;
struct mmmm_segment;
struct ros_session;
struct ros_column;

// The image-name table of a run: image index (-1 a free entry) and the source file's name.
struct img_name_entry {
    int16_t index;
    char *name;
};
struct img_name_table {
    uint16_t capacity;
    uint16_t count;
    img_name_entry *entries;
};

uint32_t img_name_register(run_context *rc, img_name_table **table, const char *name, int16_t index);
int16_t img_name_lookup(const img_name_table *table, const char *name);
void page_release_image_names(run_context *rc, img_name_table *table, vg_context *ctx);
void img_name_table_free(run_context *rc, img_name_table **table);
const char *fmt_lookup_image_name(const img_name_table *table, int16_t index, int32_t *no_file);

// A column's value as the image stream reads it: a long value kept in a memory segment (or,
// once loaded, plain bytes) with its length; or, for a column holding a reference to a
// database large object, the query manager session and the column whose current value is
// the reference.
struct img_column_value {
    mmmm_segment *segment;
    const uint8_t *bytes;
    uint32_t length;
    int32_t long_value;  // the column holds a long value (else it cannot hold an image)
    ros_session *session;
    const ros_column *reference;
};

// The state of one read of a column image.
struct img_column_stream {
    run_context *rc;
    void *toolkit;
    const img_column_value *value;
    uint32_t position;
    uint32_t flags;
};

// The stream entries through which the image library reads a column value.
void *img_stream_open(void *state, const char *mode);
void img_stream_close(void *state, void *handle);
uint32_t img_stream_read(void *state, void *handle, uint32_t count, void *buffer);
uint32_t img_stream_write(void *state, void *handle, uint32_t count, const void *data);
int32_t img_stream_seek(void *state, void *handle, int32_t offset, int32_t whence);
uint32_t img_stream_flags(void *state);

enum {
    IMG_FILE_NOT_FOUND = 108,
    IMG_FILE_UNREADABLE = 606,
    IMG_NOT_AN_IMAGE_COLUMN = 999,
    IMG_UNREADABLE_COLUMN = 1818,
    IMG_GRAPHICS_FAILURE = 1800,
};

// Linked-file kinds of a layout object.
enum { IMG_LINKED_CGM = 13, IMG_LINKED_DRAWING = 14, IMG_LINKED_IMAGE = 15 };

// Fills a group from an object's linked file, found along the run's report search path: a
// metafile's pictures with their colours mapped onto the context's, a drawing file's drawing
// "drawing", or an image, which is read once per run and shared through the image-name table by
// every object that links it. A file with nothing to show gives 606. Returns 0 or the code
// pushed on the error stack.
uint32_t img_fill_from_file(run_context *rc, vg_context *ctx, img_name_table **names, vg_object *group,
                            const char *name, int32_t kind, int32_t width, int32_t height);

// The steps of a linked metafile and a linked drawing file, found at `full`.
uint32_t img_fill_from_metafile(run_context *rc, vg_context *ctx, vg_object *group, const char *full);
uint32_t img_fill_from_drawing_file(run_context *rc, vg_context *ctx, vg_object *group, const char *full);

// Fills a group with the image held in a column value, or read from the database large object
// the column refers to, sized by the object's image size settings; no name is registered. Returns 0 or the code pushed on the error stack.
uint32_t img_fill_from_column(run_context *rc, vg_context *ctx, vg_object *group, const img_column_value *value,
                              int32_t width, int32_t height);

// Clips the group to the extent and puts an invisible rectangle over it as its first member.
vg_status gob_create_bounding_rect(vg_context *ctx, vg_object *group, const vg_rect *extent);
