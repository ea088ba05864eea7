// The cue-card file reader: header and start card, the two directories, entry bodies with
// their text converted into the viewer's character set, and image blocks handed to the image
// library through a stream that cannot leave the block.
#include "card_file.h"

#include "kolvane.h"
#include "langsupport.h"
#include "mm_image.h"
#include "ut_charset.h"
#include "ut_hash.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace lumbrisk {

// ---- File layer

cc_file *file_open(const char *path, const char *mode)
{
    // A null path is answered with null without calling fopen, so read_header can pass its own
    // path on unchecked; a failed open gives the same answer.
    std::FILE *stream = path ? std::fopen(path, mode) : nullptr;
    if (!stream)
        return nullptr;
    // The wrapper is a separate allocation from the stream, so a failure here must close the
    // stream first. After success, file_close releases both.
    auto *file = static_cast<cc_file *>(std::malloc(sizeof(cc_file)));
    if (!file) {
        std::fclose(stream);
        return nullptr;
    }
    file->stream = stream;
    return file;
}

void file_close(cc_file *file)
{
    // Null is accepted, as free accepts it, so a caller can close without testing what file_open
    // returned.
    if (!file)
        return;
    std::fclose(file->stream);
    std::free(file);
}

int file_tell(cc_file *file, long *position)
{
    *position = std::ftell(file->stream);
    // ftell answers -1 on failure and that value stays in *position, so the position means
    // something only when 0 is returned.
    return *position < 0 ? 1 : 0;
}

int file_seek(cc_file *file, long offset, int origin) { return std::fseek(file->stream, offset, origin) != 0 ? 1 : 0; }

int file_read_byte(cc_file *file, uint8_t *byte)
{
    // fgetc's result is kept as an int because EOF is negative: narrowed to a byte first, the data
    // byte 0xFF could no longer be told from the end of the file.
    const int c = std::fgetc(file->stream);
    if (c == EOF)
        return 1;
    *byte = static_cast<uint8_t>(c);
    return 0;
}

int file_write_byte(cc_file *file, uint8_t byte) { return std::fputc(byte, file->stream) == EOF ? 1 : 0; }

// With an element size of 1, fread's result is a byte count, and callers find a short read by
// comparing it with `count`.
size_t file_read(cc_file *file, void *buffer, size_t count) { return std::fread(buffer, 1, count, file->stream); }

size_t file_write(cc_file *file, const void *data, size_t count) { return std::fwrite(data, 1, count, file->stream); }

int read_u8(cc_file *file, uint8_t *value) { return file_read_byte(file, value); }

int read_u16(cc_file *file, uint16_t *value)
{
    // Putting the number together byte by byte makes it independent of the host's byte order: the
    // bytes 07 01 give 0x0701. *value is written only when both bytes have arrived.
    uint8_t b[2];
    if (file_read(file, b, 2) != 2)
        return 1;
    *value = static_cast<uint16_t>(b[0] << 8 | b[1]);
    return 0;
}

int read_u32(cc_file *file, uint32_t *value)
{
    // The upper bytes are widened to unsigned 32 bits before their shift, because a byte promoted
    // to int and shifted by 24 could reach the sign bit. The bytes 63 63 6D 6C give CC_MAGIC.
    uint8_t b[4];
    if (file_read(file, b, 4) != 4)
        return 1;
    *value = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return 0;
}

int skip_bytes(cc_file *file, uint32_t count)
{
    // The bytes are read, not seeked over, since fseek can move past the end of a file without
    // failing and a count larger than what is left would go unnoticed. A count of 0 succeeds
    // without reading.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t byte;
        if (file_read_byte(file, &byte))
            return 2;
    }
    return 0;
}

namespace {

// A counted string: its length byte, then that many bytes, as a NUL-terminated copy; null
// when the file ends first or memory runs out (`status` tells which).
char *read_short_string(cc_file *file, int *status)
{
    uint8_t n = 0;
    if (read_u8(file, &n)) {
        *status = CC_MALFORMED;
        return nullptr;
    }
    // The length byte allows at most 255 characters, so the copy takes at most 256 bytes. A length
    // of 0 gives an empty string, which leaves null to mean failure alone. The caller frees the
    // copy.
    char *text = static_cast<char *>(std::malloc(size_t{n} + 1));
    if (!text) {
        *status = CC_NO_MEMORY;
        return nullptr;
    }
    if (file_read(file, text, n) != n) {
        std::free(text);
        *status = CC_MALFORMED;
        return nullptr;
    }
    text[n] = 0;
    return text;
}

// Stored names and looked-up names go through this one hash, and in both cases the key is a plain
// NUL-terminated name.
int32_t hash_key(ut_context *, const void *key) { return name_hash(static_cast<const char *>(key)); }

int32_t compare_topic(ut_context *, const void *key, const void *element)
{
    // The key is a bare name while the element is a whole entry, so the entry's name is picked out
    // here. The match is exact, byte for byte.
    return std::strcmp(static_cast<const char *>(key), static_cast<const topic_entry *>(element)->name);
}

int32_t compare_image(ut_context *, const void *key, const void *element)
{
    return std::strcmp(static_cast<const char *>(key), static_cast<const image_entry *>(element)->name);
}

void free_entry(topic_entry *e)
{
    // This also works on a half-read entry: calloc left the unread pointers null and free ignores
    // null, so the directory readers can drop an entry at whichever field the file stopped.
    std::free(e->name);
    std::free(e->next_page);
    std::free(e);
}

void free_entry(image_entry *e)
{
    std::free(e->name);
    std::free(e);
}

// Empties a directory (or makes its table) before it is read again.
template <typename Entry> int fresh_table(ut_context *context, directory<Entry> *d, ut_hash_compare_fn compare)
{
    free_directory(context, d);
    // The 67 buckets match the modulus in name_hash, whose results run from 0 to 66. The offset
    // tells the table which field of an entry carries its chain.
    d->table = uthac(context, 67, offsetof(Entry, link), hash_key, compare);
    return d->table ? CC_OK : CC_NO_MEMORY;
}

template <typename Entry> int add_entry(ut_context *context, directory<Entry> *d, Entry *e)
{
    // The vector owns the entries and the table only finds them, so the vector comes first: if it
    // cannot grow, the entry is freed before the table has heard of it. Either way the caller no
    // longer owns `e`.
    try {
        d->entries.push_back(e);
    } catch (...) {
        free_entry(e);
        return CC_NO_MEMORY;
    }
    uthain(context, d->table, e->name, e);
    return CC_OK;
}

template <typename Entry> int failed(ut_context *context, directory<Entry> *d, int status)
{
    // The directory readers leave through here on failure, so `out` ends up empty and without a
    // table even if it held an earlier directory.
    free_directory(context, d);
    return status;
}

} // namespace

int32_t name_hash(const char *name)
{
    // The unsigned arithmetic wraps instead of overflowing, which keeps the result in 0 to 66 for
    // bytes above 0x7F too. For "ab": (0 + 97) * 23 mod 67 = 20, then (20 + 98) * 23 mod 67 = 34.
    // An empty name gives 0.
    uint32_t h = 0;
    for (const char *p = name; *p; ++p)
        h = ((h + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * 23u) % 67u;
    return static_cast<int32_t>(h);
}

// ---- Header

int read_header(const char *path, card_header *header)
{
    *header = card_header{};
    cc_file *file = file_open(path, "rb");
    if (!file)
        return CC_MALFORMED;
    uint32_t magic = 0;
    uint16_t dropped = 0;
    // The chain reads in file order and stops at the first failure. The magic takes bytes 0 to 3,
    // then come the charset at 6, kept8 at 8, topic_offset at 10, kept14 at 14 and image_offset at
    // 16; the two bytes at 4 are read only to get past them.
    bool read = read_u32(file, &magic) == 0 && magic == CC_MAGIC && read_u16(file, &dropped) == 0 &&
                read_u16(file, &header->charset) == 0 && read_u16(file, &header->kept8) == 0 &&
                read_u32(file, &header->topic_offset) == 0 && read_u16(file, &header->kept14) == 0 &&
                read_u32(file, &header->image_offset) == 0;
    uint16_t tag = 0;
    read = read && file_seek(file, header->topic_offset, SEEK_SET) == 0 && read_u16(file, &tag) == 0 &&
           tag == CC_TAG_TOPICS;
    // The entries are walked in place, without a directory, so no utility context is needed. An
    // entry carries no total length, so one of another kind has to be stepped over field by field.
    // Each `break` leads to the file_close below.
    while (read && header->start_card.empty()) {
        if (read_u16(file, &tag) || tag == CC_TAG_TOPICS_END || tag != CC_TAG_ENTRY)
            break;
        uint16_t kind = 0;
        uint32_t offset = 0;
        if (read_u16(file, &kind) || read_u32(file, &offset))
            break;
        int status = CC_OK;
        char *name = read_short_string(file, &status);
        if (!name)
            break;
        // The first card's name is enough, so the rest of its entry is not read. A card with an
        // empty name leaves start_card empty and therefore still ends in CC_MALFORMED.
        if (kind == CC_KIND_CARD) {
            header->start_card = name;
            std::free(name);
            break;
        }
        std::free(name);
        if (read_u16(file, &tag))
            break;
        // The next-page name is optional: its length byte and text are skipped, and the tag read
        // after it must then be the end of the entry.
        if (tag == CC_TAG_NEXT_PAGE) {
            uint8_t n = 0;
            if (read_u8(file, &n) || skip_bytes(file, n) || read_u16(file, &tag))
                break;
        }
        if (tag != CC_TAG_ENTRY_END)
            break;
    }
    file_close(file);
    return header->start_card.empty() ? CC_MALFORMED : CC_OK;
}

// ---- Directories

int read_topic_directory(ut_context *context, cc_file *file, uint32_t offset, topic_directory *out)
{
    uint16_t tag = 0;
    if (file_seek(file, offset, SEEK_SET) || read_u16(file, &tag) || tag != CC_TAG_TOPICS)
        return failed(context, out, CC_MALFORMED);
    if (int status = fresh_table(context, out, compare_topic))
        return failed(context, out, status);
    for (;;) {
        // A file that ends between two entries counts as a finished directory, just like one with
        // its end tag.
        if (read_u16(file, &tag) || tag == CC_TAG_TOPICS_END)
            return CC_OK;
        if (tag != CC_TAG_ENTRY)
            return failed(context, out, CC_MALFORMED);
        // calloc matters here: free_entry may meet this entry before its name or next page has
        // been read, and needs null there.
        auto *e = static_cast<topic_entry *>(std::calloc(1, sizeof(topic_entry)));
        if (!e)
            return failed(context, out, CC_NO_MEMORY);
        // The preset covers the number reads, which report no cause of their own;
        // read_short_string replaces it when memory was what ran out.
        int status = CC_MALFORMED;
        bool ok = read_u16(file, &e->kind) == 0 && read_u32(file, &e->body) == 0 &&
                  (e->name = read_short_string(file, &status)) != nullptr && read_u16(file, &tag) == 0;
        if (ok && tag == CC_TAG_NEXT_PAGE)
            ok = (e->next_page = read_short_string(file, &status)) != nullptr && read_u16(file, &tag) == 0;
        // feof is set only by a read that ran into the end, so a wrong tag in the middle of the
        // file is still an error. A lack of memory is reported even at the end of the file.
        if (!ok || tag != CC_TAG_ENTRY_END) {
            // A directory cut short by the end of the file keeps what came before the entry.
            const bool at_end = std::feof(file->stream) != 0 && status != CC_NO_MEMORY;
            free_entry(e);
            return at_end ? CC_OK : failed(context, out, ok ? CC_MALFORMED : status);
        }
        if (int added = add_entry(context, out, e))
            return failed(context, out, added);
    }
}

int read_image_directory(ut_context *context, cc_file *file, uint32_t offset, image_directory *out)
{
    uint16_t tag = 0;
    if (file_seek(file, offset, SEEK_SET) || read_u16(file, &tag) || tag != CC_TAG_IMAGES)
        return failed(context, out, CC_MALFORMED);
    if (int status = fresh_table(context, out, compare_image))
        return failed(context, out, status);
    for (;;) {
        if (read_u16(file, &tag) || tag == CC_TAG_IMAGES_END)
            return CC_OK;
        if (tag != CC_TAG_IMAGE)
            return failed(context, out, CC_MALFORMED);
        auto *e = static_cast<image_entry *>(std::calloc(1, sizeof(image_entry)));
        if (!e)
            return failed(context, out, CC_NO_MEMORY);
        int status = CC_MALFORMED;
        // Four bytes are read into the five of `format`, so calloc's zero ends the code as a
        // string. Block and length are only stored; read_image checks the block's tag when the
        // image is wanted.
        const bool ok = read_u32(file, &e->block) == 0 && read_u32(file, &e->length) == 0 &&
                        file_read(file, e->format, 4) == 4 && read_u16(file, &e->width) == 0 &&
                        read_u16(file, &e->height) == 0 && (e->name = read_short_string(file, &status)) != nullptr &&
                        read_u16(file, &tag) == 0;
        if (!ok || tag != CC_TAG_IMAGE_END) {
            const bool at_end = std::feof(file->stream) != 0 && status != CC_NO_MEMORY;
            free_entry(e);
            return at_end ? CC_OK : failed(context, out, ok ? CC_MALFORMED : status);
        }
        if (int added = add_entry(context, out, e))
            return failed(context, out, added);
    }
}

template <typename Entry> void free_entries(ut_context *context, directory<Entry> *d)
{
    // The table goes first because its chains run through the `link` fields of the entries freed
    // below. Clearing the pointer and the vector makes a second call harmless.
    if (d->table)
        uthad(context, d->table);
    d->table = nullptr;
    for (Entry *e : d->entries)
        free_entry(e);
    d->entries.clear();
}

void free_directory(ut_context *context, topic_directory *d) { free_entries(context, d); }
void free_directory(ut_context *context, image_directory *d) { free_entries(context, d); }

const topic_entry *find_topic(ut_context *context, const topic_directory &d, const char *name)
{
    return d.table && name ? static_cast<const topic_entry *>(uthalk(context, d.table, name)) : nullptr;
}

const image_entry *find_image(ut_context *context, const image_directory &d, const char *name)
{
    return d.table && name ? static_cast<const image_entry *>(uthalk(context, d.table, name)) : nullptr;
}

// ---- Entries

const cc_attribute *find_attribute(const cc_node *node, uint16_t code)
{
    // A null node is treated as one without attributes.
    for (const cc_attribute *a = node ? node->attributes : nullptr; a; a = a->next)
        if (a->code == code)
            return a;
    return nullptr;
}

void free_nodes(cc_node *nodes)
{
    // The successor is taken before the node is freed. A node that is not yet linked has a null
    // `next`, which lets read_entry drop it through this same function.
    while (cc_node *n = nodes) {
        nodes = n->next;
        std::free(n->text);
        while (cc_attribute *a = n->attributes) {
            n->attributes = a->next;
            std::free(a->string);
            std::free(a);
        }
        std::free(n);
    }
}

int convert_text(const text_sets &sets, char **text, size_t *length)
{
    if (sets.card_charset == sets.viewer_charset || utcsiss(sets.context, sets.card_charset, sets.viewer_charset))
        return CC_OK;
    const ls_handle *from = ls_handle_of_charset(sets.card_charset, sets.env);
    const ls_handle *to = ls_handle_of_charset(sets.viewer_charset, sets.env);
    if (!from || !to)
        return CC_CONVERSION;
    // Between two single-byte sets each character stays one byte, so the length does not change
    // and no second buffer is needed.
    if (ls_is_single_byte(from, sets.env) && ls_is_single_byte(to, sets.env))
        return ls_convert_in_place(*text, *length, to, from, sets.env) ? CC_OK : CC_CONVERSION;
    const int ratio = ls_conversion_ratio(to, from, sets.env);
    if (ratio <= 0)
        return CC_CONVERSION;
    // The extra byte is for the terminator: 10 bytes at a ratio of 3 allocate 31, of which
    // ls_convert is offered 30.
    const size_t size = *length * static_cast<size_t>(ratio) + 1;
    char *converted = static_cast<char *>(std::malloc(size));
    if (!converted)
        return CC_NO_MEMORY;
    // An empty text bypasses the converter, because a result of 0 is what marks a failed
    // conversion below.
    const size_t made = *length ? ls_convert(converted, to, size - 1, *text, from, *length, sets.env) : 0;
    if (*length && made == 0) {
        std::free(converted);
        return CC_CONVERSION;
    }
    converted[made] = 0;
    // The old buffer is given up only once the new one is complete, so after a failure *text is
    // still the caller's to free.
    std::free(*text);
    *text = converted;
    *length = made;
    return CC_OK;
}

namespace {

// One attribute after its code: a 0x05xx code's 16-bit number, any other code's string.
int read_attribute(cc_file *file, cc_attribute *a)
{
    // The high byte alone decides: 0x0501 is followed by two bytes of number, 0x0404 by a length
    // byte and its text. The field not used keeps calloc's zero.
    if ((a->code & 0xFF00) == 0x0500)
        return read_u16(file, &a->value) ? CC_MALFORMED : CC_OK;
    int status = CC_MALFORMED;
    a->string = read_short_string(file, &status);
    return a->string ? CC_OK : status;
}

// Reads one content node after its tag; CC_MALFORMED when the file ends inside it.
int read_node(const text_sets &sets, cc_file *file, cc_node *node)
{
    const uint16_t tag = node->tag;
    if (tag == CC_TAG_TEXT) {
        uint16_t n = 0;
        if (read_u16(file, &n))
            return CC_MALFORMED;
        // The node owns the buffer from here on, so the failures below simply return and
        // read_entry frees it with the node.
        node->text = static_cast<char *>(std::malloc(size_t{n} + 1));
        if (!node->text)
            return CC_NO_MEMORY;
        if (file_read(file, node->text, n) != n)
            return CC_MALFORMED;
        node->text[n] = 0;
        size_t length = n;
        return convert_text(sets, &node->text, &length);
    }
    // An end tag is its start tag with the top bit set, 0x8304 for 0x0304, and carries no data;
    // reading a count here would swallow part of the next tag.
    if (tag & CC_END_BIT)
        return CC_OK;
    uint8_t count = 0;
    if (read_u8(file, &count))
        return CC_MALFORMED;
    if ((tag & 0xFF00) == 0x0300)
        return CC_OK;  // a style switch: its count is read and nothing follows it
    for (uint8_t i = 0; i < count; ++i) {
        auto *a = static_cast<cc_attribute *>(std::calloc(1, sizeof(cc_attribute)));
        if (!a)
            return CC_NO_MEMORY;
        // The attribute is linked in before its code and value are read, so free_nodes reaches it
        // when the file ends inside it.
        a->next = node->attributes;
        node->attributes = a;
        if (read_u16(file, &a->code))
            return CC_MALFORMED;
        if (int status = read_attribute(file, a))
            return status;
    }
    return CC_OK;
}

} // namespace

int read_entry(const text_sets &sets, cc_file *file, const topic_directory &topics, const char *name, uint16_t kind,
               cc_node **nodes, const topic_entry **entry)
{
    *nodes = nullptr;
    const topic_entry *e = find_topic(sets.context, topics, name);
    // The directory entry is handed out before the kind is checked, so a caller that gets
    // CC_NOT_FOUND for a wrong kind still learns what the name stands for.
    if (entry)
        *entry = e;
    if (!e || e->kind != kind)
        return CC_NOT_FOUND;
    uint16_t tag = 0;
    if (file_seek(file, e->body, SEEK_SET) || read_u16(file, &tag) || tag != CC_TAG_BODY)
        return CC_MALFORMED;
    // `tail` is the pointer to fill next, at first *nodes itself and then the last node's `next`,
    // which keeps file order without walking the list.
    cc_node **tail = nodes;
    while (read_u16(file, &tag) == 0 && tag != CC_TAG_BODY_END) {
        auto *node = static_cast<cc_node *>(std::calloc(1, sizeof(cc_node)));
        if (!node) {
            free_nodes(*nodes);
            *nodes = nullptr;
            return CC_NO_MEMORY;
        }
        node->tag = tag;
        const int status = read_node(sets, file, node);
        if (status == CC_MALFORMED) {
            // A body cut off by the end of the file keeps the nodes read before it.
            free_nodes(node);
            break;
        }
        // Unlike a body cut short, a lack of memory or a failed conversion discards the nodes
        // already read, so no partial list comes with an error.
        if (status != CC_OK) {
            free_nodes(node);
            free_nodes(*nodes);
            *nodes = nullptr;
            return status;
        }
        *tail = node;
        tail = &node->next;
    }
    return CC_OK;
}

// ---- Images

namespace {

// The image library's view of one image block: positions count from the block's data, and
// neither reads nor seeks go outside [start, start + length).
struct block_window {
    cc_file *file;
    long start;
    long length;
    long position;
};

void *window_open(void *user, const char *) { return user; }
void window_close(void *, void *) {}

uint32_t window_read(void *, void *handle, uint32_t count, void *buffer)
{
    auto *w = static_cast<block_window *>(handle);
    const long left = w->length - w->position;
    // The request is clipped to the window: with a length of 100 and a position of 90, a request
    // for 64 bytes gets 10, and at position 100 it gets none.
    const uint32_t n = left <= 0 ? 0 : static_cast<uint32_t>(std::min<long>(left, count));
    if (n == 0 || file_seek(w->file, w->start + w->position, SEEK_SET))
        return 0;
    const size_t got = file_read(w->file, buffer, n);
    // The position moves by what really arrived, so a block whose stated length runs past the end
    // of the file gives short reads.
    w->position += static_cast<long>(got);
    return static_cast<uint32_t>(got);
}

uint32_t window_write(void *, void *, uint32_t, const void *) { return 0; }

// 1 when the position moved, 0 when it would leave the window, as the media streams answer.
// From the end, the offset is the distance back from the window's end.
int32_t window_seek(void *, void *handle, int32_t offset, int32_t whence)
{
    auto *w = static_cast<block_window *>(handle);
    const long distance = offset < 0 ? -long{offset} : long{offset};
    // From the end the sign of the offset is ignored: in a window of 100, both 10 and -10 lead to
    // 90. The position 100 itself is allowed, and reads there return nothing.
    const long to = whence == SEEK_SET ? offset : whence == SEEK_END ? w->length - distance : w->position + offset;
    if (to < 0 || to > w->length)
        return 0;
    w->position = to;
    return 1;
}

uint32_t window_tell(void *, void *handle) { return static_cast<uint32_t>(static_cast<block_window *>(handle)->position); }

} // namespace

ui_rendered_image *read_image(ut_context *context, cc_file *file, const image_directory &images, const char *name,
                              ui_palette *palette, uint16_t *width, uint16_t *height, int *status)
{
    *status = CC_MALFORMED;
    const image_entry *e = find_image(context, images, name);
    uint16_t tag = 0;
    if (!e || file_seek(file, e->block, SEEK_SET) || read_u16(file, &tag) || tag != CC_TAG_IMAGE_BLOCK)
        return nullptr;
    // The data starts after the block's two-byte tag. The callbacks receive the address of this
    // local, so the source must be created, read and released before the function returns, as it
    // is below.
    block_window window{file, static_cast<long>(e->block) + 2, static_cast<long>(e->length), 0};
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID | MMOI_RQ_CODE;
    std::memcpy(request.code, e->format, 5);
    request.storage.kind = MMRP_CALLBACKS;
    request.storage.u.callbacks = {&window, window_open, window_close, window_read, window_write, window_seek,
                                   window_tell};
    ui_image_source *source = mmoisc(context, &request);
    if (!source)
        return nullptr;
    ui_rendered_image_desc desc{};
    desc.mask = 0x1 | (palette ? 0x20u : 0u);
    desc.source = source;
    desc.palette = palette;
    ui_rendered_image *image = uiimrc(context, &desc);
    // The source is released whether or not the rendering worked; only the rendered image passes
    // to the caller.
    uiimsd(context, source);
    if (!image)
        return nullptr;
    *width = e->width;
    *height = e->height;
    *status = CC_OK;
    return image;
}

} // namespace lumbrisk
