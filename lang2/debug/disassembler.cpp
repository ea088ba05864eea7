// The disassembler: each instruction as its code offset, mnemonic and operands, with the
// targets of code addresses and the values of constants, over the unit's stored code. It
// never reads past the page it is given, whatever the bytes are.
#include "disassembler.h"

#include <cstdio>
#include <cstring>

namespace {

// Passes each formatted piece to the output routine it holds, with data first. A null routine
// drops the text, so the listing functions print without testing for one themselves.
struct printer {
    pfr_output out;
    void *data;
    template <class... A>
    void operator()(const char *format, A... args)
    {
        if (out)
            out(data, format, args...);
    }
};

// Reads n bytes (4 at most) as a little-endian number, from the highest byte down: the bytes 34 12
// give 0x1234. Going byte by byte asks no alignment of p; the caller must have checked that n
// bytes are there.
uint32_t word(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The value of the constant at DS + displacement, by the operand's letter.
void print_constant(printer &print, const pl_part_ref *desc, int32_t d, char letter)
{
    // The null word and the length word take the first four bytes of a constant, so both must lie
    // inside the descriptor. Testing for a negative d first keeps the unsigned sum meaningful.
    if (!desc || d < 0 || static_cast<uint32_t>(d) + 4 > desc->size)
        return;
    const uint8_t *slot = static_cast<const uint8_t *>(desc->data) + d;
    const uint32_t room = desc->size - static_cast<uint32_t>(d);
    // A nonzero first word marks a null constant; its value bytes are not looked at.
    if (word(slot, 2) != 0) {
        print(" =NULL=");
        return;
    }
    if ((letter == 'B' || letter == 'I') && room >= 8) {
        const long v = static_cast<int32_t>(word(slot + 4, 4));
        // For the letter B a 0 or 1 is shown both ways, so a 1 prints as " =TRUE= =1=".
        if (letter == 'B' && (v == 0 || v == 1))
            print(v ? " =TRUE=" : " =FALSE=");
        print(" =%ld=", v);
    } else if (letter == 'C') {
        const uint32_t n = word(slot + 2, 2);
        // The stored length is checked against the bytes left after the four-byte head, because
        // the text has no terminator to stop at. An empty or overlong one prints nothing.
        if (n == 0 || n > room - 4)
            return;
        const char *text = reinterpret_cast<const char *>(slot + 4);
        if (n > 20)
            print("='%.17s...'=", text);
        else
            print("='%.*s'=", static_cast<int>(n), text);
    }
}

// The code descriptor's table `which` (0 exceptions, 1 lines) inside the descriptor: its
// entries, or 0 when there is none.
uint32_t table(const pl_part_ref *desc, int which, const uint8_t *&at)
{
    if (!desc || desc->size < PMC_DESCRIPTOR_HEADER)
        return 0;
    const uint8_t *d = static_cast<const uint8_t *>(desc->data);
    if (word(d, 4) != PMC_DESCRIPTOR_VERSION)
        return 0;
    const uint32_t count = word(d + (which ? 20 : 12), 2), offset = word(d + (which ? 24 : 16), 4);
    const uint32_t size = which ? 8 : 20;
    // The offset is tested first so that the subtraction cannot wrap, and the product is taken in
    // 64 bits. On failure `at` stays as the caller set it, and the count of 0 keeps the caller
    // from reading through it.
    if (offset > desc->size || static_cast<uint64_t>(count) * size > desc->size - offset)
        return 0;
    at = d + offset;
    return count;
}

// The line of a code offset: the entry with the greatest offset not above it; 0 when none.
uint32_t line_of(const pl_part_ref *desc, uint32_t offset)
{
    const uint8_t *lines = nullptr;
    const uint32_t n = table(desc, 1, lines);
    for (uint32_t e = n; e-- > 0;)
        if (word(lines + 8 * e, 4) <= offset)
            return word(lines + 8 * e + 4, 2);
    return 0;
}

// The unit's source text (set 1, part 0: a 32-bit length and the text), or null.
const char *source_text(psi_engine_context *ectx, pl_library_unit *unit, uint32_t &length)
{
    const pl_part_ref *ref = unit && unit->sets[PK_SET_SOURCE].parts ? pkdlrf(ectx, unit, PK_SET_SOURCE, 0) : nullptr;
    if (!ref || !ref->data || ref->size < 4)
        return nullptr;
    const uint8_t *b = static_cast<const uint8_t *>(ref->data);
    length = word(b, 4);
    // A stored length beyond the part is cut to what is there. The text has no NUL of its own, so
    // callers must carry the length with the pointer.
    if (length > ref->size - 4)
        length = ref->size - 4;
    return reinterpret_cast<const char *>(b + 4);
}

// A wrapped unit's source part holds its wrapped form, which opens with a control byte where
// a text opens with a printable one.
bool wrapped(const char *text, uint32_t length)
{
    return length > 0 && static_cast<unsigned char>(text[0]) < 0x09;
}

// Line n (from 1) of the text: its start and length up to its line feed; false past the end.
bool nth_line(const char *text, uint32_t length, uint32_t n, uint32_t limit, const char *&line, uint32_t &size)
{
    // Walks from the start on each call. A stretch longer than limit ends there and the rest
    // counts as the next line: with limit 200, a line of 450 bytes takes three numbers.
    uint32_t at = 0;
    for (uint32_t k = 1; at <= length; ++k) {
        uint32_t end = at;
        while (end < length && text[end] != '\n' && end - at < limit)
            ++end;
        if (k == n) {
            line = text + at;
            size = end - at;
            return at < length || n == 1;
        }
        // Leaving here also guarantees that text[end] on the next statement is inside the text.
        if (end >= length)
            return false;
        at = text[end] == '\n' ? end + 1 : end;
    }
    return false;
}

printer output_of(psi_engine_context *ectx, pfr_output out, void *data)
{
    printer print{out, data};
    // With no routine given, the kernel's print takes over, and its first argument must then be
    // the kernel context instead of the caller's data.
    if (!out && ectx->kctx->vector && ectx->kctx->vector->print) {
        print.out = reinterpret_cast<pfr_output>(ectx->kctx->vector->print);
        print.data = ectx->kctx;
    }
    return print;
}

} // namespace

extern "C" {

int pfrdisi(psi_engine_context *ectx, const pl_part_ref *desc, uint32_t offset, pl_library_unit *unit,
            pfr_output out, void *data, int exact, int quiet)
{
    printer print = output_of(ectx, out, data);
    const uint8_t *lines = nullptr;
    const uint32_t n = table(desc, 1, lines);
    // The entries of this offset (exact) or of the nearest lower one, from the last backwards.
    int64_t at = -1;
    // `at` is 64 bits wide so that -1, for nothing found, cannot be confused with a real 32-bit
    // offset. The backward search relies on ascending entries, as line_of does.
    for (uint32_t e = n; e-- > 0 && at < 0;) {
        const uint32_t o = word(lines + 8 * e, 4);
        if (exact ? o == offset : o <= offset)
            at = o;
    }
    if (at < 0)
        return 0;
    uint32_t greatest = 0;
    for (uint32_t e = n; e-- > 0;) {
        if (word(lines + 8 * e, 4) != at)
            continue;
        const uint32_t line = word(lines + 8 * e + 4, 2);
        const bool further = e > 0 && word(lines + 8 * (e - 1), 4) == at;
        if (further && !quiet) {
            if (line)
                print("[Line %d]\n", static_cast<int>(line));
            else
                print("[Visket Line Directive]\n");
        }
        if (line > greatest)
            greatest = line;
    }
    uint32_t length = 0;
    const char *text = source_text(ectx, unit, length);
    const char *line = nullptr;
    uint32_t size = 0;
    if (!text) {
        print("<source not available>\n");
    } else if (wrapped(text, length)) {
        print("[shrink-wrapped frame]\n");
    } else if (greatest == 0) {
        print("[Visket line directive]\n");
    } else if (!nth_line(text, length, greatest, 0xffffffff, line, size)) {
        print("<source not available>\n");
    } else {
        print("[Line %d] ", static_cast<int>(greatest));
        // A long line is cut to 67 characters plus three dots, so 70 characters is the most that
        // is shown of either kind.
        if (size <= 70)
            print("%.*s\n", static_cast<int>(size), line);
        else
            print("%.*s...\n", 67, line);
    }
    return 1;
}

int pfrdlr(psi_engine_context *ectx, const pl_part_ref *desc, uint32_t offset, pl_library_unit *unit, pfr_output out,
           void *data, uint32_t first, uint32_t last, uint32_t context, int mark, uint32_t current, int check_source,
           uint32_t limit, uint32_t *stopped_at, uint32_t *last_asked)
{
    printer print = output_of(ectx, out, data);
    // The two result words are written only under a limit, so a caller without one may pass null
    // for them.
    if (limit) {
        *stopped_at = 0;
        *last_asked = 0;
    }
    uint32_t length = 0;
    const char *text = source_text(ectx, unit, length);
    if (!text) {
        if (check_source)
            print("<source not available>\n");
        return 0;
    }
    if (current == 0 && desc)
        current = line_of(desc, offset);
    // The window around the current line can only narrow the range asked for. With current 20,
    // context 3, first 1 and last 0 the range becomes 17 to 23; with current 3 and context 5,
    // first stays 1, since the subtraction would wrap.
    if (current) {
        if (context < current && first < current - context)
            first = current - context;
        if (!last || current + context < last)
            last = current + context;
    }
    if (first == 0)
        first = 1;
    uint32_t used = 0;
    char buffer[512];
    for (uint32_t n = first; !last || n <= last; ++n) {
        const char *line = nullptr;
        uint32_t size = 0;
        if (!nth_line(text, length, n, 200, line, size))
            break;
        const char *prefix = mark ? (n == current ? "->" : "  ") : "";
        // The line is built here first because its length must be known before it may be printed.
        // The 200-byte limit on a line keeps it well inside the buffer, so `made` is the true
        // length.
        const int made = std::snprintf(buffer, sizeof buffer, "%s%2d. %.*s\n", prefix, static_cast<int>(n),
                                       static_cast<int>(size), line);
        // Whole lines only: one that would pass the limit is left out and its number is reported,
        // so that a caller can go on from there. Reaching the limit exactly is allowed.
        if (limit && used + static_cast<uint32_t>(made) > limit) {
            *stopped_at = n;
            *last_asked = last;
            break;
        }
        used += static_cast<uint32_t>(made);
        print("%s", buffer);
    }
    return 1;
}

const uint8_t *pfrdis(psi_engine_context *ectx, pl_library_unit *unit, uint32_t page, const uint8_t *address,
                      pfr_output out, void *data)
{
    printer print = output_of(ectx, out, data);
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    if (!code)
        return address;
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    const uint32_t first = page * PMC_PAGE_SIZE;
    // An address outside the page comes back unchanged, so a loop over this function must give
    // addresses inside the page or it would not advance.
    if (first >= code->size || address < bytes + first)
        return address;
    const uint32_t page_end = code->size - first < PMC_PAGE_SIZE ? code->size : first + PMC_PAGE_SIZE;
    const uint8_t *end = bytes + page_end;
    if (address >= end)
        return address;
    const uint32_t offset = static_cast<uint32_t>(address - bytes);

    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    const pl_part_ref *records = pmc_part(ectx, unit, PMC_PART_RECORDS);
    const uint32_t count = records && records->size >= 4 ? word(static_cast<const uint8_t *>(records->data), 4) : 0;
    for (uint32_t e = 0; entries && e < count && 12 * (e + 1) <= entries->size; ++e) {
        const uint32_t at = word(static_cast<const uint8_t *>(entries->data) + 12 * e, 4);
        // Only entry 0 may begin at offset 0; a later zero ends the table even when the count says
        // more.
        if (e > 0 && at == 0)
            break;
        if (at == offset)
            print("\nEntry #%d\n", static_cast<int>(e));
    }
    const pl_part_ref *descriptor = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    const uint8_t *handlers = nullptr;
    const uint32_t handler_count = table(descriptor, 0, handlers);
    for (uint32_t h = 0; h < handler_count; ++h) {
        const uint8_t *e = handlers + 20 * h;
        // The search goes on after a match, because several table entries can lead to the same
        // handler address.
        if (word(e + 16, 4) != offset)
            continue;
        const uint32_t a = word(e, 2), b = word(e + 2, 2), c = word(e + 4, 2);
        print("   Exception handler: ");
        if (a != 0) {
            print("OER #%d. ", static_cast<int>(a));
            // The second number is split into a high and a low half: 1 and 2 print as 65538.
            if (b || c)
                print("Real OER #%ld. ", static_cast<long>(b) * 65536 + c);
        } else if (c == 1) {
            print("OTHER ");
        } else if (c == 2) {
            print("SPECIAL ");
        } else {
            print("User did %d, idn %d.  ", static_cast<int>(b), static_cast<int>(c));
        }
        const uint32_t from = word(e + 8, 4), to = word(e + 12, 4);
        print("Line %d-%d.  PC %d-%d.\n", static_cast<int>(line_of(descriptor, from)),
              static_cast<int>(line_of(descriptor, to)), static_cast<int>(from), static_cast<int>(to));
    }
    pfrdisi(ectx, descriptor, offset, unit, out, data, 1, 0);
    if (unit->name || unit->owner || unit->link) {
        if (unit->owner && *unit->owner)
            print("%s.", unit->owner);
        if (unit->name && *unit->name)
            print("%s", unit->name);
        if (unit->link && *unit->link)
            print("@%s", unit->link);
        print(": ");
    }
    const uint8_t opcode = *address;
    // A byte without a mnemonic prints as ILLOP and has no operands, so it takes one byte and the
    // listing resumes at the next.
    const pmc_opcode *op = opcode < PMC_OPCODES ? &pmc_opcode_table[opcode] : nullptr;
    print("%05d: %-7.7s", static_cast<int>(offset), op && op->mnemonic ? op->mnemonic : "ILLOP");
    const uint8_t *p = address + 1;
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    const char *kinds = op && op->mnemonic ? op->kinds : "";
    for (int i = 0; kinds[i]; ++i) {
        const char k = kinds[i];
        print(i == 0 ? "  " : ", ");
        if (k >= 'A' && k <= 'Z') {
            // Each operand is measured against the page's end before it is read; one that is cut
            // off ends the page's listing.
            if (end - p < 6)
                return end;
            const uint8_t r = p[0];
            print("%s", r < PMC_REGISTERS ? pmc_register_names[r] : "?");
            int32_t d = static_cast<int32_t>(word(p + 1, 4));
            uint8_t flag = p[5];
            const uint8_t first_flag = flag;
            p += 6;
            // Bit 1 of the flag says that another displacement and flag follow, five bytes in all.
            // Displacement 8 with flag 2, then 4 with flag 0, prints the register followed by
            // "[8]+4".
            while (flag & 2) {
                print("[%ld]", static_cast<long>(d));
                if (end - p < 5)
                    return end;
                d = static_cast<int32_t>(word(p, 4));
                flag = p[4];
                p += 5;
            }
            if (flag == 1)
                print("[%ld]", static_cast<long>(d));
            else
                print("%+ld", static_cast<long>(d));
            // Only a direct operand has an address that can be worked out here. A PC displacement
            // counts from the start of the instruction: at offset 100, a displacement of 20 shows
            // 00120.
            if (first_flag == 0 && r == PMC_PC)
                print(" =%05ld:=", static_cast<long>(offset) + d);
            else if (first_flag == 0 && r == PMC_DS)
                print_constant(print, desc, d, k);
            continue;
        }
        const int n = k == 'l' ? 4 : k == 'w' || k == 'x' ? 2 : 1;
        if (end - p < n)
            return end;
        const uint32_t v = word(p, n);
        p += n;
        switch (k) {
        case 'b': print("%d", static_cast<int>(v)); break;
        case 'c': print("%d ='\\%03x'=", static_cast<int>(v), static_cast<unsigned>(v)); break;
        case 'f': print("%s", v ? "TRUE" : "FALSE"); break;
        case 'l': print("%ld", static_cast<long>(static_cast<int32_t>(v))); break;
        case 'r': print("%s", v < PMC_REGISTERS ? pmc_register_names[v] : "?"); break;
        case 'x': print("0x%x", static_cast<unsigned>(v)); break;
        default:
            // This form carries four more bytes after its zero. They must be consumed here, or the
            // next instruction would be decoded from the middle of this one.
            if (opcode == PMC_RASIX && v == 0) {
                if (end - p < 4)
                    return end;
                print("<%d> %ld", 0, static_cast<long>(static_cast<int32_t>(word(p, 4))));
                p += 4;
            } else {
                print("%d", static_cast<int>(v));
            }
        }
    }
    print("\n");
    return p;
}

void pfrdisall(psi_engine_context *ectx, pl_library_unit *unit, pfr_output out, void *data)
{
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    if (!code)
        return;
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    for (uint32_t page = 0; page * PMC_PAGE_SIZE < code->size; ++page) {
        const uint32_t first = page * PMC_PAGE_SIZE;
        const uint8_t *end = bytes + (code->size - first < PMC_PAGE_SIZE ? code->size : first + PMC_PAGE_SIZE);
        // This ends because p is always inside the page, where pfrdis moves on by at least one
        // byte. Each page starts afresh at its first byte, whatever the previous page ended with.
        for (const uint8_t *p = bytes + first; p < end;)
            p = pfrdis(ectx, unit, page, p, out, data);
    }
}

} // extern "C"
