// The runtime's diagnostic dumps through the kernel's print: every active frame of an
// invocation context with its unit, line, registers, scopes and the unit's exception and
// line tables, and the session's library-unit table; and the call-stack trace, a line per
// frame through the kernel's instantiation trace.
// Entry points: pfrdmp, peidmp, pfrdsl, peidsl, pfrtcs, peitcs.
#include "mcode.h"

#include "instantiation.h"
#include "library_cache.h"

#include <cstring>

namespace {

// Reads values out of the invocation's memory by 32-bit address. Each read asks pmc_at for exactly
// the bytes it needs and answers 0 when that gives null, so a dump over damaged memory prints
// zeros and carries on. Words and halves are copied with memcpy, so an address need not be
// aligned.
struct reader {
    pei_context *ictx;
    uint32_t word(uint32_t a) const
    {
        const uint8_t *p = pmc_at(ictx, a, 4);
        uint32_t v = 0;
        if (p)
            std::memcpy(&v, p, 4);
        return v;
    }
    uint32_t half(uint32_t a) const
    {
        const uint8_t *p = pmc_at(ictx, a, 2);
        uint16_t v = 0;
        if (p)
            std::memcpy(&v, p, 2);
        return v;
    }
    uint8_t byte(uint32_t a) const
    {
        const uint8_t *p = pmc_at(ictx, a, 1);
        return p ? *p : 0;
    }
};

const char *unit_kind(uint8_t state)
{
    switch (state) {
    case 7: return "PROCEDURE";
    case 8: return "FUNCTION";
    case 9: return "PACKAGE";
    case 11: return "PACKAGE BODY";
    default: return "?";
    }
}

} // namespace

extern "C" {

// Walks the frames from the running one outwards, with regs and page holding the registers of the
// frame being printed. It returns without output when the kernel has no print routine or the
// context has no memory.
void pfrdmp(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    kg_context *k = ectx->kctx;
    if (!k->vector || !k->vector->print || !ictx->memory.bytes)
        return;
    kg_print_fn print = k->vector->print;
    const reader r{ictx};
    uint32_t regs[PMC_REGISTERS];
    // While live registers exist they are ahead of the ones stored in the context, so they are
    // preferred. The walk overwrites this copy with each caller's saved registers; the context's
    // own stay as they were.
    std::memcpy(regs, ictx->live_registers ? ictx->live_registers : ictx->registers, sizeof regs);
    uint32_t page = ictx->live_page ? *ictx->live_page : ictx->page;
    const pl_library_unit *unit = ictx->unit;
    const uint32_t ds0 = ictx->memory.descriptor;
    // The descriptor's tables are trusted only when there is room for a whole header and its first
    // word is the expected version. Otherwise the exception and line tables are left out of the
    // dump.
    const bool has_header = ictx->memory.starts - ds0 >= PMC_DESCRIPTOR_HEADER && r.word(ds0) == PMC_DESCRIPTOR_VERSION;
    // Bounded: a frame chain that m-code overwrote into a loop still ends.
    for (uint32_t record = regs[PMC_ST], frames = 0; record && frames < 10000; ++frames) {
        if (unit && unit->name)
            print(k, "%s %s.%s%s%s:", unit_kind(unit->kind), unit->owner ? unit->owner : "", unit->name,
                  unit->link && *unit->link ? "@" : "", unit->link ? unit->link : "");
        else
            print(k, "ANONYMOUS BLOCK:");
        print(k, "\nlibrary unit=%lx line=%d opcode=%d static link=%lx scope=%d\n",
              reinterpret_cast<unsigned long>(unit), static_cast<int>(pfrfln(ictx, regs, page)),
              static_cast<int>(r.byte(regs[PMC_PC])), static_cast<unsigned long>(r.word(record)),
              static_cast<int>(static_cast<int16_t>(r.word(record + 8) & 0xffff)));
        print(k, "FP=%lx PC=%lx Page=%d AP=%lx ST=%lx\n", static_cast<unsigned long>(regs[PMC_FP]),
              static_cast<unsigned long>(regs[PMC_PC]), static_cast<int>(page), static_cast<unsigned long>(regs[PMC_AP]),
              static_cast<unsigned long>(record));
        print(k, "DL0=%lx DL1=%lx DPF=%lx DS=%lx\n", static_cast<unsigned long>(regs[PMC_DL0]),
              static_cast<unsigned long>(regs[PMC_DL1]), static_cast<unsigned long>(regs[PMC_DPF]),
              static_cast<unsigned long>(regs[PMC_DS]));
        const uint32_t ds = regs[PMC_DS];
        // The dependency and scope counts come from the header of the context's own descriptor. A
        // frame running on another DS gets 0 for both, and the two tables are skipped for it.
        const bool header = ds == ds0 && has_header;
        const uint32_t dependencies = header ? r.half(ds + 8) : 0, scopes = header ? r.half(ds + 10) : 0;
        if (dependencies) {
            print(k, "   DON library unit variable list instantiation\n");
            print(k, "------ ------------ ------------- -------------\n");
            for (uint32_t i = 0; i < dependencies; ++i) {
                const uint32_t instantiation = r.word(regs[PMC_DL1] + 4 * i);
                // An entry without an instantiation prints its number alone, except entry 0, which
                // is printed in full even then.
                if (!instantiation && i != 0)
                    print(k, "%6d\n", static_cast<int>(i));
                else
                    print(k, "%6d %12lx %13lx %13lx\n", static_cast<int>(i), reinterpret_cast<unsigned long>(unit),
                          static_cast<unsigned long>(r.word(regs[PMC_DL0] + 4 * i)),
                          static_cast<unsigned long>(instantiation));
            }
        }
        if (scopes) {
            print(k, "   scope    frame\n");
            print(k, "-------- --------\n");
            // Scopes are numbered from 1 but their frames are stored from DPF on, hence the i - 1.
            // With three scopes the words at DPF + 8, DPF + 4 and DPF + 0 are printed, in that
            // order.
            for (uint32_t i = scopes; i >= 1; --i)
                print(k, "%8d %8lx\n", static_cast<int>(i), static_cast<unsigned long>(r.word(regs[PMC_DPF] + 4 * (i - 1))));
        }
        if (has_header) {
            print(k, "version=%d instantiation size=%d\n", static_cast<int>(r.word(ds0)), static_cast<int>(r.word(ds0 + 4)));
            // The header stores the table's place as an offset from the descriptor. Entries are 20
            // bytes long, so entry 2 starts at handlers_at + 40.
            const uint32_t handlers = r.half(ds0 + 12), handlers_at = ds0 + r.word(ds0 + 16);
            if (handlers) {
                print(k, "exception     id error    DON offset  begin    end    DID\n");
                print(k, "--------- ------ ----- ------ ------ ------ ------ ------\n");
                for (uint32_t h = 0; h < handlers; ++h) {
                    const uint32_t e = handlers_at + 20 * h;
                    print(k, "%9d %6d %5d %6d %6d %6d %6d", static_cast<int>(h), static_cast<int>(r.half(e)),
                          static_cast<int>(r.half(e + 2)), static_cast<int>(r.half(e + 4)),
                          static_cast<int>(r.word(e + 16)), static_cast<int>(r.word(e + 8)),
                          static_cast<int>(r.word(e + 12)));
                    // The halfword at e + 2 selects the unit whose trel2d number ends the row: 0
                    // leaves the column blank, 1 takes the context's own unit, and a larger b is
                    // looked up through pl_don as b - 1.
                    if (const uint32_t b = r.half(e + 2))
                        print(k, " %6d", static_cast<int>(
                                             trel2d(ectx, b == 1 ? ictx->unit : pl_don(ectx, ictx->unit, b - 1, 5))));
                    print(k, "\n");
                }
            }
            const uint32_t lines = r.half(ds0 + 20), lines_at = ds0 + r.word(ds0 + 24);
            if (lines) {
                print(k, "    line pcode offset\n");
                print(k, "-------- ------------\n");
                // Line records are 8 bytes: the code offset in the first word, the line number in
                // the halfword after it. Record 2 is thus read at lines_at + 16 and lines_at + 20.
                for (uint32_t l = 0; l < lines; ++l)
                    print(k, "%8d %12d\n", static_cast<int>(r.half(lines_at + 8 * l + 4)),
                          static_cast<int>(r.word(lines_at + 8 * l)));
            }
        }
        print(k, "\n");
        const uint32_t previous = r.word(record + 4);
        if (!previous)
            break;
        // A frame's registers are read from its own record, where words 3 to 10 hold the eight
        // registers and word 11 the page. That is byte 12 for register 0, byte 40 for register 7
        // and byte 44 for the page.
        for (int i = 0; i < 8; ++i)
            regs[i] = r.word(previous + (3 + i) * 4);
        page = r.word(previous + 11 * 4);
        record = previous;
    }
}

void peidmp(uint32_t, pei_context *ictx) { pfrdmp(ictx); }

// Follows the same frame chain as pfrdmp but passes one line per frame to kgitrc, which gets the
// caller's buffer, length and position. A null context or one without memory leaves the buffer
// untouched.
int32_t pfrtcs(pei_context *ictx, char *buffer, uint32_t length, uint32_t *position)
{
    if (!ictx || !ictx->memory.bytes)
        return 0;
    kg_context *k = ictx->ectx->kctx;
    const reader r{ictx};
    uint32_t regs[PMC_REGISTERS];
    std::memcpy(regs, ictx->live_registers ? ictx->live_registers : ictx->registers, sizeof regs);
    uint32_t page = ictx->live_page ? *ictx->live_page : ictx->page;
    // Each frame's line is looked up in its own instantiation's code; the running view is
    // given back afterwards.
    const uint32_t running = ictx->memory.running;
    for (uint32_t record = regs[PMC_ST], frames = 0; record && frames < 10000; ++frames) {
        // Handles count from 1, with 0 meaning that no instantiation belongs to this DL1. The
        // trace then stops, since the frame's line could not be looked up.
        const uint32_t handle = pmc_instantiation_of(ictx, regs[PMC_DL1]);
        if (!handle)
            break;
        pmc_switch_instantiation(ictx, handle);
        // The running frame's PC is its instruction's; a caller's is its return address, one
        // byte past the call.
        uint32_t at[PMC_REGISTERS];
        // Only the copy is stepped back. If a call's last byte is at 41, the saved PC is 42, which
        // may already belong to the next source line; looking up 41 finds the line of the call.
        std::memcpy(at, regs, sizeof at);
        if (frames > 0)
            --at[PMC_PC];
        const int32_t line = static_cast<int32_t>(pfrfln(ictx, at, page));
        // This machine's instantiations are its own, not the kernel's: the trace sees each
        // through the unit's library-cache handle, or as a block without one.
        const pl_library_unit *unit = ictx->memory.instantiations[handle - 1].unit;
        kgi_object view{};
        view.handle = unit && unit->object ? unit->object->handle : nullptr;
        view.object_type = unit ? unit->kind : 0;
        kgitrc(k, &view, line, buffer, length, position);
        const uint32_t previous = r.word(record + 4);
        if (!previous)
            break;
        for (int i = 0; i < 8; ++i)
            regs[i] = r.word(previous + (3 + i) * 4);
        page = r.word(previous + 11 * 4);
        record = previous;
    }
    // The ways out of the loop are breaks, so this point is reached after a cut-off walk too. With
    // no running instantiation at entry there is none to give back.
    if (running)
        pmc_switch_instantiation(ictx, running);
    // The kernel's trace answers nothing of its own.
    return 0;
}

int32_t peitcs(uint32_t, pei_context *ictx, char *buffer, uint32_t length, uint32_t *position)
{
    return pfrtcs(ictx, buffer, length, position);
}

// Prints the session's unit table as raw addresses by entry number. Once psitru has dropped the
// table the count is 0, and nothing is printed, not even the heading.
void pfrdsl(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    kg_context *k = ectx->kctx;
    const psi_session_record *s = ectx->session;
    if (!k->vector || !k->vector->print || !s || s->unit_count == 0)
        return;
    k->vector->print(k, "\n----- Quarro Session Library Unit Table -----\n\n");
    k->vector->print(k, "   entry library unit\n");
    k->vector->print(k, "-------- ------------\n");
    for (uint32_t i = 0; i < s->unit_count; ++i)
        k->vector->print(k, "%8d %12lx\n", static_cast<int>(i), reinterpret_cast<unsigned long>(s->units[i]));
}

void peidsl(uint32_t, pei_context *ictx) { pfrdsl(ictx); }

} // extern "C"
