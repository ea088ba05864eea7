// The disassembler: each instruction as its code offset, mnemonic and operands, with the
// targets of code addresses and the values of constants, over the unit's stored code. It
// never reads past the page it is given, whatever the bytes are.
#include "disassembler.h"

#include <cstring>

namespace {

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
    if (!desc || d < 0 || static_cast<uint32_t>(d) + 4 > desc->size)
        return;
    const uint8_t *slot = static_cast<const uint8_t *>(desc->data) + d;
    const uint32_t room = desc->size - static_cast<uint32_t>(d);
    if (word(slot, 2) != 0) {
        print(" =NULL=");
        return;
    }
    if ((letter == 'B' || letter == 'I') && room >= 8) {
        const long v = static_cast<int32_t>(word(slot + 4, 4));
        if (letter == 'B' && (v == 0 || v == 1))
            print(v ? " =TRUE=" : " =FALSE=");
        print(" =%ld=", v);
    } else if (letter == 'C') {
        const uint32_t n = word(slot + 2, 2);
        if (n == 0 || n > room - 4)
            return;
        const char *text = reinterpret_cast<const char *>(slot + 4);
        if (n > 20)
            print("='%.17s...'=", text);
        else
            print("='%.*s'=", static_cast<int>(n), text);
    }
}

} // namespace

extern "C" {

const uint8_t *pfrdis(psi_engine_context *ectx, pl_library_unit *unit, uint32_t page, const uint8_t *address,
                      pfr_output out, void *data)
{
    printer print{out, data};
    if (!out && ectx->kctx->vector && ectx->kctx->vector->print) {
        print.out = reinterpret_cast<pfr_output>(ectx->kctx->vector->print);
        print.data = ectx->kctx;
    }
    const pl_part_ref *code = pmc_part(ectx, unit, PMC_PART_CODE);
    if (!code)
        return address;
    const uint8_t *bytes = static_cast<const uint8_t *>(code->data);
    const uint32_t first = page * PMC_PAGE_SIZE;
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
        if (e > 0 && at == 0)
            break;
        if (at == offset)
            print("\nEntry #%d\n", static_cast<int>(e));
    }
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
    const pmc_opcode *op = opcode < PMC_OPCODES ? &pmc_opcode_table[opcode] : nullptr;
    print("%05d: %-7.7s", static_cast<int>(offset), op && op->mnemonic ? op->mnemonic : "ILLOP");
    const uint8_t *p = address + 1;
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    const char *kinds = op && op->mnemonic ? op->kinds : "";
    for (int i = 0; kinds[i]; ++i) {
        const char k = kinds[i];
        print(i == 0 ? "  " : ", ");
        if (k >= 'A' && k <= 'Z') {
            if (end - p < 6)
                return end;
            const uint8_t r = p[0];
            print("%s", r < PMC_REGISTERS ? pmc_register_names[r] : "?");
            int32_t d = static_cast<int32_t>(word(p + 1, 4));
            uint8_t flag = p[5];
            const uint8_t first_flag = flag;
            p += 6;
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
        for (const uint8_t *p = bytes + first; p < end;)
            p = pfrdis(ectx, unit, page, p, out, data);
    }
}

} // extern "C"
