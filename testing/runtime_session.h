// The runtime tests' session and assembler: a session over the test host opened through
// psiinv, units built with the engine's unit-building calls, and an assembler that writes
// m-code by the shared instruction table with labels for relative targets.
#pragma once

#include "quarro_host.h"
#include "runtime_internal.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Writes m-code; rel8/rel16 name a label that may come later.
class Assembler {
public:
    Assembler &op(uint8_t opcode);
    Assembler &u8(uint32_t v);
    Assembler &u16(uint32_t v);
    Assembler &u32(uint32_t v);
    Assembler &rel8(const std::string &label);
    Assembler &rel16(const std::string &label);
    Assembler &label(const std::string &name);
    // ENTER with a frame of `locals` bytes (frame record included) and `stack` bytes.
    Assembler &enter(uint32_t locals = 64, uint32_t stack = 256);
    Assembler &line(uint32_t n) { return op(QOP_LINE).u16(n); }
    // Pushes a word: a small literal, or a word of the constant area.
    Assembler &push_word(int32_t v);
    // Pushes an integer pair (value, then indicator 0 or -1 on top).
    Assembler &push_int(int32_t v);
    Assembler &push_null_int();
    // Adds constants; the offset in the constant area.
    uint32_t constant(int32_t v);
    uint32_t constant_bytes(const std::vector<uint8_t> &data);
    // Mode byte of a direct operand in the constant area with a 2-byte offset.
    static constexpr uint8_t CONSTANT_MODE = 0x60 | 0x10 | 6;
    std::vector<uint8_t> constants;
    uint32_t here() const { return static_cast<uint32_t>(bytes.size()); }
    std::vector<uint8_t> finish();

private:
    std::vector<uint8_t> bytes;
    std::map<std::string, uint32_t> labels;
    std::vector<std::pair<uint32_t, std::pair<std::string, int>>> fixups;
};

struct RuntimeSession {
    TestHost host;
    session_globals globals{};
    unit_table units{};
    runtime_session session{};
    runtime_session *s = &session;

    // `setup` adjusts the host before the session opens.
    explicit RuntimeSession(uint32_t version = PSI_VERSION_DEFAULT, const psi_extras *extras = nullptr,
                            const std::function<void(TestHost &)> &setup = nullptr);
    ~RuntimeSession();

    // A loaded unit named `name` whose code is an empty package elaboration followed by
    // `code` (entry 0 at the start of `code` unless entries are given), with constants
    // `constants`; it is its own body so that it can be referenced.
    library_unit *unit(const std::string &name, const std::vector<uint8_t> &code,
                       const std::vector<uint32_t> &entries = {0}, const std::vector<uint8_t> &constants = {},
                       bool prologue = true);
};

// One run of entry `entry` of a unit: the completion state and the pending exception.
struct RunResult {
    int32_t state;
    int32_t exception;
};
RunResult run_unit(RuntimeSession &rs, library_unit *u, int32_t entry = 0,
                   const std::function<void(execution_record *)> &before = nullptr);
