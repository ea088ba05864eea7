// Page input and output of the page-file back end: byte-order conversion between file images
// and processor-order pages, the file layer (ordinary file or compound-file stream), the
// context's buffer pool (37 slots; fewer in the test build), page shadowing and the
// shadowed commit.
//
// Entry points: convert_in, convert_out, get_page, choose_slot, flush_store, forget_store,
// drop_shadow, read_page, write_page, commit_copy_back, recover_commit. Read page_store.cpp
// (open, commit, close) and page_index.cpp (the B-tree) beside this file.
//
// Invariants kept here:
//  1. A pool page is in processor order; bytes 10 and 11 of its header hold its slot number.
//  2. A page of a shadowed store never reaches the page file outside a commit; the header
//     page (address 0) is never shadowed.
//  3. A commit first makes its page images and the new header durable in a journal beside
//     the file, then sets commit-pending, copies, clears it, and only then drops the journal.
//     An open that finds commit-pending with a whole journal finishes the copy where the file
//     can be written; without one, or when a page of the journal lies outside the store its
//     header describes, the file stays refused (-222) and untouched.
//  4. A temporary file (rosFATTR_TEMPORARY) is this process's alone: its image lives in the
//     context's table under its path until rordst or the last roitrm, moves to an unnamed file
//     once it passes the memory limit, is never synced, and holds its record pages in
//     processor order.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compound_file.h"
#include "page_file.h"
#include "../store_memory.h"

namespace ros {

// ---------------------------------------------------------------------------------------
// Conversion

static void rev4(const uint8_t *s, uint8_t *d) { uint8_t t[4] = {s[3], s[2], s[1], s[0]}; std::memcpy(d, t, 4); }
static void rev2(const uint8_t *s, uint8_t *d) { uint8_t t[2] = {s[1], s[0]}; std::memcpy(d, t, 2); }
static void rev8(const uint8_t *s, uint8_t *d) { uint8_t t[8]; for (int i = 0; i < 8; i++) t[i] = s[7 - i]; std::memcpy(d, t, 8); }

// How a field's value is turned around, by its type's index (the type code's top five bits):
// the bytes of its word (2, 4, 8), none for bytes kept as they are (0), or -1 for a type this
// conversion does not know. Looked up once a field: each page read turns every field around.
constexpr int kKeep = 0, kUnknown = -1;
constexpr std::array<int8_t, 32> kTurnBytes = [] {
    std::array<int8_t, 32> bytes{};
    bytes.fill(kUnknown);
    auto set = [&](std::initializer_list<uint32_t> types, int8_t n) {
        for (uint32_t t : types) bytes[t >> 11] = n;
    };
    set({rosTYPE_BOOL1, rosTYPE_UB1, rosTYPE_SB1, rosTYPE_TEXTCHAR, rosTYPE_TEXTARR, rosTYPE_TEXTP, rosTYPE_BINARYP,
         rosTYPE_DATEP, rosTYPE_LTEXTP, rosTYPE_LBINARYP, rosTYPE_OBJECT, rosTYPE_OBJARRP, rosTYPE_ZQNDATE},
        kKeep);
    set({rosTYPE_VARCHARP, rosTYPE_VARCBIN, rosTYPE_BOOL2, rosTYPE_UB2, rosTYPE_SB2}, 2);
    set({rosTYPE_BOOL4, rosTYPE_UB4, rosTYPE_SB4, rosTYPE_FLOAT, rosTYPE_LFID, rosTYPE_TFID, rosTYPE_OBJID}, 4);
    set({rosTYPE_DOUBLE}, 8);
    return bytes;
}();

// Converts one field whose bytes the caller has already copied to d.
static void convert_field(uint32_t type, const uint8_t *s, uint8_t *d, int len)
{
    switch (kTurnBytes[(type >> 11) & 31]) {
    case kKeep:
        return;
    case 2:
        if (len >= 2) { d[0] = s[1]; d[1] = s[0]; }
        return;
    case 4:
        if (len >= 4) rev4(s, d);
        return;
    case 8:
        if (len >= 8) rev8(s, d);
        return;
    default:
        if (len > 0) tracef("srosnrc: missing byte conversion for %s\n", rortypenames[(type >> 11) < 29 ? type >> 11 : 0]);
        return;
    }
}

// Converts one internal record body of len bytes; the directory words are read in
// processor order (on input after conversion, on output from the source). Field j is
// converted as soon as word j + 1, its end, is known. Whether the body frames its fields as
// the record layer writes them: a directory that fits it, and offsets that start past the
// directory, never go back and end where the body ends.
template <bool In> static bool convert_record(const uint8_t *s, uint8_t *d, int len)
{
    std::memcpy(d, s, len);
    if (len < 2) return false;
    const int n = s[1];
    const int hdr = 4 + 2 * n;
    if (hdr > len) return false;
    // Directory word j turned around into d, as the processor reads it.
    auto word = [&](int j) {
        uint16_t raw;
        std::memcpy(&raw, s + 2 + 2 * j, 2);
        const uint16_t swapped = __builtin_bswap16(raw);
        std::memcpy(d + 2 + 2 * j, &swapped, 2);
        return In ? swapped : raw;
    };
    uint16_t prev = word(0);
    for (int j = 1; j <= n; j++) {
        const uint16_t v = word(j);
        const int a = prev & 0x7FF, b = v & 0x7FF;
        if (a < hdr || b < a || b > len) return false;
        convert_field(prev & 0xF800, s + a, d + a, b - a);
        prev = v;
    }
    return prev == len;
}

static void convert_page_header(const uint8_t *s, uint8_t *d)
{
    rev4(s, d);
    rev4(s + 4, d + 4);
    rev2(s + 8, d + 8);
    d[12] = s[12];
}

// Whether every record of an 'r' page frames its fields (convert_record).
static bool convert_entries(char kind, const uint8_t *s, uint8_t *d, int used, bool in)
{
    int off = 0;
    bool framed = true;
    while (off + 6 <= used) {
        rev4(s + 16 + off, d + 16 + off);
        rev2(s + 16 + off + 4, d + 16 + off + 4);
        int len = in ? g16(d + 16 + off + 4) : g16(s + 16 + off + 4);
        if (len < 2 || off + 4 + len > used) return false;
        if (kind == 'r')
            framed = (in ? convert_record<true>(s + 16 + off + 6, d + 16 + off + 6, len - 2)
                         : convert_record<false>(s + 16 + off + 6, d + 16 + off + 6, len - 2)) && framed;
        else
            std::memcpy(d + 16 + off + 6, s + 16 + off + 6, len - 2);
        int size = (4 + len + 3) & ~3;
        // At most three bytes of padding, cleared in place: a call to memset (which a loop
        // would become) costs more than they do.
        uint8_t *pad = d + 16 + off + 4 + len;
        switch (size - 4 - len) {
        case 3: pad[2] = 0; [[fallthrough]];
        case 2: pad[1] = 0; [[fallthrough]];
        case 1: pad[0] = 0; break;
        default: break;
        }
        off += size;
    }
    return framed;
}

static void convert_header(const uint8_t *s, uint8_t *d)
{
    std::memcpy(d, s, 512);
    for (int o = 12; o < 28; o += 4) rev4(s + o, d + o);
    rev2(s + 28, d + 28);
    rev2(s + 36, d + 36);
}

bool convert_in(char kind, const uint8_t *file, uint8_t *mem, int n)
{
    switch (kind) {
    case 'c':
        convert_header(file, mem);
        return true;
    case 'R': case 'r': case 'f': {
        convert_page_header(file, mem);
        if (kind == 'f') return true;
        int used = g16(mem + 8);
        if (used < 0 || used > FREESPACE) used = 0;
        return convert_entries(kind, file, mem, std::min(used, n - 16), true);
    }
    case 'l':
        convert_page_header(file, mem);
        std::memcpy(mem + 16, file + 16, n - 16);
        return true;
    case 'a':
        rev4(file, mem);
        return true;
    default:
        std::memcpy(mem, file, n);
        return true;
    }
}

void convert_out(char kind, const uint8_t *mem, uint8_t *file, int n)
{
    switch (kind) {
    case 'c':
        convert_header(mem, file);
        if (n > 512) std::memset(file + 512, 0, n - 512);
        return;
    case 'R': case 'r': case 'f': {
        std::memset(file, 0, 16);
        convert_page_header(mem, file);
        if (kind == 'f') { std::memset(file + 16, 0, n - 16); return; }
        int used = g16(mem + 8);
        if (used < 0 || used > FREESPACE) used = 0;
        convert_entries(kind, mem, file, std::min(used, n - 16), false);
        std::memset(file + 16 + used, 0, n - 16 - used);
        return;
    }
    case 'l':
        std::memset(file, 0, 16);
        convert_page_header(mem, file);
        std::memcpy(file + 16, mem + 16, n - 16);
        return;
    case 'a':
        rev4(mem, file);
        return;
    default:
        std::memcpy(file, mem, n);
        return;
    }
}

uint32_t packed_version(const char *v)
{
    // Eight characters from the dot on, read as four pairs of decimal digits; a dot or a
    // missing character counts as the digit 0.
    int digit[8];
    bool ended = false;
    for (int i = 0; i < 8; i++) {
        if (!ended && !v[i]) ended = true;
        char c = ended ? '0' : v[i];
        digit[i] = (c >= '0' && c <= '9') ? c - '0' : 0;
    }
    uint32_t a = digit[0] * 10 + digit[1], b = digit[2] * 10 + digit[3];
    uint32_t c = digit[4] * 10 + digit[5], d = digit[6] * 10 + digit[7];
    return a << 24 | b << 20 | c << 12 | d << 8;
}

// ---------------------------------------------------------------------------------------
// File layer

static int32_t pread_all(int fd, int64_t off, void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<uint8_t *>(buf) + done, n - done, off + done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return rosREAD;
        done += r;
    }
    return 1;
}

static int32_t pwrite_all(int fd, int64_t off, const void *buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, static_cast<const uint8_t *>(buf) + done, n - done, off + done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -errno;
        done += r;
    }
    return 1;
}

// A temporary file's image: its bytes in memory, or, once they passed the limit, an unnamed
// file in the directory of its path (never reachable by name, gone with its last handle).
struct MemoryImage {
    std::vector<uint8_t> bytes;
    int64_t size = 0;
    int fd = -1;
    std::string dir;
    // Which image this is and how often it was written; per page, the write that last
    // touched it. Whoever saw the image at a count knows what is still as it was.
    uint64_t id = 0;
    uint64_t writes = 0;
    std::vector<uint64_t> page_writes;
    void note_written(int64_t from, int64_t end)
    {
        ++writes;
        const size_t last = (size_t)((end + PAGE - 1) / PAGE);
        if (page_writes.size() < last) page_writes.resize(last, writes);
        for (size_t p = (size_t)(from / PAGE); p < last; ++p) page_writes[p] = writes;
    }
    ~MemoryImage() { if (fd >= 0) ::close(fd); }
};

struct File {
    int fd;
    int id;
    cf_storage *stg;
    cf_stream *stm;
    bool writable;
    int64_t size;  // at open, grown by our own writes; the header this store reads is as old
    std::shared_ptr<MemoryImage> mem;
};

static int file_ids = 1;

static File *make_file(int fd)
{
    File *f = new File{fd, file_ids++, nullptr, nullptr, false, 0, nullptr};
    return f;
}

MemoryFiles *memory_files(Library *lib, uint16_t attr)
{
    if (!lib || !(attr & rosFATTR_TEMPORARY)) return nullptr;
    if (!lib->memory) lib->memory = new (std::nothrow) MemoryFiles();
    return lib->memory;
}

bool memory_file_delete(MemoryFiles *files, const char *path)
{
    return files && path && files->erase(path) > 0;
}

// Moves an image that outgrew memory into an unnamed file of its directory.
static int32_t spill(MemoryImage *m)
{
    int fd = ::open(m->dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a private name, removed at once.
        std::string name = m->dir + "/rsmXXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -errno;
        ::unlink(name.c_str());
    }
    int32_t r = pwrite_all(fd, 0, m->bytes.data(), m->bytes.size());
    if (r != 1) {
        ::close(fd);
        return r;
    }
    m->fd = fd;
    std::vector<uint8_t>().swap(m->bytes);
    return 1;
}

// An id names one image whichever thread makes it: a store's state is trusted by its id.
static std::atomic<uint64_t> image_ids{0};

static File *memory_file(const std::shared_ptr<MemoryImage> &m, bool write)
{
    File *f = make_file(-1);
    f->mem = m;
    f->writable = write;
    return f;
}

File *file_create(const char *path, bool compound, void *storage, MemoryFiles *files, int32_t *err)
{
    *err = 0;
    if (files && !compound) {
        auto m = std::make_shared<MemoryImage>();
        m->id = ++image_ids;
        std::string dir(path);
        size_t slash = dir.find_last_of('/');
        m->dir = slash == std::string::npos ? "." : dir.substr(0, slash ? slash : 1);
        (*files)[path] = m;
        return memory_file(m, true);
    }
    if (compound) {
        cf_storage *stg = static_cast<cf_storage *>(storage);
        if (stg) cf_addref(stg); else stg = cf_create(path, 0);
        if (!stg) { *err = -1; return nullptr; }
        cf_stream *stm = cf_stream_create(stg, "CONTENTS");
        if (!stm) { cf_release(stg); *err = -1; return nullptr; }
        File *f = make_file(-1);
        f->stg = stg; f->stm = stm; f->writable = true;
        return f;
    }
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) { *err = -errno; return nullptr; }
    File *f = make_file(fd);
    f->writable = true;
    return f;
}

File *file_open(const char *path, bool compound, void *storage, bool write, MemoryFiles *files, int32_t *err)
{
    *err = 0;
    if (files && !compound) {
        // A temporary file the context made opens from memory; one it did not make is an
        // ordinary file.
        auto it = files->find(path);
        if (it != files->end()) return memory_file(it->second, write);
    }
    if (compound) {
        cf_storage *stg = static_cast<cf_storage *>(storage);
        if (stg) cf_addref(stg);
        else if (cf_is_compound(path) != 0) {
            // An ordinary page file opened as a compound file is converted in place: its
            // bytes become the stream "CONTENTS".
            if (::access(path, write ? R_OK | W_OK : R_OK) != 0) { *err = -errno; return nullptr; }
            stg = cf_create(path, 1);
        } else
            stg = cf_open(path, write ? 1 : 0);
        if (!stg) { *err = -1; return nullptr; }
        cf_stream *stm = cf_stream_open(stg, "CONTENTS");
        if (!stm) { cf_release(stg); *err = -1; return nullptr; }
        File *f = make_file(-1);
        f->stg = stg; f->stm = stm; f->writable = write;
        return f;
    }
    if (::access(path, write ? R_OK | W_OK : R_OK) != 0) { *err = -errno; return nullptr; }
    int fd = ::open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) { *err = -errno; return nullptr; }
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) { ::close(fd); *err = -EISDIR; return nullptr; }
    File *f = make_file(fd);
    f->writable = write;
    f->size = sb.st_size;
    return f;
}


int32_t file_read(File *f, int64_t off, void *buf, size_t n)
{
    if (off < 0) return rosREAD;
    if (f->stm) return cf_stream_read(f->stm, off, buf, n) == (long)n ? 1 : rosREAD;
    if (MemoryImage *m = f->mem.get()) {
        if (m->fd >= 0) return pread_all(m->fd, off, buf, n);
        // As a file read past its end: a short read.
        if (off + (int64_t)n > m->size) return rosREAD;
        std::memcpy(buf, m->bytes.data() + off, n);
        return 1;
    }
    return pread_all(f->fd, off, buf, n);
}

int32_t file_write(File *f, int64_t off, const void *buf, size_t n)
{
    if (off < 0) return rosNOSPACE;
    if (f->stm) return cf_stream_write(f->stm, off, buf, n) == (long)n ? 1 : rosWRITE;
    if (MemoryImage *m = f->mem.get()) {
        int64_t end = off + (int64_t)n;
        if (m->fd < 0 && end > (int64_t)quendal_limits::store_memory_file) {
            int32_t r = spill(m);
            if (r != 1) return r;
        }
        if (m->fd >= 0) {
            int32_t r = pwrite_all(m->fd, off, buf, n);
            if (r == 1) m->size = std::max(m->size, end);
            return r;
        }
        // A write past the end leaves zero bytes between, as a file does.
        if (end > (int64_t)m->bytes.size()) m->bytes.resize(end);
        std::memcpy(m->bytes.data() + off, buf, n);
        m->note_written(off, end);
        m->size = std::max(m->size, end);
        return 1;
    }
    int32_t r = pwrite_all(f->fd, off, buf, n);
    if (r == 1) f->size = std::max(f->size, off + (int64_t)n);
    return r;
}

int32_t file_sync(File *f)
{
    if (f->stg) return cf_commit(f->stg) == 0 ? 1 : rosWRITE;
    // A temporary file dies with the process: there is no later run for a sync to serve.
    if (f->mem) return 1;
    // Data and the size are what a commit needs on disk; timestamps may follow later.
    return ::fdatasync(f->fd) == 0 ? 1 : -errno;
}

int32_t file_close(File *f)
{
    int32_t r = 0;
    if (f->stg) {
        if (f->writable && cf_commit(f->stg) != 0) r = rosWRITE;
        cf_stream_release(f->stm);
        cf_release(f->stg);
    } else if (!f->mem && ::close(f->fd) != 0)
        r = -errno;
    delete f;
    return r;
}

int file_id(const File *f) { return f->id; }

bool file_in_memory(const File *f) { return f->mem != nullptr; }

const uint8_t *file_image_bytes(const File *f, size_t *size)
{
    const MemoryImage *m = f->mem.get();
    if (!m || m->fd >= 0) return nullptr;
    *size = (size_t)m->size;
    return m->bytes.data();
}

bool file_image_replace(File *f, size_t size, const std::vector<ImagePage> &pages)
{
    MemoryImage *m = f->mem.get();
    if (!m || m->fd >= 0 || !f->writable) return false;
    // The image keeps its buffer: only the pages named are copied in.
    m->bytes.resize(size);
    for (const ImagePage &p : pages)
        if (p.offset >= 0 && (size_t)p.offset < size)
            std::memcpy(m->bytes.data() + p.offset, p.bytes, std::min<size_t>(PAGE, size - p.offset));
    // Every page counts as written: the image may have changed length.
    m->page_writes.clear();
    m->note_written(0, (int64_t)size);
    m->size = (int64_t)size;
    return true;
}

ImageVersion file_image_version(const File *f)
{
    const MemoryImage *m = f->mem.get();
    if (!m || m->fd >= 0) return {};
    return {m->id, m->writes};
}

bool file_page_written_since(const File *f, const ImageVersion &seen, size_t at)
{
    const MemoryImage *m = f->mem.get();
    if (!m || m->fd >= 0 || seen.image != m->id) return true;
    const size_t p = at / PAGE;
    return p >= m->page_writes.size() || m->page_writes[p] > seen.writes;
}

int64_t file_size(File *f)
{
    if (f->stm) return cf_stream_size(f->stm);
    if (f->mem) return f->mem->size;
    return f->size;
}

// ---------------------------------------------------------------------------------------
// Buffer pool

static int hint_of(int owner, int32_t addr) { return (int)(((uint32_t)addr / PAGE) ^ ((uint32_t)owner * 7u)) & 63; }

int find_page(ut_context *ctx, roi_store *ps, int32_t addr)
{
    Library *lib = library(ctx);
    if (!lib || !lib->pooled) return rosNOTFOUND;
    // Read here, not through file_id: an exported function is called through the library's
    // symbol table even from this file, and a walk looks its page up for every entry.
    int id = ps->file->id;
    int h = hint_of(id, addr), g = lib->hint[h];
    if (g >= 0 && g < POOLSLOTS && lib->slots[g] && lib->slots[g]->owner == id && pg_addr(lib->slots[g]->page) == addr) {
        lib->slots[g]->hits++;
        return g;
    }
    for (int i = 0; i < POOLSLOTS; i++) {
        PoolSlot *s = lib->slots[i];
        if (s && s->owner == id && pg_addr(s->page) == addr) {
            s->hits++;
            lib->hint[h] = (int8_t)i;
            return i;
        }
    }
    return rosNOTFOUND;
}

// A slot the pool has not needed before: its memory is first touched when a page comes into it.
static PoolSlot *made_slot(ut_context *ctx, int i)
{
    PoolSlot *s = static_cast<PoolSlot *>(sys_alloc(ctx, sizeof(PoolSlot)));
    if (!s) return nullptr;
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->owner = -1;
    s->noffs = -1;
    s32(s->page, -1);
    s->page[12] = 'u';
    s16(s->page + 10, (int16_t)i);
    return s;
}

int choose_slot(ut_context *ctx, roi_store *ps)
{
    Library *lib = library(ctx);
    if (!lib || !lib->pooled) return rosNOMEM;
    int hand = lib->hand;
    int chosen = -1;
    // A slot not yet made is free; every slot is made before one is written back to be reused.
    auto clean = [&](int i) { return !lib->slots[i] || (!lib->slots[i]->dirty && !lib->slots[i]->pins); };
    if (clean(hand))
        chosen = hand;
    int last = hand;
    for (int k = 0; chosen < 0 && k < POOLSLOTS; k++) {
        last = (hand + k) % POOLSLOTS;
        if (clean(last)) chosen = last;
    }
    if (chosen < 0) {
        int c = last;
        if (lib->slots[c]->pins) {
            c = -1;
            for (int i = 0; i < POOLSLOTS && c < 0; i++)
                if (!lib->slots[i]->pins) c = i;
            if (c < 0) return rosEND;
        }
        for (int i = 0; i < POOLSLOTS; i++)
            if (!lib->slots[i]->pins && lib->slots[i]->hits < lib->slots[c]->hits) c = i;
        PoolSlot *v = lib->slots[c];
        // The victim may belong to another store of the context; it is written to that store.
        roi_store *owner = ps;
        if (v->owner != file_id(ps->file)) {
            owner = nullptr;
            for (roi_store *o : *lib->stores)
                if (file_id(o->file) == v->owner) owner = o;
        }
        int32_t r = owner ? write_page(ctx, owner, pg_addr(v->page), pg_kind(v->page), v->page, PAGE, v->shadowed)
                          : rosINCONSIST;
        if (r != 1) return r;
        v->dirty = 0;
        chosen = c;
    }
    if (!lib->slots[chosen] && !(lib->slots[chosen] = made_slot(ctx, chosen))) return rosNOMEM;
    lib->hand = (lib->hand + 1) % POOLSLOTS;
    if (lib->hand == chosen)
        for (int i = 0; i < POOLSLOTS; i++)
            if (lib->slots[i]) lib->slots[i]->hits = 0;
    PoolSlot *s = lib->slots[chosen];
    s->owner = file_id(ps->file);
    s->noffs = -1;
    s->dirty = 0;
    s->shadowed = 0;
    s32(s->page, -1);
    s16(s->page + 10, (int16_t)chosen);
    lib->hand = (lib->hand + 1) % POOLSLOTS;
    return chosen;
}

// Checks that a page image read from the file can be walked: its own address, a kind that
// fits the reader, used bytes within the entry area and entries that end at the used bytes,
// children that are pages (in a leaf, none: every entry's child is -1); on a page of the
// store's own records, classes the file has handed out, when `classes` (the header's next
// class number) is given and the class byte can hold it. A store open for writing gives none:
// a repack copies the records before the number. Their framing is checked as they are
// converted (convert_record).
static bool page_sane(const uint8_t *pg, int32_t addr, char kind, int32_t classes)
{
    if (pg_addr(pg) != addr) return false;
    if (kind == 'l') return pg_kind(pg) == 'l';
    if (kind != 'r' && kind != 'R') return true;
    if (pg_kind(pg) != kind) return false;
    auto names_page = [](int32_t child) { return child > 0 && child % PAGE == 0; };
    const bool leaf = pg_child(pg) == -1;
    if (!leaf && !names_page(pg_child(pg))) return false;
    int used = pg_used(pg);
    if (used < 0 || used > FREESPACE) return false;
    int off = 0;
    while (off < used) {
        if (off + 6 > used) return false;
        int len = entry_len(pg + 16 + off);
        if (len < 2 || len > 2012) return false;
        const int32_t child = entry_child(pg + 16 + off);
        if (leaf ? child != -1 : !names_page(child)) return false;
        const uint8_t cls = pg[16 + off + 6];
        if (kind == 'r' && classes > 0 && classes <= 256 && (cls == 0 || cls >= classes)) return false;
        off += entry_size(pg + 16 + off);
    }
    return off == used;
}

uint8_t *get_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, int32_t *why)
{
    int32_t unused;
    if (!why) why = &unused;
    Library *lib = library(ctx);
    int s = find_page(ctx, ps, addr);
    if (s >= 0) return lib->slots[s]->page;
    if (addr <= 0 || addr % PAGE) return *why = rosINCONSIST, nullptr;
    s = choose_slot(ctx, ps);
    if (s < 0) return *why = s, nullptr;
    PoolSlot *slot = lib->slots[s];
    const int32_t classes = ps->mode == 1 ? g32(ps->header + HDR_NEXTCLASS) : 0;
    int32_t r = read_page(ctx, ps, addr, kind, slot->page, PAGE);
    if (r == 1 && !page_sane(slot->page, addr, kind, classes)) r = rosINCONSIST;
    if (r != 1) {
        s32(slot->page, -1);
        slot->owner = -1;
        *why = r;
        return nullptr;
    }
    // The image read carries the slot number the page had when it was written; the pool
    // finds a page's slot by these bytes, so they must name this slot.
    s16(slot->page + 10, (int16_t)s);
    slot->shadowed = ps->shadowing && ps->mode == 3;
    return slot->page;
}

uint8_t *new_raw_page(ut_context *ctx, roi_store *ps, int32_t addr, char mode)
{
    Library *lib = library(ctx);
    int s = choose_slot(ctx, ps);
    if (s < 0) return nullptr;
    PoolSlot *slot = lib->slots[s];
    uint8_t *pg = slot->page;
    // The slot still holds the page it last had; none of that may reach the new page.
    std::memset(pg, 0, PAGE);
    s16(pg + 10, (int16_t)s);
    s32(pg, addr);
    s32(pg + 4, -44);
    s16(pg + 8, 0);
    pg[12] = 'l';
    slot->shadowed = ps->shadowing && ps->mode == 3;
    if (mode == 'w') slot->dirty = 1;
    return pg;
}

uint8_t *get_raw_page(ut_context *ctx, roi_store *ps, int32_t addr, char mode)
{
    uint8_t *pg = get_page(ctx, ps, addr, 'l');
    if (pg && mode == 'w') mark_dirty(ctx, pg);
    return pg;
}

int32_t free_raw_page(ut_context *ctx, roi_store *ps, int32_t addr)
{
    uint8_t *pg = get_page(ctx, ps, addr, 'l');
    if (!pg) return rosNOSPACE;
    return page_free(ctx, ps, pg);
}

void mark_dirty(ut_context *ctx, uint8_t *page)
{
    if (PoolSlot *s = slot_of(library(ctx), page)) {
        s->dirty = 1;
        s->noffs = -1;
    }
}
// Keeps the slot's entry offsets current when an entry of `size` bytes went in at `at`.
void note_insert(ut_context *ctx, uint8_t *page, int at, int size)
{
    PoolSlot *s = slot_of(library(ctx), page);
    if (!s || s->noffs < 0) return;
    int n = s->noffs;
    int p = (int)(std::lower_bound(s->offs, s->offs + n, (uint16_t)at) - s->offs);
    if (n >= FREESPACE / 8) { s->noffs = -1; return; }
    std::memmove(s->offs + p + 1, s->offs + p, (n - p) * sizeof s->offs[0]);
    s->offs[p] = (uint16_t)at;
    for (int j = p + 1; j <= n; j++) s->offs[j] = (uint16_t)(s->offs[j] + size);
    s->noffs = (int16_t)(n + 1);
}

void pin(ut_context *ctx, uint8_t *page)
{
    if (PoolSlot *s = slot_of(library(ctx), page)) s->pins++;
}
void unpin(ut_context *ctx, uint8_t *page)
{
    if (PoolSlot *s = slot_of(library(ctx), page); s && s->pins) s->pins--;
}
void release_slot(ut_context *ctx, uint8_t *page)
{
    if (PoolSlot *s = slot_of(library(ctx), page)) {
        s->owner = -1;
        s->noffs = -1;
        s->dirty = s->pins = s->shadowed = 0;
        s32(s->page, -1);
    }
}

int32_t flush_store(ut_context *ctx, roi_store *ps)
{
    Library *lib = library(ctx);
    if (!lib || !lib->pooled) return 1;
    int32_t result = 1;
    int id = file_id(ps->file);
    for (int i = 0; i < POOLSLOTS; i++) {
        PoolSlot *s = lib->slots[i];
        if (s && s->owner == id && s->dirty && pg_addr(s->page) > 0) {
            int32_t r = write_page(ctx, ps, pg_addr(s->page), pg_kind(s->page), s->page, PAGE, s->shadowed);
            s->dirty = 0;
            if (r != 1) result = r;
        }
    }
    return result;
}

void forget_store(ut_context *ctx, roi_store *ps)
{
    Library *lib = library(ctx);
    if (!lib || !lib->pooled) return;
    int id = file_id(ps->file);
    for (int i = 0; i < POOLSLOTS; i++)
        if (lib->slots[i] && lib->slots[i]->owner == id) release_slot(ctx, lib->slots[i]->page);
}

static uint64_t shadow_key(int owner, int32_t addr) { return (uint64_t)(uint32_t)owner << 32 | (uint32_t)addr; }

static void release_entries(ShadowTable *t, int id)
{
    for (int i = 0; i < t->count; i++)
        if (t->entries[i].owner == id) {
            t->index.erase(shadow_key(id, t->entries[i].addr));
            t->entries[i].owner = -1;
            t->released.push_back(i);
        }
    std::sort(t->released.begin(), t->released.end(), std::greater<int>());
}

void drop_shadow(ut_context *ctx, roi_store *ps)
{
    Library *lib = library(ctx);
    forget_store(ctx, ps);
    if (lib && lib->shadow) release_entries(lib->shadow, file_id(ps->file));
    ps->uncommitted = 0;
}

// ---------------------------------------------------------------------------------------
// Page input and output

static int shadow_lookup(ShadowTable *t, int id, int32_t addr)
{
    auto it = t->index.find(shadow_key(id, addr));
    return it == t->index.end() ? -1 : it->second;
}


// Whether a record page keeps processor order in its file: in a temporary file, which no
// other program or machine reads, record pages go in and out as the pool holds them. Every
// other kind, and every other file, keeps the file order (some readers take a few bytes of
// a page with a conversion of their own).
static bool native_record_page(const roi_store *ps, char kind, int n)
{
    return (kind == 'r' || kind == 'R') && n == PAGE && file_in_memory(ps->file);
}

int32_t read_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, uint8_t *buf, int n)
{
    Library *lib = library(ctx);
    bool direct = kind == 'l' || kind == 'n' || kind == 'x' || native_record_page(ps, kind, n);
    uint8_t *tmp = direct ? buf : lib->scratch;
    int32_t r;
    int idx = -1;
    if (ps->mode == 3 && ps->shadowing && addr != 0 && lib->shadow)
        idx = shadow_lookup(lib->shadow, file_id(ps->file), addr);
    if (idx >= 0)
        r = pread_all(lib->shadow->fd, (int64_t)idx * PAGE, tmp, n);
    else
        r = file_read(ps->file, addr, tmp, n);
    if (r != 1) return r;
    if (kind == 'l') {
        uint8_t h[16];
        std::memcpy(h, buf, 16);
        convert_page_header(h, buf);
    } else if (!direct && !convert_in(kind, tmp, buf, n))
        return rosINCONSIST;
    return 1;
}

int32_t write_page(ut_context *ctx, roi_store *ps, int32_t addr, char kind, const uint8_t *buf, int n, bool shadowed)
{
    Library *lib = library(ctx);
    shadowed = shadowed && addr != 0;
    const uint8_t *out = buf;
    if (kind != 'n' && kind != 'x' && !native_record_page(ps, kind, n)) {
        convert_out(kind, buf, lib->scratch, n);
        out = lib->scratch;
    }
    if (!shadowed) {
        if (!native_record_page(ps, kind, n)) return file_write(ps->file, addr, out, n);
        // A record page kept in processor order carries its pool slot number, which the next
        // read replaces, and past its entries whatever the slot held before: the image keeps
        // zeros in both places, so that pages with equal entries have equal images.
        static const uint8_t zeros[PAGE] = {};
        const int used = std::clamp(16 + pg_used(buf), 16, PAGE);
        int32_t r = file_write(ps->file, addr, out, used);
        if (r == 1 && used < PAGE) r = file_write(ps->file, addr + used, zeros, PAGE - used);
        if (r == 1) r = file_write(ps->file, addr + 10, zeros, 2);
        return r;
    }
    ShadowTable *t = lib->shadow;
    if (!t) return rosINCONSIST;
    int id = file_id(ps->file);
    int idx = shadow_lookup(t, id, addr);
    if (idx < 0) {
        if (t->count >= SHADOWMAX - 1 && t->released.empty()) return rosSHADOWFULL;
        if (!t->released.empty()) {
            idx = t->released.back();
            t->released.pop_back();
        } else
            idx = t->count++;
        t->entries[idx] = {id, addr};
        t->index[shadow_key(id, addr)] = idx;
    }
    int32_t r = pwrite_all(t->fd, (int64_t)idx * PAGE, out, n);
    if (r == 1) ps->uncommitted = 1;
    return r;
}

int32_t make_shadow_table(ut_context *ctx)
{
    Library *lib = library(ctx);
    if (lib->shadow) return 1;
    char name[] = "./rsfXXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return rosNOMEM;
    // The shadow pages are this process's alone and worthless after it: the name goes at once,
    // so a run that is killed or never ends its library leaves no file behind.
    ::unlink(name);
    ShadowTable *t = new (std::nothrow) ShadowTable();
    if (!t) { ::close(fd); return rosNOMEM; }
    t->count = 0;
    t->fd = fd;
    for (auto &e : t->entries) e = {-1, -1};
    lib->shadow = t;
    return 1;
}

void free_shadow_table(ut_context *ctx)
{
    Library *lib = library(ctx);
    if (!lib || !lib->shadow) return;
    ::close(lib->shadow->fd);
    delete lib->shadow;
    lib->shadow = nullptr;
}

// ---------------------------------------------------------------------------------------
// Commit journal: "ROSJRNL1", page count (32-bit little-endian), per page its address and
// 4096-byte file image, the new 512-byte header image, then an FNV-1a 64-bit sum of all that.

std::string journal_path(const char *path) { return std::string(path) + "-rsj"; }

static uint64_t fnv(const uint8_t *p, size_t n)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

static void put_le32(uint8_t *p, uint32_t v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }
static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static void sync_dir_of(const char *path)
{
    std::string dir(path);
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash ? slash : 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) { ::fsync(fd); ::close(fd); }
}

int32_t commit_copy_back(ut_context *ctx, roi_store *ps)
{
    Library *lib = library(ctx);
    ShadowTable *t = lib->shadow;
    if (!t) return rosINCONSIST;
    int id = file_id(ps->file);
    std::vector<int> mine;
    int32_t top = -1;
    for (int i = 0; i < t->count; i++)
        if (t->entries[i].owner == id) {
            mine.push_back(i);
            top = std::max(top, t->entries[i].addr);
        }
    // Make sure the file reaches the end of its highest page before anything changes, so a
    // full disk stops the commit while the file is still whole.
    if (top > 0) {
        uint8_t tail[4] = {0, 0, 0, 0};
        file_read(ps->file, (int64_t)top + PAGE - 4, tail, 4);
        int32_t r = file_write(ps->file, (int64_t)top + PAGE - 4, tail, 4);
        if (r != 1) return r;
    }
    // The journal: every page image and the header the commit ends with.
    std::vector<uint8_t> j(12 + mine.size() * (4 + PAGE) + 512 + 8);
    std::memcpy(j.data(), "ROSJRNL1", 8);
    put_le32(j.data() + 8, (uint32_t)mine.size());
    size_t o = 12;
    for (int i : mine) {
        put_le32(j.data() + o, (uint32_t)t->entries[i].addr);
        int32_t r = pread_all(t->fd, (int64_t)i * PAGE, j.data() + o + 4, PAGE);
        if (r != 1) return r;
        o += 4 + PAGE;
    }
    ps->header[HDR_PENDING] = 0;
    convert_out('c', ps->header, j.data() + o, 512);
    o += 512;
    uint64_t sum = fnv(j.data(), o);
    put_le32(j.data() + o, (uint32_t)sum);
    put_le32(j.data() + o + 4, (uint32_t)(sum >> 32));
    // The journal file stays while the store is open, so its name is made durable once; an
    // emptied journal is never read, since only a set commit-pending flag sends an open to it.
    std::string jp = journal_path(ps->path);
    bool fresh = ps->journal_fd < 0;
    if (fresh) {
        ps->journal_fd = ::open(jp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (ps->journal_fd < 0) return -errno;
    }
    int32_t r = pwrite_all(ps->journal_fd, 0, j.data(), j.size());
    if (r == 1 && ::ftruncate(ps->journal_fd, (off_t)j.size()) != 0) r = -errno;
    if (r == 1 && ::fdatasync(ps->journal_fd) != 0) r = -errno;
    if (r != 1) {
        close_journal(ps);
        return r;
    }
    if (fresh) sync_dir_of(jp.c_str());

    ps->copying = true;
    ps->header[HDR_PENDING] = 1;
    uint8_t hdr[512];
    convert_out('c', ps->header, hdr, 512);
    r = file_write(ps->file, 0, hdr, 512);
    if (r == 1) r = file_sync(ps->file);
    if (r != 1) return r;
    // The journal already holds every image; copy them from there.
    for (size_t m = 0, jo = 12; m < mine.size(); m++, jo += 4 + PAGE) {
        r = file_write(ps->file, t->entries[mine[m]].addr, j.data() + jo + 4, PAGE);
        if (r != 1) return r;
    }
    r = file_sync(ps->file);
    if (r != 1) return r;
    ps->header[HDR_PENDING] = 0;
    convert_out('c', ps->header, hdr, 512);
    r = file_write(ps->file, 0, hdr, 512);
    if (r == 1) r = file_sync(ps->file);
    if (r != 1) return r;
    ps->copying = false;
    if (::ftruncate(ps->journal_fd, 0) != 0) close_journal(ps);
    ps->uncommitted = 0;
    // The file now holds every shadowed image, so the entries are given back for the next
    // transaction instead of filling the table over the life of the store.
    release_entries(t, id);
    return 1;
}

void close_journal(roi_store *ps)
{
    if (ps->journal_fd < 0) return;
    ::close(ps->journal_fd);
    ps->journal_fd = -1;
    // After a failed copy the journal is what lets the next open finish the commit.
    if (!ps->copying) ::unlink(journal_path(ps->path).c_str());
}

int32_t recover_commit(ut_context *, roi_store *ps)
{
    std::string jp = journal_path(ps->path);
    int fd = ::open(jp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return rosCOMMITPEND;
    struct stat sb;
    std::vector<uint8_t> j;
    if (fstat(fd, &sb) == 0 && sb.st_size >= 12 + 512 + 8 && sb.st_size < (off_t)INT_MAX) {
        j.resize(sb.st_size);
        if (pread_all(fd, 0, j.data(), j.size()) != 1) j.clear();
    }
    ::close(fd);
    if (j.empty() || std::memcmp(j.data(), "ROSJRNL1", 8) != 0) return rosCOMMITPEND;
    uint32_t n = le32(j.data() + 8);
    if (n > SHADOWMAX || j.size() != 12 + (size_t)n * (4 + PAGE) + 512 + 8) return rosCOMMITPEND;
    size_t body = j.size() - 8;
    uint64_t sum = fnv(j.data(), body);
    if (le32(j.data() + body) != (uint32_t)sum || le32(j.data() + body + 4) != (uint32_t)(sum >> 32))
        return rosCOMMITPEND;
    // Every image must land on a whole page of the store that the journal's own header
    // describes, never on the header page; a journal naming any other address is damaged
    // and the store is left as it is.
    uint8_t header[512];
    convert_in('c', j.data() + 12 + (size_t)n * (4 + PAGE), header, 512);
    int64_t size = g32(header + HDR_ALLOC);
    for (size_t i = 0, o = 12; i < n; i++, o += 4 + PAGE) {
        int64_t at = le32(j.data() + o);
        if (at % PAGE != 0 || at < PAGE || at + PAGE > size) return rosCOMMITPEND;
    }
    int32_t err;
    File *f = file_open(ps->path, ps->compound, ps->storage, true, nullptr, &err);
    if (!f) return rosCOMMITPEND;
    int32_t r = 1;
    size_t o = 12;
    for (uint32_t i = 0; i < n && r == 1; i++, o += 4 + PAGE)
        r = file_write(f, le32(j.data() + o), j.data() + o + 4, PAGE);
    if (r == 1) r = file_sync(f);
    if (r == 1) r = file_write(f, 0, j.data() + o, 512);
    if (r == 1) r = file_sync(f);
    file_close(f);
    if (r != 1) return rosCOMMITPEND;
    ::unlink(jp.c_str());
    return 1;
}

// ---------------------------------------------------------------------------------------
// Trace output

void tracef(const char *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    routlp(buf);
}

}  // namespace ros

extern "C" void routlp(const char *text)
{
    // The store's own log: a link planted at its name is not followed, nor is anything but a
    // regular file written to.
    const int fd = open("ros.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t n = std::strlen(text);
        for (size_t done = 0; done < n;) {
            const ssize_t w = write(fd, text + done, n - done);
            if (w <= 0)
                break;
            done += size_t(w);
        }
    }
    close(fd);
}
