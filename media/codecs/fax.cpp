// The bilevel fax codecs: Modified Huffman (HFG3: one-dimensional rows, byte aligned, no
// EOL), Group 3 one-dimensional (FXG3: EOL before the first row and after every row) and
// Group 4 (FXG4: two-dimensional against the previous row, EOFB at the end).
//
// Rows are (width + 7) / 8 bytes, most significant bit first, 1 white and 0 black. Both
// directions work on lists of changing elements: the positions where the colour changes,
// starting from white, followed by sentinels at the row width. Decoding looks codes up in
// tables indexed by the next 13 bits (runs) or 7 bits (two-dimensional modes).
#include "codec_internal.h"

#include <algorithm>
#include <cstring>

namespace mmcodec {

namespace {

// Turns bilevel rows into fax codes and back, with lists of colour changes as the middle form.
// Decompression reads codes through BitReader and the lookup tables into a ChangeList, which
// render() paints. Compression runs find_changes() on each row and lets encode_1d() or encode_2d()
// write codes through BitWriter. Group 4 also needs the previous row's list, so the two lists swap
// after each row. A code is held right-aligned with its length, because leading zeros count.
struct Code {
    uint8_t bits;
    uint16_t code;
};

// ITU-T T.4 terminating codes (runs 0 to 63) and make-up codes (64 to 1728) per colour,
// and the extended make-up codes (1792 to 2560) shared by both.
const Code kWhiteTerm[64] = {
    {8, 0x35}, {6, 0x7},  {4, 0x7},  {4, 0x8},  {4, 0xB},  {4, 0xC},  {4, 0xE},  {4, 0xF},  {5, 0x13}, {5, 0x14},
    {5, 0x7},  {5, 0x8},  {6, 0x8},  {6, 0x3},  {6, 0x34}, {6, 0x35}, {6, 0x2A}, {6, 0x2B}, {7, 0x27}, {7, 0xC},
    {7, 0x8},  {7, 0x17}, {7, 0x3},  {7, 0x4},  {7, 0x28}, {7, 0x2B}, {7, 0x13}, {7, 0x24}, {7, 0x18}, {8, 0x2},
    {8, 0x3},  {8, 0x1A}, {8, 0x1B}, {8, 0x12}, {8, 0x13}, {8, 0x14}, {8, 0x15}, {8, 0x16}, {8, 0x17}, {8, 0x28},
    {8, 0x29}, {8, 0x2A}, {8, 0x2B}, {8, 0x2C}, {8, 0x2D}, {8, 0x4},  {8, 0x5},  {8, 0xA},  {8, 0xB},  {8, 0x52},
    {8, 0x53}, {8, 0x54}, {8, 0x55}, {8, 0x24}, {8, 0x25}, {8, 0x58}, {8, 0x59}, {8, 0x5A}, {8, 0x5B}, {8, 0x4A},
    {8, 0x4B}, {8, 0x32}, {8, 0x33}, {8, 0x34}};
// Entry m stands for a run of (m + 1) * 64, so the first is 64 and the last 27 * 64 = 1728.
const Code kWhiteMakeup[27] = {{5, 0x1B}, {5, 0x12}, {6, 0x17}, {7, 0x37}, {8, 0x36}, {8, 0x37}, {8, 0x64},
                               {8, 0x65}, {8, 0x68}, {8, 0x67}, {9, 0xCC}, {9, 0xCD}, {9, 0xD2}, {9, 0xD3},
                               {9, 0xD4}, {9, 0xD5}, {9, 0xD6}, {9, 0xD7}, {9, 0xD8}, {9, 0xD9}, {9, 0xDA},
                               {9, 0xDB}, {9, 0x98}, {9, 0x99}, {9, 0x9A}, {6, 0x18}, {9, 0x9B}};
const Code kBlackTerm[64] = {
    {10, 0x37}, {3, 0x2},   {2, 0x3},   {2, 0x2},   {3, 0x3},   {4, 0x3},   {4, 0x2},   {5, 0x3},   {6, 0x5},
    {6, 0x4},   {7, 0x4},   {7, 0x5},   {7, 0x7},   {8, 0x4},   {8, 0x7},   {9, 0x18},  {10, 0x17}, {10, 0x18},
    {10, 0x8},  {11, 0x67}, {11, 0x68}, {11, 0x6C}, {11, 0x37}, {11, 0x28}, {11, 0x17}, {11, 0x18}, {12, 0xCA},
    {12, 0xCB}, {12, 0xCC}, {12, 0xCD}, {12, 0x68}, {12, 0x69}, {12, 0x6A}, {12, 0x6B}, {12, 0xD2}, {12, 0xD3},
    {12, 0xD4}, {12, 0xD5}, {12, 0xD6}, {12, 0xD7}, {12, 0x6C}, {12, 0x6D}, {12, 0xDA}, {12, 0xDB}, {12, 0x54},
    {12, 0x55}, {12, 0x56}, {12, 0x57}, {12, 0x64}, {12, 0x65}, {12, 0x52}, {12, 0x53}, {12, 0x24}, {12, 0x37},
    {12, 0x38}, {12, 0x27}, {12, 0x28}, {12, 0x58}, {12, 0x59}, {12, 0x2B}, {12, 0x2C}, {12, 0x5A}, {12, 0x66},
    {12, 0x67}};
const Code kBlackMakeup[27] = {{10, 0xF},  {12, 0xC8}, {12, 0xC9}, {12, 0x5B}, {12, 0x33}, {12, 0x34}, {12, 0x35},
                               {13, 0x6C}, {13, 0x6D}, {13, 0x4A}, {13, 0x4B}, {13, 0x4C}, {13, 0x4D}, {13, 0x72},
                               {13, 0x73}, {13, 0x74}, {13, 0x75}, {13, 0x76}, {13, 0x77}, {13, 0x52}, {13, 0x53},
                               {13, 0x54}, {13, 0x55}, {13, 0x5A}, {13, 0x5B}, {13, 0x64}, {13, 0x65}};
// Entry m stands for 1792 + m * 64, ending at 2560 for m = 12.
const Code kExtendedMakeup[13] = {{11, 0x8},  {11, 0xC},  {11, 0xD},  {12, 0x12}, {12, 0x13}, {12, 0x14}, {12, 0x15},
                                  {12, 0x16}, {12, 0x17}, {12, 0x1C}, {12, 0x1D}, {12, 0x1E}, {12, 0x1F}};
constexpr Code kEol = {12, 0x001};

// The order is shared with kModeCodes here and kOffset in decode_2d_row, which are both indexed by
// these values. Change them together.
enum Mode : uint8_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kBadMode };
const Code kModeCodes[9] = {{4, 0x1}, {3, 0x1}, {1, 0x1}, {3, 0x3}, {6, 0x3}, {7, 0x3}, {3, 0x2}, {6, 0x2}, {7, 0x2}};

constexpr int kRunBits = 13;
// Both markers are negative, so read_run can tell them from real runs with a single test.
constexpr int16_t kRunEol = -1;
constexpr int16_t kRunInvalid = -2;

struct RunEntry {
    int16_t run;
    uint8_t bits;
};
struct ModeEntry {
    uint8_t mode;
    uint8_t bits;
};

// Each code fills every slot whose leading bits equal it, so one lookup finds both value and
// length. White run 2 is the 4-bit code 0x7: the shift is 9, and the 512 slots from 3584 to 4095
// all give run 2 with 4 bits to skip.
struct Tables {
    RunEntry run[2][1 << kRunBits]; // [0] white, [1] black
    ModeEntry mode[128];
    Tables()
    {
        // Patterns that no code claims keep this marker and are reported as invalid.
        for (auto &colour : run)
            for (auto &e : colour)
                e = RunEntry{kRunInvalid, 0};
        auto put = [this](int colour, Code c, int16_t value) {
            int shift = kRunBits - c.bits;
            for (uint32_t i = 0; i < (1u << shift); ++i)
                run[colour][(uint32_t(c.code) << shift) | i] = RunEntry{value, c.bits};
        };
        for (int r = 0; r < 64; ++r) {
            put(0, kWhiteTerm[r], int16_t(r));
            put(1, kBlackTerm[r], int16_t(r));
        }
        for (int m = 0; m < 27; ++m) {
            put(0, kWhiteMakeup[m], int16_t((m + 1) * 64));
            put(1, kBlackMakeup[m], int16_t((m + 1) * 64));
        }
        for (int m = 0; m < 13; ++m) {
            put(0, kExtendedMakeup[m], int16_t(1792 + m * 64));
            put(1, kExtendedMakeup[m], int16_t(1792 + m * 64));
        }
        put(0, kEol, kRunEol);
        put(1, kEol, kRunEol);
        // 0000000 and 0000001 match no mode and stay bad. An end-of-line code met where a mode is
        // expected therefore fails the row.
        for (auto &e : mode)
            e = ModeEntry{kBadMode, 7};
        for (uint8_t m = 0; m < 9; ++m) {
            int shift = 7 - kModeCodes[m].bits;
            for (uint32_t i = 0; i < (1u << shift); ++i)
                mode[(uint32_t(kModeCodes[m].code) << shift) | i] = ModeEntry{m, kModeCodes[m].bits};
        }
    }
};

// Built once, on first use. The language makes this initialisation safe when threads race to it.
const Tables &tables()
{
    static const Tables t;
    return t;
}

// Most-significant-bit-first reader that reads zero bits past the end of its input.
class BitReader {
public:
    BitReader(const uint8_t *data, uint32_t size) : start_(data), p_(data), end_(data + size), total_(uint64_t(size) * 8) {}
    // Leaves at least 33 valid bits at the top of acc_, enough for a 13-bit lookup or the 32-bit
    // peek in take_eol. Call it before peeking or skipping, as neither checks how many bits are
    // held.
    void fill()
    {
        if (bits_ > 32)
            return;
        if (end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            w = __builtin_bswap64(w);
            // Takes as many whole bytes as fit. With 20 bits held, take is 5: the 40 new bits are
            // shifted to sit right below the 20, and bits_ becomes 60.
            int take = (64 - bits_) >> 3;
            acc_ |= (w >> (64 - take * 8)) << (64 - bits_ - take * 8);
            p_ += take;
            bits_ += take * 8;
            return;
        }
        // Fewer than 8 bytes remain, so an 8-byte load would read past the end. Bytes go in
        // singly, and zeros made up after the end are counted in past_ to keep consumed() exact.
        while (bits_ <= 56) {
            uint64_t b = 0;
            if (p_ < end_)
                b = *p_++;
            else
                past_ += 8;
            acc_ |= b << (56 - bits_);
            bits_ += 8;
        }
    }
    // n must be 1 to 32. A shift by 64 for n = 0 would be undefined.
    uint32_t peek(int n) const { return uint32_t(acc_ >> (64 - n)); }
    void skip(int n)
    {
        acc_ <<= n;
        bits_ -= n;
    }
    // Bits fetched, plus zeros made up, minus bits still waiting. After 8 bytes fetched with 60
    // bits waiting, 4 are consumed.
    uint64_t consumed() const { return uint64_t(p_ - start_) * 8 + past_ - uint64_t(bits_); }
    bool exhausted() const { return consumed() >= total_; }
    void align()
    {
        fill();
        // At 13 bits consumed this skips 3 to reach 16. The outer modulo turns 8 into 0 when
        // already on a boundary.
        skip(int((8 - consumed() % 8) % 8));
    }
    // Takes an EOL with any zero fill bits before it; false (nothing taken) when the next
    // bits are not one.
    bool take_eol()
    {
        fill();
        // The zero test is needed because __builtin_clzll is undefined for 0.
        int lead = acc_ == 0 ? 64 : __builtin_clzll(acc_);
        // An end-of-line code starts with eleven zeros, so fewer means ordinary data follows.
        if (lead < 11)
            return false;
        // Fill can be longer than the accumulator holds, so all-zero stretches go 32 bits at a
        // time until the closing 1 turns up.
        while (!exhausted()) {
            fill();
            uint32_t top = peek(32);
            if (top == 0) {
                skip(32);
                continue;
            }
            skip(__builtin_clz(top) + 1);
            return !(consumed() > total_);
        }
        return false;
    }

private:
    const uint8_t *start_;
    const uint8_t *p_;
    const uint8_t *end_;
    uint64_t total_;
    uint64_t acc_ = 0;
    uint64_t past_ = 0; // zero bits fed after the end
    int bits_ = 0;
};

// Reads one run of a colour (make-up codes then a terminating code); the run length, or
// kRunInvalid / kRunEol.
inline __attribute__((always_inline)) int read_run(BitReader &in, int colour)
{
    const auto &table = tables().run[colour];
    int total = 0;
    for (;;) {
        in.fill();
        RunEntry e = table[in.peek(kRunBits)];
        // The offending code is not skipped, so the reader still stands in front of it.
        if (e.run < 0)
            return e.run;
        in.skip(e.bits);
        total += e.run;
        // Values below 64 are terminating codes and end the run. A white run of 100 arrives as
        // make-up 64, then terminating 36.
        if (e.run < 64)
            return total;
        // Stops an endless chain of make-up codes before total could overflow.
        if (total > (1 << 24))
            return kRunInvalid;
    }
}

// Clears pixels a up to but not including b. For a = 3 and b = 6, head is 0x1F and tail 0xFC, and
// their overlap 0x1C clears bits 3, 4 and 5.
inline __attribute__((always_inline)) void clear_span(uint8_t *row, uint32_t a, uint32_t b)
{
    // Also keeps b - 1 from wrapping when b is 0.
    if (a >= b)
        return;
    uint32_t fa = a >> 3, lb = (b - 1) >> 3;
    uint8_t head = uint8_t(0xFF >> (a & 7));
    uint8_t tail = uint8_t(0xFF << (7 - ((b - 1) & 7)));
    if (fa == lb) {
        row[fa] &= uint8_t(~(head & tail));
        return;
    }
    row[fa] &= uint8_t(~head);
    if (lb > fa + 1)
        std::memset(row + fa + 1, 0, lb - fa - 1);
    row[lb] &= uint8_t(~tail);
}

// Paints a row from its changing elements: white everywhere, black between each odd pair.
void render(uint8_t *row, uint32_t stride, uint32_t width, const uint32_t *changes, uint32_t count)
{
    std::memset(row, 0xFF, stride);
    for (uint32_t i = 0; i + 1 < count; i += 2)
        clear_span(row, changes[i], changes[i + 1]);
    // An odd count means the last change went to black with no change back, so black runs to the
    // right edge. Padding bits past width stay 1.
    if (count & 1)
        clear_span(row, changes[count - 1], width);
}

// The changing elements of one row, in words the caller lends (change_words of them).
class ChangeList {
public:
    static size_t change_words(uint32_t width) { return size_t(width) * 2 + 16; }
    ChangeList(uint32_t width, uint32_t *words) : width_(width), v_(words), capacity_(change_words(width)) {}
    // Refuses while room for four more words is still left, so seal() can write its sentinels
    // without a check of its own. Positions beyond the row are pulled back to width.
    bool push(uint32_t x)
    {
        if (n_ + 4 >= capacity_)
            return false;
        v_[n_++] = std::min(x, width_);
        return true;
    }
    void clear() { n_ = 0; }
    // Appends the sentinels that the reference-line search runs into.
    void seal()
    {
        // n_ is not raised, so size() and the code that paints or encodes runs do not see the
        // sentinels.
        for (int i = 0; i < 4; ++i)
            v_[n_ + i] = width_;
    }
    uint32_t *data() { return v_; }
    uint32_t size() const { return n_; }
    // Exchanges pointers and lengths only. width_ and capacity_ stay put, so both lists must have
    // been made for the same width.
    void swap(ChangeList &o)
    {
        std::swap(v_, o.v_);
        std::swap(n_, o.n_);
    }

private:
    uint32_t width_;
    uint32_t *v_;
    size_t capacity_;
    uint32_t n_ = 0;
};

// The reference and current rows' change lists in the codec scratch words, which stay at
// their high-water size from call to call.
struct ChangeLists {
    // One scratch block is split in two, the first half for ref and the second for cur. Callers
    // test words for null before touching either list.
    ChangeLists(ut_context *context, uint32_t width)
        : words(codec_scratch(context, 2 * ChangeList::change_words(width))),
          ref(width, words), cur(width, words ? words + ChangeList::change_words(width) : nullptr)
    {
    }
    // Declared before the lists because members are initialised in declaration order and both
    // lists take their memory from words.
    uint32_t *words;
    ChangeList ref, cur;
};

// One-dimensional row: alternate white and black runs until the row is covered.
int decode_1d(BitReader &in, ChangeList &cur, uint32_t width)
{
    // A row starts with white, so one that begins black opens with a white run of 0. Runs 0, 3, 5
    // at width 8 give changes 0, 3, 8, which paints pixels 0 to 2 black.
    uint32_t x = 0;
    int colour = 0;
    while (x < width) {
        int run = read_run(in, colour);
        // An early end-of-line code is negative too, so a row cut short counts as damaged.
        if (run < 0)
            return MM_DAMAGED;
        x = std::min<uint32_t>(x + uint32_t(run), width);
        if (!cur.push(x))
            return MM_BAD_DATA;
        colour ^= 1;
    }
    return MM_OK;
}

// Two-dimensional row against the reference line's changing elements (sealed). b1 is kept
// as an index into the reference line whose parity matches the colour at a0 (even: a change
// to black), so after each mode it moves on by whole pairs and steps back only for VL.
inline __attribute__((always_inline)) int decode_2d_row(BitReader &in, const uint32_t *ref, ChangeList &cur,
                                                        uint32_t width)
{
    const ModeEntry *modes = tables().mode;
    // Starts left of the first pixel, so a reference change at column 0 still counts as lying to
    // its right.
    int64_t a0 = -1;
    int colour = 0;
    uint32_t i = 0;
    while (a0 < int64_t(width)) {
        // The sentinels equal width and a0 is below width here, so the search stops on them at the
        // latest.
        while (int64_t(ref[i]) <= a0)
            i += 2;
        uint32_t b1 = ref[i], b2 = ref[i + 1];
        in.fill();
        if (in.peek(1)) {
            // V0, the commonest mode by far (a single 1 bit), taken by a branch that predicts
            // well: a1 is b1 itself, and as no earlier change lies right of it the candidate
            // moves forward.
            in.skip(1);
            if (!cur.push(b1))
                return MM_BAD_DATA;
            a0 = b1;
            colour ^= 1;
            ++i;
            continue;
        }
        ModeEntry m = modes[in.peek(7)];
        if (m.mode == kBadMode)
            return MM_BAD_DATA;
        in.skip(m.bits);
        uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
        switch (m.mode) {
        // The run goes on past b2: no change is recorded and the colour stays. The next mode
        // continues from there.
        case kPass:
            a0 = b2;
            i += 2;
            break;
        // Carries two whole runs, the current colour first and then the other. After both, the
        // colour is what it was, so it is not flipped.
        case kHorizontal: {
            int r1 = read_run(in, colour);
            if (r1 < 0)
                return MM_DAMAGED;
            int r2 = read_run(in, colour ^ 1);
            if (r2 < 0)
                return MM_DAMAGED;
            // Added in 64 bits and cut to width, so an overlong run ends at the right edge.
            uint32_t a1 = std::min<uint64_t>(uint64_t(start) + uint32_t(r1), width);
            uint32_t a2 = std::min<uint64_t>(uint64_t(a1) + uint32_t(r2), width);
            if (!cur.push(a1) || !cur.push(a2))
                return MM_BAD_DATA;
            a0 = a2;
            break;
        }
        default: {
            // Indexed by mode, with fillers for the two modes handled above. With b1 = 10, kVR2
            // gives a1 = 12. The clamp stops damaged data from moving left of a0 or past the row.
            static const int kOffset[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
            int64_t a1 = std::clamp<int64_t>(int64_t(b1) + kOffset[m.mode], start, width);
            if (!cur.push(uint32_t(a1)))
                return MM_BAD_DATA;
            a0 = a1;
            colour ^= 1;
            // The colour flipped, so the candidate moves by one: back when the previous
            // change still lies right of a0, else forward.
            if (i > 0 && int64_t(ref[i - 1]) > a0)
                --i;
            else
                ++i;
            break;
        }
        }
    }
    return MM_OK;
}

int decode_2d(BitReader &reader, const uint32_t *ref, ChangeList &cur, uint32_t width)
{
    // A local copy keeps the bit reader in registers for the length of the row.
    BitReader in = reader;
    int status = decode_2d_row(in, ref, cur, width);
    reader = in;
    return status;
}

// Most-significant-bit-first writer into a bounded row buffer.
class BitWriter {
public:
    // limit is the number of bytes allowed per row, counted from start_row(), not a cap on the
    // whole output.
    explicit BitWriter(size_t limit) : limit_(limit) { out.reserve(limit + 8); }
    bool put(Code c) { return put(c.code, c.bits); }
    bool put(uint32_t code, int bits)
    {
        // At most 7 bits are left over between calls, so the next code always fits. Bits already
        // written stay above them and are cut off by the cast to a byte.
        acc_ = (acc_ << bits) | code;
        bits_ += bits;
        while (bits_ >= 8) {
            bits_ -= 8;
            out.push_back(uint8_t(acc_ >> bits_));
        }
        // False means the row has outgrown its limit. The bytes were appended all the same, so the
        // caller has to give up.
        return out.size() - row_start_ <= limit_;
    }
    void start_row() { row_start_ = out.size(); }
    void pad()
    {
        // Fills up with zero bits: 3 pending bits get 5 more, and none are added on a boundary.
        if (bits_ > 0)
            put(0, 8 - bits_);
    }
    std::vector<uint8_t> out;

private:
    size_t limit_;
    size_t row_start_ = 0;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

// Ends with a terminating code even when it is 0, since the decoder reads on until it sees one.
// White 5200 becomes 2560 twice, leaving 80, then make-up 64 and terminating 16.
bool put_run(BitWriter &w, int colour, uint32_t run)
{
    const Code *term = colour ? kBlackTerm : kWhiteTerm;
    const Code *makeup = colour ? kBlackMakeup : kWhiteMakeup;
    bool ok = true;
    while (run >= 2560) {
        // The put stands before && ok so that it still runs after an earlier failure.
        ok = w.put(kExtendedMakeup[12]) && ok;
        run -= 2560;
    }
    if (run >= 64) {
        uint32_t m = run / 64;
        // After the loop run is below 2560, so m is at most 39. From m = 28, a run of 1792, the
        // shared extended codes take over.
        ok = w.put(m <= 27 ? makeup[m - 1] : kExtendedMakeup[m - 28]) && ok;
        run %= 64;
    }
    return w.put(term[run]) && ok;
}

// Changing elements of a row of pixels (1 white, 0 black), sealed with sentinels.
void find_changes(const uint8_t *row, uint32_t width, ChangeList &out)
{
    out.clear();
    uint32_t x = 0;
    int colour = 0;
    // Records at most one change per pixel, which always fits in the list's width * 2 + 16 words,
    // so the result of push needs no test.
    while (x < width) {
        // Skip whole bytes of the current colour.
        uint8_t same = colour ? 0x00 : 0xFF;
        while ((x & 7) == 0 && x + 8 <= width && row[x >> 3] == same)
            x += 8;
        // Skipping whole bytes can land exactly on width, where no pixel is left to read.
        if (x >= width)
            break;
        int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (bit == colour) {
            // A white pixel is bit 1 (colour 0), a black pixel bit 0 (colour 1): a change.
            out.push(x);
            colour ^= 1;
        }
        ++x;
    }
    out.seal();
}

bool encode_1d(BitWriter &w, const uint32_t *changes, uint32_t count, uint32_t width)
{
    uint32_t x = 0;
    int colour = 0;
    bool ok = true;
    // Goes one step past the last change to write the run up to the right edge. Changes 3 and 6 at
    // width 8 give white 3, black 3, white 2.
    for (uint32_t i = 0; i <= count; ++i) {
        uint32_t next = i < count ? changes[i] : width;
        ok = put_run(w, colour, next - x) && ok;
        x = next;
        colour ^= 1;
        if (x >= width)
            break;
    }
    return ok;
}

// Mirrors decode_2d_row: both must choose a0, b1 and b2 alike, or the row decodes differently.
bool encode_2d(BitWriter &w, const uint32_t *ref, const uint32_t *cur, uint32_t width)
{
    int64_t a0 = -1;
    int colour = 0;
    uint32_t i = 0, j = 0;
    bool ok = true;
    while (a0 < int64_t(width)) {
        while (int64_t(cur[j]) <= a0)
            ++j;
        uint32_t a1 = cur[j];
        // a0 may have landed left of reference changes already passed, so the index first steps
        // back, then forward to the first change right of a0.
        while (i > 0 && int64_t(ref[i - 1]) > a0)
            --i;
        while (int64_t(ref[i]) <= a0)
            ++i;
        // Even entries change to black and odd ones to white. b1 must change away from the current
        // colour, so a mismatch moves one entry on.
        if ((i & 1) != uint32_t(colour))
            ++i;
        uint32_t b1 = ref[i], b2 = ref[i + 1];
        // The reference run ends before the current one changes, so it is passed over. Equality
        // does not qualify.
        if (b2 < a1) {
            ok = w.put(kModeCodes[kPass]) && ok;
            a0 = b2;
        } else if (int64_t(a1) - b1 >= -3 && int64_t(a1) - b1 <= 3) {
            // Indexed by a1 - b1 + 3: a1 = 12 and b1 = 10 give 5, which is kVR2. The difference is
            // taken in 64 bits because it can be negative.
            static const Mode kByOffset[] = {kVL3, kVL2, kVL1, kV0, kVR1, kVR2, kVR3};
            ok = w.put(kModeCodes[kByOffset[int64_t(a1) - b1 + 3]]) && ok;
            a0 = a1;
            colour ^= 1;
        } else {
            // When the row has no further change this reads a sentinel, so the second run reaches
            // to width.
            uint32_t a2 = cur[j + 1];
            uint32_t start = a0 < 0 ? 0 : uint32_t(a0);
            ok = w.put(kModeCodes[kHorizontal]) && ok;
            ok = put_run(w, colour, a1 - start) && ok;
            ok = put_run(w, colour ^ 1, a2 - a1) && ok;
            a0 = a2;
        }
    }
    return ok;
}

} // namespace

// Only decompression has a size that follows from the dimensions: 1728 by 100 gives 216 * 100 =
// 21600 bytes. In other cases mask stays 0, which fax_decompress uses as its check of kind and
// size.
void fax_estimate(ut_context *, uint16_t, mmcm_codec_request *request, mmcm_estimate *estimate, int direction)
{
    estimate->mask = 0;
    if (direction != MMCM_DECOMPRESS || (request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) !=
                                            (MMCM_REQ_KIND | MMCM_REQ_SIZE) ||
        request->kind != MM_KIND_BILEVEL)
        return;
    uint64_t size = uint64_t((request->width + 7) / 8) * request->height;
    if (size > 0xFFFFFFFFu)
        return;
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = static_cast<uint32_t>(size);
}

int fax_decompress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                   uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if (!(request->mask & MMCM_REQ_SIZE))
            return MM_BAD_DATA;
        mmcm_estimate est{};
        fax_estimate(context, codec, request, &est, MMCM_DECOMPRESS);
        if (!(est.mask & MMCM_ESTIMATE_SIZE))
            return MM_MISSING_FIELDS;
        // The whole image is reserved before any code is read, as out is opened over its full
        // size.
        if (ensure_size(context, dest, uint64_t(*position) + est.size))
            return MM_NO_MEMORY;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;
        uint32_t width = request->width;
        uint32_t stride = (width + 7) / 8;
        OutputArea out;
        out.open(context, dest, *position, est.size);
        BitReader bits(in.data(), in.size());
        ChangeLists lists(context, width);
        if (!lists.words)
            return MM_NO_MEMORY;
        ChangeList &ref = lists.ref, &cur = lists.cur;
        // An empty, sealed list stands for an all-white row, the reference that the first Group 4
        // row is coded against.
        ref.seal();
        int status = MM_OK;
        uint32_t rows = 0;
        // The result is ignored, so data without a leading end-of-line code is accepted.
        if (codec == MMCM_FXG3)
            bits.take_eol();
        for (; rows < request->height; ++rows) {
            cur.clear();
            if (codec == MMCM_FXG4)
                status = decode_2d(bits, ref.data(), cur, width);
            else
                status = decode_1d(bits, cur, width);
            if (status != MM_OK)
                break;
            if (codec == MMCM_HFG3) {
                bits.align();
            } else if (codec == MMCM_FXG3) {
                // A missing end-of-line code is tolerated after the last row only.
                if (!bits.take_eol() && rows + 1 < request->height) {
                    status = MM_BAD_DATA;
                    break;
                }
            }
            render(out.data() + size_t(rows) * stride, stride, width, cur.data(), cur.size());
            if (codec == MMCM_FXG4) {
                // The finished row becomes the reference and needs its sentinels first. The old
                // reference's memory is reused for the next row and cleared at the top of the
                // loop.
                cur.seal();
                ref.swap(cur);
            }
        }
        // rows counts finished rows only. When decoding stops early, those are still kept and the
        // position moves past them, while status carries the error.
        out.close(rows * stride);
        *position += rows * stride;
        return status;
    });
}

int fax_compress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                 uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if (!(request->mask & MMCM_REQ_SIZE))
            return MM_BAD_DATA;
        uint32_t width = request->width;
        uint32_t stride = (width + 7) / 8;
        uint64_t image = uint64_t(stride) * request->height;
        if (image > 0xFFFFFFFFu || ensure_size(context, dest, uint64_t(*position) + image))
            return MM_NO_MEMORY;
        uint32_t offset = (request->mask & MMCM_REQ_RANGE) ? request->source_offset : 0;
        uint32_t size = mmmmgs(context, request->source);
        // The amount to read comes from the image's dimensions, cut to what the segment holds
        // after offset.
        uint32_t available = offset < size ? size - offset : 0;
        Input in;
        if (int s = in.open(context, request->source, offset, uint32_t(std::min<uint64_t>(image, available))))
            return s;
        // The extra byte keeps the buffer non-empty at width 0.
        std::vector<uint8_t> row(stride + 1);
        ChangeLists lists(context, width);
        if (!lists.words)
            return MM_NO_MEMORY;
        ChangeList &ref = lists.ref, &cur = lists.cur;
        ref.seal();
        // Allows 16 bytes of code per byte of pixels, so a 1728-pixel row of 216 bytes may take
        // 3456.
        BitWriter w(size_t(16) * stride);
        if (codec == MMCM_FXG3)
            w.put(kEol);
        for (uint32_t y = 0; y < request->height; ++y) {
            uint64_t at = uint64_t(y) * stride;
            // Rows the source does not fully cover are completed with white. Without this refill
            // the previous row's pixels would show through.
            std::fill(row.begin(), row.end(), 0xFF);
            if (at < in.size())
                std::memcpy(row.data(), in.data() + at, std::min<uint64_t>(stride, in.size() - at));
            find_changes(row.data(), width, cur);
            w.start_row();
            bool ok;
            if (codec == MMCM_FXG4) {
                ok = encode_2d(w, ref.data(), cur.data(), width);
                // find_changes has sealed cur already, so it can serve as the reference as it is.
                ref.swap(cur);
            } else {
                ok = encode_1d(w, cur.data(), cur.size(), width);
                if (codec == MMCM_HFG3)
                    w.pad();
                else
                    ok = w.put(kEol) && ok;
            }
            // Leaves before any encoded byte is stored, and the position is unchanged.
            if (!ok)
                return MM_NO_MEMORY;
        }
        // Two end-of-line codes in a row form the end-of-block mark of Group 4.
        if (codec == MMCM_FXG4) {
            w.put(kEol);
            w.put(kEol);
        }
        w.pad();
        // Dense detail can make the codes larger than the raw image reserved at the start, so the
        // size is checked again.
        if (ensure_size(context, dest, uint64_t(*position) + w.out.size()))
            return MM_NO_MEMORY;
        *position += mmmmss(context, dest, w.out.data(), *position, uint32_t(w.out.size()));
        return MM_OK;
    });
}

} // namespace mmcodec
