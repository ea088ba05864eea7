// The session and assembler of the runtime tests.
#include "runtime_session.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

Assembler &Assembler::op(uint8_t opcode)
{
    // Takes an opcode only if the shared instruction table has a name for it. Operands are added
    // by separate calls and aren't checked against the instruction.
    if (!qro_instruction_of(opcode).name)
        throw std::logic_error("not an instruction");
    bytes.push_back(opcode);
    return *this;
}

Assembler &Assembler::u8(uint32_t v)
{
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
}

// High byte first: u16(0x1234) appends 0x12, then 0x34. u8 keeps the low eight bits, so the
// unshifted second call needs no mask.
Assembler &Assembler::u16(uint32_t v) { return u8(v >> 8).u8(v); }

Assembler &Assembler::u32(uint32_t v) { return u16(v >> 16).u16(v); }

Assembler &Assembler::rel8(const std::string &l)
{
    // The operand's own offset has to be noted before the placeholder is appended, because
    // finish() writes the distance back at that place.
    fixups.push_back({here(), {l, 1}});
    return u8(0);
}

Assembler &Assembler::rel16(const std::string &l)
{
    fixups.push_back({here(), {l, 2}});
    return u16(0);
}

Assembler &Assembler::label(const std::string &name)
{
    // A name defined twice keeps the later offset, and every jump to it goes there, even one
    // written before the second definition.
    labels[name] = here();
    return *this;
}

Assembler &Assembler::enter(uint32_t locals, uint32_t stack) { return op(QOP_ENTER).u32(locals).u32(stack).u16(0); }

Assembler &Assembler::push_word(int32_t v)
{
    // 0 to 63 fit the short form; 64 or -1 takes four bytes of the constant area, addressed by a
    // two-byte offset.
    if (v >= 0 && v < 64)
        return op(QOP_LOAD_SHALF).u8(static_cast<uint32_t>(v));
    return op(QOP_LOAD).u8(CONSTANT_MODE).u16(constant(v));
}

uint32_t Assembler::constant(int32_t v)
{
    // Each call appends a new word, so equal values aren't shared and offsets already handed out
    // stay valid.
    auto offset = static_cast<uint32_t>(constants.size());
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    constants.insert(constants.end(), b, b + 4);
    return offset;
}

uint32_t Assembler::constant_bytes(const std::vector<uint8_t> &data)
{
    // Pads so that the data starts on a multiple of four: with 5 bytes present, three zeros are
    // added and the offset returned is 8.
    while (constants.size() % 4)
        constants.push_back(0);
    auto offset = static_cast<uint32_t>(constants.size());
    constants.insert(constants.end(), data.begin(), data.end());
    return offset;
}

Assembler &Assembler::push_int(int32_t v) { return push_word(v).op(QOP_PUSH_ZERO); }

Assembler &Assembler::push_null_int() { return op(QOP_PUSH_ZERO).op(QOP_PUSH_MINUS_ONE); }

std::vector<uint8_t> Assembler::finish()
{
    for (auto &f : fixups) {
        auto it = labels.find(f.second.first);
        if (it == labels.end())
            throw std::logic_error("no label " + f.second.first);
        // Distances count from the byte after the operand, not from the opcode.
        uint32_t after = f.first + static_cast<uint32_t>(f.second.second);
        if (f.second.second == 1) {
            // An 8-bit offset that does not reach would send the jump somewhere else.
            const int64_t offset = int64_t{it->second} - after;
            if (offset < -128 || offset > 127)
                throw std::logic_error("label " + f.second.first + " out of an 8-bit jump's reach");
            // Stored with a bias of 128: an operand at 10 and a label at 20 give 20 - 11 + 128 =
            // 137.
            bytes[f.first] = static_cast<uint8_t>(it->second - after + 128);
        } else {
            // The two-byte form has a bias of 32768: an operand at 10 and a label at 4 give 4 - 12
            // + 32768 = 0x7ff8.
            uint32_t r = it->second - after + 32768;
            bytes[f.first] = static_cast<uint8_t>(r >> 8);
            bytes[f.first + 1] = static_cast<uint8_t>(r);
        }
    }
    return bytes;
}

RuntimeSession::RuntimeSession(uint32_t version, const psi_extras *extras,
                               const std::function<void(TestHost &)> &setup)
{
    // The runtime tests supply STANDARD themselves unless a set-up says otherwise.
    host.options = "S";
    // Runs after the default option is set, so a set-up can replace it, and before psiinv receives
    // the host.
    if (setup)
        setup(host);
    psiinv(s, &globals, &units, &host.ops, &host, version, extras);
}

RuntimeSession::~RuntimeSession()
{
    // The host, globals and unit table are members, so they still exist while these calls run.
    ppitrm(s);
    psitrm(s);
    psitrp(s);
}

library_unit *RuntimeSession::unit(const std::string &name, const std::vector<uint8_t> &code,
                                   const std::vector<uint32_t> &entries, const std::vector<uint8_t> &constants,
                                   bool with_prologue)
{
    library_unit *u = nullptr;
    // A unit opens with its package elaboration: by default a frame for the package data,
    // ended at once.
    Assembler prologue;
    if (with_prologue)
        prologue.op(QOP_ELABORATE).u32(64).u32(64).u16(0).op(QOP_END_ELABORATION);
    std::vector<uint8_t> all = prologue.finish();
    // The default prologue is 12 bytes long, so a caller's entry 0 becomes offset 12; without a
    // prologue it stays 0.
    auto body = static_cast<uint32_t>(all.size());
    all.insert(all.end(), code.begin(), code.end());
    qro_guarded(s, 0, [&] {
        int32_t slot = scmalu(s);
        u = qro_unit(s, slot);
        // The unit keeps pointers to its code, constants and name, so they're copied to its own
        // heap; the vectors here end with the call.
        auto *data = static_cast<uint8_t *>(hepgro(s, &u->heap, static_cast<uint32_t>(all.size() + 1)));
        std::memcpy(data, all.data(), all.size());
        part_init_flat(s, &u->code, data, static_cast<uint32_t>(all.size()), 0);
        if (!constants.empty()) {
            auto *k = static_cast<uint8_t *>(hepgro(s, &u->heap, static_cast<uint32_t>(constants.size())));
            std::memcpy(k, constants.data(), constants.size());
            part_init_flat(s, &u->constants, k, static_cast<uint32_t>(constants.size()), 0);
        }
        auto *n = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        auto *text = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(name.size() + 1)));
        std::memcpy(text, name.c_str(), name.size() + 1);
        *n = {text, "DEFAULT_DATABASE", "SYSTEM", 0, 3, 0};
        u->name = n;
        scmado(s, slot, slot);
        for (uint32_t e : entries)
            scmaep(s, slot, body + e);
        u->kind = UNIT_BODY;
        u->body_slot = slot;
        u->state = UNIT_LOADED;
        return 0;
    });
    return u;
}

RunResult run_unit(RuntimeSession &rs, library_unit *u, int32_t entry,
                   const std::function<void(execution_record *)> &before)
{
    execution_record *er = peiacs(rs.s);
    RunResult r{-1, 0};
    // A non-zero result means the entry is never run: `before` is skipped and the state is
    // reported as 3.
    if (peiics(rs.s, er, u, entry) != 0) {
        r = {3, peigex(rs.s, er)};
    } else {
        if (before)
            before(er);
        r.state = peirrc(rs.s, er);
        r.exception = peigex(rs.s, er);
    }
    // Reached on both paths, and only after the exception has been read from the record.
    peidcs(rs.s, er);
    return r;
}
