// Reader and writer of compound files (version 3: 512-byte sectors, 64-byte mini sectors).
//
// A file opened for writing is kept in place: a large stream's bytes go to free sectors of the
// file as they are written and are read from there, and a commit writes only what describes
// them (the mini stream, the mini FAT, the directory, the FAT and the DIFAT) before the header
// that makes the new state the file's. Invariants:
//  1. No sector the header on disk reaches is written before a commit: a large stream's
//     sector that the file's present state holds is copied to a free one before it changes
//     (file_write), and new tables go to sectors outside that state (SectorFile::allocate).
//  2. A stream of MINI_CUTOFF bytes or more in a file kept in place lies in the file's
//     sectors (Node::in_file), one sector per 512 bytes, no sector in two streams once
//     committed; smaller streams are held in memory and go into the mini stream at commit.
//  3. The header is written last (commit_in_place): a commit that fails, or a process that
//     ends, before it is written leaves the file's former state whole. A commit does not wait
//     for the disk.
//  4. A file is changed in place only under an exclusive lock, and its streams are left in it
//     for a reader only under a shared one (read_document); without its lock a document reads
//     the file whole, as it does a file of 4096-byte sectors opened for writing, and a commit
//     of it replaces the file (serialise, write_atomically).
// Memory documents are held whole in memory and written out whole (serialise). The directory
// holds the root entry and one entry per element, each storage's elements forming a balanced
// binary tree in the format's name order.
// Reading accepts 512- and 4096-byte sectors and guards every chain against loops and
// references out of the file.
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
#include <sys/file.h>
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

// An element of a storage: a stream with its bytes, or a storage with its own elements. A
// stream's bytes are in data, or, in_file, in the sectors of its document's file, in order.
struct Node {
    std::string name;
    bool storage = false;
    Bytes data;
    bool in_file = false;
    std::vector<uint32_t> sectors;
    uint64_t size = 0;
    uint8_t clsid[16] = {};
    std::vector<std::unique_ptr<Node>> children;

    uint64_t length() const { return in_file ? size : data.size(); }
};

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
    // Lazy, a large stream's chain is checked and kept as its sectors, its bytes left in the
    // file; every sector the header reaches is then listed in reached().
    Reader(const Source &source, bool lazy) : src_(source), lazy_(lazy) {}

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
            reach(d);
            uint32_t per = ss_ / 4 - 1;
            for (uint32_t i = 0; i < per && fatsects.size() < nfat; i++) fatsects.push_back(rd32(sect.data() + 4 * i));
            d = rd32(sect.data() + 4 * per);
        }
        if (fatsects.size() < nfat) return false;
        // The FAT's sectors, neighbours read at once.
        fat_.reserve(size_t(nfat) * (ss_ / 4));
        std::vector<uint8_t> run_bytes;
        for (size_t k = 0; k < fatsects.size();) {
            size_t run = 1;
            while (k + run < fatsects.size() && fatsects[k + run] == fatsects[k] + run && run < 256) run++;
            const uint64_t off = (uint64_t)(fatsects[k] + 1) * ss_;
            if (fatsects[k] >= nsect_ || fatsects[k] + run > nsect_ || off + (uint64_t)run * ss_ > src_.size) run = 1;
            run_bytes.resize(run * ss_);
            for (size_t j = 0; j < run; j++) reach(fatsects[k + j]);
            if (run == 1 ? !sector(fatsects[k], run_bytes.data()) : !src_.read(off, run_bytes.data(), run_bytes.size()))
                return false;
            for (size_t i = 0; i < run * ss_ / 4; i++) fat_.push_back(rd32(run_bytes.data() + 4 * i));
            k += run;
        }
        std::vector<uint8_t> dir;
        if (!chain(dir0, fat_, dir, false)) return false;
        reach_chain(dir0);
        size_t nent = dir.size() / 128;
        if (nent == 0) return false;
        auto ent = [&](size_t i) { return dir.data() + 128 * i; };
        if (ent(0)[0x42] != 5) return false;
        uint64_t rootsize = rd32(ent(0) + 0x78);
        if (chain(rd32(ent(0) + 0x74), fat_, mini_, false)) {
            reach_chain(rd32(ent(0) + 0x74));
            if (mini_.size() > rootsize) mini_.resize(rootsize);
        }
        std::vector<uint8_t> mf;
        if (minifat0 != ENDOFCHAIN && chain(minifat0, fat_, mf, false)) {
            reach_chain(minifat0);
            for (size_t i = 0; i + 4 <= mf.size(); i += 4) minifat_.push_back(rd32(&mf[i]));
        }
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
            if (lazy_ && size >= cutoff_ && size >= MINI_CUTOFF) {
                // The chain is checked as a read of it would be, and its sectors kept.
                if (!walk(rd32(e + 0x74), node->sectors)) return false;
                if ((uint64_t)node->sectors.size() * ss_ < size) return false;
                node->sectors.resize(size_t((size + ss_ - 1) / ss_));
                node->in_file = true;
                node->size = size;
                p.parent->children.push_back(std::move(node));
                continue;
            }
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

    uint32_t sector_size() const { return ss_; }
    // Sectors past the header that the file holds, whole or in part.
    uint32_t sectors_in_file() const { return uint32_t((src_.size + ss_ - 1) / ss_) - 1; }
    const std::vector<uint32_t> &fat() const { return fat_; }
    const std::vector<uint32_t> &reached() const { return reached_; }

private:
    void reach(uint32_t id)
    {
        if (lazy_) reached_.push_back(id);
    }
    void reach_chain(uint32_t start)
    {
        if (!lazy_) return;
        std::vector<uint32_t> ids;
        if (walk(start, ids)) reached_.insert(reached_.end(), ids.begin(), ids.end());
    }
    // The sectors of a chain, with the checks a read of it makes: no loop, every sector whole
    // inside the file.
    bool walk(uint32_t start, std::vector<uint32_t> &out) const
    {
        size_t steps = 0;
        for (uint32_t s = start; s != ENDOFCHAIN; s = fat_[s]) {
            if (s >= fat_.size() || ++steps > fat_.size()) return false;
            if (s >= nsect_ || (uint64_t)(s + 2) * ss_ > src_.size) return false;
            out.push_back(s);
        }
        return true;
    }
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
    bool lazy_ = false;
    uint32_t ss_ = 512, nsect_ = 0, cutoff_ = MINI_CUTOFF;
    std::vector<uint32_t> fat_, minifat_, reached_;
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
constexpr uint32_t SS = 512;

uint32_t sectors_for(size_t bytes) { return (uint32_t)((bytes + SS - 1) / SS); }

std::vector<const Node *> sorted_children(const Node &n)
{
    std::vector<const Node *> sorted;
    for (const auto &c : n.children) sorted.push_back(c.get());
    std::sort(sorted.begin(), sorted.end(), [](const Node *a, const Node *b) { return name_less(a->name, b->name); });
    return sorted;
}

// Every stream of the tree, each storage's in name order: a tree read back is written to the
// same bytes, whatever order its elements were made in.
void gather_streams(const Node &n, std::vector<Node *> &streams)
{
    for (const Node *c : sorted_children(n)) {
        if (c->storage) gather_streams(*c, streams);
        else streams.push_back(const_cast<Node *>(c));
    }
}

// The streams below the cutoff, one after the other in the mini stream, with its FAT.
struct MiniStream {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> fat;
    std::vector<std::pair<const Node *, uint32_t>> start_of;
};

MiniStream mini_stream(const std::vector<Node *> &streams)
{
    MiniStream m;
    for (const Node *s : streams) {
        if (s->length() >= MINI_CUTOFF) continue;
        uint32_t n = (uint32_t)((s->data.size() + 63) / 64);
        m.start_of.push_back({s, n ? (uint32_t)m.fat.size() : ENDOFCHAIN});
        for (uint32_t i = 0; i < n; i++) m.fat.push_back(i + 1 < n ? (uint32_t)m.fat.size() + 1 : ENDOFCHAIN);
        m.bytes.insert(m.bytes.end(), s->data.begin(), s->data.end());
        m.bytes.resize((m.bytes.size() + 63) / 64 * 64, 0);
    }
    return m;
}

std::vector<uint8_t> mini_fat_bytes(const std::vector<uint32_t> &minifat)
{
    std::vector<uint8_t> out(minifat.size() * 4);
    for (size_t i = 0; i < minifat.size(); i++) wr32(&out[4 * i], minifat[i]);
    out.resize(sectors_for(out.size()) * SS, 0xFF);
    return out;
}

// The directory: the root, then each storage's elements sorted into a balanced tree; start
// gives each stream's first sector (or mini sector).
std::vector<uint8_t> directory(const Node &root_node, const std::function<uint32_t(const Node *)> &start,
                               uint32_t mini_start, size_t mini_size)
{
    size_t nent = 1;
    std::function<void(const Node &)> count = [&](const Node &n) {
        for (const auto &c : n.children) {
            nent++;
            if (c->storage) count(*c);
        }
    };
    count(root_node);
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
            wr32(e + 0x74, s->length() == 0 ? ENDOFCHAIN : start(s));
            wr32(e + 0x78, (uint32_t)s->length());
        }
        wr32(e + 0x44, build(sorted, lo, mid));
        wr32(e + 0x48, build(sorted, mid + 1, hi));
        if (s->storage) wr32(e + 0x4C, children_of(*s));
        return id;
    };
    children_of = [&](const Node &n) {
        std::vector<const Node *> sorted = sorted_children(n);
        return build(sorted, 0, sorted.size());
    };
    uint8_t *root = &dir[0];
    set_name(root, "Root Entry");
    root[0x42] = 5;
    root[0x43] = 1;
    std::memcpy(root + 0x50, root_node.clsid, 16);
    wr32(root + 0x4C, children_of(root_node));
    wr32(root + 0x74, mini_size == 0 ? ENDOFCHAIN : mini_start);
    wr32(root + 0x78, (uint32_t)mini_size);
    return dir;
}

// How many FAT and DIFAT sectors describe used sectors besides themselves.
void fat_sizes(uint32_t used, uint32_t &nfat, uint32_t &ndifat)
{
    nfat = ndifat = 0;
    for (;;) {
        uint32_t need = (used + nfat + ndifat + 127) / 128;
        uint32_t nd = need > 109 ? (need - 109 + 126) / 127 : 0;
        if (need == nfat && nd == ndifat) break;
        nfat = need;
        ndifat = nd;
    }
}

// The header sector, and the FAT and DIFAT sectors' bytes (those of fat_ids, then of difat_ids).
struct Tables {
    uint8_t header[SS] = {};
    std::vector<uint8_t> sectors;
};

Tables tables(const std::vector<uint32_t> &fat, const std::vector<uint32_t> &fat_ids,
              const std::vector<uint32_t> &difat_ids, uint32_t dir_start, uint32_t minifat_start, uint32_t nminifat)
{
    Tables t;
    const uint32_t nfat = uint32_t(fat_ids.size()), ndifat = uint32_t(difat_ids.size());
    uint8_t *h = t.header;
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
    wr32(h + 0x44, ndifat ? difat_ids[0] : ENDOFCHAIN);
    wr32(h + 0x48, ndifat);
    for (uint32_t i = 0; i < 109; i++) wr32(h + 0x4C + 4 * i, i < nfat ? fat_ids[i] : FREESECT);
    t.sectors.assign(size_t(nfat + ndifat) * SS, 0xFF);
    for (uint32_t i = 0; i < nfat; i++)
        for (uint32_t j = 0; j < 128; j++) wr32(&t.sectors[size_t(i) * SS + 4 * j], fat[i * 128 + j]);
    for (uint32_t k = 0; k < ndifat; k++) {
        uint8_t *sec = &t.sectors[size_t(nfat + k) * SS];
        for (uint32_t j = 0; j < 127; j++) {
            uint32_t idx = 109 + k * 127 + j;
            wr32(sec + 4 * j, idx < nfat ? fat_ids[idx] : FREESECT);
        }
        wr32(sec + 4 * 127, k + 1 < ndifat ? difat_ids[k + 1] : ENDOFCHAIN);
    }
    return t;
}

// The whole file of a tree, its large streams' bytes given by bytes_of.
Image serialise(const Node &root_node, const std::function<const uint8_t *(const Node &, Image &)> &bytes_of)
{
    std::vector<Node *> streams;
    gather_streams(root_node, streams);
    MiniStream mini = mini_stream(streams);
    std::vector<uint32_t> fat;
    Image image;
    // The header sector comes first; it is filled in once everything is placed.
    std::vector<uint8_t> &header = image.owned.emplace_back(SS, 0);
    image.add(header.data(), SS);
    auto place = [&](const uint8_t *p, size_t n) -> uint32_t {
        uint32_t cnt = sectors_for(n);
        if (!cnt) return ENDOFCHAIN;
        uint32_t first = (uint32_t)fat.size();
        for (uint32_t i = 0; i < cnt; i++) fat.push_back(i + 1 < cnt ? first + i + 1 : ENDOFCHAIN);
        image.add(p, n);
        image.add(zero_sector, size_t(cnt) * SS - n);
        return first;
    };
    std::vector<std::pair<const Node *, uint32_t>> start_of = mini.start_of;
    for (const Node *s : streams)
        if (s->length() >= MINI_CUTOFF) start_of.push_back({s, place(bytes_of(*s, image), s->length())});
    auto start = [&](const Node *s) {
        for (const auto &p : start_of)
            if (p.first == s) return p.second;
        return ENDOFCHAIN;
    };
    const size_t mini_size = mini.bytes.size();
    uint32_t mini_start = place(image.keep(std::move(mini.bytes)), mini_size);
    std::vector<uint8_t> mfbytes = mini_fat_bytes(mini.fat);
    const size_t mf_size = mfbytes.size();
    uint32_t minifat_start = place(image.keep(std::move(mfbytes)), mf_size);
    std::vector<uint8_t> dir = directory(root_node, start, mini_start, mini_size);
    const size_t dir_size = dir.size();
    uint32_t dir_start = place(image.keep(std::move(dir)), dir_size);

    // FAT and DIFAT sectors: enough to describe every sector, themselves included.
    uint32_t nfat, ndifat;
    fat_sizes((uint32_t)fat.size(), nfat, ndifat);
    std::vector<uint32_t> fat_ids, difat_ids;
    for (uint32_t i = 0; i < nfat; i++) fat_ids.push_back((uint32_t)fat.size()), fat.push_back(FATSECT);
    for (uint32_t i = 0; i < ndifat; i++) difat_ids.push_back((uint32_t)fat.size()), fat.push_back(DIFSECT);
    fat.resize(nfat * 128, FREESECT);
    Tables t = tables(fat, fat_ids, difat_ids, dir_start, minifat_start, sectors_for(mf_size));
    std::memcpy(header.data(), t.header, SS);
    const size_t tables_size = t.sectors.size();
    image.add(image.keep(std::move(t.sectors)), tables_size);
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

// The file a document keeps open, and which of its sectors are free.
struct SectorFile {
    int fd = -1;
    uint32_t ss = SS;
    // Streams written go to the file and commits rewrite only the tables (a writable file of
    // 512-byte sectors).
    bool in_place = false;
    // Sectors past the header that the file holds or that were taken at its end.
    uint32_t next = 0;
    // Sectors no state reaches, highest first (the lowest is taken first).
    std::vector<uint32_t> free;
    // 1 for each sector that the header on disk reaches.
    std::vector<uint8_t> committed;

    ~SectorFile()
    {
        if (fd >= 0) ::close(fd);
    }
    bool is_committed(uint32_t s) const { return s < committed.size() && committed[s]; }
    uint32_t allocate()
    {
        if (free.empty()) return next++;
        uint32_t s = free.back();
        free.pop_back();
        return s;
    }
    // Learns the free and the committed sectors from a FAT and the sectors the header reaches.
    void settle(const std::vector<uint32_t> &fat, const std::vector<uint32_t> &reached, uint32_t in_file)
    {
        next = in_file;
        for (uint32_t s : reached) next = std::max(next, s + 1);
        committed.assign(next, 0);
        for (uint32_t s = 0; s < next && s < fat.size(); s++)
            if (fat[s] != FREESECT) committed[s] = 1;
        for (uint32_t s : reached) committed[s] = 1;
        free.clear();
        for (uint32_t s = next; s-- > 0;)
            if (!committed[s]) free.push_back(s);
    }
    bool write_at(uint64_t offset, const uint8_t *p, size_t n)
    {
        while (n) {
            ssize_t w = ::pwrite(fd, p, n, off_t(offset));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w, n -= size_t(w), offset += uint64_t(w);
        }
        return true;
    }
    bool read_at(uint64_t offset, uint8_t *p, size_t n) const
    {
        while (n) {
            ssize_t r = ::pread(fd, p, n, off_t(offset));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            p += r, n -= size_t(r), offset += uint64_t(r);
        }
        return true;
    }
    uint64_t where(uint32_t s) const { return (uint64_t)(s + 1) * ss; }
    // Writes bytes over the sectors ids, one sector's room each, neighbours at once.
    bool write_sectors(const std::vector<uint32_t> &ids, const uint8_t *p, size_t n)
    {
        for (size_t i = 0; i < ids.size() && n;) {
            size_t run = 1;
            while (i + run < ids.size() && ids[i + run] == ids[i] + run && run * ss < n) run++;
            const size_t bytes = std::min(run * ss, n);
            if (!write_at(where(ids[i]), p, bytes)) return false;
            p += bytes, n -= bytes, i += run;
        }
        return true;
    }
};

// Reads [offset, offset + n) of a stream kept in the file, neighbouring sectors at once.
bool file_read(const SectorFile &f, const Node &s, uint64_t offset, uint8_t *to, size_t n)
{
    while (n) {
        const size_t i = size_t(offset / f.ss), in = size_t(offset % f.ss);
        size_t run = 1, bytes = std::min<size_t>(f.ss - in, n);
        while (bytes < n && i + run < s.sectors.size() && s.sectors[i + run] == s.sectors[i] + run) {
            bytes += std::min<size_t>(f.ss, n - bytes);
            run++;
        }
        if (i >= s.sectors.size() || !f.read_at(f.where(s.sectors[i]) + in, to, bytes)) return false;
        to += bytes, offset += bytes, n -= bytes;
    }
    return true;
}

// Writes [offset, offset + n) of a stream kept in the file, offset no further than its end:
// sectors the file's committed state holds are copied to new ones first, the rest written
// where they lie; room past the stream's sectors is taken from the free ones.
bool file_write(SectorFile &f, Node &s, uint64_t offset, const uint8_t *p, size_t n)
{
    const uint64_t end = offset + n;
    const size_t need = size_t((end + f.ss - 1) / f.ss);
    if (s.sectors.capacity() < need) s.sectors.reserve(std::max(need, s.sectors.capacity() * 2));
    while (s.sectors.size() < need) s.sectors.push_back(f.allocate());
    while (offset < end) {
        const size_t i = size_t(offset / f.ss), in = size_t(offset % f.ss);
        const size_t take = std::min<uint64_t>(f.ss - in, end - offset);
        if (f.is_committed(s.sectors[i])) {
            uint8_t sector[4096] = {};
            const uint64_t held = s.size > uint64_t(i) * f.ss ? std::min<uint64_t>(f.ss, s.size - uint64_t(i) * f.ss) : 0;
            if (held && !f.read_at(f.where(s.sectors[i]), sector, size_t(held))) return false;
            std::memcpy(sector + in, p, take);
            const uint32_t fresh = f.allocate();
            if (!f.write_at(f.where(fresh), sector, std::max<size_t>(size_t(held), in + take))) return false;
            s.sectors[i] = fresh;
            p += take, offset += take;
            continue;
        }
        size_t run = 1, bytes = take;
        while (offset + bytes < end && s.sectors[i + run] == s.sectors[i] + run && !f.is_committed(s.sectors[i + run])) {
            bytes += std::min<uint64_t>(f.ss, end - offset - bytes);
            run++;
        }
        if (!f.write_at(f.where(s.sectors[i]) + in, p, bytes)) return false;
        p += bytes, offset += bytes;
    }
    s.size = std::max(s.size, end);
    return true;
}

// Lengthens a stream kept in the file with zeros up to size.
bool file_zero(SectorFile &f, Node &s, uint64_t size)
{
    static const uint8_t zeros[64 << 10] = {};
    while (s.size < size)
        if (!file_write(f, s, s.size, zeros, size_t(std::min<uint64_t>(sizeof zeros, size - s.size)))) return false;
    return true;
}

// Moves a stream held in memory into the file.
bool spill(SectorFile &f, Node &s)
{
    s.in_file = true;
    s.size = 0;
    s.sectors.clear();
    if (!file_write(f, s, 0, s.data.data(), s.data.size())) {
        s.in_file = false;
        s.sectors.clear();
        return false;
    }
    s.data = Bytes();
    return true;
}

// Brings a stream kept in the file into memory, cut to size.
bool gather(const SectorFile &f, Node &s, uint64_t size)
{
    Bytes bytes;
    bytes.resize(size_t(size));
    if (!file_read(f, s, 0, bytes.data(), size_t(size))) return false;
    s.data = std::move(bytes);
    s.in_file = false;
    s.sectors.clear();
    s.size = 0;
    return true;
}

}  // namespace

// One compound file, open through one or more storage handles: its root and the sub-storages
// opened in it. A file document kept in place commits its tables to the file; a memory
// document holds its image only as the tree (cf_image serialises it); one of 4096-byte sectors
// opened for writing is written out whole; a temporary one is unlinked when the last handle
// goes.
struct cf_document {
    std::string path;
    bool memory;
    bool temporary;
    bool writable;
    bool dirty;
    int handles;
    Node root;
    SectorFile file;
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

// A copy of an element; the bytes of streams kept in the file are read into memory.
std::unique_ptr<Node> copy_node(const SectorFile &f, const Node &n)
{
    std::unique_ptr<Node> c(new Node);
    c->name = n.name;
    c->storage = n.storage;
    if (n.in_file) {
        c->data.resize(size_t(n.size));
        if (!file_read(f, n, 0, c->data.data(), size_t(n.size))) return nullptr;
    } else {
        c->data = n.data;
    }
    std::memcpy(c->clsid, n.clsid, 16);
    for (const auto &k : n.children) {
        std::unique_ptr<Node> copied = copy_node(f, *k);
        if (!copied) return nullptr;
        c->children.push_back(std::move(copied));
    }
    return c;
}

// The large streams' bytes for an image: those held in memory where they lie, those in the
// file read into the image.
std::function<const uint8_t *(const Node &, Image &)> bytes_in(const cf_document &d)
{
    return [&d](const Node &s, Image &image) -> const uint8_t * {
        if (!s.in_file) return s.data.data();
        std::vector<uint8_t> bytes(size_t(s.size));
        if (!file_read(d.file, s, 0, bytes.data(), bytes.size())) throw std::bad_alloc();
        return image.keep(std::move(bytes));
    };
}

// Writes the tree's tables to free sectors of the file, then the header that makes them the
// file's state (invariants 1 and 3). A failure before the header leaves the file's state as it
// was; the sectors taken on the way are free again from the next commit on.
bool commit_in_place(cf_document &d)
{
    SectorFile &f = d.file;
    std::vector<Node *> streams;
    gather_streams(d.root, streams);
    // Large streams into the file (a copy is held in memory), and no sector in two streams
    // (a damaged file read may have chains that meet).
    std::vector<uint8_t> taken;
    for (Node *s : streams) {
        if (!s->in_file && s->data.size() >= MINI_CUTOFF && !spill(f, *s)) return false;
        if (!s->in_file) continue;
        s->sectors.resize(size_t((s->size + f.ss - 1) / f.ss));
        for (uint32_t &sec : s->sectors) {
            if (taken.size() <= sec) taken.resize(std::max<size_t>(sec + 1, taken.size() * 2), 0);
            if (taken[sec]) {
                uint8_t bytes[SS];
                const uint32_t fresh = f.allocate();
                if (!f.read_at(f.where(sec), bytes, SS) || !f.write_at(f.where(fresh), bytes, SS)) return false;
                sec = fresh;
                if (taken.size() <= sec) taken.resize(sec + 1, 0);
            }
            taken[sec] = 1;
        }
    }
    MiniStream mini = mini_stream(streams);
    auto place = [&](const std::vector<uint8_t> &bytes, std::vector<uint32_t> &ids) {
        for (uint32_t i = 0; i < sectors_for(bytes.size()); i++) ids.push_back(f.allocate());
        return f.write_sectors(ids, bytes.data(), bytes.size());
    };
    std::vector<uint32_t> mini_ids, minifat_ids, dir_ids;
    if (!place(mini.bytes, mini_ids)) return false;
    std::vector<uint8_t> mfbytes = mini_fat_bytes(mini.fat);
    if (!place(mfbytes, minifat_ids)) return false;
    auto start = [&](const Node *s) {
        if (s->in_file) return s->sectors.empty() ? ENDOFCHAIN : s->sectors[0];
        for (const auto &p : mini.start_of)
            if (p.first == s) return p.second;
        return ENDOFCHAIN;
    };
    const uint32_t mini_start = mini_ids.empty() ? ENDOFCHAIN : mini_ids[0];
    std::vector<uint8_t> dir = directory(d.root, start, mini_start, mini.bytes.size());
    // The directory's sectors are taken before it is written: its room is fixed by its size.
    for (uint32_t i = 0; i < sectors_for(dir.size()); i++) dir_ids.push_back(f.allocate());

    // FAT and DIFAT: in free sectors when there are enough, else at the end of the file.
    uint32_t nfat = (f.next + 127) / 128;
    uint32_t ndifat = nfat > 109 ? (nfat - 109 + 126) / 127 : 0;
    if (f.free.size() < size_t(nfat) + ndifat) fat_sizes(f.next, nfat, ndifat);
    std::vector<uint32_t> fat_ids, difat_ids;
    for (uint32_t i = 0; i < nfat; i++) fat_ids.push_back(f.allocate());
    for (uint32_t i = 0; i < ndifat; i++) difat_ids.push_back(f.allocate());
    const uint32_t total = f.next;
    std::vector<uint32_t> fat(std::max<size_t>(size_t(nfat) * 128, total), FREESECT);
    auto link = [&](const std::vector<uint32_t> &ids) {
        for (size_t i = 0; i < ids.size(); i++) fat[ids[i]] = i + 1 < ids.size() ? ids[i + 1] : ENDOFCHAIN;
    };
    for (Node *s : streams)
        if (s->in_file) link(s->sectors);
    link(mini_ids);
    link(minifat_ids);
    link(dir_ids);
    for (uint32_t s : fat_ids) fat[s] = FATSECT;
    for (uint32_t s : difat_ids) fat[s] = DIFSECT;
    Tables t = tables(fat, fat_ids, difat_ids, dir_ids.empty() ? ENDOFCHAIN : dir_ids[0],
                      minifat_ids.empty() ? ENDOFCHAIN : minifat_ids[0], uint32_t(minifat_ids.size()));
    std::vector<uint32_t> table_ids = fat_ids;
    table_ids.insert(table_ids.end(), difat_ids.begin(), difat_ids.end());
    std::vector<uint8_t> committed(total, 0);
    for (uint32_t s = 0; s < total; s++) committed[s] = fat[s] != FREESECT;
    std::vector<uint32_t> free;
    for (uint32_t s = total; s-- > 0;)
        if (!committed[s]) free.push_back(s);
    // Nothing allocates from here on.
    if (!f.write_sectors(dir_ids, dir.data(), dir.size()) ||
        !f.write_sectors(table_ids, t.sectors.data(), t.sectors.size()))
        return false;
    // The file's length is that of its sectors, a stream's last one included.
    if (::ftruncate(f.fd, off_t(f.where(total))) != 0 || !f.write_at(0, t.header, SS)) return false;
    f.committed = std::move(committed);
    f.free = std::move(free);
    return true;
}

// Reads a document's tree from its file. The large streams are left in it while the file
// cannot change under them: a reader holds a shared lock, which a writer in place (holding an
// exclusive one) refuses. Without its lock a reader reads the file whole, again when the header
// changed meanwhile, and a writer holds the file whole and replaces it when committed, as it
// would a file of 4096-byte sectors.
bool read_document(cf_document &d, Node &root)
{
    if (::flock(d.file.fd, (d.writable ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        struct stat sb;
        if (fstat(d.file.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
        Source source{{}, d.file.fd, uint64_t(sb.st_size)};
        Reader probe(source, true);
        if (!probe.parse(root)) return false;
        d.file.ss = probe.sector_size();
        if (!d.writable || d.file.ss == SS) {
            d.file.in_place = d.writable;
            d.file.settle(probe.fat(), probe.reached(), probe.sectors_in_file());
            return true;
        }
        ::flock(d.file.fd, LOCK_UN);
    }
    for (int attempt = 0; attempt < 8; attempt++) {
        struct stat sb;
        if (fstat(d.file.fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
        Source source{{}, d.file.fd, uint64_t(sb.st_size)};
        uint8_t before[SS], after[SS];
        if (!source.read(0, before, SS)) return false;
        Node whole;
        const bool read = Reader(source, false).parse(whole);
        if (!source.read(0, after, SS)) return false;
        if (std::memcmp(before, after, SS) != 0) continue;
        if (!read) return false;
        root = std::move(whole);
        return true;
    }
    return false;
}

// A new compound file at path, made beside it and put in its place when whole; the document
// keeps it open. contents, when given, become the stream "CONTENTS".
cf_storage *create_in_place(const std::string &path, const std::vector<uint8_t> *contents, bool temporary)
{
    std::unique_ptr<cf_document> d(new cf_document{path, false, temporary, true, true, 0, {}, {}});
    d->root.storage = true;
    if (contents) {
        std::unique_ptr<Node> node(new Node);
        node->name = "CONTENTS";
        node->data.assign(contents->data(), contents->size());
        d->root.children.push_back(std::move(node));
    }
    std::string made = temporary ? path : path + ".cf-tmp";
    d->file.fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (d->file.fd < 0) return nullptr;
    // Readers that open it meanwhile read it whole (read_document).
    ::flock(d->file.fd, LOCK_EX | LOCK_NB);
    d->file.in_place = true;
    // The handle is made first: once the file is replaced nothing may fail.
    std::unique_ptr<cf_storage> h;
    bool made_whole = false;
    try {
        h.reset(new cf_storage{d.get(), &d->root, 1});
        made_whole = commit_in_place(*d) && (temporary || ::rename(made.c_str(), path.c_str()) == 0);
    } catch (...) {
        ::unlink(made.c_str());
        throw;
    }
    if (!made_whole) {
        ::unlink(made.c_str());
        return nullptr;
    }
    d->dirty = false;
    d->handles = 1;
    d.release();
    return h.release();
}

cf_storage *open_document(std::unique_ptr<cf_document> doc, std::span<const uint8_t> f)
{
    if (!Reader(f).parse(doc->root)) return nullptr;
    doc->root.storage = true;
    cf_storage *h = new_handle(doc.get(), &doc->root);
    doc.release();
    return h;
}

// A stream's bytes from offset on, as many as there are of n.
long stream_read(const cf_document &d, const Node &s, uint64_t offset, void *buf, size_t n)
{
    if (offset >= s.length()) return 0;
    const size_t c = size_t(std::min<uint64_t>(n, s.length() - offset));
    if (s.in_file) return file_read(d.file, s, offset, static_cast<uint8_t *>(buf), c) ? long(c) : -1;
    std::memcpy(buf, s.data.data() + offset, c);
    return long(c);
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
        std::vector<uint8_t> present;
        if (convert && !read_file(path, present)) return nullptr;
        return create_in_place(path, convert ? &present : nullptr, false);
    });
}

cf_storage *cf_create_memory(void)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        std::unique_ptr<cf_document> d(new cf_document{"", true, false, true, true, 0, {}, {}});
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
        cf_storage *h = nullptr;
        try {
            h = create_in_place(path, nullptr, true);
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
        if (!h) ::unlink(path.c_str());
        return h;
    });
}

cf_storage *cf_open(const char *path, int write)
{
    return guarded<cf_storage *>(nullptr, [&]() -> cf_storage * {
        if (!path) return nullptr;
        // The large streams stay in the file, read where their bytes are wanted.
        std::unique_ptr<cf_document> doc(new cf_document{path, false, false, write != 0, false, 0, {}, {}});
        doc->file.fd = ::open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (doc->file.fd < 0 || !read_document(*doc, doc->root)) return nullptr;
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
        return open_document(std::unique_ptr<cf_document>(new cf_document{"", true, false, write != 0, false, 0, {}, {}}), f);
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
        struct stat at_path, held;
        if (d->file.in_place && (::stat(d->path.c_str(), &at_path) != 0 || fstat(d->file.fd, &held) != 0 ||
                                 at_path.st_ino != held.st_ino || at_path.st_dev != held.st_dev)) {
            // Another writer replaced the file (or it went): this commit replaces it in turn, as
            // the latest, and the document holds its streams in memory from now on.
            std::vector<Node *> streams;
            gather_streams(d->root, streams);
            for (Node *s : streams)
                if (s->in_file && !gather(d->file, *s, s->size)) return -1;
            d->file.in_place = false;
        }
        if (d->file.in_place ? !commit_in_place(*d) : !write_atomically(d->path, serialise(d->root, bytes_in(*d))))
            return -1;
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
        Node fresh;
        if (d->file.in_place) {
            if (!read_document(*d, fresh)) return -1;
        } else {
            std::vector<uint8_t> f;
            if (!read_file(d->path.c_str(), f) || !Reader(f).parse(fresh)) return -1;
        }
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
        std::vector<uint8_t> image = serialise(*stg->node, bytes_in(*stg->doc)).bytes();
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
        for (const auto &c : from->node->children) {
            copies.push_back(copy_node(from->doc->file, *c));
            if (!copies.back()) return -1;
        }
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
            n->in_file = false;
            n->sectors.clear();
            n->size = 0;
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
    return stream_read(*stm->stg->doc, *stm->node, uint64_t(offset), buf, n);
}

long cf_stream_write(cf_stream *stm, int64_t offset, const void *buf, size_t n)
{
    if (!stm || offset < 0 || !stm->stg->doc->writable || (uint64_t)offset + n > 0xFFFFFFFFu) return -1;
    return guarded(-1L, [&] {
        cf_document &doc = *stm->stg->doc;
        Node &s = *stm->node;
        const auto *bytes = static_cast<const uint8_t *>(buf);
        doc.dirty = true;
        if (doc.file.in_place && (s.in_file || (uint64_t)offset + n >= MINI_CUTOFF)) {
            // A large stream's bytes go to the file as they come (invariant 2).
            if (!s.in_file && !spill(doc.file, s)) return -1L;
            if ((uint64_t)offset > s.size && !file_zero(doc.file, s, uint64_t(offset))) return -1L;
            return file_write(doc.file, s, uint64_t(offset), bytes, n) ? long(n) : -1L;
        }
        Bytes &d = s.data;
        if ((uint64_t)offset == d.size()) {
            // Appending, the usual way a stream is written: no zeros written first.
            d.insert(d.end(), bytes, bytes + n);
        } else {
            if (d.size() < offset + n) d.resize(offset + n, 0);
            std::memcpy(d.data() + offset, buf, n);
        }
        return (long)n;
    });
}

int64_t cf_stream_size(cf_stream *stm)
{
    return stm ? (int64_t)stm->node->length() : -1;
}

int cf_stream_set_size(cf_stream *stm, int64_t size)
{
    if (!stm || size < 0 || size > 0xFFFFFFFFll || !stm->stg->doc->writable) return -1;
    return guarded(-1, [&] {
        cf_document &doc = *stm->stg->doc;
        Node &s = *stm->node;
        doc.dirty = true;
        if (s.in_file) {
            if (uint64_t(size) < MINI_CUTOFF) return gather(doc.file, s, uint64_t(size)) ? 0 : -1;
            if (uint64_t(size) > s.size) return file_zero(doc.file, s, uint64_t(size)) ? 0 : -1;
            s.size = uint64_t(size);
            s.sectors.resize(size_t((s.size + doc.file.ss - 1) / doc.file.ss));
            return 0;
        }
        s.data.resize((size_t)size, 0);
        if (doc.file.in_place && s.data.size() >= MINI_CUTOFF && !spill(doc.file, s)) return -1;
        return 0;
    });
}

}  // extern "C"
