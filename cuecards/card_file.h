// Cue-card files: the thin file layer every file access of the library goes through, the
// big-endian number readers, the header with its start card, the topic and image
// directories, an entry's content nodes and an image block read through the image library.
// A card file comes from outside: every count and offset is read as far as the file holds
// it and no further.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ut_context.h"

struct ls_env;
struct ui_palette;
struct ui_rendered_image;
typedef struct ut_hash_table ut_hash_table;

namespace lumbrisk {

// ---- File layer
struct cc_file {
    std::FILE *stream;
};
cc_file *file_open(const char *path, const char *mode);
void file_close(cc_file *file);
int file_tell(cc_file *file, long *position);
int file_seek(cc_file *file, long offset, int origin);  // 1 when the platform call fails
int file_read_byte(cc_file *file, uint8_t *byte);     // 1 at the end of the file
int file_write_byte(cc_file *file, uint8_t byte);
size_t file_read(cc_file *file, void *buffer, size_t count);
size_t file_write(cc_file *file, const void *data, size_t count);

// Number readers: 1 when the file ends before the number is whole.
int read_u8(cc_file *file, uint8_t *value);
int read_u16(cc_file *file, uint16_t *value);
int read_u32(cc_file *file, uint32_t *value);
int skip_bytes(cc_file *file, uint32_t count);  // 2 when the file ends first

// ---- Statuses and tags
enum : int { CC_OK = 0, CC_MALFORMED = 1, CC_CONVERSION = 2, CC_NO_MEMORY = 12, CC_NOT_FOUND = 4117 };
constexpr uint32_t CC_MAGIC = 0x63636D6Cu;  // "ccml"
enum : uint16_t {
    CC_KIND_CARD = 0x0101, CC_KIND_MOVIE = 0x0102, CC_KIND_TOPIC_PAGE = 0x0103, CC_KIND_POPUP = 0x0104,
    CC_TAG_TEXT = 0x0601, CC_TAG_NEXT_PAGE = 0x0402,
    CC_TAG_TOPICS = 0x0701, CC_TAG_TOPICS_END = 0x0702, CC_TAG_ENTRY = 0x0703, CC_TAG_ENTRY_END = 0x0704,
    CC_TAG_BODY = 0x0705, CC_TAG_BODY_END = 0x0706, CC_TAG_IMAGE_BLOCK = 0x0707, CC_TAG_IMAGES = 0x0708,
    CC_TAG_IMAGES_END = 0x0709, CC_TAG_IMAGE = 0x070A, CC_TAG_IMAGE_END = 0x070B,
    CC_END_BIT = 0x8000,
};

// ---- Header
struct card_header {
    uint16_t charset = 0;
    uint16_t kept8 = 0, kept14 = 0;  // carried, never interpreted
    uint32_t topic_offset = 0, image_offset = 0;
    std::string start_card;          // empty: no start card
};
// Reads the header of the file at `path` and finds its first card: 0, or 1 when the file
// cannot be read, is not a card file or holds no card. The fields read before a failure stay.
int read_header(const char *path, card_header *header);

// ---- Directories: hash tables of 67 buckets, looked up by exact name; a name given twice
// finds the entry added last. A directory that could not be read has no table and finds
// nothing.
struct topic_entry {
    topic_entry *link;  // the table's chain
    uint16_t kind;
    char *name;
    uint32_t body;
    char *next_page;    // null when the entry names none
};
struct image_entry {
    image_entry *link;
    char *name;
    uint32_t block;
    uint32_t length;
    char format[5];
    uint16_t width, height;
};
template <typename Entry> struct directory {
    ut_hash_table *table = nullptr;
    std::vector<Entry *> entries;
};
using topic_directory = directory<topic_entry>;
using image_directory = directory<image_entry>;
int read_topic_directory(ut_context *context, cc_file *file, uint32_t offset, topic_directory *out);
int read_image_directory(ut_context *context, cc_file *file, uint32_t offset, image_directory *out);
void free_directory(ut_context *context, topic_directory *d);
void free_directory(ut_context *context, image_directory *d);
const topic_entry *find_topic(ut_context *context, const topic_directory &d, const char *name);
const image_entry *find_image(ut_context *context, const image_directory &d, const char *name);
// The directories' hash: h = ((h + c) * 23) mod 67 over the name's bytes as signed values.
int32_t name_hash(const char *name);

// ---- Entries: content nodes in file order; an element's attributes in the reverse of file
// order, so that the first match of a code is the attribute written last.
struct cc_attribute {
    uint16_t code;
    uint16_t value;   // a 0x05xx attribute's number
    char *string;     // any other attribute's text, NUL-terminated
    cc_attribute *next;
};
struct cc_node {
    uint16_t tag;
    char *text;               // a text node's text in the viewer's set
    cc_attribute *attributes; // an element's attributes
    cc_node *next;
};
const cc_attribute *find_attribute(const cc_node *node, uint16_t code);
void free_nodes(cc_node *nodes);

// The character sets of a read: the card file's and the viewer's, the utility layer for the
// subset test and the language-support runtime for conversions.
struct text_sets {
    ut_context *context;
    ls_env *env;
    int card_charset;
    int viewer_charset;
};
// Reads entry `name` of kind `kind`: the nodes (the caller frees them) and its directory entry.
int read_entry(const text_sets &sets, cc_file *file, const topic_directory &topics, const char *name, uint16_t kind,
               cc_node **nodes, const topic_entry **entry);
// Converts one text from the card's set into the viewer's: in place between two single-byte
// sets, else into a new buffer (the old one freed). 0, or 2 when it cannot be converted.
int convert_text(const text_sets &sets, char **text, size_t *length);

// Reads image `name` through the image library from a window of the open card file and
// renders it for `palette`: the rendering (null on failure, *status set) and the
// directory's width and height.
ui_rendered_image *read_image(ut_context *context, cc_file *file, const image_directory &images, const char *name,
                              ui_palette *palette, uint16_t *width, uint16_t *height, int *status);

} // namespace lumbrisk
