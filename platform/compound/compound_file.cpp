// Reader and writer of compound files (version 3: 512-byte sectors, 64-byte mini sectors).
//
// Layout written: the header sector, then every large stream's sectors, the mini stream's
// sectors, the mini FAT, the directory, the FAT and, past 109 FAT sectors, the DIFAT. The
// directory holds the root entry and one stream entry per stream, the streams of the root
// forming a balanced binary tree in the format's name order. Reading accepts 512- and
// 4096-byte sectors and guards every chain against loops and references out of the file.
//
// Every entry point returns its failure value (null or -1) when memory runs out: the C callers
// see no exception, and a handle half made is freed before the call returns.
#include "compound_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <span>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t FREESECT = 0xFFFFFFFF, ENDOFCHAIN = 0xFFFFFFFE, FATSECT = 0xFFFFFFFD, DIFSECT = 0xFFFFFFFC;
constexpr uint32_t NOSTREAM = 0xFFFFFFFF;
constexpr uint32_t MINI_CUTOFF = 4096;
constexpr uint8_t SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
void wr32(uint8_t *p, uint32_t v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }
void wr16(uint8_t *p, uint16_t v) { p[0] = v; p[1] = v >> 8; }

// A stream's bytes. Large ones live in mappings of their own that grow in place (or move
// without being copied), so that a stream written in many pieces is not copied at every
// doubling; small ones live on the heap. Failures throw std::bad_alloc, as a vector does.
class Bytes {
public:
    Bytes() noexcept = default;
    Bytes(const Bytes &other) : Bytes() { assign(other.data(), other.size()); }
    Bytes(Bytes &&other) noexcept { swap(other); }
    Bytes &operator=(const Bytes &other)
    {
        if (this != &other) {
            Bytes copy(other);
            swap(copy);
        }
        return *this;
    }
    Bytes &operator=(Bytes &&other) noexcept
    {
        Bytes gone;
        gone.swap(other);
        swap(gone);
        return *this;
    }
    ~Bytes() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t *data() { return p_; }
    const uint8_t *data() const { return p_; }
    const uint8_t *begin() const { return p_; }
    const uint8_t *end() const { return p_ + size_; }

    // Room for n bytes; filled, the pages of a new mapping are made at once rather than one
    // fault at a time (for room the caller fills whole).
    void reserve(size_t n, bool filled = false)
    {
        if (n <= cap_) return;
        constexpr size_t page = 4096;
        if (n >= kMapped) {
            const size_t want = (n + page - 1) / page * page;
            void *q = mapped_ ? ::mremap(p_, cap_, want, MREMAP_MAYMOVE)
                              : ::mmap(nullptr, want, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | (filled ? MAP_POPULATE : 0), -1, 0);
            if (q == MAP_FAILED) throw std::bad_alloc();
            if (!mapped_ && p_) {
                std::memcpy(q, p_, size_);
                std::free(p_);
            }
            // The new pages are made now, together, rather than one fault at a time as they
            // are written (a hint: without it they come as they are touched).
            const size_t from = mapped_ ? cap_ : 0;
            ::madvise(static_cast<uint8_t *>(q) + from, want - from, MADV_POPULATE_WRITE);
            p_ = static_cast<uint8_t *>(q);
            cap_ = want;
            mapped_ = true;
        } else {
            void *q = std::realloc(p_, n);
            if (!q) throw std::bad_alloc();
            p_ = static_cast<uint8_t *>(q);
            cap_ = n;
        }
    }
    void resize(size_t n, uint8_t fill = 0)
    {
        if (n > size_) {
            grow_to(n);
            std::memset(p_ + size_, fill, n - size_);
        }
        size_ = n;
    }
    void clear() { size_ = 0; }
    // Room for n more bytes at the end, left as it is: the caller fills it.
    uint8_t *extend(size_t n)
    {
        grow_to(size_ + n);
        size_ += n;
        return p_ + size_ - n;
    }
    void assign(const uint8_t *bytes, size_t n)
    {
        size_ = 0;
        append(bytes, n);
    }
    void append(const uint8_t *bytes, size_t n)
    {
        if (!n) return;
        grow_to(size_ + n);
        std::memcpy(p_ + size_, bytes, n);
        size_ += n;
    }
    // Appends [first, last) of contiguous bytes (at the end only, which is all the reader and
    // the writer do).
    template <typename It> void insert(const uint8_t *, It first, It last)
    {
        const size_t n = size_t(last - first);
        if (n) append(&*first, n);
    }

private:
    static constexpr size_t kMapped = size_t(1) << 20;
    void grow_to(size_t n)
    {
        if (n > cap_) reserve(std::max(n, cap_ + cap_ / 2));
    }
    void release() noexcept
    {
        if (mapped_) ::munmap(p_, cap_);
        else std::free(p_);
        p_ = nullptr;
        size_ = cap_ = 0;
        mapped_ = false;
    }
    void swap(Bytes &other) noexcept
    {
        std::swap(p_, other.p_);
        std::swap(size_, other.size_);
        std::swap(cap_, other.cap_);
        std::swap(mapped_, other.mapped_);
    }
    uint8_t *p_ = nullptr;
    size_t size_ = 0, cap_ = 0;
    bool mapped_ = false;
};

// An element of a storage: a stream with its bytes, or a storage with its own elements.
struct Node {
    std::string name;
    bool storage = false;
    Bytes data;
    uint8_t clsid[16] = {};
    std::vector<std::unique_ptr<Node>> children;
};

std::unique_ptr<Node> copy_node(const Node &n)
{
    std::unique_ptr<Node> c(new Node);
    c->name = n.name;
    c->storage = n.storage;
    c->data = n.data;
    std::memcpy(c->clsid, n.clsid, 16);
    for (const auto &k : n.children) c->children.push_back(copy_node(*k));
    return c;
}

// A descriptor closed on every way out, the throw of a failed allocation included.
struct OpenFile {
    int fd;
    ~OpenFile() { if (fd >= 0) ::close(fd); }
};

bool read_file(const char *path, std::vector<uint8_t> &out)
{
    OpenFile file{::open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return false;
    struct stat sb;
    if (fstat(file.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    out.resize(sb.st_size);
    size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::read(file.fd, out.data() + done, out.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += r;
    }
    out.resize(done);
    return true;
}

// Order of names among siblings: shorter first, then by upper-cased characters.
bool name_less(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); i++) {
        int x = std::toupper((unsigned char)a[i]), y = std::toupper((unsigned char)b[i]);
        if (x != y) return x < y;
    }
    return false;
}

// Where a compound file's bytes are read from: memory, or an open file read where the bytes
// are wanted (a large stream goes from the file straight into its own room).
struct Source {
    std::span<const uint8_t> memory;
    int fd = -1;
    uint64_t size = 0;

    static Source of(std::span<const uint8_t> bytes) { return Source{bytes, -1, bytes.size()}; }
    bool read(uint64_t offset, uint8_t *to, size_t n) const
    {
        if (offset > size || n > size - offset) return false;
        if (fd < 0) {
            if (n) std::memcpy(to, memory.data() + offset, n);
            return true;
        }
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd, to + done, n - done, off_t(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    }
};

// Room for n more bytes at the end, not cleared when nothing needs it cleared.
uint8_t *extend(std::vector<uint8_t> &out, size_t n)
{
    out.resize(out.size() + n);
    return out.data() + out.size() - n;
}
uint8_t *extend(Bytes &out, size_t n) { return out.extend(n); }

class Reader {
public:
    explicit Reader(std::span<const uint8_t> f) : src_(Source::of(f)) {}
    explicit Reader(const Source &source) : src_(source) {}

    bool parse(Node &root)
    {
        uint8_t h[512];
        if (src_.size < 512 || !src_.read(0, h, 512) || std::memcmp(h, SIGNATURE, 8) != 0) return false;
        if (rd16(&h[0x1C]) != 0xFFFE) return false;
        int shift = rd16(&h[0x1E]);
        if (shift != 9 && shift != 12) return false;
        ss_ = 1u << shift;
        if (rd16(&h[0x20]) != 6) return false;
        uint32_t nfat = rd32(&h[0x2C]);
        uint32_t dir0 = rd32(&h[0x30]);
        cutoff_ = rd32(&h[0x38]);
        uint32_t minifat0 = rd32(&h[0x3C]);
        uint32_t difat0 = rd32(&h[0x44]);
        uint32_t ndifat = rd32(&h[0x48]);
        nsect_ = (uint32_t)((src_.size + ss_ - 1) / ss_);  // sectors after the header, at most
        if (nfat > nsect_) return false;
        std::vector<uint32_t> fatsects;
        for (uint32_t i = 0; i < 109 && fatsects.size() < nfat; i++) fatsects.push_back(rd32(&h[0x4C + 4 * i]));
        std::vector<uint8_t> sect(ss_);
        uint32_t d = difat0;
        for (uint32_t k = 0; k < ndifat && fatsects.size() < nfat && d < nsect_; k++) {
            if (!sector(d, sect.data())) return false;
            uint32_t per = ss_ / 4 - 1;
            for (uint32_t i = 0; i < per && fatsects.size() < nfat; i++) fatsects.push_back(rd32(sect.data() + 4 * i));
            d = rd32(sect.data() + 4 * per);
        }
        if (fatsects.size() < nfat) return false;
        for (uint32_t fs : fatsects) {
            if (!sector(fs, sect.data())) return false;
            for (uint32_t i = 0; i < ss_ / 4; i++) fat_.push_back(rd32(sect.data() + 4 * i));
        }
        std::vector<uint8_t> dir;
        if (!chain(dir0, fat_, dir, false)) return false;
        size_t nent = dir.size() / 128;
        if (nent == 0) return false;
        auto ent = [&](size_t i) { return dir.data() + 128 * i; };
        if (ent(0)[0x42] != 5) return false;
        uint64_t rootsize = rd32(ent(0) + 0x78);
        if (chain(rd32(ent(0) + 0x74), fat_, mini_, false) && mini_.size() > rootsize) mini_.resize(rootsize);
        std::vector<uint8_t> mf;
        if (minifat0 != ENDOFCHAIN && chain(minifat0, fat_, mf, false))
            for (size_t i = 0; i + 4 <= mf.size(); i += 4) minifat_.push_back(rd32(&mf[i]));
        std::memcpy(root.clsid, ent(0) + 0x50, 16);
        // Walk each storage's children through their sibling tree; an entry is taken once, so
        // a directory whose links loop ends.
        std::vector<bool> seen(nent, false);
        seen[0] = true;
        struct Pending { Node *parent; uint32_t id; size_t depth; };
        std::vector<Pending> todo{{&root, rd32(ent(0) + 0x4C), 0}};
        while (!todo.empty()) {
            Pending p = todo.back();
            todo.pop_back();
            if (p.id == NOSTREAM) continue;
            if (p.id >= nent || seen[p.id] || p.depth > 64) continue;
            seen[p.id] = true;
            const uint8_t *e = ent(p.id);
            todo.push_back({p.parent, rd32(e + 0x44), p.depth});
            todo.push_back({p.parent, rd32(e + 0x48), p.depth});
            if (e[0x42] != 1 && e[0x42] != 2) continue;
            int nlen = std::min<int>(rd16(e + 0x40), 64);
            std::unique_ptr<Node> node(new Node);
            for (int i = 0; i + 1 < nlen - 1; i += 2) {
                uint16_t c = rd16(e + i);
                if (!c) break;
                node->name += c < 0x80 ? (char)c : '?';
            }
            if (e[0x42] == 1) {
                node->storage = true;
                std::memcpy(node->clsid, e + 0x50, 16);
                todo.push_back({node.get(), rd32(e + 0x4C), p.depth + 1});
                p.parent->children.push_back(std::move(node));
                continue;
            }
            uint64_t size = rd32(e + 0x78);
            if (ss_ == 4096) size |= (uint64_t)rd32(e + 0x7C) << 32;
            if (size > src_.size) return false;
            // The chain is read straight into room for the whole stream.
            node->data.reserve(size_t(size) + ss_, true);
            bool ok = size < cutoff_ ? chain(rd32(e + 0x74), minifat_, node->data, true)
                                     : chain(rd32(e + 0x74), fat_, node->data, false);
            if (!ok && size > 0) return false;
            if (node->data.size() < size) return false;
            node->data.resize(size);
            p.parent->children.push_back(std::move(node));
        }
        return true;
    }

private:
    bool sector(uint32_t id, uint8_t *to) const
    {
        uint64_t off = (uint64_t)(id + 1) * ss_;
        if (id >= nsect_ || off + ss_ > src_.size) return false;
        return src_.read(off, to, ss_);
    }

    // A chain of sectors in order; runs of neighbouring sectors are read at once.
    template <typename Out> bool chain(uint32_t start, const std::vector<uint32_t> &table, Out &out, bool mini) const
    {
        uint32_t s = start;
        size_t steps = 0;
        while (s != ENDOFCHAIN) {
            if (s >= table.size() || ++steps > table.size()) return false;
            if (mini) {
                uint64_t off = (uint64_t)s * 64;
                if (off + 64 > mini_.size()) return false;
                std::memcpy(extend(out, 64), mini_.data() + off, 64);
                s = table[s];
                continue;
            }
            uint32_t run = 1;
            while (table[s + run - 1] == s + run && s + run < table.size() && steps < table.size()) {
                ++run;
                ++steps;
            }
            const uint64_t off = (uint64_t)(s + 1) * ss_;
            if (s + run > nsect_ || off + (uint64_t)run * ss_ > src_.size) {
                // The run reaches past the file: only its sectors that are whole count.
                if (s >= nsect_ || off + ss_ > src_.size) return false;
                run = 1;
            }
            if (!src_.read(off, extend(out, size_t(run) * ss_), size_t(run) * ss_)) return false;
            s = table[s + run - 1];
        }
        return true;
    }

    Source src_;
    uint32_t ss_ = 512, nsect_ = 0, cutoff_ = MINI_CUTOFF;
    std::vector<uint32_t> fat_, minifat_;
    std::vector<uint8_t> mini_;
};

// A file's bytes as pieces in order: the streams' own bytes where they lie, and the
// sectors made for the file (header, padding, mini stream, tables, directory) kept here.
struct Image {
    std::deque<std::vector<uint8_t>> owned;
    std::vector<std::pair<const uint8_t *, size_t>> pieces;
    size_t size = 0;

    const uint8_t *keep(std::vector<uint8_t> bytes)
    {
        owned.push_back(std::move(bytes));
        return owned.back().data();
    }
    void add(const uint8_t *p, size_t n)
    {
        if (n) pieces.push_back({p, n});
        size += n;
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        out.reserve(size);
        for (const auto &piece : pieces) out.insert(out.end(), piece.first, piece.first + piece.second);
        return out;
    }
};

const uint8_t zero_sector[512] = {};

Image serialise(const Node &root_node)
{
    constexpr uint32_t SS = 512;
    // Every stream of the tree, each storage's in name order: a tree read back is written
    // to the same bytes, whatever order its elements were made in.
    std::vector<const Node *> streams, elements;
    std::function<void(const Node &)> gather = [&](const Node &n) {
        std::vector<const Node *> sorted;
        for (const auto &c : n.children) sorted.push_back(c.get());
        std::sort(sorted.begin(), sorted.end(), [](const Node *a, const Node *b) { return name_less(a->name, b->name); });
        for (const Node *c : sorted) {
            elements.push_back(c);
            if (c->storage) gather(*c);
            else streams.push_back(c);
        }
    };
    gather(root_node);
    std::vector<const Node *> big, small;
    for (const Node *s : streams) (s->data.size() >= MINI_CUTOFF ? big : small).push_back(s);
    // Mini stream and its FAT.
    std::vector<uint8_t> mini;
    std::vector<uint32_t> minifat;
    std::vector<std::pair<const Node *, uint32_t>> start_of;
    for (const Node *s : small) {
        uint32_t n = (uint32_t)((s->data.size() + 63) / 64);
        start_of.push_back({s, n ? (uint32_t)minifat.size() : ENDOFCHAIN});
        for (uint32_t i = 0; i < n; i++) minifat.push_back(i + 1 < n ? (uint32_t)minifat.size() + 1 : ENDOFCHAIN);
        mini.insert(mini.end(), s->data.begin(), s->data.end());
        mini.resize((mini.size() + 63) / 64 * 64, 0);
    }
    auto sectors = [&](size_t bytes) { return (uint32_t)((bytes + SS - 1) / SS); };
    std::vector<uint32_t> fat;
    Image image;
    // The header sector comes first; it is filled in once everything is placed.
    std::vector<uint8_t> &header = image.owned.emplace_back(SS, 0);
    image.add(header.data(), SS);
    auto place = [&](const uint8_t *p, size_t n) -> uint32_t {
        uint32_t cnt = sectors(n);
        if (!cnt) return ENDOFCHAIN;
        uint32_t first = (uint32_t)fat.size();
        for (uint32_t i = 0; i < cnt; i++) fat.push_back(i + 1 < cnt ? first + i + 1 : ENDOFCHAIN);
        image.add(p, n);
        image.add(zero_sector, size_t(cnt) * SS - n);
        return first;
    };
    for (const Node *s : big) start_of.push_back({s, place(s->data.data(), s->data.size())});
    auto start = [&](const Node *s) {
        for (const auto &p : start_of)
            if (p.first == s) return p.second;
        return ENDOFCHAIN;
    };
    const size_t mini_size = mini.size();
    const uint8_t *mini_bytes = image.keep(std::move(mini));
    uint32_t mini_start = place(mini_bytes, mini_size);
    std::vector<uint8_t> mfbytes(minifat.size() * 4);
    for (size_t i = 0; i < minifat.size(); i++) wr32(&mfbytes[4 * i], minifat[i]);
    mfbytes.resize(sectors(mfbytes.size()) * SS, 0xFF);
    const size_t mf_size = mfbytes.size();
    uint32_t minifat_start = place(image.keep(std::move(mfbytes)), mf_size);
    uint32_t nminifat = sectors(mf_size);

    // Directory: the root, then each storage's elements sorted into a balanced tree.
    size_t nent = 1 + elements.size();
    std::vector<uint8_t> dir(((nent + 3) / 4) * 4 * 128, 0);
    for (size_t i = 0; i < dir.size() / 128; i++) {
        uint8_t *e = &dir[128 * i];
        wr32(e + 0x44, NOSTREAM);
        wr32(e + 0x48, NOSTREAM);
        wr32(e + 0x4C, NOSTREAM);
    }
    auto set_name = [&](uint8_t *e, const std::string &n) {
        size_t len = std::min<size_t>(n.size(), 31);
        for (size_t i = 0; i < len; i++) wr16(e + 2 * i, (uint8_t)n[i]);
        wr16(e + 0x40, (uint16_t)((len + 1) * 2));
    };
    uint32_t next_id = 1;
    std::function<uint32_t(const Node &)> children_of;
    std::function<uint32_t(const std::vector<const Node *> &, size_t, size_t)> build =
        [&](const std::vector<const Node *> &sorted, size_t lo, size_t hi) -> uint32_t {
        if (lo >= hi) return NOSTREAM;
        size_t mid = (lo + hi) / 2;
        uint32_t id = next_id++;
        const Node *s = sorted[mid];
        uint8_t *e = &dir[128 * id];
        set_name(e, s->name);
        e[0x43] = 1;
        if (s->storage) {
            e[0x42] = 1;
            std::memcpy(e + 0x50, s->clsid, 16);
            wr32(e + 0x74, 0);
        } else {
            e[0x42] = 2;
            wr32(e + 0x74, s->data.empty() ? ENDOFCHAIN : start(s));
            wr32(e + 0x78, (uint32_t)s->data.size());
        }
        wr32(e + 0x44, build(sorted, lo, mid));
        wr32(e + 0x48, build(sorted, mid + 1, hi));
        if (s->storage) wr32(e + 0x4C, children_of(*s));
        return id;
    };
    children_of = [&](const Node &n) {
        std::vector<const Node *> sorted;
        for (const auto &c : n.children) sorted.push_back(c.get());
        std::sort(sorted.begin(), sorted.end(), [](const Node *a, const Node *b) { return name_less(a->name, b->name); });
        return build(sorted, 0, sorted.size());
    };
    uint8_t *root = &dir[0];
    set_name(root, "Root Entry");
    root[0x42] = 5;
    root[0x43] = 1;
    std::memcpy(root + 0x50, root_node.clsid, 16);
    wr32(root + 0x4C, children_of(root_node));
    root = &dir[0];
    wr32(root + 0x74, mini_size == 0 ? ENDOFCHAIN : mini_start);
    wr32(root + 0x78, (uint32_t)mini_size);
    const size_t dir_size = dir.size();
    uint32_t dir_start = place(image.keep(std::move(dir)), dir_size);

    // FAT and DIFAT sectors: enough to describe every sector, themselves included.
    uint32_t used = (uint32_t)fat.size();
    uint32_t nfat = 0, ndifat = 0;
    for (;;) {
        uint32_t need = (used + nfat + ndifat + 127) / 128;
        uint32_t nd = need > 109 ? (need - 109 + 126) / 127 : 0;
        if (need == nfat && nd == ndifat) break;
        nfat = need;
        ndifat = nd;
    }
    uint32_t fat_first = used;
    for (uint32_t i = 0; i < nfat; i++) fat.push_back(FATSECT);
    uint32_t difat_first = (uint32_t)fat.size();
    for (uint32_t i = 0; i < ndifat; i++) fat.push_back(DIFSECT);
    fat.resize(nfat * 128, FREESECT);

    uint8_t *h = header.data();
    std::memcpy(h, SIGNATURE, 8);
    wr16(h + 0x18, 0x3E);
    wr16(h + 0x1A, 3);
    wr16(h + 0x1C, 0xFFFE);
    wr16(h + 0x1E, 9);
    wr16(h + 0x20, 6);
    wr32(h + 0x2C, nfat);
    wr32(h + 0x30, dir_start);
    wr32(h + 0x38, MINI_CUTOFF);
    wr32(h + 0x3C, nminifat ? minifat_start : ENDOFCHAIN);
    wr32(h + 0x40, nminifat);
    wr32(h + 0x44, ndifat ? difat_first : ENDOFCHAIN);
    wr32(h + 0x48, ndifat);
    for (uint32_t i = 0; i < 109; i++) wr32(h + 0x4C + 4 * i, i < nfat ? fat_first + i : FREESECT);
    std::vector<uint8_t> tables(size_t(nfat + ndifat) * SS, 0xFF);
    for (uint32_t i = 0; i < nfat; i++)
        for (uint32_t j = 0; j < 128; j++) wr32(&tables[size_t(i) * SS + 4 * j], fat[i * 128 + j]);
    for (uint32_t k = 0; k < ndifat; k++) {
        uint8_t *sec = &tables[size_t(nfat + k) * SS];
        for (uint32_t j = 0; j < 127; j++) {
            uint32_t idx = 109 + k * 127 + j;
            wr32(sec + 4 * j, idx < nfat ? fat_first + idx : FREESECT);
        }
        wr32(sec + 4 * 127, k + 1 < ndifat ? difat_first + k + 1 : ENDOFCHAIN);
    }
    const size_t tables_size = tables.size();
    image.add(image.keep(std::move(tables)), tables_size);
    return image;
}

// Runs an entry point's body; a failed allocation inside gives the entry point's failure value.
template <typename R, typename Body> R guarded(R failed, Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return failed;
    }
}

bool write_atomically(const std::string &path, const Image &image)
{
    // Everything that allocates comes before the rename, so no failure is reported once the
    // file has been replaced.
    std::string tmp = path + ".cf-tmp";
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The pieces go out as they lie, many to a call.
    size_t done = 0;
    bool written = true;
    for (size_t next = 0; written && next < image.pieces.size();) {
        std::vector<iovec> batch;
        for (size_t k = next; k < image.pieces.size() && batch.size() < 512; ++k)
            batch.push_back({const_cast<uint8_t *>(image.pieces[k].first), image.pieces[k].second});
        size_t want = 0;
        for (const iovec &v : batch) want += v.iov_len;
        size_t sent = 0;
        while (sent < want) {
            // Past a short write, the rest of the batch from where it stopped.
            size_t skip = sent, first = 0;
            while (first < batch.size() && skip >= batch[first].iov_len) skip -= batch[first++].iov_len;
            iovec head = batch[first];
            head.iov_base = static_cast<uint8_t *>(head.iov_base) + skip;
            head.iov_len -= skip;
            std::vector<iovec> rest{head};
            rest.insert(rest.end(), batch.begin() + long(first) + 1, batch.end());
            ssize_t r = ::writev(fd, rest.data(), int(rest.size()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                written = false;
                break;
            }
            sent += size_t(r);
        }
        done += sent;
        next += batch.size();
    }
    bool ok = written && done == image.size && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) { ::unlink(tmp.c_str()); return false; }
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) { ::fsync(dfd); ::close(dfd); }
    return true;
}

}  // namespace

// One compound file, open through one or more storage handles: its root and the sub-storages
// opened in it. A file document writes itself back when committed; a memory document holds
// its image only as the tree (cf_image serialises it); a temporary one is unlinked when the
// last handle goes.
struct cf_document {
    std::string path;
    bool memory;
    bool temporary;
    bool writable;
    bool dirty;
    int handles;
    Node root;
};

struct cf_storage {
    cf_document *doc;
    Node *node;
    int refs;
};

struct cf_stream {
    cf_storage *stg;
    Node *node;
};

namespace {

cf_storage *new_handle(cf_document *doc, Node *node)
{
    cf_storage *h = new cf_storage{doc, node, 1};
    doc->handles++;
    return h;
}

void drop_document(cf_document *doc)
{
    if (--doc->handles > 0) return;
    if (doc->temporary) ::unlink(doc->path.c_str());
    delete doc;
}

Node *child(Node *n, const char *name, bool storage)
{
    for (auto &c : n->children)
        if (c->storage == storage && !name_less(c->name, name) && !name_less(name, c->name))
            return c.get();
    return nullptr;
}

cf_storage *open_document(std::unique_ptr<cf_document> doc, std::span<const uint8_t> f)
{
    if (!Reader(f).parse(doc->root)) return nullptr;
    doc->root.storage = true;
    cf_storage *h = new_handle(doc.get(), &doc->root);
    doc.release();
    return h;
}

}  // namespace

extern "C" {

int cf_is_compound(const char *path)
{
    // The signature and the size of a header sector tell; the rest is not read.
    OpenFile file{path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1};
    struct stat sb;
    if (file.fd < 0 || fstat(file.fd, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size < 512) return 1;
    uint8_t head[8];
    size_t done = 0;
    while (done < sizeof head) {
        ssize_t r = ::read(file.fd, head + done, sizeof head - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 1;
        done += size_t(r);
    }
    return std::memcmp(head, SIGNATURE, 8) == 0 ? 0 : 1;
}

int cf_is_compound_memory(const void *bytes, size_t size)
{
    return bytes && size >= 512 && std::memcmp(bytes, SIGNATURE, 8) == 0 ? 0 : 1;
}

cf_storage *cf_create(const char *path, int convert)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        if (!path) return nullptr;
        std::unique_ptr<cf_document> d(new cf_document{path, false, false, true, true, 0, {}});
        d->root.storage = true;
        if (convert) {
            std::unique_ptr<Node> contents(new Node);
            contents->name = "CONTENTS";
            std::vector<uint8_t> present;
            if (!read_file(path, present)) return nullptr;
            contents->data.assign(present.data(), present.size());
            d->root.children.push_back(std::move(contents));
        }
        // The handle is made first: once the file is replaced nothing may fail.
        Image image = serialise(d->root);
        std::unique_ptr<cf_storage> h(new cf_storage{d.get(), &d->root, 1});
        if (!write_atomically(d->path, image)) return nullptr;
        d->dirty = false;
        d->handles = 1;
        d.release();
        return h.release();
    });
}

cf_storage *cf_create_memory(void)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        std::unique_ptr<cf_document> d(new cf_document{"", true, false, true, true, 0, {}});
        d->root.storage = true;
        cf_storage *h = new_handle(d.get(), &d->root);
        d.release();
        return h;
    });
}

cf_storage *cf_create_temporary(void)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        const char *folder = std::getenv("TMPDIR");
        std::string path = std::string(folder && *folder ? folder : "/tmp") + "/cf-XXXXXX";
        int fd = ::mkstemp(path.data());
        if (fd < 0) return nullptr;
        ::close(fd);
        std::unique_ptr<cf_document> d(new cf_document{path, false, true, true, true, 0, {}});
        d->root.storage = true;
        if (!write_atomically(d->path, serialise(d->root))) {
            ::unlink(path.c_str());
            return nullptr;
        }
        cf_storage *h = new_handle(d.get(), &d->root);
        d.release();
        return h;
    });
}

cf_storage *cf_open(const char *path, int write)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        if (!path) return nullptr;
        // The file is read where its bytes are wanted: a stream's sectors go straight into
        // the stream's own room.
        OpenFile file{::open(path, O_RDONLY | O_CLOEXEC)};
        struct stat sb;
        if (file.fd < 0 || fstat(file.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return nullptr;
        std::unique_ptr<cf_document> doc(new cf_document{path, false, false, write != 0, false, 0, {}});
        Source source{{}, file.fd, uint64_t(sb.st_size)};
        if (!Reader(source).parse(doc->root)) return nullptr;
        doc->root.storage = true;
        cf_storage *h = new_handle(doc.get(), &doc->root);
        doc.release();
        return h;
    });
}

cf_storage *cf_open_memory(const void *bytes, size_t size, int write)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        if (!bytes) return nullptr;
        const auto *b = static_cast<const uint8_t *>(bytes);
        std::vector<uint8_t> f(b, b + size);
        return open_document(std::unique_ptr<cf_document>(new cf_document{"", true, false, write != 0, false, 0, {}}), f);
    });
}

void cf_addref(cf_storage *stg)
{
    if (stg) stg->refs++;
}

void cf_release(cf_storage *stg)
{
    if (!stg || --stg->refs > 0) return;
    cf_document *doc = stg->doc;
    delete stg;
    drop_document(doc);
}

int cf_commit(cf_storage *stg)
{
    if (!stg) return -1;
    cf_document *d = stg->doc;
    if (!d->dirty) return 0;
    if (!d->writable) return -1;
    if (d->memory) {
        d->dirty = false;
        return 0;
    }
    return guarded(-1, [&] {
        if (!write_atomically(d->path, serialise(d->root))) return -1;
        d->dirty = false;
        return 0;
    });
}

int cf_revert(cf_storage *stg)
{
    if (!stg) return -1;
    cf_document *d = stg->doc;
    if (d->memory || d->handles != 1 || stg->refs != 1 || stg->node != &d->root) return -1;
    return guarded(-1, [&] {
        std::vector<uint8_t> f;
        Node fresh;
        if (!read_file(d->path.c_str(), f) || !Reader(f).parse(fresh)) return -1;
        fresh.storage = true;
        d->root.children = std::move(fresh.children);
        std::memcpy(d->root.clsid, fresh.clsid, 16);
        d->dirty = false;
        return 0;
    });
}

int cf_image(cf_storage *stg, void **bytes, size_t *size)
{
    if (!stg || !bytes || !size) return -1;
    *bytes = nullptr;
    *size = 0;
    return guarded(-1, [&] {
        std::vector<uint8_t> image = serialise(*stg->node).bytes();
        void *out = std::malloc(image.size());
        if (!out) return -1;
        std::memcpy(out, image.data(), image.size());
        *bytes = out;
        *size = image.size();
        return 0;
    });
}

cf_storage *cf_storage_create(cf_storage *parent, const char *name)
{
    if (!parent || !name || !*name || !parent->doc->writable || child(parent->node, name, false)) return nullptr;
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        Node *n = child(parent->node, name, true);
        if (n) {
            n->children.clear();
            std::memset(n->clsid, 0, 16);
        } else {
            std::unique_ptr<Node> made(new Node);
            made->name = name;
            made->storage = true;
            n = made.get();
            parent->node->children.push_back(std::move(made));
        }
        parent->doc->dirty = true;
        return new_handle(parent->doc, n);
    });
}

cf_storage *cf_storage_open(cf_storage *parent, const char *name)
{
    if (!parent || !name) return nullptr;
    Node *n = child(parent->node, name, true);
    if (!n) return nullptr;
    return guarded<cf_storage *>(nullptr, [&] { return new_handle(parent->doc, n); });
}

int cf_copy_to(cf_storage *from, cf_storage *to)
{
    if (!from || !to || !to->doc->writable) return -1;
    if (from->node == to->node) return 0;
    return guarded(-1, [&] {
        std::vector<std::unique_ptr<Node>> copies;
        for (const auto &c : from->node->children) copies.push_back(copy_node(*c));
        for (auto &c : copies) {
            bool replaced = false;
            for (auto &t : to->node->children)
                if (!name_less(t->name, c->name) && !name_less(c->name, t->name)) {
                    t = std::move(c);
                    replaced = true;
                    break;
                }
            if (!replaced) to->node->children.push_back(std::move(c));
        }
        std::memcpy(to->node->clsid, from->node->clsid, 16);
        to->doc->dirty = true;
        return 0;
    });
}

int cf_destroy_element(cf_storage *stg, const char *name)
{
    if (!stg || !name || !stg->doc->writable) return -1;
    auto &c = stg->node->children;
    for (size_t i = 0; i < c.size(); i++)
        if (!name_less(c[i]->name, name) && !name_less(name, c[i]->name)) {
            c.erase(c.begin() + i);
            stg->doc->dirty = true;
            return 0;
        }
    return -1;
}

int cf_element(cf_storage *stg, size_t index, char *name, size_t size, int *is_storage)
{
    if (!stg || index >= stg->node->children.size()) return -1;
    const Node &n = *stg->node->children[index];
    if (name && size) {
        size_t len = std::min(n.name.size(), size - 1);
        std::memcpy(name, n.name.data(), len);
        name[len] = 0;
    }
    if (is_storage) *is_storage = n.storage ? 1 : 0;
    return 0;
}

void cf_get_class(cf_storage *stg, uint8_t clsid[16])
{
    if (stg) std::memcpy(clsid, stg->node->clsid, 16);
}

int cf_set_class(cf_storage *stg, const uint8_t clsid[16])
{
    if (!stg || !stg->doc->writable) return -1;
    std::memcpy(stg->node->clsid, clsid, 16);
    stg->doc->dirty = true;
    return 0;
}

cf_stream *cf_stream_create(cf_storage *stg, const char *name)
{
    if (!stg || !name || !stg->doc->writable || child(stg->node, name, true)) return nullptr;
    return guarded<cf_stream *>(nullptr, [&] {
        Node *n = child(stg->node, name, false);
        std::unique_ptr<cf_stream> stm(new cf_stream{stg, nullptr});
        if (n) {
            n->data.clear();
        } else {
            std::unique_ptr<Node> made(new Node);
            made->name = name;
            n = made.get();
            stg->node->children.push_back(std::move(made));
        }
        stg->doc->dirty = true;
        stg->refs++;
        stm->node = n;
        return stm.release();
    });
}

cf_stream *cf_stream_open(cf_storage *stg, const char *name)
{
    if (!stg || !name) return nullptr;
    Node *n = child(stg->node, name, false);
    if (!n) return nullptr;
    cf_stream *stm = new (std::nothrow) cf_stream{stg, n};
    if (stm) stg->refs++;
    return stm;
}

void cf_stream_release(cf_stream *stm)
{
    if (!stm) return;
    cf_release(stm->stg);
    delete stm;
}

long cf_stream_read(cf_stream *stm, int64_t offset, void *buf, size_t n)
{
    if (!stm || offset < 0) return -1;
    const Bytes &d = stm->node->data;
    if ((uint64_t)offset >= d.size()) return 0;
    size_t c = std::min<size_t>(n, d.size() - offset);
    std::memcpy(buf, d.data() + offset, c);
    return (long)c;
}

long cf_stream_write(cf_stream *stm, int64_t offset, const void *buf, size_t n)
{
    if (!stm || offset < 0 || !stm->stg->doc->writable || (uint64_t)offset + n > 0xFFFFFFFFu) return -1;
    return guarded(-1L, [&] {
        Bytes &d = stm->node->data;
        const auto *bytes = static_cast<const uint8_t *>(buf);
        if ((uint64_t)offset == d.size()) {
            // Appending, the usual way a stream is written: no zeros written first.
            d.insert(d.end(), bytes, bytes + n);
        } else {
            if (d.size() < offset + n) d.resize(offset + n, 0);
            std::memcpy(d.data() + offset, buf, n);
        }
        stm->stg->doc->dirty = true;
        return (long)n;
    });
}

int64_t cf_stream_size(cf_stream *stm)
{
    return stm ? (int64_t)stm->node->data.size() : -1;
}

int cf_stream_set_size(cf_stream *stm, int64_t size)
{
    if (!stm || size < 0 || size > 0xFFFFFFFFll || !stm->stg->doc->writable) return -1;
    return guarded(-1, [&] {
        stm->node->data.resize((size_t)size, 0);
        stm->stg->doc->dirty = true;
        return 0;
    });
}

}  // extern "C"
