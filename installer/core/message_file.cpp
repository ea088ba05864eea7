// The message reader: names and opens the ".MSB" file of a product and facility in the
// handle's language, carves a caller's cache buffer into block slots, finds a message through
// the two-level block index, and builds a fallback text naming what is missing. Every count,
// number and offset read from the file is checked against the file or its block before use.
#include "language_internal.h"
#include "msb_format.h"
#include "paths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using msb::get16;
using msb::kBlock;
using msb::put16;
using ulsm::ends_in_separator;
using ulsm::local_path;

namespace {

// The cache buffer: a 32-byte head, then slots; every link is a byte offset from the buffer's
// start (0 is none, as no slot starts there).
constexpr uint32_t kHeadSize = 32;
// Offsets of the head's fields. The flags take one byte at 0, the list fields hold slot offsets,
// and the last word, at 28, keeps the buffer's size for lmsacbn.
constexpr uint32_t kFlags = 0, kTopCopy = 4, kTopEntries = 8, kDataPred = 12, kDataFree = 16, kIndexPred = 20,
                   kIndexFree = 24, kSize = 28;
constexpr uint8_t kAllIndexResident = 0x1, kWholeBlocks = 0x2;
// Four 16-bit labels and the 32-bit link to the next slot.
constexpr uint32_t kSlotHead = 12;
constexpr uint32_t kWholeSlot = kSlotHead + kBlock;   // 524
constexpr uint32_t kSmallSlot = 148;
// The 14 bytes are a 2-byte count and two 6-byte entries, the message's own and the closing one,
// as look_up builds them. 148 - 12 - 14 leaves 122 bytes of text.
constexpr uint32_t kSmallTextRoom = kSmallSlot - kSlotHead - 14;   // 122

// Copied bytewise, so an offset needs no alignment. These words live only in the cache buffer and
// use the machine's byte order.
uint32_t load32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

// A view of one slot, cheap to make anew and owning nothing. The labels say which message numbers
// the slot answers for, from first to last inclusive; a slot labelled 1 to 0 matches no number.
struct Slot {
    unsigned char *base;
    uint32_t at;
    uint16_t first() const { return get16(base + at); }
    uint16_t last() const { return get16(base + at + 2); }
    uint16_t count() const { return get16(base + at + 4); }
    // The block's place in the file's index or data blocks, counted from 1.
    uint16_t ordinal() const { return get16(base + at + 6); }
    uint32_t next() const { return load32(base + at + 8); }
    unsigned char *data() const { return base + at + kSlotHead; }
    void label(uint16_t first, uint16_t last, uint16_t count, uint16_t ordinal) const
    {
        put16(base + at, first);
        put16(base + at + 2, last);
        put16(base + at + 4, count);
        put16(base + at + 6, ordinal);
    }
    void set_next(uint32_t next) const { store32(base + at + 8, next); }
};

uint8_t flags_of(const lmshandle *h) { return h->cache ? h->cache[kFlags] : 0; }

bool read_block(const lmshandle *h, uint32_t block, unsigned char *out)
{
    if (h->file < 0 || block == 0)
        return false;
    // Blocks count from 1: the header is block 1, the top-level index block 2, the index blocks
    // start at 3 and the data blocks follow them. Block 3 therefore lies at byte 1024.
    off_t at = off_t(block - 1) * off_t(kBlock);
    size_t done = 0;
    while (done < kBlock) {
        // pread may return fewer bytes than asked, so the loop goes on until the block is full. It
        // leaves the file position alone, and the end of the file counts as failure.
        ssize_t n = pread(h->file, out + done, kBlock - done, at + off_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Searches a list for the slot whose range holds `number`, recording the predecessor of the
// slot found (or the last slot) in the head field `pred_field`.
uint32_t find_in_list(lmshandle *h, uint32_t head, uint32_t pred_field, uint32_t number)
{
    uint32_t pred = 0;
    // The walk starts at the most recently used slot. The recorded predecessor is what
    // move_to_head needs to unlink the slot from this one-way list.
    for (uint32_t at = head; at; at = Slot{h->cache, at}.next()) {
        Slot s{h->cache, at};
        if (number >= s.first() && number <= s.last()) {
            store32(h->cache + pred_field, pred);
            return at;
        }
        pred = at;
    }
    store32(h->cache + pred_field, pred);
    return 0;
}

// `pred` has to be the slot just before `at` in this same list, as the latest find_in_list stored
// it. With 32, 556, 1080 and 1080 found, the list becomes 1080, 32, 556.
void move_to_head(lmshandle *h, uint32_t *head, uint32_t at, uint32_t pred)
{
    if (*head == at)
        return;
    if (pred)
        Slot{h->cache, pred}.set_next(Slot{h->cache, at}.next());
    Slot{h->cache, at}.set_next(*head);
    *head = at;
}

// A slot for new contents: a free one, else the list's least recently used (its last), which
// leaves the list. 0 when the cache has no slot of the kind.
uint32_t take_slot(lmshandle *h, uint32_t *head, uint32_t free_field)
{
    if (!h->cache)
        return 0;
    // A slot handed out is in no list and its link is 0, but it may still carry old labels and
    // data. The caller fills it, labels it and puts it at the head of its list.
    if (uint32_t free = load32(h->cache + free_field)) {
        store32(h->cache + free_field, Slot{h->cache, free}.next());
        Slot{h->cache, free}.set_next(0);
        return free;
    }
    uint32_t pred = 0, at = *head;
    if (!at)
        return 0;
    // Hits and new slots go to the head, so the slot used longest ago is at the tail.
    while (Slot{h->cache, at}.next()) {
        pred = at;
        at = Slot{h->cache, at}.next();
    }
    if (pred)
        Slot{h->cache, pred}.set_next(0);
    else
        *head = 0;
    return at;
}

// A data block's entries, checked: the count and every text offset lie inside the block.
struct Block {
    const unsigned char *bytes;
    size_t size;
    uint16_t count() const { return get16(bytes); }
    // One entry more than the count is required, because the closing entry's offset ends the last
    // text. A count of 1 needs 2 + 2 * 6 = 14 bytes. The size is tested first, as reading the
    // count itself takes 2 bytes.
    bool sound() const { return size >= 2 && 2 + msb::kEntrySize * (size_t(count()) + 1) <= size; }
    const unsigned char *entry(size_t k) const { return bytes + 2 + msb::kEntrySize * k; }
};

// The entry of `number` in a data block, found by bisection; -1 when it is not there or the
// block is unsound.
int find_entry(const Block &b, uint32_t number)
{
    if (!b.sound())
        return -1;
    // The range from lo up to but not including hi can still hold the number; this relies on
    // entries in ascending order.
    size_t lo = 0, hi = b.count();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        uint16_t n = get16(b.entry(mid));
        if (n == number)
            return int(mid);
        if (n < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

bool text_of(const Block &b, int k, const unsigned char **text, size_t *length)
{
    // A text ends where the next entry's text starts. The block must be sound and k below its
    // count, so that entry k + 1 can be read.
    size_t from = get16(b.entry(size_t(k)) + 4), to = get16(b.entry(size_t(k) + 1) + 4);
    if (from > to || to > b.size)
        return false;
    *text = b.bytes + from;
    *length = to - from;
    return true;
}

void deliver(lmshandle *h, const char *text, size_t length, const ulsm::Charset *from)
{
    const auto *to = static_cast<const ulsm::Charset *>(h->client_charset);
    size_t n;
    // Equal sets need no conversion and the bytes are copied as they are, cut at kMaxText. A null
    // client set takes the other branch, even when the file's set is null too.
    if (to && to == from)
        n = std::min(length, msb::kMaxText);
    else
        n = ulsm::convert(h->text, to, msb::kMaxText, text, from, length, h->context);
    if (to && to == from)
        std::memmove(h->text, text, n);
    h->text[n] = '\0';
}

// The handle always ends up with a text, whatever its state. In state 2, product A, facility B and
// number 7 give "Message 7 not found;  product=A; facility=B" and a newline.
void fallback(lmshandle *h, uint32_t number)
{
    h->status = LMS_NOT_FOUND;
    h->attribute = 0;
    const char *tmpl = h->state == 1   ? "Message %3 not found; No message file for product=%1, facility=%2"
                       : h->state == 2 || h->state == 3 ? "Message %3 not found;  product=%1; facility=%2\n"
                                                        : "message %3 not found; message handle not initialized\n";
    std::string out;
    for (const char *p = tmpl; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (!p[1])
            break;
        // The character after the percent sign is used up even when it yields nothing, so a null
        // product or facility leaves an empty place.
        ++p;
        if (*p == '1' && h->product)
            out += h->product;
        else if (*p == '2' && h->facility)
            out += h->facility;
        else if (*p == '3')
            out += std::to_string(number);
    }
    if (out.size() > 122)
        out.resize(122);
    const ulsm::Charset *ascii = static_cast<const ulsm::Charset *>(h->ascii_charset);
    // A handle that was never opened or has been closed has no set stored, so it is looked up by
    // name.
    if (!ascii)
        ascii = ulsm::charset_by_name("US7ASCII");
    deliver(h, out.data(), out.size(), ascii);
}

// Delivers entry `k` of a block; false when its text lies outside the block.
bool deliver_entry(lmshandle *h, const Block &b, int k)
{
    const unsigned char *text;
    size_t length;
    // The attribute is stored only after the text has been checked, so a failed delivery changes
    // nothing in the handle.
    if (!text_of(b, k, &text, &length))
        return false;
    h->attribute = get16(b.entry(size_t(k)) + 2);
    deliver(h, reinterpret_cast<const char *>(text), length, static_cast<const ulsm::Charset *>(h->file_charset));
    return true;
}

// The first of `count` entries not below `number` (unused entries past the count are never
// looked at); -1 when none.
int first_not_below(const unsigned char *entries, size_t count, uint32_t number)
{
    // Index entries hold the highest number of each block, so the first one not below the number
    // names the one block that can hold it. For 10, 20, 30 the number 15 gives 1 and 31 gives -1.
    size_t lo = 0, hi = count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (get16(entries + 2 * mid) < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count ? int(lo) : -1;
}

uint16_t index_block_count(const lmshandle *h, uint32_t i)
{
    // All index blocks but the last are full; the last holds what remains of the data blocks.
    // try_file has checked that this remainder is at least one entry.
    return uint16_t(i + 1 == h->index_blocks ? h->data_blocks - msb::kIndexEntries * (h->index_blocks - 1)
                                             : msb::kIndexEntries);
}

// The data block (from 0) that holds `number`, through the index; -1 when it is absent.
long find_data_block(lmshandle *h, uint32_t number, unsigned char *scratch)
{
    if (h->cache) {
        if (uint32_t at = find_in_list(h, h->index_list, kIndexPred, number)) {
            move_to_head(h, &h->index_list, at, load32(h->cache + kIndexPred));
            Slot s{h->cache, at};
            int j = first_not_below(s.data(), s.count(), number);
            if (j < 0)
                return -1;
            // The ordinal counts from 1, so the entries of the earlier index blocks are (ordinal -
            // 1) times kIndexEntries.
            return long(msb::kIndexEntries) * (s.ordinal() - 1) + j;
        }
        // With the whole index in the cache a miss is final and the file need not be read.
        if (flags_of(h) & kAllIndexResident)
            return -1;
    }
    if (h->index_blocks == 0)
        return -1;
    const unsigned char *top;
    // An offset of 0 means that the buffer holds no copy of the top-level index, which then comes
    // from block 2.
    uint32_t copy = h->cache ? load32(h->cache + kTopCopy) : 0;
    if (copy) {
        top = h->cache + copy;
    } else {
        if (!read_block(h, 2, scratch))
            return -1;
        top = scratch;
    }
    int i = first_not_below(top, h->index_blocks, number);
    if (i < 0)
        return -1;
    // An index block covers the numbers above the previous block's highest up to its own. With
    // highest numbers 100 and 250, the second block is labelled 101 to 250.
    uint16_t first = uint16_t(i == 0 ? 0 : get16(top + 2 * (i - 1)) + 1);
    uint16_t last = get16(top + 2 * i);
    uint16_t count = index_block_count(h, uint32_t(i));
    unsigned char block[kBlock];
    if (!read_block(h, 3 + uint32_t(i), block))
        return -1;
    const unsigned char *entries = block;
    // The block is kept for later lookups when the cache has an index slot to give. Without one
    // the search below uses the local copy and the result is the same.
    if (uint32_t at = take_slot(h, &h->index_list, kIndexFree)) {
        Slot s{h->cache, at};
        std::memcpy(s.data(), block, 2 * size_t(count));
        s.label(first, last, count, uint16_t(i + 1));
        s.set_next(h->index_list);
        h->index_list = at;
        entries = s.data();
    }
    int j = first_not_below(entries, count, number);
    if (j < 0)
        return -1;
    // The result counts data blocks from 0 across all index blocks; look_up turns it into a block
    // of the file.
    return long(msb::kIndexEntries) * i + j;
}

bool look_up(lmshandle *h, uint32_t number)
{
    if (h->cache) {
        if (uint32_t at = find_in_list(h, h->data_list, kDataPred, number)) {
            Slot s{h->cache, at};
            // The size must match the kind of slot the buffer was carved into: 512 bytes, or the
            // 136 behind a small slot's head. The block's offsets are checked against it.
            Block b{s.data(), (flags_of(h) & kWholeBlocks) ? kBlock : kSmallSlot - kSlotHead};
            int k = find_entry(b, number);
            // The labels give a range, not a list. A number inside the range but not in the block
            // is absent, as no other block covers it.
            if (k < 0 || !deliver_entry(h, b, k))
                return false;
            // The stored predecessor is still right here, since nothing between has searched or
            // changed the data list.
            move_to_head(h, &h->data_list, at, load32(h->cache + kDataPred));
            return true;
        }
        // In state 3 all data blocks are in the cache and the file is closed, so a miss is final.
        if (h->state == 3)
            return false;
    }
    if (h->state != 2)
        return false;
    unsigned char scratch[kBlock];
    long k = find_data_block(h, number, scratch);
    if (k < 0 || uint32_t(k) >= h->data_blocks)
        return false;
    unsigned char block[kBlock];
    // Data blocks follow the header, the top-level index and the index blocks. With 2 index
    // blocks, data block 0 is block 5 of the file.
    if (!read_block(h, h->index_blocks + 3 + uint32_t(k), block))
        return false;
    Block b{block, kBlock};
    int e = find_entry(b, number);
    // A number that is not in the block returns before take_slot, so it pushes nothing out of the
    // cache.
    if (e < 0)
        return false;
    uint32_t at = take_slot(h, &h->data_list, kDataFree);
    // Without a cache, or without a data slot in it, the message is delivered straight from the
    // block just read.
    if (!at)
        return deliver_entry(h, b, e);
    Slot s{h->cache, at};
    if (flags_of(h) & kWholeBlocks) {
        std::memcpy(s.data(), block, kBlock);
        s.label(get16(b.entry(0)), get16(b.entry(size_t(b.count()) - 1)), b.count(), uint16_t(k + 1));
    } else {
        const unsigned char *text;
        size_t length;
        if (!text_of(b, e, &text, &length))
            return false;
        // A small slot keeps at most 122 bytes of the text, whatever the file holds.
        length = std::min<size_t>(length, kSmallTextRoom);
        unsigned char *d = s.data();
        // A tiny data block with one message, laid out so that find_entry and text_of read it like
        // a whole one. A text of 5 bytes starts at 14 and the closing entry says 19.
        put16(d, 1);
        put16(d + 2, uint16_t(number));
        put16(d + 4, get16(b.entry(size_t(e)) + 2));
        put16(d + 6, 14);
        put16(d + 8, 0);
        put16(d + 10, 0);
        put16(d + 12, uint16_t(14 + length));
        std::memcpy(d + 14, text, length);
        s.label(uint16_t(number), uint16_t(number), 1, uint16_t(k + 1));
    }
    s.set_next(h->data_list);
    h->data_list = at;
    // The message is delivered from the slot, not from the block read, so the first answer has the
    // same text, cut or not, as later ones from the cache.
    Block kept{s.data(), (flags_of(h) & kWholeBlocks) ? kBlock : kSmallSlot - kSlotHead};
    int again = find_entry(kept, number);
    return again >= 0 && deliver_entry(h, kept, again);
}

std::string decode_charset_name(const unsigned char *header)
{
    std::string name;
    for (size_t i = 0; i < msb::kCharsetNameRoom; ++i) {
        unsigned char c = header[i];
        // Either 0 or 39 ends the name. Values 1 to 38 stand for characters of kNameCode, counted
        // from 1, and higher values stand for themselves.
        if (c == 0 || c == 39)
            break;
        name += (c >= 1 && c <= 38) ? msb::kNameCode[c - 1] : char(c);
    }
    return name;
}

bool try_file(lmshandle *h, const std::string &name)
{
    if (name.size() >= 256)
        return false;
    int fd = ::open(local_path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char header[msb::kHeaderRead];
    struct stat st;
    // Only a regular file with a complete header is accepted. When any of these tests fails the
    // counts below are taken as 0 and the file is refused.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
    uint32_t type = ok ? msb::get32(header + msb::kTypeOffset) : 0;
    // The counts are widened to 64 bits so that the products and sums of the size check cannot
    // wrap. One index block and 10 data blocks need a file of 13 * 512 = 6656 bytes.
    uint64_t index_blocks = ok ? msb::get32(header + msb::kIndexCountOffset) : 0;
    uint64_t data_blocks = ok ? msb::get32(header + msb::kDataCountOffset) : 0;
    // The top-level index is one block; every index block but the last is full and the last
    // holds at least one entry; and the file holds every block the header counts.
    ok = ok && (type == 1 || type == 2) && index_blocks <= kBlock / 2 &&
         data_blocks <= msb::kIndexEntries * index_blocks &&
         (index_blocks == 0 || data_blocks > msb::kIndexEntries * (index_blocks - 1)) &&
         uint64_t(st.st_size) >= (2 + index_blocks + data_blocks) * kBlock;
    if (!ok) {
        ::close(fd);
        return false;
    }
    // The handle is changed only once all checks have passed, so open_in can try another name
    // after a failure. From here the descriptor belongs to the handle.
    h->file = fd;
    h->index_blocks = uint32_t(index_blocks);
    h->data_blocks = uint32_t(data_blocks);
    h->file_charset = ulsm::charset_by_name(decode_charset_name(header).c_str());
    return true;
}

std::string file_name(const std::string &directory, const char *facility, const lxhnd *language, lxctx *context)
{
    char abbreviation[100];
    lxhlinfo(language, 61, abbreviation, sizeof abbreviation, context);
    // At most 5 characters of the facility and 3 of the language go into the name: ABCDEFG and
    // "us" give ABCDEus.MSB. When the language has no abbreviation an asterisk takes its place.
    std::string lang = std::strcmp(abbreviation, "<language>") == 0 ? "*" : std::string(abbreviation).substr(0, 3);
    return directory + std::string(facility ? facility : "").substr(0, 5) + lang + ".MSB";
}

lmshandle *open_in(lmshandle *h, const std::string &directory, const char *product, const char *facility,
                   const lxhnd *language, lxctx *context, uint32_t *required_size)
{
    if (!h)
        return nullptr;
    std::memset(h, 0, sizeof *h);
    // 0 is a valid descriptor, so the cleared handle needs -1 to mean that no file is open.
    h->file = -1;
    // The product, facility and context pointers are kept, not copied. They must stay valid while
    // the handle is used, as fallback reads both names later.
    h->product = product;
    h->facility = facility;
    h->context = context;
    h->client_charset = ulsm::charset_of(language);
    h->ascii_charset = ulsm::charset_by_name("US7ASCII");
    bool opened = language && try_file(h, file_name(directory, facility, language, context));
    lxhnd american;
    // The caller's language goes first and the American file second, so messages come out in
    // English when there is no translated file.
    if (!opened) {
        static const char kAmerican[] = "AMERICAN_AMERICA.US7ASCII";
        if (lxhlntoid(kAmerican, sizeof kAmerican - 1, &american, context))
            opened = try_file(h, file_name(directory, facility, &american, context));
    }
    // A missing file still gives a usable handle: in state 1 each request is answered with the
    // text that names the product and facility.
    if (!opened) {
        h->state = 1;
        h->status = LMS_NO_FILE;
        h->file_charset = ulsm::charset_of(&american);
        if (required_size)
            *required_size = 0;
        return h;
    }
    h->state = 2;
    if (required_size)
        *required_size = kHeadSize + kWholeSlot * h->data_blocks;
    // The size reported is the head and a whole slot for each data block, enough for lmsacbn to
    // preload them all: 10 blocks ask for 32 + 5240 = 5272 bytes.
    return h;
}

std::string variable(const char *name)
{
    char value[257];
    int32_t n = slctbev(nullptr, name, uint32_t(std::strlen(name)), value, sizeof value - 1, 0);
    // An unset and an empty variable look the same to the callers: both give an empty string.
    return n > 0 ? std::string(value, size_t(n)) : std::string();
}

// The buffer stays the caller's and is not freed. The lists go with it, since their offsets mean
// nothing without the buffer; lookups then read the file each time.
void drop_cache(lmshandle *h)
{
    h->cache = nullptr;
    h->data_list = 0;
    h->index_list = 0;
}

// Chains slots of `slot` bytes from `from` up to `end` onto the list in head field `field`.
uint32_t chain(unsigned char *cache, uint32_t field, uint32_t from, uint32_t end, uint32_t slot, uint32_t most)
{
    uint32_t made = 0;
    // Each slot is pushed on the front, so the last one made heads the list. From 32 to 1100 in
    // slots of 524 this makes two, at 32 and 556, and returns 1080.
    for (uint32_t at = from; at + slot <= end && made < most; at += slot, ++made) {
        Slot s{cache, at};
        s.label(1, 0, 0, 0);
        s.set_next(load32(cache + field));
        store32(cache + field, at);
    }
    return from + made * slot;
}

}  // namespace

extern "C" {

lmshandle *lmsaid(lmshandle *handle, const char *directory, const char *product, const char *facility, void *,
                  const lxhnd *language, lxctx *context, uint32_t *required_size)
{
    std::string dir = directory ? directory : "";
    // An empty directory stays empty, so the file is sought under its bare name.
    if (!dir.empty() && !ends_in_separator(dir))
        dir += '\\';
    return open_in(handle, dir, product, facility, language, context, required_size);
}

lmshandle *lmsaip(lmshandle *handle, const char *product, const char *facility, void *, const lxhnd *language,
                  lxctx *context, uint32_t *required_size)
{
    // The directory is sought in order: the variable named by the product, then UTILITY_MSG, then
    // the home directory with QUENDAL_DBS or DBS behind it. The first that is not empty wins.
    std::string dir = product ? variable(product) : "";
    if (dir.empty())
        dir = variable("UTILITY_MSG");
    if (dir.empty()) {
        std::string home = variable("QUENDAL_HOME");
        if (home.empty()) {
            int32_t platform = ulsm_platform();
            home = platform == 2 ? "\\ZQNNT\\" : platform == 0 ? "\\ZQNWIN\\" : "\\ZQNxx\\";
        } else if (!ends_in_separator(home)) {
            home += '\\';
        }
        std::string dbs = variable("QUENDAL_DBS");
        dir = home + (dbs.empty() ? "DBS\\" : dbs);
    }
    if (!ends_in_separator(dir))
        dir += '\\';
    return open_in(handle, dir, product, facility, language, context, required_size);
}

// Prepares a buffer and must run before lmsacbn, which reads the flags and the size left here.
// After clearing, all lists are empty; mode 1 chooses small slots and any other mode whole ones.
void lmsacin(void *buffer, uint32_t size, int mode)
{
    if (!buffer)
        return;
    auto *b = static_cast<unsigned char *>(buffer);
    if (size < kHeadSize) {
        b[kFlags] = LMS_CACHE_TOO_SMALL;
        return;
    }
    std::memset(b, 0, size);
    store32(b + kSize, size);
    if (mode != 1)
        b[kFlags] = kWholeBlocks;
}

void lmsacbn(lmshandle *h, void *buffer, int preload)
{
    // Only a handle with an open file can take a cache; in any other state the call does nothing.
    if (!h || h->state != 2 || !buffer)
        return;
    auto *c = static_cast<unsigned char *>(buffer);
    if (c[kFlags] == LMS_CACHE_TOO_SMALL || load32(c + kSize) < kHeadSize)
        return;
    h->cache = c;
    const uint64_t room = load32(c + kSize) - kHeadSize;
    const uint32_t end = load32(c + kSize);
    const uint32_t I = h->index_blocks, D = h->data_blocks;
    uint32_t next = kHeadSize;
    bool p = preload != 0;
    if (p)
        c[kFlags] |= kWholeBlocks;
    // When all data blocks fit, no room is spent on the index: once they are loaded, look_up
    // answers from the data slots alone.
    if (!(p && uint64_t(kWholeSlot) * D <= room)) {
        // Not even the top-level index fits, so the buffer falls back to small slots for single
        // messages and nothing is preloaded.
        if (2 * uint64_t(I) > room) {
            c[kFlags] &= uint8_t(~kWholeBlocks);
            p = false;
        } else if (I > 0) {
            unsigned char top[kBlock];
            if (!read_block(h, 2, top)) {
                drop_cache(h);
                return;
            }
            put16(c + kTopEntries, uint16_t(I));
            // The last index block needs a slot only for the entries it has. When kIndexEntries is
            // 256 this is 12 + 2n rounded up to a multiple of four: 44 entries take 100 bytes, 256
            // take the full 524.
            int64_t last_room = (2 * (int64_t(D) - int64_t(msb::kIndexEntries) * I) + 527) & ~int64_t(3);
            int64_t all = int64_t(kWholeSlot) * (I - 1) + last_room;
            if (all <= int64_t(room)) {
                // This flag also keeps find_data_block from reusing these slots for other blocks,
                // which matters as the last one may be shorter than a block.
                c[kFlags] |= kAllIndexResident;
                uint32_t tail = 0;
                for (uint32_t i = 0; i < I; ++i) {
                    Slot s{c, next};
                    uint16_t count = index_block_count(h, i);
                    unsigned char block[kBlock];
                    if (!read_block(h, 3 + i, block)) {
                        drop_cache(h);
                        return;
                    }
                    std::memcpy(s.data(), block, 2 * size_t(count));
                    s.label(uint16_t(i == 0 ? 0 : get16(top + 2 * (i - 1)) + 1), get16(top + 2 * i), count,
                            uint16_t(i + 1));
                    s.set_next(0);
                    // Slots are added at the tail, so the list starts in the file's order.
                    if (tail)
                        Slot{c, tail}.set_next(next);
                    else
                        h->index_list = next;
                    tail = next;
                    next += i + 1 < I ? kWholeSlot : uint32_t(last_room);
                }
            } else {
                store32(c + kTopCopy, next);
                std::memcpy(c + next, top, 2 * size_t(I));
                // Rounded up to a multiple of four: 3 entries take 8 bytes. What follows becomes
                // index slots, at most one for each index block.
                next += (2 * I + 3) & ~3u;
                next = chain(c, kIndexFree, next, end, kWholeSlot, I);
            }
        }
    }
    uint32_t slot = (c[kFlags] & kWholeBlocks) ? kWholeSlot : kSmallSlot;
    // When the index has left no room for even one whole slot, small ones are used, and the flag
    // is cleared so that look_up reads them with the right size.
    if (slot == kWholeSlot && next + kWholeSlot > end) {
        c[kFlags] &= uint8_t(~kWholeBlocks);
        slot = kSmallSlot;
    }
    chain(c, kDataFree, next, end, slot, UINT32_MAX);
    if (!p || !(c[kFlags] & kWholeBlocks))
        return;
    uint32_t read = 0;
    // Preloading stops when the free slots run out. The remaining blocks are then read on demand,
    // as the state stays 2 and the file stays open.
    for (; read < D; ++read) {
        uint32_t at = load32(c + kDataFree);
        if (!at)
            break;
        Slot s{c, at};
        if (!read_block(h, I + 3 + read, s.data())) {
            drop_cache(h);
            return;
        }
        store32(c + kDataFree, s.next());
        Block b{s.data(), kBlock};
        if (b.sound() && b.count() > 0)
            s.label(get16(b.entry(0)), get16(b.entry(size_t(b.count()) - 1)), b.count(), uint16_t(read + 1));
        else
            s.label(1, 0, 0, uint16_t(read + 1));
        s.set_next(h->data_list);
        h->data_list = at;
    }
    // Every data block is in memory, so the file is closed and state 3 tells look_up never to read
    // it again.
    if (read == D) {
        ::close(h->file);
        h->file = -1;
        h->state = 3;
    }
}

const char *lmsagbf(lmshandle *h, uint32_t number, char *destination, size_t length)
{
    if (!h)
        return nullptr;
    h->status = LMS_FOUND;
    // Numbers in the file have 16 bits, so a larger one cannot be there and must not reach the
    // search. Whatever fails, fallback replaces the found status and supplies a text.
    if (number > 0xFFFF || (h->state != 2 && h->state != 3) || !look_up(h, number))
        fallback(h, number);
    if (destination && length > 0) {
        // The copy takes at most 121 bytes and a terminator, however large the destination is; a
        // length of 10 gives 9 bytes of text.
        size_t n = std::min(std::strlen(h->text), std::min<size_t>(length, 122) - 1);
        std::memcpy(destination, h->text, n);
        destination[n] = '\0';
    }
    // The text belongs to the handle and is overwritten by the next request.
    return h->text;
}

int32_t lmsatrm(lmshandle *h)
{
    if (!h)
        return 0;
    if ((h->state == 2 || h->state == 3) && h->cache) {
        // The heads of the used lists are in the handle, which is about to be cleared. Each list
        // is therefore put whole in front of the buffer's own free list, its tail linked first.
        for (auto [list, free_field] : {std::pair{h->data_list, kDataFree}, std::pair{h->index_list, kIndexFree}}) {
            if (!list)
                continue;
            uint32_t at = list;
            while (Slot{h->cache, at}.next())
                at = Slot{h->cache, at}.next();
            Slot{h->cache, at}.set_next(load32(h->cache + free_field));
            store32(h->cache + free_field, list);
        }
    }
    // In state 3 lmsacbn has already closed the file.
    if (h->file >= 0 && h->state == 2)
        ::close(h->file);
    // The cleared handle is in state 0, so a later request gets the text saying that the handle is
    // not initialized.
    std::memset(h, 0, sizeof *h);
    h->file = -1;
    return 0;
}

}  // extern "C"
