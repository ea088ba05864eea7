// The m-code text assembler: two passes, the first laying out instructions and page closings,
// the second writing the bytes once every label is known.
#include "mcode_assembler.h"

#include "core.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace mcasm {
namespace {

// One parsed source statement, kept until the whole text has been read, because its operands may
// name labels and constants that come later. An opcode of 1000 or more is not a table index but a
// literal from .byte: .byte 0x41 is stored as 1065.
struct statement {
    int line;
    int opcode;
    std::vector<std::string> operands;
};

std::string trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // be.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Splits operands at commas outside quotes.
std::vector<std::string> split_operands(const std::string &s)
{
    // The quotes stay in the operands, because number() needs them to recognise a character
    // literal. So "'a,b', c" gives two operands, 'a,b' and c.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : s) {
        if (c == '\'')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Empty text gives no operands at all, and an empty piece after a last comma is dropped. An
    // empty piece between two commas is kept and still counts as an operand.
    if (!trim(cur).empty())
        out.push_back(trim(cur));
    return out;
}

// Returns the index of an exactly matching name, or -1, which callers use to try another reading
// of the operand or to report an error.
int register_number(const std::string &s)
{
    for (int r = 0; r < PMC_REGISTERS; ++r)
        if (s == pmc_register_names[r])
            return r;
    return -1;
}


// A .handler directive with its label names, stored without the '@'. The names are resolved only
// in tables(), once the final pass has fixed the offsets; line is kept so that an unknown label
// can still be reported at its source line.
struct handler_mark {
    int line;
    uint16_t a, b, c;
    std::string first, end, handler;
};

// State shared by parsing and by both passes. Parsing fills handlers, line_marks, constants,
// package_sizes and descriptor; the passes rebuild code, labels and statement_at; tables() comes
// last, because it reads the final offsets and appends behind the last constant.
struct assembler {
    std::string error;
    std::vector<handler_mark> handlers;
    std::vector<std::pair<size_t, uint16_t>> line_marks;   // statement index, source line
    // Name to byte offset within the descriptor.
    std::map<std::string, uint32_t> constants;
    std::map<std::string, long> labels;
    // Starts as a zeroed header that tables() fills in at the end, so the first constant already
    // gets an offset behind it.
    std::vector<uint8_t> descriptor = std::vector<uint8_t>(PMC_DESCRIPTOR_HEADER, 0);
    std::vector<uint32_t> package_sizes;
    std::vector<uint8_t> code;
    std::vector<long> statement_at;   // code offset of each statement, set by the final pass
    // While false, an unknown label is not an error and its target counts as 0.
    bool final_pass = false;

    // Keeps only the first error. It returns false so that a caller can report and give up in one
    // return statement.
    bool fail(int line, const std::string &what)
    {
        if (error.empty())
            error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    // Appends the low n bytes of v, lowest byte first, and drops the rest: 0x1234 with n = 2 gives
    // 34 12.
    void put(std::vector<uint8_t> &out, uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Accepts a quoted character, so 'A' is 65, or an integer in C notation: 0x10 is 16 and 010 is
    // 8. The whole text must be consumed, so "12x" and an empty string are refused.
    bool number(const std::string &s, long long &v)
    {
        if (s.size() == 3 && s[0] == '\'' && s[2] == '\'') {
            v = static_cast<unsigned char>(s[1]);
            return true;
        }
        char *end = nullptr;
        v = std::strtoll(s.c_str(), &end, 0);
        return !s.empty() && end && *end == 0;
    }
    // An address operand into out; `at` is the code offset of the instruction's opcode byte.
    bool address(int line, const std::string &s, bool code_address, long at, std::vector<uint8_t> &out)
    {
        // Three forms are told apart by the first character: '@' for a label, '=' for a constant,
        // and otherwise a register with displacements. An operand that has to be a code address
        // takes only the first form.
        if (code_address || s[0] == '@') {
            if (s[0] != '@')
                return fail(line, "code address expected: " + s);
            long target = 0;
            // The first pass cannot know labels further down, so it writes a displacement from
            // target 0. The operand takes seven bytes less the opcode, that is six, in both
            // passes, which keeps the layout stable.
            if (final_pass) {
                auto it = labels.find(s.substr(1));
                if (it == labels.end())
                    return fail(line, "unknown label " + s);
                target = it->second;
            }
            out.push_back(PMC_PC);
            // The distance is counted from the opcode byte, not from the operand or the next
            // instruction. A label at 40 used by an instruction at 100 gives -60, stored as a
            // 32-bit two's complement value.
            put(out, static_cast<uint32_t>(target - at), 4);
            out.push_back(0);
            return true;
        }
        // Constants need no second pass: the whole source has been parsed before the first
        // instruction is encoded, so a constant may be defined below its use.
        if (s[0] == '=') {
            auto it = constants.find(s.substr(1));
            if (it == constants.end())
                return fail(line, "unknown constant " + s);
            out.push_back(PMC_DS);
            put(out, it->second, 4);
            out.push_back(0);
            return true;
        }
        const size_t open = s.find('[');
        const int r = register_number(s.substr(0, open));
        if (open == std::string::npos || r < 0)
            return fail(line, "address expected: " + s);
        out.push_back(static_cast<uint8_t>(r));
        size_t p = open;
        // Each round writes a 4-byte displacement and a flag byte: 3 when "*[" follows and another
        // displacement comes, 1 for a closing '*', 0 for neither. For a register R, R[8]*[4]
        // becomes the register byte, 8, 3, 4, 0, eleven bytes in all.
        while (p < s.size() && s[p] == '[') {
            const size_t close = s.find(']', p);
            long long d;
            if (close == std::string::npos || !number(s.substr(p + 1, close - p - 1), d))
                return fail(line, "bad displacement: " + s);
            put(out, static_cast<uint32_t>(d), 4);
            p = close + 1;
            uint8_t flag = 0;
            if (p < s.size() && s[p] == '*') {
                ++p;
                flag = p < s.size() && s[p] == '[' ? 3 : 1;
            }
            out.push_back(flag);
            if (flag != 3)
                break;
        }
        // Catches leftovers such as the second bracket in R[8][4], where the missing '*' ended the
        // loop early.
        if (p != s.size())
            return fail(line, "bad address: " + s);
        return true;
    }
    // Encodes one statement into out: the opcode byte, then the operands in the order of the
    // table's kinds string, one letter for each. The number of bytes must not depend on at or on
    // label values, or the offsets from the first pass would be wrong in the second.
    bool instruction(const statement &st, long at, std::vector<uint8_t> &out)
    {
        const char *kinds = pmc_opcode_table[st.opcode].kinds;
        if (std::strlen(kinds) != st.operands.size() &&
            !(st.opcode == PMC_RASIX && st.operands.size() == 1))
            return fail(st.line, "operand count");
        out.push_back(static_cast<uint8_t>(st.opcode));
        for (size_t i = 0; kinds[i]; ++i) {
            const char k = kinds[i];
            const std::string &o = st.operands[i];
            // Capital letters are address operands. P must be a label, while A may be a label or a
            // data address.
            if (k >= 'A' && k <= 'Z') {
                const bool code_address = k == 'P' || (k == 'A' && o[0] == '@');
                if (!address(st.line, o, code_address, at, out))
                    return false;
                continue;
            }
            long long v;
            // An r operand may be a register name or its plain number.
            if (k == 'r' && register_number(o) >= 0)
                v = register_number(o);
            else if (!number(o, v))
                return fail(st.line, "number expected: " + o);
            // Zero marks the long form, so a real zero must use the long form too. 70000 is
            // written as 00 00 and then 70 11 01 00.
            if (st.opcode == PMC_RASIX && (v == 0 || v > 0xffff)) {
                put(out, 0, 2);
                put(out, static_cast<uint32_t>(v), 4);
                continue;
            }
            // The kind sets the width: l takes four bytes, w and x two, the others one. Higher
            // bytes are cut off without an error.
            put(out, static_cast<uint64_t>(v), k == 'l' ? 4 : k == 'w' || k == 'x' ? 2 : 1);
        }
        return true;
    }
    // Appends one named constant to the descriptor. The name is bound to the offset before the
    // value is written, and a name used twice refers to the later constant.
    bool constant(int line, std::istringstream &in, const std::string &kind)
    {
        std::string name;
        in >> name;
        // Constants begin on a 4-byte boundary, so padding must come before the offset is
        // recorded.
        while (descriptor.size() % 4)
            descriptor.push_back(0);
        constants[name] = static_cast<uint32_t>(descriptor.size());
        std::string rest;
        std::getline(in, rest);
        rest = trim(rest);
        if (kind == ".int") {
            long long v;
            if (!number(rest, v))
                return fail(line, "integer expected");
            put(descriptor, 0, 4);
            put(descriptor, static_cast<uint32_t>(v), 4);
        } else if (kind == ".null") {
            // A null takes eight bytes like an .int, with 0xffff in the first two where the other
            // value kinds have zero.
            put(descriptor, 0xffff, 2);
            put(descriptor, 0, 6);
        } else if (kind == ".char") {
            if (rest.size() < 2 || rest.front() != '\'' || rest.back() != '\'')
                return fail(line, "quoted text expected");
            const std::string text = rest.substr(1, rest.size() - 2);
            // Two zero bytes and a 2-byte length precede the text: 'abc' becomes 00 00 03 00 61 62
            // 63.
            put(descriptor, 0, 2);
            put(descriptor, text.size(), 2);
            descriptor.insert(descriptor.end(), text.begin(), text.end());
        } else if (kind == ".cursor") {
            // Binds, defines, then the statement: the descriptor's seven words, the header
            // right behind them, the text behind the header.
            std::istringstream words(rest);
            long long binds = -1, defines = -1;
            words >> binds >> defines;
            std::string text;
            std::getline(words, text);
            text = trim(text);
            // Column descriptions of the defines may follow the text as TYPE:LENGTH.
            const size_t close = text.rfind('\'');
            std::istringstream tail(close == std::string::npos ? "" : text.substr(close + 1));
            text = close == std::string::npos ? text : text.substr(0, close + 1);
            if (binds < 0 || defines < 0 || text.size() < 2 || text.front() != '\'' || text.back() != '\'')
                return fail(line, "binds, defines and quoted text expected");
            text = text.substr(1, text.size() - 2);
            std::vector<std::pair<uint32_t, uint32_t>> columns;
            for (std::string c; tail >> c;) {
                const size_t colon = c.find(':');
                long long type = 0, length = 0;
                if (colon == std::string::npos || !number(c.substr(0, colon), type) || !number(c.substr(colon + 1), length))
                    return fail(line, "TYPE:LENGTH expected");
                columns.push_back({static_cast<uint32_t>(type), static_cast<uint32_t>(length)});
            }
            // Descriptions may be left out altogether, but a partial list is refused.
            if (!columns.empty() && columns.size() != static_cast<size_t>(defines))
                return fail(line, "one description per define expected");
            const uint32_t at = constants[name];
            // Worked out before the text is written, so it must agree with the padding further
            // down. With at = 40 and 10 bytes of text, 40 + 48 + 10 = 98 rounds up to 100. Zero
            // means there are no descriptions.
            const uint32_t descriptions = columns.empty() ? 0 : (at + 48 + static_cast<uint32_t>(text.size()) + 3) & ~3u;
            put(descriptor, static_cast<uint32_t>(binds), 4);
            put(descriptor, static_cast<uint32_t>(defines), 4);
            descriptor.insert(descriptor.end(), 12, 0);
            put(descriptor, descriptions, 4);
            // The seven words take 28 bytes, so the header starts at at + 28. It holds 12 zero
            // bytes, the text length and the text's offset, 20 bytes in all, which puts the text
            // at at + 48.
            put(descriptor, at + 28, 4);
            descriptor.insert(descriptor.end(), 12, 0);
            put(descriptor, text.size(), 4);
            put(descriptor, at + 48, 4);
            descriptor.insert(descriptor.end(), text.begin(), text.end());
            if (!columns.empty()) {
                while (descriptor.size() % 4)
                    descriptor.push_back(0);
                // Twelve bytes per column, with the length ahead of the type, the reverse of the
                // TYPE:LENGTH order in the source.
                for (const auto &c : columns) {
                    put(descriptor, 0, 4);
                    put(descriptor, c.second, 4);
                    put(descriptor, c.first, 2);
                    put(descriptor, 0, 2);
                }
            }
        } else if (kind == ".num") {
            if (rest.size() < 2 || rest.front() != '\'' || rest.back() != '\'')
                return fail(line, "quoted number expected");
            uint8_t bytes[CORE_NUMBER_SIZE];
            size_t n = 0, consumed = 0;
            // Comparing consumed with the length between the quotes refuses text that only starts
            // with a number.
            if (core_text_to_number(rest.data() + 1, rest.size() - 2, bytes, &n, &consumed) != CORE_OK ||
                consumed != rest.size() - 2)
                return fail(line, "number expected");
            put(descriptor, 0, 2);
            put(descriptor, n, 2);
            descriptor.insert(descriptor.end(), bytes, bytes + n);
        } else if (kind == ".raw") {
            if (rest.size() % 2)
                return fail(line, "even hex digits expected");
            put(descriptor, 0, 2);
            put(descriptor, rest.size() / 2, 2);
            for (size_t i = 0; i < rest.size(); i += 2)
                descriptor.push_back(static_cast<uint8_t>(std::stoi(rest.substr(i, 2), nullptr, 16)));
        } else {
            long long v;
            if (!number(rest, v) || v < 0)
                return fail(line, "size expected");
            // Plain zeroed room with no length in front; a size of 0 is allowed and leaves the
            // name pointing at whatever comes next.
            descriptor.insert(descriptor.end(), static_cast<size_t>(v), 0);
        }
        return true;
    }
    // Appends the exception and line tables to the descriptor and fills its header.
    bool tables()
    {
        while (descriptor.size() % 4)
            descriptor.push_back(0);
        const uint32_t handlers_at = static_cast<uint32_t>(descriptor.size());
        for (const handler_mark &h : handlers) {
            long at[3];
            const std::string *names[3] = {&h.first, &h.end, &h.handler};
            for (int i = 0; i < 3; ++i) {
                auto it = labels.find(*names[i]);
                if (it == labels.end())
                    return fail(h.line, "unknown label @" + *names[i]);
                at[i] = it->second;
            }
            // The range must hold at least one byte, because its end is stored as the last byte
            // covered.
            if (at[1] <= at[0])
                return fail(h.line, "empty handler range");
            put(descriptor, h.a, 2);
            put(descriptor, h.b, 2);
            put(descriptor, h.c, 2);
            put(descriptor, 0, 2);
            put(descriptor, static_cast<uint32_t>(at[0]), 4);
            // The @end label is exclusive in the source but inclusive in the table: labels at 10
            // and 25 are stored as 10 and 24. Each handler row takes 20 bytes.
            put(descriptor, static_cast<uint32_t>(at[1] - 1), 4);
            put(descriptor, static_cast<uint32_t>(at[2]), 4);
        }
        const uint32_t lines_at = static_cast<uint32_t>(descriptor.size());
        for (const auto &l : line_marks) {
            // A mark placed after the last statement has an index equal to the statement count;
            // statement_at has one extra element for it, holding the end of the code.
            put(descriptor, static_cast<uint32_t>(statement_at[l.first]), 4);
            put(descriptor, l.second, 2);
            put(descriptor, 0, 2);
        }
        std::vector<uint8_t> header;
        put(header, PMC_DESCRIPTOR_VERSION, 4);
        put(header, 0, 4);
        put(header, 1, 2);
        put(header, 1, 2);
        put(header, handlers.size(), 2);
        put(header, 0, 2);
        put(header, handlers_at, 4);
        put(header, line_marks.size(), 2);
        put(header, 0, 2);
        put(header, lines_at, 4);
        put(header, package_sizes.size(), 2);
        // Overwrites the zeroed start of the descriptor in place. The fields add up to 30 bytes,
        // with the package count in bytes 28 and 29, so the sizes follow directly.
        std::copy(header.begin(), header.end(), descriptor.begin());
        // The package variables' sizes from byte 30 on, into the room .package kept for them.
        for (size_t k = 0; k < package_sizes.size(); ++k) {
            // Low byte first, two bytes each: the second variable's size goes to bytes 32 and 33.
            descriptor[30 + 2 * k] = static_cast<uint8_t>(package_sizes[k]);
            descriptor[31 + 2 * k] = static_cast<uint8_t>(package_sizes[k] >> 8);
        }
        return true;
    }
};

// Copies n bytes into memory from the unit's m-code heap and points the given part at them, so the
// part does not depend on the assembler's vectors, which die when assemble() returns.
void *copy_to_part(psi_engine_context *ectx, pl_library_unit *unit, uint32_t part, const void *data, size_t n)
{
    pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_MPCODE, part);
    // An empty part still gets a 4-byte allocation, though its recorded size is 0.
    void *bytes = kghalp(ectx->kctx, unit->sets[PK_SET_MPCODE].heap, static_cast<uint32_t>(n ? n : 4), 1, nullptr,
                         "m-code part");
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        std::memcpy(bytes, data, n);
    ref->data = bytes;
    ref->size = static_cast<uint32_t>(n);
    return bytes;
}

} // namespace

// Returns the unit with its m-code parts filled, or nullptr with error set. Each nullptr return
// comes before the first change to unit, so a reported error leaves the caller's unit as it was. A
// null unit means a new one is allocated.
pl_library_unit *assemble(psi_engine_context *ectx, const std::string &source, std::string &error,
                          pl_library_unit *unit)
{
    assembler a;
    std::vector<statement> statements;
    // The first member is the index of the statement the label stands before. In entry_marks it is
    // the source line, needed only for the error text.
    std::vector<std::pair<size_t, std::string>> pending_labels;
    std::vector<std::pair<size_t, std::string>> entry_marks;
    uint32_t version = 2;
    std::istringstream lines(source);
    std::string raw;
    int line = 0;
    while (std::getline(lines, raw)) {
        // Counted before blank and comment lines are skipped, so messages give the true source
        // line.
        ++line;
        std::string s = trim(raw.substr(0, raw.find(';')));
        if (s.empty())
            continue;
        // A label stands alone on its line and binds to the next statement. Several in a row share
        // one index and so one offset.
        if (s.back() == ':') {
            pending_labels.push_back({statements.size(), s.substr(0, s.size() - 1)});
            continue;
        }
        std::istringstream in(s);
        std::string word;
        in >> word;
        if (word == ".entry") {
            std::string label;
            in >> label;
            entry_marks.push_back({static_cast<size_t>(line), label});
            continue;
        }
        if (word == ".version") {
            in >> version;
            continue;
        }
        if (word == ".line") {
            long long n;
            std::string rest;
            std::getline(in, rest);
            if (!a.number(trim(rest), n) || n < 0 || n > 0xffff) {
                a.fail(line, "line number expected");
                break;
            }
            // Tied to the next statement by index, since its offset is not known yet.
            a.line_marks.push_back({statements.size(), static_cast<uint16_t>(n)});
            continue;
        }
        if (word == ".handler") {
            std::string rest;
            std::getline(in, rest);
            const std::vector<std::string> ops = split_operands(rest);
            long long v[3];
            // Once ok is false the loops stop, so ops and v are not read past the operands that
            // were given.
            bool ok = ops.size() == 6;
            for (int i = 0; ok && i < 3; ++i)
                ok = a.number(ops[i], v[i]) && v[i] >= 0 && v[i] <= 0xffff;
            for (int i = 3; ok && i < 6; ++i)
                ok = ops[i].size() > 1 && ops[i][0] == '@';
            if (!ok) {
                a.fail(line, "handler expects A, B, C, @first, @end, @handler");
                break;
            }
            a.handlers.push_back({line, static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                  static_cast<uint16_t>(v[2]), ops[3].substr(1), ops[4].substr(1), ops[5].substr(1)});
            continue;
        }
        if (word == ".package") {
            // A package variable of N bytes; its size beyond the header's own room takes two
            // bytes of the descriptor, so package variables come before the constants.
            long long v;
            std::string rest;
            std::getline(in, rest);
            if (!a.number(trim(rest), v) || v <= 0 || v > 0xffff) {
                a.fail(line, "package variable size expected");
                break;
            }
            // The first size fits in the header; each further one adds two bytes. Before the
            // third, two sizes are stored and the descriptor must be exactly the header plus 2
            // bytes. Any other length means something has already been placed there.
            if (a.descriptor.size() != PMC_DESCRIPTOR_HEADER + 2 * (a.package_sizes.empty() ? 0 : a.package_sizes.size() - 1) ||
                !a.constants.empty()) {
                a.fail(line, "package variables come before the constants");
                break;
            }
            if (!a.package_sizes.empty())
                a.descriptor.insert(a.descriptor.end(), 2, 0);
            a.package_sizes.push_back(static_cast<uint32_t>(v));
            continue;
        }
        if (word == ".int" || word == ".null" || word == ".char" || word == ".num" || word == ".raw" || word == ".space" ||
            word == ".cursor") {
            if (!a.constant(line, in, word))
                break;
            continue;
        }
        int opcode = -1;
        // Table rows without a mnemonic are passed over. The loop does not stop at a match, so of
        // two rows with the same mnemonic the later would win.
        for (int o = 0; o < PMC_OPCODES; ++o)
            if (pmc_opcode_table[o].mnemonic && word == pmc_opcode_table[o].mnemonic)
                opcode = o;
        if (opcode < 0) {
            long long v;
            if (word == ".byte" && a.number(trim(s.substr(5)), v)) {
                opcode = 1000 + static_cast<int>(v & 255);
            } else {
                a.fail(line, "unknown mnemonic " + word);
                break;
            }
        }
        std::string rest;
        std::getline(in, rest);
        statements.push_back({line, opcode, split_operands(rest)});
    }
    if (!a.error.empty()) {
        error = a.error;
        return nullptr;
    }
    // Two passes: positions first (lengths do not depend on labels), bytes second.
    for (int pass = 0; pass < 2; ++pass) {
        a.final_pass = pass == 1;
        // Each pass starts from a fresh buffer holding one PMC_BREAK byte, so the first statement
        // is at offset 1 and no label has offset 0.
        a.code.assign(1, PMC_BREAK);
        a.statement_at.assign(statements.size() + 1, 0);
        size_t next_label = 0;
        // Runs one step past the last statement so that labels at the end of the source are placed
        // too.
        for (size_t i = 0; i <= statements.size(); ++i) {
            std::vector<uint8_t> bytes;
            if (i < statements.size()) {
                const statement &st = statements[i];
                if (st.opcode >= 1000) {
                    bytes.push_back(static_cast<uint8_t>(st.opcode - 1000));
                } else if (!a.instruction(st, static_cast<long>(a.code.size()), bytes)) {
                    error = a.error;
                    return nullptr;
                }
                const size_t in_page = a.code.size() % PMC_PAGE_SIZE;
                // The 7 bytes are the branch that closes a page: opcode, PMC_PC, 4-byte
                // displacement and flag. Every statement must leave room for it. With 12 bytes
                // left, an 8-byte instruction needs 15, so a branch with displacement 12 is
                // written and the rest of the page is zeroed.
                if (in_page + bytes.size() + 7 > PMC_PAGE_SIZE) {
                    const size_t next_page = a.code.size() - in_page + PMC_PAGE_SIZE;
                    const uint32_t d = static_cast<uint32_t>(next_page - a.code.size());
                    a.code.push_back(PMC_BRNCH);
                    a.code.push_back(PMC_PC);
                    a.put(a.code, d, 4);
                    a.code.push_back(0);
                    a.code.resize(next_page, 0);
                    bytes.clear();
                    if (!a.instruction(st, static_cast<long>(a.code.size()), bytes)) {
                        error = a.error;
                        return nullptr;
                    }
                }
            }
            // Labels are placed after a possible page closing, so they name the instruction on the
            // new page and not the branch before it. The list is in statement order, so one index
            // running forward is enough.
            while (next_label < pending_labels.size() && pending_labels[next_label].first == i) {
                a.labels[pending_labels[next_label].second] = static_cast<long>(a.code.size());
                ++next_label;
            }
            a.statement_at[i] = static_cast<long>(a.code.size());
            a.code.insert(a.code.end(), bytes.begin(), bytes.end());
        }
    }
    if (!a.tables()) {
        error = a.error;
        return nullptr;
    }
    std::vector<uint8_t> entries;
    // Entries are written in the order of the .entry lines, 12 bytes each: the code offset and
    // eight zero bytes. The label is looked up as written, without an '@'.
    for (const auto &e : entry_marks) {
        auto it = a.labels.find(e.second);
        if (it == a.labels.end()) {
            error = "line " + std::to_string(e.first) + ": unknown label " + e.second;
            return nullptr;
        }
        a.put(entries, static_cast<uint32_t>(it->second), 4);
        a.put(entries, 0, 8);
    }
    if (!unit)
        unit = pkalu(ectx, nullptr);
    // A unit that already has its m-code parts keeps them, and only their contents are replaced
    // below.
    if (!unit->sets[PK_SET_MPCODE].parts)
        pkamh2(ectx, unit, 1u << PK_SET_MPCODE, 0, 0);
    const uint32_t count = static_cast<uint32_t>(entry_marks.size());
    copy_to_part(ectx, unit, PMC_PART_CODE, a.code.data(), a.code.size());
    copy_to_part(ectx, unit, PMC_PART_ENTRIES, entries.data(), entries.size());
    std::vector<uint8_t> count_word, version_word;
    // The same entry count goes into both the records part and the entry count part.
    a.put(count_word, count, 4);
    a.put(version_word, version, 4);
    copy_to_part(ectx, unit, PMC_PART_RECORDS, count_word.data(), 4);
    copy_to_part(ectx, unit, PMC_PART_ENTRY_COUNT, count_word.data(), 4);
    copy_to_part(ectx, unit, PMC_PART_DESCRIPTOR, a.descriptor.data(), a.descriptor.size());
    copy_to_part(ectx, unit, PMC_PART_VERSION, version_word.data(), 4);
    return unit;
}

} // namespace mcasm
