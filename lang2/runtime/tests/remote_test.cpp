// Remote calls: values through the typed request stream, the transfer callback's states, the
// serving entries over compiled units, the RCAL instruction, and a caller and a server in
// two processes joined by a socketpair, each with its own kernel and engine.
#include "debugger.h"
#include "front.h"
#include "mcode.h"
#include "mcode_assembler.h"
#include "remote.h"

#include "core.h"

#include "../../base/tests/engine_fixture.h"

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The served unit: procedures and functions over the types the generator translates.
const char *const callee =
    "declare\n"
    "  procedure add(a in number, b in number, c out number) is\n"
    "  begin\n"
    "    c := a + b;\n"
    "  end;\n"
    "  procedure bump(n in out binary_integer) is\n"
    "  begin\n"
    "    n := n + 1;\n"
    "  end;\n"
    "  function divide(a in number, b in number) return number is\n"
    "  begin\n"
    "    return a / b;\n"
    "  end;\n"
    "  function positive(n in binary_integer) return boolean is\n"
    "  begin\n"
    "    return n > 0;\n"
    "  end;\n"
    "  procedure nothing is\n"
    "  begin\n"
    "    null;\n"
    "  end;\n"
    "begin\n"
    "  null;\n"
    "end;\n";

uint32_t le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// An engine of its own: the fixture's set-up outside a test, for the server process.
struct Engine : EngineFixture {
    void TestBody() override {}
};

struct Loaded {
    pl_library_unit *unit = nullptr;
    // Entry numbers and signature words by subprogram name, as the unit's records hold them.
    struct entry {
        uint32_t number;
        std::vector<uint32_t> words;
    };
    std::vector<std::pair<std::string, entry>> entries;
    const entry &of(const std::string &name) const
    {
        for (const auto &e : entries)
            if (e.first == name)
                return e.second;
        static entry none{};
        return none;
    }
};

Loaded load(EngineFixture &f, const char *name, const std::string &source)
{
    Loaded l;
    // A compile makes its own call heap.
    if (f.ectx.call_heap)
        hepcac(&f.ectx, 0);
    pl_library_unit *standard = f.new_unit("STANDARD", 9);
    standard->owner = const_cast<char *>("SYS");
    const std::string text = read_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
    EXPECT_EQ(pcicmp(&f.ectx, standard, text.data(), static_cast<uint32_t>(text.size())), 0);
    l.unit = f.new_unit(name, 0);
    l.unit->owner = const_cast<char *>("SCOTT");
    EXPECT_EQ(pcicmp(&f.ectx, l.unit, source.data(), static_cast<uint32_t>(source.size())), 0);
    for (const reported_message &m : f.seen)
        ADD_FAILURE() << m.number << " " << m.text;
    const pl_part_ref *entries = pmc_part(&f.ectx, l.unit, PMC_PART_ENTRIES);
    const pl_part_ref *desc = pmc_part(&f.ectx, l.unit, PMC_PART_DESCRIPTOR);
    EXPECT_NE(entries, nullptr);
    if (!entries || !desc)
        return l;
    const uint8_t *d = static_cast<const uint8_t *>(desc->data);
    for (uint32_t n = 1; 12 * n <= entries->size; ++n) {
        const uint32_t record = le32(static_cast<const uint8_t *>(entries->data) + 12 * (n - 1) + 8);
        if (!record)
            continue;
        const uint32_t compact = le32(d + record + 12);
        const uint32_t length = static_cast<uint32_t>(d[compact + 4] | d[compact + 5] << 8);
        const std::string entry_name(reinterpret_cast<const char *>(d + compact + 8), length);
        const uint8_t *words = d + compact + 8 + ((length + 3) & ~3u);
        Loaded::entry e{n, {}};
        for (uint32_t i = 0; i < le32(words + 4); ++i)
            e.words.push_back(le32(words + 4 * i));
        l.entries.push_back({entry_name, e});
    }
    return l;
}

// A value as text: "null", a number's or an integer's digits.
struct value {
    uint32_t type;
    std::string text;   // "null" for NULL
};

// Cells for a call's arguments on the caller context's temporary stack, and its argument
// vector; the OUT values read back afterwards.
struct Call {
    pei_context *ictx;
    std::vector<uint32_t> cells;
    uint32_t vector = 0;

    Call(pei_context *c, const std::vector<uint32_t> &words, const std::vector<value> &in) : ictx(c)
    {
        vector = pmc_reserve(ictx, 4 + 4 * static_cast<uint32_t>(words.size()));
        for (size_t i = 3; i < words.size(); ++i) {
            const uint32_t type = words[i] >> 24;
            const uint32_t size = (words[i] >> 4) & 0xfffff;
            const uint32_t cell = pmc_reserve(ictx, size < 8 ? 8 : size);
            uint8_t *p = pmc_at(ictx, cell, size < 8 ? 8 : size);
            std::memset(p, 0, size < 8 ? 8 : size);
            const size_t k = i - 3;
            const std::string t = k < in.size() ? in[k].text : "null";
            if (t == "null") {
                const int16_t null = -1;
                std::memcpy(p, &null, 2);
            } else if (type == PRI_NUMBER) {
                size_t n = 0, used = 0;
                core_text_to_number(t.data(), t.size(), p + 4, &n, &used);
                const uint16_t l = static_cast<uint16_t>(n);
                std::memcpy(p + 2, &l, 2);
            } else if (type == PRI_INTEGER) {
                const int32_t v = std::stoi(t);
                std::memcpy(p + 4, &v, 4);
            } else {
                const uint16_t l = static_cast<uint16_t>(t.size());
                std::memcpy(p + 2, &l, 2);
                std::memcpy(p + 4, t.data(), t.size());
            }
            cells.push_back(cell);
            std::memcpy(pmc_at(ictx, vector + 4 + 4 * k, 4), &cell, 4);
        }
        ictx->registers[PMC_AP] = vector;
    }
    std::string text(size_t k, uint32_t type) const
    {
        const uint8_t *p = pmc_at(ictx, cells[k], 8);
        int16_t ind;
        std::memcpy(&ind, p, 2);
        if (ind)
            return "null";
        uint16_t l;
        std::memcpy(&l, p + 2, 2);
        if (type == PRI_INTEGER)
            return std::to_string(static_cast<int32_t>(le32(p + 4)));
        if (type == PRI_NUMBER) {
            char t[100];
            const int n = core_number_to_text(pmc_at(ictx, cells[k] + 4, l), l, t);
            return std::string(t + 100 - n, static_cast<size_t>(n));
        }
        return std::string(reinterpret_cast<const char *>(pmc_at(ictx, cells[k] + 4, l)), l);
    }
};

// The RCAL descriptor of a call of `entry_name` (entry `entry`) in OWNER.UNIT: head, names,
// then the signature words with the entry's number in word 0.
std::vector<uint8_t> descriptor(const std::string &owner, const std::string &unit, const std::string &entry_name,
                                uint32_t entry, std::vector<uint32_t> words)
{
    std::vector<uint8_t> d(20, 0);
    d[0] = 1;
    d[7] = 1;
    const uint16_t lengths[4] = {static_cast<uint16_t>(owner.size()), static_cast<uint16_t>(unit.size()),
                                 static_cast<uint16_t>(entry_name.size()), 0};
    std::memcpy(d.data() + 8, lengths, 8);
    const std::string names = owner + unit + entry_name;
    d.insert(d.end(), names.begin(), names.end());
    d.resize(((names.size() + 3) & ~size_t{3}) + 24, 0);
    words[0] = entry;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            d.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return d;
}

} // namespace

namespace {

// What the remote-execution slot gets, in order.
struct execution {
    uint32_t handle;
    const char *names;
    uint32_t names_length, third_length, third_position;
    const uint32_t *signature;
    uint32_t words;
    int32_t (*transfer)(uint32_t, per_remote_state *);
    per_remote_state *state;
    uint32_t *carried_out;
};

execution read_execution(va_list ap)
{
    execution e{};
    e.handle = va_arg(ap, uint32_t);
    e.names = va_arg(ap, const char *);
    e.names_length = va_arg(ap, uint32_t);
    e.third_length = va_arg(ap, uint32_t);
    e.third_position = va_arg(ap, uint32_t);
    e.signature = va_arg(ap, const uint32_t *);
    e.words = va_arg(ap, uint32_t);
    e.transfer = va_arg(ap, int32_t (*)(uint32_t, per_remote_state *));
    e.state = va_arg(ap, per_remote_state *);
    va_arg(ap, uint32_t *);
    va_arg(ap, char *);
    va_arg(ap, uint32_t *);
    va_arg(ap, uint32_t);
    va_arg(ap, uint32_t);
    va_arg(ap, uint32_t *);
    e.carried_out = va_arg(ap, uint32_t *);
    return e;
}

// The message a caller's host sends for one call and the answer it gets.
void put(std::string &out, uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); }
bool get(int fd, void *buffer, size_t n)
{
    auto *p = static_cast<char *>(buffer);
    while (n) {
        const ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}
bool send_all(int fd, const std::string &s)
{
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t w = write(fd, s.data() + done, s.size() - done);
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

int caller_socket = -1;
std::vector<uint8_t> stream_buffer(1 << 16);

// The caller's host: the transfer callback writes the IN values, the request goes over the
// socket (the remote name as the serving side reads it, the signature, the values), and the
// answer's values are handed to the transfer callback again.
intptr_t socket_host(psi_engine_context *, uint32_t zero, ...)
{
    va_list ap;
    va_start(ap, zero);
    const execution e = read_execution(ap);
    va_end(ap);
    kptr_stream out{stream_buffer.data(), stream_buffer.size(), 0, 0, 0, 0};
    e.state->stream = &out;
    if (const int32_t r = e.transfer(e.handle, e.state))
        return r;
    // The encoded names: unit, owner, a fourth text and the qualifier, each closed by '"'.
    std::vector<std::string> parts;
    std::string part;
    for (uint32_t i = 0; i < e.third_position; ++i) {
        if (e.names[i] == '\'' && i + 1 < e.third_position) {
            part += '\'';
            part += e.names[++i];
        } else if (e.names[i] == '"') {
            parts.push_back(part);
            part.clear();
        } else {
            part += e.names[i];
        }
    }
    const std::string third(e.names + e.third_position, e.third_length);
    const std::string name = parts.at(1) + "\"" + parts.at(0) + "\"" + third + "\"";
    std::string message;
    put(message, static_cast<uint32_t>(name.size()));
    message += name;
    put(message, e.signature[1]);
    message.append(reinterpret_cast<const char *>(e.signature), 4 * e.signature[1]);
    put(message, static_cast<uint32_t>(out.length));
    message.append(reinterpret_cast<const char *>(out.data), out.length);
    uint32_t total = static_cast<uint32_t>(message.size());
    if (!send_all(caller_socket, std::string(reinterpret_cast<const char *>(&total), 4) + message))
        return 3114;
    uint32_t answer[3];
    if (!get(caller_socket, answer, sizeof answer) || answer[2] > stream_buffer.size() ||
        !get(caller_socket, stream_buffer.data(), answer[2]))
        return 3113;
    *e.carried_out = 1;
    if (answer[1])
        return static_cast<intptr_t>(answer[1]);
    if (answer[0])
        return static_cast<intptr_t>(answer[0]);
    kptr_stream in{stream_buffer.data(), stream_buffer.size(), answer[2], 0, 0, 0};
    e.state->stream = &in;
    return e.transfer(e.handle, e.state);
}

intptr_t allow_signatures(psi_engine_context *, uint32_t, ...) { return 2; }

// The server process: its own kernel and engine, the served unit compiled there, and a loop
// that serves each request through the remote entry by name until the socket closes.
[[noreturn]] void serve(int fd)
{
    {
        Engine server;
        server.SetUp();
        server.callbacks[49] = allow_signatures;
        Loaded l = load(server, "CALLEE", callee);
        std::vector<uint8_t> buffer(1 << 16);
        for (;;) {
            uint32_t total = 0;
            if (!get(fd, &total, 4) || total > (1u << 20))
                break;
            std::string m(total, '\0');
            if (!get(fd, m.data(), total))
                break;
            size_t at = 0;
            auto word = [&] {
                uint32_t v = 0;
                if (at + 4 <= m.size())
                    std::memcpy(&v, m.data() + at, 4);
                at += 4;
                return v;
            };
            const uint32_t name_length = word();
            std::string name = m.substr(at, name_length);
            at += name_length;
            const uint32_t words = word();
            std::vector<uint32_t> signature(words);
            std::memcpy(signature.data(), m.data() + at, 4 * words);
            at += 4 * words;
            const uint32_t length = word();
            std::memcpy(buffer.data(), m.data() + at, length);
            kptr_stream stream{buffer.data(), buffer.size(), length, 0, 0, 0};
            per_request request{};
            request.stream = &stream;
            request.signature = signature.data();
            const uint32_t call_record[16] = {signature[0]};
            uint32_t status = 0;
            uint32_t answer[3] = {};
            answer[0] = prient(&server.ectx, 0, name.data(), static_cast<uint32_t>(name.size()), nullptr, 0,
                               call_record, 0, 1, &status, &request);
            answer[1] = request.error;
            answer[2] = static_cast<uint32_t>(stream.length);
            std::string reply(reinterpret_cast<const char *>(answer), sizeof answer);
            reply.append(reinterpret_cast<const char *>(buffer.data()), stream.length);
            if (!send_all(fd, reply))
                break;
        }
        server.TearDown();
    }
    _exit(0);
}

} // namespace

namespace {

struct Remote : EngineFixture {
    Loaded callee_unit;
    static std::string bound;
    static intptr_t store_bind(psi_engine_context *, uint32_t handle, ...)
    {
        va_list ap;
        va_start(ap, handle);
        va_arg(ap, uint32_t);
        const uint8_t *data = va_arg(ap, const uint8_t *);
        const uint32_t length = va_arg(ap, uint32_t);
        const int16_t *indicator = va_arg(ap, const int16_t *);
        va_end(ap);
        char t[100];
        const int n = *indicator ? 0 : core_number_to_text(data, length, t);
        bound = n > 0 ? std::string(t + 100 - n, static_cast<size_t>(n)) : "null";
        return 0;
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        callee_unit = load(*this, "CALLEE", callee);
        callbacks[42] = store_bind;
    }
    // A context over the unit whose memory holds the caller's cells.
    pei_context *caller()
    {
        pei_context *ictx = peicrc(&ectx, callee_unit.unit, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        return ictx;
    }
    // The same call run here, in a block of the callee's declarations: :r's value or the error.
    std::string local(const std::string &declarations, const std::string &body)
    {
        std::string source = callee;
        source = source.substr(0, source.find("begin\n  null;\nend;\n"));
        source += declarations + "begin\n" + body + "end;\n";
        pl_library_unit *u = new_unit("LOCAL", 0);
        EXPECT_EQ(pcicmp(&ectx, u, source.data(), static_cast<uint32_t>(source.size())), 0) << source;
        pei_context *ictx = peicrc(&ectx, u, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
        if (!ictx)
            return "no context";
        bound = "nothing";
        const uint32_t status = peicnt(&ectx, ictx);
        const uint32_t pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        return status == PEI_UNHANDLED ? "error " + std::to_string(pending) : bound;
    }
};

std::string Remote::bound;

} // namespace

TEST_F(Remote, TwentyCallsToAServerInAnotherProcessAnswerAsTheSameCallsHere)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        serve(ends[1]);
    }
    close(ends[1]);
    caller_socket = ends[0];
    callbacks[23] = socket_host;
    struct one_call {
        std::string entry;
        std::vector<value> in;
        size_t out;                // the argument whose value is the answer
        std::string declarations, body;
    };
    auto number = [](const std::string &t) { return value{PRI_NUMBER, t}; };
    auto integer = [](const std::string &t) { return value{PRI_INTEGER, t}; };
    const std::vector<one_call> calls = {
        {"add", {number("1"), number("2")}, 2, "  r number;\n", "  add(1, 2, r);\n  :r := r;\n"},
        {"add", {number("-5.5"), number("2.25")}, 2, "  r number;\n", "  add(-5.5, 2.25, r);\n  :r := r;\n"},
        {"add", {number("null"), number("1")}, 2, "  r number;\n", "  add(null, 1, r);\n  :r := r;\n"},
        {"add", {number("12345678901234567890"), number("1")}, 2, "  r number;\n",
         "  add(12345678901234567890, 1, r);\n  :r := r;\n"},
        {"add", {number("0.001"), number("-0.001")}, 2, "  r number;\n", "  add(0.001, -0.001, r);\n  :r := r;\n"},
        {"bump", {integer("7")}, 0, "  r binary_integer := 7;\n", "  bump(r);\n  :r := r;\n"},
        {"bump", {integer("-1")}, 0, "  r binary_integer := -1;\n", "  bump(r);\n  :r := r;\n"},
        {"bump", {integer("null")}, 0, "  r binary_integer;\n", "  bump(r);\n  :r := r;\n"},
        {"bump", {integer("2147483646")}, 0, "  r binary_integer := 2147483646;\n", "  bump(r);\n  :r := r;\n"},
        {"divide", {number("10"), number("4")}, 2, "", "  :r := divide(10, 4);\n"},
        {"divide", {number("1"), number("3")}, 2, "", "  :r := divide(1, 3);\n"},
        {"divide", {number("1"), number("0")}, 2, "", "  :r := divide(1, 0);\n"},
        {"divide", {number("null"), number("2")}, 2, "", "  :r := divide(null, 2);\n"},
        {"divide", {number("-7"), number("2")}, 2, "", "  :r := divide(-7, 2);\n"},
        {"positive", {integer("3")}, 1, "", "  if positive(3) then :r := 1; else :r := 0; end if;\n"},
        {"positive", {integer("0")}, 1, "", "  if positive(0) then :r := 1; else :r := 0; end if;\n"},
        {"positive", {integer("-3")}, 1, "", "  if positive(-3) then :r := 1; else :r := 0; end if;\n"},
        {"add", {number("99999999999999999999999999999999999999"), number("1")}, 2, "  r number;\n",
         "  add(99999999999999999999999999999999999999, 1, r);\n  :r := r;\n"},
        {"bump", {integer("0")}, 0, "  r binary_integer := 0;\n", "  bump(r);\n  :r := r;\n"},
        {"nothing", {}, 0, "", "  nothing;\n  :r := 5;\n"},
    };
    ASSERT_EQ(calls.size(), 20u);
    int index = 0;
    std::vector<std::string> answers;
    for (const one_call &c : calls) {
        const Loaded::entry &e = callee_unit.of(c.entry);
        ASSERT_FALSE(e.words.empty()) << c.entry;
        pei_context *ictx = caller();
        ASSERT_NE(ictx, nullptr);
        Call call(ictx, e.words, c.in);
        const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", c.entry, e.number, e.words);
        per_remote_state record;
        per_init_remote_state(&record);
        const int32_t r = prirpc(ictx, d.data(), &record);
        std::string remote;
        if (r)
            remote = "error " + std::to_string(r);
        else if (c.entry == "nothing")
            remote = "5";
        else
            remote = call.text(c.out, e.words[3 + c.out] >> 24);
        peidcs(&ectx, ictx);
        EXPECT_EQ(remote, local(c.declarations, c.body)) << "call " << index << ": " << c.entry;
        answers.push_back(remote);
        ++index;
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"3", "-3.25", "null", "12345678901234567891", "0", "8", "0", "null",
                                                  "2147483647", "2.5", ".33333333333333333333333333333333333333",
                                                  "error 1476", "null", "-3.5", "1", "0", "0",
                                                  "100000000000000000000000000000000000000", "1", "5"}));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
