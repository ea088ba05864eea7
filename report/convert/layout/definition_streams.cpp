// Definition streams: the report definition object behind a layout object written into a block
// that travels with the graphic object through the clipboard, and read back into a new object
// of the target report on paste.
//
// Values are big-endian; signed values are in sign-and-magnitude form (the top bit the sign).
// A block carries its texts with it, each as a 2-byte length and that many characters (length
// 0: no text), so that a block taken from the clipboard needs nothing outside itself.
//
// Any client of the display may have put the block on the clipboard, so the reader trusts
// nothing in it: every length, count and the format number are checked before anything is
// made. Pasting turns some texts into code (format triggers and button actions become program
// units, pre- and post-code are sent to the printer), so those are taken only from blocks that
// this user's designer wrote: the writer seals the block with a keyed digest under a key kept
// for the user, and a block without a good seal pastes without its code texts.
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter.h"
#include "definition.h"
#include "layout_editor.h"
#include "objects_internal.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "k25_messages.h"

// Writes the high byte first and stores the sign apart from the magnitude, so -5 becomes 0x8005
// and goes out as the bytes 80 05. lay_stream_get16 is the inverse.
void lay_stream_put16(std::vector<uint8_t> &stream, int16_t value)
{
    // Widening to 32 bits first lets -32768 be negated without overflow. The result, 32768, is
    // then held at 0x7FFF, so that value is written as 0xFFFF and reads back as -32767.
    const int32_t v = value;
    // The magnitude has 15 bits: -32768 keeps the largest one.
    const uint16_t magnitude = uint16_t(v < 0 ? (-v > 0x7FFF ? 0x7FFF : -v) : v);
    const uint16_t word = uint16_t((v < 0 ? 0x8000 : 0) | magnitude);
    stream.push_back(uint8_t(word >> 8));
    stream.push_back(uint8_t(word & 0xFF));
}

// Reads one length-prefixed text and moves *offset past it. The bytes 00 03 41 42 43 give a text
// of three characters and advance the offset by 5; a length of 0 gives an empty text and advances
// it by 2. On a 0 result neither *offset nor *text has been changed.
int32_t lay_stream_get_text(const uint8_t *stream, size_t length, size_t *offset, std::string *text)
{
    // The offset is compared with the length before the subtraction, since both are unsigned and
    // length - *offset would wrap to a huge number if the offset were already past the end.
    if (!stream || *offset > length || length - *offset < 2)
        return 0;
    const size_t n = size_t(stream[*offset]) << 8 | stream[*offset + 1];
    // The two length bytes are known to be there by now, so this subtraction cannot wrap. The
    // announced length is held against what really follows before a byte is copied.
    if (length - *offset - 2 < n)
        return 0;
    text->assign(reinterpret_cast<const char *>(stream + *offset + 2), n);
    *offset += 2 + n;
    return 1;
}

// Inverse of lay_stream_put16, with the same contract as lay_stream_get_text: on a 0 result the
// offset and the value keep what they held.
int32_t lay_stream_get16(const uint8_t *stream, size_t length, size_t *offset, int16_t *value)
{
    if (!stream || *offset > length || length - *offset < 2)
        return 0;
    const uint16_t word = uint16_t(stream[*offset] << 8 | stream[*offset + 1]);
    // The magnitude has at most 15 bits, so it fits an int16_t and negating it cannot overflow.
    // The word 0x8000, a negative zero, reads as plain 0.
    const int16_t magnitude = int16_t(word & 0x7FFF);
    *value = (word & 0x8000) ? int16_t(-magnitude) : magnitude;
    *offset += 2;
    return 1;
}

namespace {

// The seal is the last 16 bytes of a block, written by lay_stream_write and split off by
// lay_stream_parse. Changing the size changes the format: blocks written with the old size would
// then fail the parser's exact-length check.
constexpr size_t kSealBytes = 16;

void put8(std::vector<uint8_t> &s, uint32_t v) { s.push_back(uint8_t(v)); }
// Keeps the low 16 bits of v and drops the rest, which matters for callers that pass a 32-bit
// stored value.
void put16(std::vector<uint8_t> &s, uint32_t v)
{
    s.push_back(uint8_t(v >> 8));
    s.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t> &s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(uint8_t(v >> shift));
}
// The 32-bit form of lay_stream_put16, read back by reader::s32. For example -2 goes out as
// 0x80000002, not as 0xFFFFFFFE.
void put_signed32(std::vector<uint8_t> &s, int32_t v)
{
    // In 64 bits the smallest int32_t can be negated; its magnitude is then held at 0x7FFFFFFF,
    // because the top bit is taken by the sign.
    const int64_t w = v;
    const uint32_t magnitude = uint32_t(w < 0 ? (-w > 0x7FFFFFFF ? 0x7FFFFFFF : -w) : w);
    put32(s, (w < 0 ? 0x80000000u : 0) | magnitude);
}
}  // namespace

// The shortened count is what gets written as the length, so the prefix still matches the bytes
// after it: a text of 70000 characters goes out as FF FF and its first 65535 characters.
void lay_stream_put_text(std::vector<uint8_t> &s, const std::string &text)
{
    // A text longer than a length can say is cut: no definition text comes near it.
    const size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
    put16(s, uint32_t(n));
    s.insert(s.end(), text.begin(), text.begin() + long(n));
}

namespace {

// The reader: every value checked against what is left.
struct reader {
    const uint8_t *p;
    size_t length, at;
    // Once false it stays false: later reads return zero or an empty text and leave `at` where it
    // is. That lets lay_stream_parse read a long run of fields and test ok afterwards instead of
    // after each one.
    bool ok;

    // Must pass before p is indexed. It tests `at` against length first so that the unsigned
    // subtraction cannot wrap, and it records a failure in ok as well as returning it.
    bool need(size_t n)
    {
        if (!ok || at > length || length - at < n)
            ok = false;
        return ok;
    }
    uint32_t u8() { return need(1) ? p[at++] : 0; }
    uint32_t u16()
    {
        if (!need(2))
            return 0;
        const uint32_t v = uint32_t(p[at]) << 8 | p[at + 1];
        at += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!need(4))
            return 0;
        const uint32_t v = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
        at += 4;
        return v;
    }
    // Leaves the bounds check and the move of `at` to lay_stream_get16, then turns its failure
    // into the reader's own flag. v starts at 0, so a failed read yields 0.
    int16_t s16()
    {
        int16_t v = 0;
        if (ok && !lay_stream_get16(p, length, &at, &v))
            ok = false;
        return v;
    }
    // Undoes put_signed32: 0x80000005 gives -5. The magnitude is at most 0x7FFFFFFF, so the
    // negation cannot overflow, and a failed u32 comes through as 0.
    int32_t s32()
    {
        const uint32_t w = u32();
        const int32_t magnitude = int32_t(w & 0x7FFFFFFF);
        return (w & 0x80000000u) ? -magnitude : magnitude;
    }
    // An empty result can mean a stored length of 0 or a failed read; ok tells the two apart.
    std::string text()
    {
        std::string t;
        if (ok && !lay_stream_get_text(p, length, &at, &t))
            ok = false;
        return t;
    }
};

// The classes whose box is kept in the object's extent alone, not in its stored form.
bool has_own_box(uint8_t cls) { return cls == LAY_CLASS_FIELD || cls == LAY_CLASS_FILE_LINK || cls == LAY_CLASS_BUTTON; }

// A null run context counts as not failed. The flag belongs to the run context, not to one call,
// so an error left pending earlier makes this true as well.
bool failed(run_context *rc) { return rc && (rc->pending_flags & ERR_PENDING_SET) != 0; }

std::string text_of(run_context *rc, defhandle *h) { return h ? defmem_text(rc, h) : std::string(); }

// The name of the object an id refers to in the module; empty when there is none.
std::string name_of_id(run_context *rc, defhandle *module, uint32_t id)
{
    // Id 0 stands for no reference and is not looked up. The name is copied into a string while
    // the object is locked, so the result does not depend on the lock.
    defhandle *object = id ? defobj_find_by_id(rc, module, id) : nullptr;
    auto *h = object ? static_cast<defobj_header *>(defmem_lock(rc, object)) : nullptr;
    std::string name = h ? text_of(rc, h->name) : std::string();
    if (h)
        defmem_unlock(rc, object);
    return name;
}

}  // namespace

// References to columns, groups and frames travel as names, and lay_stream_get_id_by_name turns
// them back into ids in the target report. An id of 0 or one that finds no object is written as an
// empty text, which reads back as id 0.
void lay_stream_put_name_of_id(run_context *rc, defhandle *module, std::vector<uint8_t> &out, uint32_t id)
{
    lay_stream_put_text(out, name_of_id(rc, module, id));
}

namespace {

// v starts at 0 and the getter's result is not looked at, so a column for which the getter sets
// nothing reads as 0.
uint32_t stored(run_context *rc, defobj_header *h, const char *column)
{
    uint32_t v = 0;
    defobj_stored_int_get(rc, h, column, &v);
    return v;
}

// The text of a unit: its source.
std::string unit_text(run_context *rc, defhandle *unit)
{
    auto *u = unit ? static_cast<defobj_text *>(defmem_lock(rc, unit)) : nullptr;
    std::string text = u ? text_of(rc, u->text) : std::string();
    if (u)
        defmem_unlock(rc, unit);
    return text;
}

// Also decides which kinds may be pasted: lay_stream_parse and lay_stream_make_definition both
// refuse a kind that gives -1. A new kind needs its line here and its own case in the writer, the
// parser and lay_stream_make_definition.
int32_t layout_list_of_kind(int32_t kind)
{
    switch (kind) {
    case DEFK_BOILERPLATE: return DEFLAYOUT_BOILERPLATE;
    case DEFK_GRAPHICS: return DEFLAYOUT_GRAPHICS;
    case DEFK_FRAME: return DEFLAYOUT_FRAMES;
    case DEFK_MATRIX: return DEFLAYOUT_MATRICES;
    case DEFK_FIELD: return DEFLAYOUT_FIELDS;
    case DEFK_ANCHOR: return DEFLAYOUT_ANCHORS;
    case DEFK_LAYOUT_GROUP: return DEFLAYOUT_LAYOUT_GROUPS;
    case DEFK_BUTTON: return DEFLAYOUT_BUTTONS;
    default: return -1;
    }
}

// The environment variable is used as it stands, and no directory is made for it. Otherwise the
// path lies under XDG_CONFIG_HOME or, when that is unset or empty, under .config in HOME. With
// neither there is no path, and the caller goes on without a key.
std::string key_path()
{
    if (const char *path = std::getenv("QUENDAL_LAYOUT_KEY"))
        return path;
    std::string base;
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        base = config;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        return std::string();
    // The results are ignored because the directories normally exist already. If one could not be
    // made, opening the key file fails later and reports it. mkdir makes just the last part of a
    // path, hence one call for each level.
    mkdir(base.c_str(), 0700);
    base += "/quendal";
    mkdir(base.c_str(), 0700);
    return base + "/layout.key";
}

}  // namespace

// Fills key with the user's 32 bytes, creating the file on first use. The buffer counts only when
// the result is 1; lay_stream_user_data then passes a null key to the writer and the parser if it
// got 0.
int32_t lay_stream_user_key(uint8_t key[32])
{
    const std::string path = key_path();
    if (path.empty())
        return 0;
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, so the
    // checks below apply to the file at that very path.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        // A key others can read seals nothing.
        const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                         (st.st_mode & 077) == 0;
        // A file that fails the checks or holds fewer than 32 bytes gives 0 and is left as it is;
        // no new key is written over it. A short read may already have filled part of the buffer.
        const bool whole = own && read(fd, key, 32) == 32;
        close(fd);
        return whole ? 1 : 0;
    }
    uint8_t fresh[32];
    if (getrandom(fresh, sizeof fresh, 0) != ssize_t(sizeof fresh))
        return 0;
    // O_EXCL lets just one of several designers starting together create the file, so they do not
    // overwrite each other's key. Mode 0600 is what the permission check above asks for on the
    // next read.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        // Another designer of this user made it first: take theirs.
        return errno == EEXIST ? lay_stream_user_key(key) : 0;
    const bool written = write(fd, fresh, sizeof fresh) == ssize_t(sizeof fresh);
    close(fd);
    // A partly written file is removed: left in place, it would be too short for the 32-byte read
    // on later calls, and no new key would be made while it existed.
    if (!written) {
        unlink(path.c_str());
        return 0;
    }
    std::memcpy(key, fresh, sizeof fresh);
    return 1;
}

namespace {

// Computes HMAC-SHA-256 over the data and keeps the first 16 of its 32 bytes. The writer and the
// parser must both use this function over the same byte range, or no seal would match.
void seal(const uint8_t key[32], const uint8_t *data, size_t n, uint8_t out[kSealBytes])
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), key, 32, data, n, digest, &size);
    std::memcpy(out, digest, kSealBytes);
}

}  // namespace

// Writes a fixed head, the parts that depend on what the kind has, the fields of the kind, and
// last the seal. Fields carry no tags, so their order and widths are the format, and
// lay_stream_parse must read them in exactly this order. When the definition is null or cannot be
// locked, the result is 0 and out is empty.
int32_t lay_stream_write(run_context *rc, defhandle *module, defhandle *definition, const uint8_t *key,
                         std::vector<uint8_t> &out)
{
    out.clear();
    auto *h = definition ? static_cast<defobj_header *>(defmem_lock(rc, definition)) : nullptr;
    if (!h)
        return 0;
    const uint32_t kind = h->kind;
    // The format number, which the parser requires to be 1 before it reads on. A block therefore
    // starts with 00 01, then one byte of kind and four bytes of the source object's item id.
    put16(out, 1);
    put8(out, kind);
    put32(out, h->item_id);
    if (defkind_has_name(kind))
        lay_stream_put_text(out, text_of(rc, h->name));
    if (defkind_is_model_or_layout(kind)) {
        std::string comment;
        if (h->comment) {
            auto *c = static_cast<defobj_text *>(defmem_lock(rc, h->comment));
            comment = c ? text_of(rc, c->text) : std::string();
            defmem_unlock(rc, h->comment);
        }
        lay_stream_put_text(out, comment);
    }
    if (defkind_has_format_code(kind)) {
        put32(out, h->format_flags);
        lay_stream_put_text(out, unit_text(rc, h->format_trigger));
        lay_stream_put_text(out, text_of(rc, h->pre_code));
        lay_stream_put_text(out, text_of(rc, h->post_code));
    }
    switch (kind) {
    case DEFK_BOILERPLATE: {
        auto *b = reinterpret_cast<defobj_boilerplate *>(h);
        put8(out, b->type);
        put16(out, stored(rc, h, "GRAPH_TYPE"));
        // The value goes through the signed form and is cast back to uint16_t on reading, so a
        // large one can still come through: 40000 becomes -25536, is written as E3C0, reads as
        // -25536 and turns back into 40000.
        lay_stream_put16(out, int16_t(b->min_widows));
        lay_stream_put16(out, int16_t(b->max_lines));
        lay_stream_put_text(out, text_of(rc, b->linkedfile));
        break;
    }
    case DEFK_GRAPHICS: {
        auto *g = reinterpret_cast<defobj_graphics *>(h);
        put16(out, g->zb_sloc);
        lay_stream_put_text(out, text_of(rc, g->zb_dname));
        lay_stream_put_text(out, text_of(rc, g->zb_qname));
        lay_stream_put_name_of_id(rc, module, out, stored(rc, h, "GROUP_ID"));
        const int32_t maps = g->maps ? calpnitems(rc->ca, g->maps) : 0;
        put32(out, uint32_t(maps));
        for (int32_t i = 0; i < maps; ++i) {
            auto *m = reinterpret_cast<defhandle *>(calpitem(rc->ca, g->maps, i));
            auto *t = static_cast<defobj_text *>(defmem_lock(rc, m));
            // A map that cannot be locked is still written, as an empty text, a zero type and
            // another empty text, so that the count written before the loop stays true. Those 2 +
            // 2 + 2 bytes are the smallest entry the parser reckons with.
            lay_stream_put_text(out, t ? name_of_id(rc, module, stored(rc, &t->h, "GUQ_COLID")) : std::string());
            put16(out, t ? stored(rc, &t->h, "ZB_COLTYPE") : 0);
            lay_stream_put_text(out, t ? text_of(rc, t->text) : std::string());
            defmem_unlock(rc, m);
        }
        break;
    }
    case DEFK_FRAME: {
        auto *f = reinterpret_cast<defobj_frame *>(h);
        put16(out, f->direction);
        lay_stream_put16(out, int16_t(f->min_widows));
        lay_stream_put16(out, int16_t(f->max_lines));
        put32(out, stored(rc, h, "BETWEEN_X"));
        put32(out, stored(rc, h, "BETWEEN_Y"));
        lay_stream_put_name_of_id(rc, module, out, stored(rc, h, "GROUP_ID"));
        break;
    }
    case DEFK_MATRIX: {
        auto *m = reinterpret_cast<defobj_matrix *>(h);
        put32(out, m->down_id);
        put32(out, m->across_id);
        lay_stream_put_name_of_id(rc, module, out, stored(rc, h, "GROUP_ID"));
        break;
    }
    case DEFK_FIELD: {
        auto *f = reinterpret_cast<defobj_field *>(h);
        const uint32_t source = stored(rc, h, "SOURCE_ID");
        // The source goes out both as an id and as a name. The reader keeps an id below 100 and
        // uses the name for the others; the page number reset below is sent in the same two forms.
        put32(out, source);
        lay_stream_put_name_of_id(rc, module, out, source);
        put32(out, uint32_t(f->pgn_reset));
        put8(out, f->pgn_flags);
        put16(out, uint32_t(f->pgn_start));
        put16(out, uint32_t(f->pgn_incr));
        put8(out, stored(rc, h, "ALIGNMENT"));
        put8(out, f->text_wrap);
        lay_stream_put16(out, int16_t(f->min_widows));
        lay_stream_put16(out, int16_t(f->max_lines));
        // The stored column is unsigned but holds a signed number, so it is cast back before
        // writing: a stored 0xFFFFFFFE is -2 and goes out as 0x80000002.
        put_signed32(out, int32_t(stored(rc, h, "SPACING")));
        lay_stream_put_name_of_id(rc, module, out, uint32_t(f->pgn_reset));
        lay_stream_put_text(out, text_of(rc, f->mask));
        break;
    }
    case DEFK_ANCHOR: {
        auto *a = reinterpret_cast<defobj_anchor *>(h);
        // Both ends of an anchor go out as plain ids with no names beside them, and the reader
        // puts them into the new anchor unchanged.
        put32(out, a->head_id);
        put32(out, stored(rc, h, "TAIL_ID"));
        put8(out, stored(rc, h, "HEAD_EDGE"));
        put8(out, stored(rc, h, "TAIL_EDGE"));
        put32(out, stored(rc, h, "HEAD_PCT"));
        put32(out, stored(rc, h, "TAIL_PCT"));
        put16(out, stored(rc, h, "COLLAPSE"));
        break;
    }
    case DEFK_BUTTON: {
        auto *b = reinterpret_cast<defobj_button *>(h);
        put8(out, b->type);
        lay_stream_put_name_of_id(rc, module, out, stored(rc, h, "SOURCE"));
        lay_stream_put_text(out, text_of(rc, b->srcfile));
        lay_stream_put_text(out, unit_text(rc, b->action));
        put8(out, stored(rc, h, "ICONIC"));
        lay_stream_put_text(out, text_of(rc, b->lookstr));
        break;
    }
    default:
        break;
    }
    defmem_unlock(rc, definition);
    uint8_t tag[kSealBytes] = {};
    // The digest covers all that has been written so far, format number and kind included, so this
    // has to come after the last field. Without a key the 16 bytes are still there, as zeros, and
    // the block keeps its shape.
    if (key)
        seal(key, out.data(), out.size(), tag);
    out.insert(out.end(), tag, tag + kSealBytes);
    return 1;
}

// Turns a block into a record without touching any report. The result says whether the block is
// well formed; record->trusted says whether its seal was good. After a 0 result the record may
// hold some fields already read and must not be used.
int32_t lay_stream_parse(const uint8_t *block, size_t length, const uint8_t *key, lay_stream_record *record)
{
    *record = lay_stream_record{};
    if (!block || length < kSealBytes)
        return 0;
    // The length test above keeps this from wrapping. The reader is given the body alone, so no
    // field can run into the seal. An empty body fails at the format number, where u16 returns 0.
    const size_t body = length - kSealBytes;
    reader r{block, body, 0, true};
    if (r.u16() != 1)
        return 0;
    lay_stream_record &d = *record;
    d.kind = uint8_t(r.u8());
    d.source_id = r.u32();
    // Tested before anything that depends on the kind, because the kind decides which fields
    // follow.
    if (!r.ok || layout_list_of_kind(d.kind) < 0)
        return 0;
    if (defkind_has_name(d.kind))
        d.name = r.text();
    if (defkind_is_model_or_layout(d.kind))
        d.comment = r.text();
    if (defkind_has_format_code(d.kind)) {
        d.format_flags = r.u32();
        d.trigger = r.text();
        d.pre_code = r.text();
        d.post_code = r.text();
    }
    switch (d.kind) {
    case DEFK_BOILERPLATE:
        d.type = uint8_t(r.u8());
        d.graph_type = uint16_t(r.u16());
        d.min_widows = r.s16();
        d.max_lines = r.s16();
        d.linkedfile = r.text();
        break;
    case DEFK_GRAPHICS: {
        d.zb_sloc = uint16_t(r.u16());
        d.zb_dname = r.text();
        d.zb_qname = r.text();
        d.group_name = r.text();
        // With 20 bytes left, at most 3 maps are accepted. The test comes before the loop, so a
        // huge count cannot make the vector grow, and the loop itself ends as soon as a read
        // fails.
        const uint32_t maps = r.u32();
        // Each map takes at least 6 bytes: a count beyond what is left is a lie.
        if (!r.ok || maps > (body - r.at) / 6)
            return 0;
        for (uint32_t i = 0; i < maps && r.ok; ++i) {
            lay_stream_record::column_map m;
            m.column_name = r.text();
            m.column_type = uint16_t(r.u16());
            m.map_name = r.text();
            d.maps.push_back(m);
        }
        break;
    }
    case DEFK_FRAME:
        d.direction = uint16_t(r.u16());
        d.min_widows = r.s16();
        d.max_lines = r.s16();
        d.between_x = r.u32();
        d.between_y = r.u32();
        d.group_name = r.text();
        break;
    case DEFK_MATRIX:
        d.down_id = r.u32();
        d.across_id = r.u32();
        d.group_name = r.text();
        break;
    case DEFK_FIELD:
        d.source_raw = r.u32();
        d.source_name = r.text();
        d.pgn_reset = r.u32();
        d.pgn_flags = uint8_t(r.u8());
        d.pgn_start = uint16_t(r.u16());
        d.pgn_incr = uint16_t(r.u16());
        d.alignment = uint8_t(r.u8());
        d.text_wrap = uint8_t(r.u8());
        d.min_widows = r.s16();
        d.max_lines = r.s16();
        d.spacing = r.s32();
        d.pgn_reset_name = r.text();
        d.mask = r.text();
        break;
    case DEFK_ANCHOR:
        d.head_id = r.u32();
        d.tail_id = r.u32();
        d.head_edge = uint8_t(r.u8());
        d.tail_edge = uint8_t(r.u8());
        d.head_pct = r.u32();
        d.tail_pct = r.u32();
        d.collapse = uint16_t(r.u16());
        break;
    case DEFK_BUTTON:
        d.type = uint8_t(r.u8());
        d.source_name = r.text();
        d.srcfile = r.text();
        d.action = r.text();
        d.iconic = uint8_t(r.u8());
        d.lookstr = r.text();
        break;
    default:
        break;
    }
    // The block is read exactly: bytes left over mean it is not what it says it is.
    if (!r.ok || r.at != body)
        return 0;
    uint8_t expected[kSealBytes];
    // The comma makes sure that expected is filled before it is compared, and with a null key
    // neither happens. CRYPTO_memcmp takes the same time wherever the bytes differ. A bad seal is
    // no parse error: the record is still returned, without its code.
    d.trusted = key && (seal(key, block, body, expected), CRYPTO_memcmp(expected, block + body, kSealBytes) == 0);
    if (!d.trusted) {
        // Worked out before the texts are cleared, as afterwards there would be nothing to see. It
        // is set only if there was code to lose, so an unsealed block without any code does not
        // bring up the message to the user.
        d.code_dropped = !d.trigger.empty() || !d.pre_code.empty() || !d.post_code.empty() || !d.action.empty();
        d.trigger.clear();
        d.pre_code.clear();
        d.post_code.clear();
        d.action.clear();
    }
    return 1;
}

namespace {

// The objects a paste has made so far, taken out of the report together when it fails.
struct made_objects {
    run_context *rc;
    defhandle *module;
    defhandle *layout;
    std::vector<defhandle *> objects;

    // Keeps the new object for undo, in the order of creation. When nothing was made and no error
    // is pending, a general one is set, so a null result from here comes with an error to report.
    defhandle *create(int32_t kind)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        if (h)
            objects.push_back(h);
        else if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        return h;
    }
    void undo()
    {
        if (objects.empty())
            return;
        // Relies on lay_stream_make_definition creating the layout object before its comment,
        // units and column maps. Only this first object is taken out of the layout's lists; the
        // loop below takes all of them out of the module's lists.
        defhandle *made = objects.front();
        defobj_attach(rc, module, made, 1);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, made));
        if (o && o->kind == DEFK_GRAPHICS)
            calpclear(rc->ca, reinterpret_cast<defobj_graphics *>(o)->maps);
        const int32_t list = o ? layout_list_of_kind(o->kind) : -1;
        defmem_unlock(rc, made);
        if (auto *l = list >= 0 ? static_cast<defobj_layout *>(defmem_lock(rc, layout)) : nullptr) {
            calpfdelete(rc->ca, l->lists[list], reinterpret_cast<uintptr_t>(made));
            calpfdelete(rc->ca, l->lists[DEFLAYOUT_ALL], reinterpret_cast<uintptr_t>(made));
            defmem_unlock(rc, layout);
        }
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        // Goes backwards, so the comment, units and maps are freed before the layout object they
        // were made for.
        for (auto it = objects.rbegin(); m && it != objects.rend(); ++it) {
            defhandle *h = *it;
            auto *object = static_cast<defobj_header *>(defmem_lock(rc, h));
            const int32_t kind = object ? object->kind : 0;
            defmem_unlock(rc, h);
            // The kind is 0 when the object could not be locked, and the range test keeps such a
            // value from being used as an index into kind_lists.
            if (kind > 0 && kind < DEFK_COUNT && m->kind_lists[kind])
                calpfdelete(rc->ca, m->kind_lists[kind], reinterpret_cast<uintptr_t>(h));
            if (m->all_objects)
                calpfdelete(rc->ca, m->all_objects, reinterpret_cast<uintptr_t>(h));
            defobj_free(rc, h);
        }
        if (m)
            defmem_unlock(rc, module);
        // With the list empty, a second call returns at once instead of freeing the same handles
        // again.
        objects.clear();
    }
};

}  // namespace

// Inverse of lay_stream_put_name_of_id in the target report. An empty name is not searched for,
// and a name that is not found gives 0, which callers store as no reference rather than treat as
// an error.
uint32_t lay_stream_get_id_by_name(run_context *rc, defhandle *module, int32_t kind, const std::string &name)
{
    defhandle *object = name.empty() ? nullptr : defobj_find_by_name(rc, module, kind, name.c_str());
    auto *h = object ? static_cast<defobj_header *>(defmem_lock(rc, object)) : nullptr;
    const uint32_t id = h ? h->item_id : 0;
    if (h)
        defmem_unlock(rc, object);
    return id;
}

namespace {

// The name a unit's source gives itself: the word after its first one.
std::string declared_name(const std::string &source)
{
    // The cast is needed because isalnum is undefined for negative values, which a plain char
    // above 127 can be.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#'; };
    size_t at = 0;
    // The first round skips one word and the second returns the next: "function B_1Trigger return
    // boolean" gives "B_1Trigger". A source of one word, or an empty one, gives an empty string.
    for (int n = 0; n < 2; ++n) {
        while (at < source.size() && !word(source[at]))
            ++at;
        const size_t start = at;
        while (at < source.size() && word(source[at]))
            ++at;
        if (n == 1)
            return source.substr(start, at - start);
    }
    return std::string();
}

// A program unit of the new object holding `source` under a name unique among the report's
// units; null with the pending error when it could not be made.
defhandle *make_unit(made_objects &made, defhandle *owner, uint32_t owner_id, const std::string &owner_name,
                     uint8_t type, const std::string &source)
{
    run_context *rc = made.rc;
    const std::string name = dflt_unique_unit_name(rc, made.module, owner_name, type);
    // Made through made.create, so if a later step of the paste fails the unit is removed together
    // with the object it belongs to.
    defhandle *h = made.create(DEFK_PROGRAM_UNIT);
    auto *u = h ? static_cast<defobj_text *>(defmem_lock(rc, h)) : nullptr;
    if (!u)
        return nullptr;
    u->object_id = owner_id;
    u->type = type;
    u->h.name = defmem_strdup(rc, name.c_str());
    // The source still declares the name it had in the source report, so that name is replaced by
    // the unique one. Without this the unit's name and its text would disagree.
    u->text = defmem_strdup(rc, dflt_unit_source_renamed(source, declared_name(source), name).c_str());
    const bool ok = u->h.name && u->text;
    defmem_unlock(rc, h);
    (void)owner;
    if (!ok && !failed(rc))
        err_set_pending(rc, ERR_KIND_COMMON, 0);
    return ok ? h : nullptr;
}

// No text is not a failure: it gives null and leaves *ok alone. The flag is cleared on failure but
// not set back to true, so several calls in a row can share it.
defhandle *text_or_null(run_context *rc, const std::string &text, bool *ok)
{
    if (text.empty())
        return nullptr;
    defhandle *h = defmem_strdup(rc, text.c_str());
    if (!h)
        *ok = false;
    return h;
}

}  // namespace

// Makes the object, puts it into the layout's list and names it, then fills in the fields of its
// kind and the objects that go with it. `ok` carries the outcome through the steps, and the test
// near the end undoes everything created if it is false or an error is pending. A null editor, a
// missing run context or an unsupported kind returns null at once, with no error set here.
defhandle *lay_stream_make_definition(lay_editor *e, const lay_stream_record &d)
{
    run_context *rc = e ? e->rc : nullptr;
    const int32_t list = layout_list_of_kind(d.kind);
    if (!rc || list < 0)
        return nullptr;
    made_objects made{rc, e->module, e->layout, {}};
    defhandle *object = made.create(d.kind);
    if (!object)
        return nullptr;
    bool ok = true;
    uint32_t id = 0;
    if (auto *l = static_cast<defobj_layout *>(defmem_lock(rc, e->layout))) {
        ok = calpinsert(rc->ca, l->lists[list], -2, uintptr_t(object)) == 0;
        defmem_unlock(rc, e->layout);
        if (!ok)
            err_pending_from_common_area(rc);
    }
    if (ok && defkind_has_name(d.kind)) {
        // A record without a name starts from "B_". This step comes before the header is locked
        // and its name read, because the names of the units are built from the name the object
        // ends up with.
        ca_list *names = defobj_get_child_list(rc, e->module, 4);
        defhandle *entry = names ? defobj_add_list_name(rc, names, d.name.empty() ? "B_" : d.name.c_str()) : nullptr;
        ok = entry && !failed(rc);
        if (ok)
            defobj_move_attachment(rc, entry, object);
    }
    auto *h = ok ? static_cast<defobj_header *>(defmem_lock(rc, object)) : nullptr;
    if (h) {
        id = h->item_id;
        // Read back from the object instead of taken from d.name, since the two can differ, for
        // instance when the record had no name.
        const std::string own_name = text_of(rc, h->name);
        if (defkind_is_model_or_layout(d.kind) && !d.comment.empty()) {
            defhandle *note = made.create(DEFK_COMMENT);
            auto *c = note ? static_cast<defobj_text *>(defmem_lock(rc, note)) : nullptr;
            ok = c != nullptr;
            if (c) {
                c->object_id = id;
                c->text = text_or_null(rc, d.comment, &ok);
                c->h.state |= DEFS_CHANGED;
                defmem_unlock(rc, note);
                h->comment = note;
            }
        }
        if (ok && defkind_has_format_code(d.kind)) {
            h->format_flags = d.format_flags;
            // lay_stream_parse empties this text when the seal is not good, so no unit is made
            // from such a block. The same holds for a button's action further down.
            if (!d.trigger.empty()) {
                h->format_trigger = make_unit(made, object, id, own_name, DEFPU_FORMAT_TRIGGER, d.trigger);
                ok = h->format_trigger != nullptr;
            }
            h->pre_code = text_or_null(rc, d.pre_code, &ok);
            h->post_code = text_or_null(rc, d.post_code, &ok);
        }
        switch (d.kind) {
        case DEFK_BOILERPLATE: {
            auto *b = reinterpret_cast<defobj_boilerplate *>(h);
            b->type = d.type;
            b->min_widows = uint16_t(d.min_widows);
            b->max_lines = d.max_lines;
            b->linkedfile = text_or_null(rc, d.linkedfile, &ok);
            ok = ok && defobj_stored_int_set(rc, h, "GRAPH_TYPE", d.graph_type);
            break;
        }
        case DEFK_GRAPHICS: {
            auto *g = reinterpret_cast<defobj_graphics *>(h);
            g->zb_sloc = uint8_t(d.zb_sloc);
            g->zb_dname = text_or_null(rc, d.zb_dname, &ok);
            g->zb_qname = text_or_null(rc, d.zb_qname, &ok);
            // A group that the target report does not have gives 0 and does not stop the paste;
            // the object just comes without a group.
            ok = ok && defobj_stored_int_set(rc, h, "GROUP_ID", lay_stream_get_id_by_name(rc, e->module, DEFK_GROUP, d.group_name));
            for (const auto &m : d.maps) {
                // A map whose column this report does not hold is left out.
                const uint32_t column = lay_stream_get_id_by_name(rc, e->module, DEFK_COLUMN, m.column_name);
                if (!ok || !column)
                    continue;
                defhandle *map = made.create(DEFK_COLUMN_MAP);
                auto *t = map ? static_cast<defobj_text *>(defmem_lock(rc, map)) : nullptr;
                ok = t != nullptr;
                if (!t)
                    break;
                // A map is found by its document's item id, which it keeps as its own.
                t->h.item_id = id;
                t->text = text_or_null(rc, m.map_name, &ok);
                ok = ok && defobj_stored_int_set(rc, &t->h, "GUQ_COLID", column) &&
                     defobj_stored_int_set(rc, &t->h, "ZB_COLTYPE", m.column_type);
                defmem_unlock(rc, map);
                // The list is made with the first map that is kept. If no column matches, g->maps
                // is not set here, and the writer counts a null list as 0 maps.
                if (!g->maps)
                    g->maps = calpcreate(rc->ca, 0, nullptr);
                ok = ok && g->maps && calpinsert(rc->ca, g->maps, -2, uintptr_t(map)) == 0;
            }
            break;
        }
        case DEFK_FRAME: {
            auto *f = reinterpret_cast<defobj_frame *>(h);
            f->direction = d.direction;
            f->min_widows = uint16_t(d.min_widows);
            f->max_lines = d.max_lines;
            ok = ok && defobj_stored_int_set(rc, h, "BETWEEN_X", d.between_x) &&
                 defobj_stored_int_set(rc, h, "BETWEEN_Y", d.between_y) &&
                 defobj_stored_int_set(rc, h, "GROUP_ID", lay_stream_get_id_by_name(rc, e->module, DEFK_GROUP, d.group_name));
            break;
        }
        case DEFK_MATRIX: {
            auto *m = reinterpret_cast<defobj_matrix *>(h);
            // The frames' ids stay as they were: the paste's fix-up maps them to the copies.
            m->down_id = d.down_id;
            m->across_id = d.across_id;
            ok = ok && defobj_stored_int_set(rc, h, "GROUP_ID", lay_stream_get_id_by_name(rc, e->module, DEFK_GROUP, d.group_name));
            break;
        }
        case DEFK_FIELD: {
            auto *f = reinterpret_cast<defobj_field *>(h);
            // Ids below 100 are the report's own system objects, the same in every report.
            const uint32_t source = d.source_raw >= 100 ? lay_stream_get_id_by_name(rc, e->module, DEFK_COLUMN, d.source_name)
                                                        : d.source_raw;
            // Same rule as for the source, but looked up among the frames: an id of 3 stays 3,
            // while 250 is replaced by the id of the frame with the stored name, or by 0 if this
            // report has none.
            f->pgn_reset = int32_t(d.pgn_reset >= 100 ? lay_stream_get_id_by_name(rc, e->module, DEFK_FRAME, d.pgn_reset_name)
                                                      : d.pgn_reset);
            f->pgn_flags = d.pgn_flags;
            f->pgn_start = d.pgn_start;
            f->pgn_incr = d.pgn_incr;
            f->text_wrap = d.text_wrap;
            f->min_widows = uint16_t(d.min_widows);
            f->max_lines = d.max_lines;
            f->mask = text_or_null(rc, d.mask, &ok);
            ok = ok && defobj_stored_int_set(rc, h, "SOURCE_ID", source) &&
                 defobj_stored_int_set(rc, h, "ALIGNMENT", d.alignment) &&
                 defobj_stored_int_set(rc, h, "SPACING", uint32_t(d.spacing));
            break;
        }
        case DEFK_ANCHOR: {
            auto *a = reinterpret_cast<defobj_anchor *>(h);
            a->head_id = d.head_id;
            ok = ok && defobj_stored_int_set(rc, h, "TAIL_ID", d.tail_id) &&
                 defobj_stored_int_set(rc, h, "HEAD_EDGE", d.head_edge) &&
                 defobj_stored_int_set(rc, h, "TAIL_EDGE", d.tail_edge) &&
                 defobj_stored_int_set(rc, h, "HEAD_PCT", d.head_pct) &&
                 defobj_stored_int_set(rc, h, "TAIL_PCT", d.tail_pct) &&
                 defobj_stored_int_set(rc, h, "COLLAPSE", d.collapse);
            break;
        }
        case DEFK_BUTTON: {
            auto *b = reinterpret_cast<defobj_button *>(h);
            b->type = d.type;
            b->srcfile = text_or_null(rc, d.srcfile, &ok);
            b->lookstr = text_or_null(rc, d.lookstr, &ok);
            if (ok && !d.action.empty()) {
                b->action = make_unit(made, object, id, own_name, DEFPU_BUTTON_ACTION, d.action);
                ok = b->action != nullptr;
            }
            ok = ok && defobj_stored_int_set(rc, h, "SOURCE", lay_stream_get_id_by_name(rc, e->module, DEFK_COLUMN, d.source_name)) &&
                 defobj_stored_int_set(rc, h, "ICONIC", d.iconic);
            break;
        }
        default:
            break;
        }
        h->state |= DEFS_CHANGED;
        defmem_unlock(rc, object);
    }
    // Called once the object is filled in and unlocked. An error it leaves pending is caught by
    // the test below, and the object is then undone.
    if (ok && d.kind != DEFK_ANCHOR)
        dlg_set_object_property(rc, object, 10, e->region);
    if (!ok || failed(rc)) {
        if (!failed(rc))
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        made.undo();
        return nullptr;
    }
    // Reached after success alone, so an undone object leaves no entry behind. The pair of source
    // id and new id is what lets ids kept from the source, such as a matrix's frames, be matched
    // to the copies.
    e->copies.emplace_back(d.source_id, id);
    e->new_objects.push_back(object);
    if (d.code_dropped)
        e->code_dropped = 1;
    return object;
}

// Second half of a paste: gives members of the pasted group the boxes that lay_stream_user_data
// noted while reading their definitions. The boxes are cleared on each path that has an editor, so
// none is left over for a later paste.
vg_status lay_stream_paste_in(vg_context *, const uint8_t *, vg_context *ctx, vg_object *group)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !group || group->cls != VG_CLASS_GROUP) {
        if (e)
            e->paste_boxes.clear();
        return 0;
    }
    auto *g = reinterpret_cast<vg_group *>(group);
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *o = g->members[i];
        // Boxes are keyed by definition, the one thing known when the block was read. Members
        // without a noted box, or of a class that has no box of its own, keep their extent.
        const auto found = e->paste_boxes.find(lay_definition_of(e, o));
        if (found == e->paste_boxes.end() || !has_own_box(o->cls))
            continue;
        o->geometric = found->second;
        o->drawn = found->second;
    }
    e->paste_boxes.clear();
    return 0;
}

// Operations 1 and 4 write a definition into a block, 2 and 5 read one back, and 3 does both at
// once for a duplicate. For reading, value is the handle of a block; otherwise it is a position in
// the editor's definitions, counted from 1. *result stays 0 when the object gets no definition or
// block.
vg_status lay_stream_user_data(vg_context *source, uint32_t value, vg_context *target, uint32_t *result,
                               int32_t operation)
{
    *result = 0;
    const bool reading = operation == 2 || operation == 5;
    // Reading and duplicating make a definition, so they work in the target's editor; writing
    // needs the editor that holds the definition, which is the source's.
    lay_editor *e = lay_editor_of(reading || operation == 3 ? target : source);
    if (!e || !value || e->suppress || (operation != 1 && operation != 3 && operation != 4 && !reading))
        return 0;
    run_context *rc = e->rc;
    uint8_t key[32];
    const bool keyed = lay_stream_user_key(key) != 0;
    vg_status status = 0;
    if (operation == 3) {
        // A duplicate gets a definition of its own: the source's, written and read back at once,
        // as a paste would make it (a unique name, its code, its column).
        lay_editor *from = lay_editor_of(source);
        // Positions start at 1, so value equal to size() is still valid and names the last entry;
        // 0 was turned away above.
        defhandle *definition = from && value <= from->definitions.size() ? from->definitions[value - 1] : nullptr;
        std::vector<uint8_t> stream;
        lay_stream_record record;
        if (definition && lay_stream_write(rc, from->module, definition, keyed ? key : nullptr, stream) &&
            lay_stream_parse(stream.data(), stream.size(), keyed ? key : nullptr, &record)) {
            if (defhandle *made = lay_stream_make_definition(e, record))
                *result = lay_user_word(e, made);
            else
                status = LAY_REFUSED;
        }
    } else if (!reading) {
        defhandle *definition = value <= e->definitions.size() ? e->definitions[value - 1] : nullptr;
        std::vector<uint8_t> stream;
        if (!definition || !lay_stream_write(rc, e->module, definition, keyed ? key : nullptr, stream))
            return 0;
        // A field, linked file or button keeps its box only here: the box follows the stream,
        // and the length word's top bit says so.
        const vg_object *shown = lay_find_object_of_definition(e, definition);
        const bool boxed = shown && has_own_box(shown->cls);
        uint8_t *block = nullptr;
        uint32_t handle = 0;
        // Four bytes of length word, the stream and, if there is a box, 16 bytes more. A stream of
        // 200 bytes with a box takes 220 bytes, and its length word is 0x800000C8.
        status = hfk::stored_block(target, 4 + stream.size() + (boxed ? 16 : 0), &block, &handle);
        if (!vg_is_fatal(status) && block) {
            const uint32_t n = uint32_t(stream.size()) | (boxed ? 0x80000000u : 0u);
            block[0] = uint8_t(n >> 24), block[1] = uint8_t(n >> 16), block[2] = uint8_t(n >> 8), block[3] = uint8_t(n);
            std::memcpy(block + 4, stream.data(), stream.size());
            if (boxed) {
                const vg_rect &r = shown->geometric;
                // The box is written in plain two's complement, unlike the signed values inside
                // the stream: an x of -1 goes out as FF FF FF FF. The reading branch below decodes
                // it the same way.
                const int32_t box[4] = {r.x, r.y, r.width, r.height};
                for (int k = 0; k < 4; ++k)
                    for (int b = 0; b < 4; ++b)
                        block[4 + stream.size() + 4 * k + b] = uint8_t(uint32_t(box[k]) >> (24 - 8 * b));
            }
            *result = handle;
            status = 0;
        } else {
            // A null block with a zero status would look like success to the caller, so it is
            // turned into an out-of-memory status.
            status = status ? status : vg_status(VG_POOL_NO_MEMORY);

            err_set_pending(rc, ERR_KIND_GRAPHICS, int32_t(status));
        }
    } else {
        // Read in two steps, since the size of the whole block is known only from its first four
        // bytes. A stream length of 0x1000000 (16 MiB) or more is refused before the second read.
        const uint8_t *head = hfk::read_block(source, value, 4);
        const uint32_t word = head ? uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3] : 0;
        const bool boxed = (word & 0x80000000u) != 0;
        const uint32_t n = word & 0x7FFFFFFFu;
        const uint8_t *block =
            head && n < 0x1000000u ? hfk::read_block(source, value, 4 + size_t(n) + (boxed ? 16 : 0)) : nullptr;
        lay_stream_record record;
        if (!block || !lay_stream_parse(block + 4, n, keyed ? key : nullptr, &record)) {
            // Not a block of ours: the object comes without a definition.
            return 0;
        }
        if (defhandle *made = lay_stream_make_definition(e, record)) {
            *result = lay_user_word(e, made);
            // The box waits in paste_boxes until lay_stream_paste_in. The sums are done in 64
            // bits: an x of 2147483000 with a width of 1000 gives 2147484000, past INT32_MAX, so
            // the box is dropped while the object still comes in.
            if (boxed) {
                int32_t box[4];
                for (int k = 0; k < 4; ++k) {
                    const uint8_t *p = block + 4 + n + 4 * k;
                    box[k] = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
                }
                // A box of no size or past the coordinate range is no box.
                if (box[2] > 0 && box[3] > 0 && int64_t(box[0]) + box[2] <= INT32_MAX && int64_t(box[1]) + box[3] <= INT32_MAX)
                    e->paste_boxes[made] = vg_rect{box[0], box[1], box[2], box[3]};
            }
            // The user learns that the object came without the code it was copied with.
            if (record.code_dropped) {
                auto *h = static_cast<defobj_header *>(defmem_lock(rc, made));
                const std::string name = h ? text_of(rc, h->name) : std::string();
                defmem_unlock(rc, made);
                err_set_message_arg(rc, 0, name.c_str(), 1);
                err_report_message(rc, K25_WAS_PASTED_WITHOUT_ITS_FORMAT_TRIGGER, nullptr);
            }
        } else {
            status = LAY_REFUSED;
        }
    }
    // The error is reported here and then cleared. If it stayed, failed() would be true for the
    // next object as well, and lay_stream_make_definition would undo that one too.
    if (failed(rc)) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
    }
    return status;
}
