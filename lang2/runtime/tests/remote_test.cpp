// Remote calls: values through the typed request stream, the transfer callback's states, the
// serving entries over compiled units, the RCAL instruction, and a caller and a server in
// two processes joined by a socketpair, each with its own kernel and engine.
#include "builtins.h"
#include "debugger.h"
#include "front.h"
#include "mcode.h"
#include "mcode_assembler.h"
#include "cursor_host.h"
#include "temporary_folder.h"
#include "remote.h"
#include "user_sql.h"

#include "core.h"

#include "../../base/tests/engine_fixture.h"

#include <cctype>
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
    "  procedure greet(name in varchar2, said out varchar2) is\n"
    "  begin\n"
    "    said := 'hello ' || name;\n"
    "  end;\n"
    "  procedure twice(s in out varchar2) is\n"
    "  begin\n"
    "    s := s || s;\n"
    "  end;\n"
    "  type pair is record (a number, b varchar2(5));\n"
    "  procedure grow(p in out pair) is\n"
    "  begin\n"
    "    p.a := p.a + 1;\n"
    "    p.b := p.b || 'x';\n"
    "  end;\n"
    "  type list is table of binary_integer index by binary_integer;\n"
    "  procedure fill(t in out list, n binary_integer) is\n"
    "  begin\n"
    "    t(n) := n * 2;\n"
    "  end;\n"
    "  type rc is ref cursor;\n"
    "  procedure keep(c in out rc, n in out binary_integer) is\n"
    "  begin\n"
    "    n := n + 1;\n"
    "  end;\n"
    "  procedure opened(c in out rc, k binary_integer) is\n"
    "    x number; y number;\n"
    "  begin\n"
    "    open c for select a, a * k from rc_rows order by a;\n"
    "    fetch c into x, y;\n"
    "  end;\n"
    "  procedure nothing is\n"
    "  begin\n"
    "    null;\n"
    "  end;\n"
    "begin\n"
    "  null;\n"
    "end;\n";

// A database whose table rc_rows holds 1, 2 and 3, behind a host's cursor callbacks.
void rows_table(mcasm::CursorHost &h, TemporaryFolder &folder)
{
    EXPECT_TRUE(h.logon("sqlite:" + (folder.path() / "rows.db").string()));
    EXPECT_EQ(h.run("create table rc_rows (a integer)"), 0);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(h.run("insert into rc_rows values (" + std::to_string(n) + ")"), 0);
    h.run("commit");
}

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

Loaded load(EngineFixture &f, const char *name, const std::string &source, bool with_standard = true)
{
    Loaded l;
    // A compile makes its own call heap.
    if (f.ectx.call_heap)
        hepcac(&f.ectx, 0);
    if (with_standard) {
        pl_library_unit *standard = f.new_unit("STANDARD", 9);
        standard->owner = const_cast<char *>("SYS");
        const std::string text = read_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
        EXPECT_EQ(pcicmp(&f.ectx, standard, text.data(), static_cast<uint32_t>(text.size())), 0);
        // the table the units' cursor queries read, as the analysis finds it among the stored units
        pl_library_unit *table = f.new_unit("RC_ROWS", 9);
        table->owner = const_cast<char *>("SYS");
        const std::string create = "create table rc_rows (a number);";
        EXPECT_EQ(pcicmp(&f.ectx, table, create.data(), static_cast<uint32_t>(create.size())), 0);
    }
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
// vector; the OUT values read back afterwards, by slot. An index table's value is written
// "k=v;" for each element in key order (elements of BINARY_INTEGER); its element word takes
// the next slot.
struct Call {
    pei_context *ictx;
    std::vector<uint32_t> cells, types;
    uint32_t vector = 0;

    Call(pei_context *c, const std::vector<uint32_t> &words, const std::vector<value> &in) : ictx(c)
    {
        size_t given = 0;   // the values of `in` used
        vector = pmc_reserve(ictx, 4 + 4 * static_cast<uint32_t>(words.size()));
        for (size_t i = 3; i < words.size(); ++i) {
            const uint32_t type = words[i] >> 24;
            const uint32_t size = (words[i] >> 4) & 0xfffff;
            const size_t k = cells.size();
            const std::string t = given < in.size() ? in[given].text : "null";
            ++given;
            uint32_t cell;
            if (type == PRI_TABLE) {
                // The element word follows the table's and takes no slot.
                const uint32_t element = i + 1 < words.size() ? (words[++i] >> 4) & 0xfffff : 8;
                cell = pmc_reserve(ictx, PMC_INDEX_VARIABLE);
                std::memset(pmc_at(ictx, cell, PMC_INDEX_VARIABLE), 0, PMC_INDEX_VARIABLE);
                EXPECT_EQ(pfritc(ictx, 0, cell, element, 0), 0u);
                std::stringstream elements(t == "null" ? "" : t);
                std::string one;
                while (std::getline(elements, one, ';')) {
                    const int32_t key = std::stoi(one.substr(0, one.find('=')));
                    const int32_t v = std::stoi(one.substr(one.find('=') + 1));
                    const uint32_t block = pmc_itab_put(ictx, cell, key);
                    std::memcpy(pmc_at(ictx, block + 8 + 4, 4), &v, 4);
                }
                // The element word has a slot of its own, which holds nothing.
                std::memcpy(pmc_at(ictx, vector + 4 + 4 * static_cast<uint32_t>(k), 4), &cell, 4);
                cells.push_back(cell);
                types.push_back(type);
                cells.push_back(0);
                types.push_back(PRI_NONE);
                continue;
            } else {
                // A text formal without a length of its own holds what its value needs.
                uint32_t room = size < 8 ? 8 : size;
                if (type == PRI_CHAR && t != "null" && room < 4 + t.size())
                    room = static_cast<uint32_t>(4 + t.size());
                cell = pmc_reserve(ictx, room);
                uint8_t *p = pmc_at(ictx, cell, room);
                std::memset(p, 0, room);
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
            }
            std::memcpy(pmc_at(ictx, vector + 4 + 4 * static_cast<uint32_t>(k), 4), &cell, 4);
            cells.push_back(cell);
            types.push_back(type);
        }
        ictx->registers[PMC_AP] = vector;
    }
    ~Call()
    {
        for (size_t k = 0; k < cells.size(); ++k)
            if (types[k] == PRI_TABLE)
                pfritd(ictx, cells[k]);
    }
    std::string text(size_t k) const
    {
        const uint32_t type = types[k];
        if (type == PRI_TABLE) {
            std::string out;
            int32_t key = 0;
            for (bool more = pmc_itab_neighbour(ictx, cells[k], 0, &key); more;
                 more = pmc_itab_neighbour(ictx, cells[k], 3, &key)) {
                const uint32_t block = pmc_itab_get(ictx, cells[k], key);
                out += std::to_string(key) + "=" + std::to_string(static_cast<int32_t>(le32(pmc_at(ictx, block + 8 + 4, 4)))) + ";";
            }
            return out.empty() ? "null" : out;
        }
        // An OUT value may have come in a cell of its own, which its slot now holds.
        const uint32_t cell = le32(pmc_at(ictx, vector + 4 + 4 * static_cast<uint32_t>(k), 4));
        const uint8_t *p = pmc_at(ictx, cell, 8);
        int16_t ind;
        std::memcpy(&ind, p, 2);
        if (ind)
            return "null";
        uint16_t l;
        std::memcpy(&l, p + 2, 2);
        if (type == PRI_INTEGER)
            return std::to_string(static_cast<int32_t>(le32(p + 4)));
        if (type == PRI_CURSOR) {
            // What the caller can ask of a cursor variable: open, and the rows fetched.
            const uint32_t record = le32(p + 4);
            if (!record)
                return "none";
            uint16_t flags;
            std::memcpy(&flags, pmc_at(ictx, record + PMC_CURSOR_FLAGS, 2), 2);
            if (!(flags & 1))
                return "closed";
            return "open " + std::to_string(le32(pmc_at(ictx, record + PMC_CURSOR_ROWS, 4)));
        }
        if (type == PRI_NUMBER) {
            char t[100];
            const int n = core_number_to_text(pmc_at(ictx, cell + 4, l), l, t);
            return std::string(t + 100 - n, static_cast<size_t>(n));
        }
        return std::string(reinterpret_cast<const char *>(pmc_at(ictx, cell + 4, l)), l);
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

// The caller's side of the connection: the request (the remote name as the serving side reads
// it, the signature, the values written so far) goes over the socket when the transfer first
// reads, or when the host sends it; the answer's values then fill the stream.
struct connection {
    std::string head;          // the name and the signature
    bool exchanged = false;
    int32_t failed = 0;        // the server's error, or a connection's
};

int32_t socket_exchange(kptr_stream *stream, void *user)
{
    auto *c = static_cast<connection *>(user);
    if (c->exchanged)
        return c->failed ? c->failed : KPTR_ERR_END;
    c->exchanged = true;
    std::string message = c->head;
    put(message, static_cast<uint32_t>(stream->length));
    message.append(reinterpret_cast<const char *>(stream->data), stream->length);
    uint32_t total = static_cast<uint32_t>(message.size());
    if (!send_all(caller_socket, std::string(reinterpret_cast<const char *>(&total), 4) + message))
        return c->failed = 3114;
    uint32_t answer[3];
    if (!get(caller_socket, answer, sizeof answer) || answer[2] > stream->capacity ||
        !get(caller_socket, stream->data, answer[2]))
        return c->failed = 3113;
    stream->length = answer[2];
    stream->position = 0;
    stream->piece_left = 0;
    if (answer[1])
        return c->failed = static_cast<int32_t>(answer[1]);
    if (answer[0])
        return c->failed = static_cast<int32_t>(answer[0]);
    return 0;
}

// The caller's host: the transfer callback writes the IN values and reads the OUT values as
// the connection answers them; a call without OUT values sends its request afterwards and
// lets the transfer end the exchange.
int32_t carry_over_socket(const execution &e);

intptr_t socket_host(psi_engine_context *, uint32_t zero, ...)
{
    va_list ap;
    va_start(ap, zero);
    const execution e = read_execution(ap);
    va_end(ap);
    return carry_over_socket(e);
}

// The database's remote procedure service of a logon: the same carriage over the socket,
// from the fifteen words the user-side interface hands the database.
uint32_t service_handle = 0;
int service_calls = 0, service_resumed = 0, service_debugging = 0, service_pending = 0;
int socket_service(void *, const uintptr_t w[15])
{
    ++service_calls;
    execution e{};
    e.handle = service_handle;
    e.names = reinterpret_cast<const char *>(w[0]);
    e.names_length = static_cast<uint32_t>(w[1]);
    e.third_length = static_cast<uint32_t>(w[2]);
    e.third_position = static_cast<uint32_t>(w[3]);
    e.signature = reinterpret_cast<const uint32_t *>(w[4]);
    e.words = static_cast<uint32_t>(w[5]);
    e.transfer = reinterpret_cast<int32_t (*)(uint32_t, per_remote_state *)>(w[6]);
    e.state = reinterpret_cast<per_remote_state *>(w[7]);
    e.carried_out = reinterpret_cast<uint32_t *>(w[14]);
    return carry_over_socket(e);
}

int32_t carry_over_socket(const execution &e)
{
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
    connection c;
    put(c.head, static_cast<uint32_t>(name.size()));
    c.head += name;
    put(c.head, e.signature[1]);
    c.head.append(reinterpret_cast<const char *>(e.signature), 4 * e.signature[1]);
    kptr_stream stream{stream_buffer.data(), stream_buffer.size(), 0, 0, 0, 0, socket_exchange, &c};
    e.state->stream = &stream;
    int32_t r = e.transfer(e.handle, e.state);
    if (!r && !c.exchanged) {
        r = socket_exchange(&stream, &c);
        if (!r)
            r = e.transfer(e.handle, e.state);
    }
    *e.carried_out = c.exchanged;
    return c.failed ? c.failed : r;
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
        // The server's own database, which the cursor it opens for a caller reads.
        TemporaryFolder folder("remote_server");
        mcasm::CursorHost rows;
        rows_table(rows, folder);
        rows.install(server.callbacks);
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
            kptr_stream stream{buffer.data(), buffer.size(), length, 0, 0, 0, nullptr, nullptr};
            per_request request{};
            request.stream = &stream;
            request.signature = signature.data();
            const uint32_t call_record[16] = {signature[0]};
            uint32_t status = 0;
            uint32_t answer[3] = {};
            answer[0] = prient(&server.ectx, 0, name.data(), static_cast<uint32_t>(name.size()), nullptr, 0,
                               call_record, 0, 2, &status, &request);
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
    static std::string bound;   // the bytes :r got, or "null"
    static bool bound_null;
    static intptr_t store_bind(psi_engine_context *, uint32_t handle, ...)
    {
        va_list ap;
        va_start(ap, handle);
        va_arg(ap, uint32_t);
        const uint8_t *data = va_arg(ap, const uint8_t *);
        const uint32_t length = va_arg(ap, uint32_t);
        const int16_t *indicator = va_arg(ap, const int16_t *);
        va_end(ap);
        bound = *indicator ? "null" : std::string(reinterpret_cast<const char *>(data), length);
        bound_null = *indicator != 0;
        return 0;
    }
    psi_interface_routine interfaces[4] = {};
    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        callee_unit = load(*this, "CALLEE", callee);
        callbacks[42] = store_bind;
        // The index-table methods the local blocks call, and the routines of the units whose
        // functions are built in.
        pl_library_unit *plitblm = new_unit("PLITBLM", 9);
        plitblm->owner = const_cast<char *>("SYS");
        const std::string methods = read_file(std::string(PH2_STDPKG_DIR) + "/plitblm.qro");
        EXPECT_EQ(pcicmp(&ectx, plitblm, methods.data(), static_cast<uint32_t>(methods.size())), 0);
        ectx.process->interfaces1 = interfaces;
        ectx.process->interface_count1 = 4;
        EXPECT_EQ(psiscp(&ectx, 1, 0, "STANDARD", "SYS", pes_standard_vector()), 0);
        EXPECT_EQ(psiscp(&ectx, 1, 0, "PLITBLM", "SYS", pet_plitblm_vector()), 1);
    }
    void TearDown() override
    {
        ectx.process->interfaces1 = nullptr;
        ectx.process->interface_count1 = 0;
        EngineFixture::TearDown();
    }
    // A context over the unit whose memory holds the caller's cells.
    pei_context *caller()
    {
        pei_context *ictx = peicrc(&ectx, callee_unit.unit, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        return ictx;
    }
    // The same call run here, in a block of the callee's declarations: :r's value (a number's
    // digits unless the answer is a text) or the error.
    std::string local(const std::string &declarations, const std::string &body, bool text = false)
    {
        std::string source = callee;
        source = source.substr(0, source.find("begin\n  null;\nend;\n"));
        source += declarations + "begin\n" + body + "end;\n";
        pl_library_unit *u = new_unit("LOCAL", 0);
        seen.clear();
        const int32_t compiled = pcicmp(&ectx, u, source.data(), static_cast<uint32_t>(source.size()));
        std::string said;
        for (const reported_message &m : seen)
            said += std::to_string(m.number) + " " + std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text + "\n";
        EXPECT_EQ(compiled, 0) << said << body;
        pei_context *ictx = peicrc(&ectx, u, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
        if (!ictx)
            return "no context";
        bound = "nothing";
        bound_null = false;
        const uint32_t status = peicnt(&ectx, ictx);
        const uint32_t pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        if (status == PEI_UNHANDLED)
            return "error " + std::to_string(pending);
        if (text || bound_null || bound == "nothing")
            return bound;
        char t[100];
        const int n = core_number_to_text(reinterpret_cast<const uint8_t *>(bound.data()), bound.size(), t);
        return n > 0 ? std::string(t + 100 - n, static_cast<size_t>(n)) : "?";
    }
};

std::string Remote::bound;
bool Remote::bound_null = false;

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
    // The local calls read a database of the same rows as the server's.
    TemporaryFolder folder("remote_caller");
    mcasm::CursorHost rows;
    rows_table(rows, folder);
    rows.install(callbacks);
    struct one_call {
        std::string entry;
        std::vector<value> in;
        std::vector<size_t> out;   // the arguments whose values are the answer, joined by " "
        std::string declarations, body;
    };
    auto number = [](const std::string &t) { return value{PRI_NUMBER, t}; };
    auto integer = [](const std::string &t) { return value{PRI_INTEGER, t}; };
    auto text = [](const std::string &t) { return value{PRI_CHAR, t}; };
    auto cursor = [](const std::string &t) { return value{PRI_CURSOR, t}; };
    // A record's fields, a number and a text, cross one by one.
    auto table = [](const std::string &t) { return value{PRI_TABLE, t}; };
    // The local block lists a table's elements as the remote answer does.
    const std::string walk = "  i := t.first;\n  while i is not null loop\n"
                             "    s := s || i || '=' || t(i) || ';';\n    i := t.next(i);\n"
                             "  end loop;\n  if s is null then :r := 'null'; else :r := s; end if;\n";
    const std::string table_locals = "  t list;\n  i binary_integer;\n  s varchar2(200);\n";
    const std::vector<one_call> calls = {
        {"add", {number("1"), number("2")}, {2}, "  r number;\n", "  add(1, 2, r);\n  :r := r;\n"},
        {"add", {number("-5.5"), number("2.25")}, {2}, "  r number;\n", "  add(-5.5, 2.25, r);\n  :r := r;\n"},
        {"add", {number("null"), number("1")}, {2}, "  r number;\n", "  add(null, 1, r);\n  :r := r;\n"},
        {"add", {number("12345678901234567890"), number("1")}, {2}, "  r number;\n",
         "  add(12345678901234567890, 1, r);\n  :r := r;\n"},
        {"bump", {integer("7")}, {0}, "  r binary_integer := 7;\n", "  bump(r);\n  :r := r;\n"},
        // A cursor variable with no cursor crosses both ways beside a null integer.
        {"keep", {cursor("null"), integer("null")}, {1}, "  c rc;\n  r binary_integer;\n",
         "  keep(c, r);\n  :r := r;\n"},
        {"bump", {integer("2147483646")}, {0}, "  r binary_integer := 2147483646;\n", "  bump(r);\n  :r := r;\n"},
        {"divide", {number("10"), number("4")}, {2}, "", "  :r := divide(10, 4);\n"},
        {"divide", {number("1"), number("3")}, {2}, "", "  :r := divide(1, 3);\n"},
        // The server raises the exception; the caller gets its number.
        {"divide", {number("1"), number("0")}, {2}, "", "  :r := divide(1, 0);\n"},
        {"positive", {integer("3")}, {1}, "", "  if positive(3) then :r := 1; else :r := 0; end if;\n"},
        {"greet", {text("world")}, {1}, "  said varchar2(100);\n", "  greet('world', said);\n  :r := said;\n"},
        {"greet", {text("null")}, {1}, "  said varchar2(100);\n", "  greet(null, said);\n  :r := said;\n"},
        {"twice", {text("ab")}, {0}, "  s varchar2(100) := 'ab';\n", "  twice(s);\n  :r := s;\n"},
        // A cursor the server opened and fetched from comes back open with its row count.
        {"opened", {cursor("null"), integer("3")}, {0}, "  c rc;\n",
         "  opened(c, 3);\n  if c%isopen and c%found then :r := 'open ' || c%rowcount; end if;\n"},
        {"grow", {number("4"), text("ab")}, {0, 1}, "  p pair;\n",
         "  p.a := 4;\n  p.b := 'ab';\n  grow(p);\n  :r := p.a || ' ' || p.b;\n"},
        {"grow", {number("-1.5"), text("null")}, {0, 1}, "  p pair;\n",
         "  p.a := -1.5;\n  grow(p);\n  :r := p.a || ' ' || p.b;\n"},
        {"fill", {table("1=10;5=50;"), integer("3")}, {0}, table_locals,
         "  t(1) := 10;\n  t(5) := 50;\n  fill(t, 3);\n" + walk},
        {"fill", {table("null"), integer("-2")}, {0}, table_locals, "  fill(t, -2);\n" + walk},
        {"nothing", {}, {}, "", "  nothing;\n  :r := 5;\n"},
    };
    ASSERT_EQ(calls.size(), 20u);
    int index = 0;
    std::vector<std::string> answers;
    for (const one_call &c : calls) {
        const Loaded::entry &e = callee_unit.of(c.entry);
        ASSERT_FALSE(e.words.empty()) << c.entry;
        pei_context *ictx = caller();
        ASSERT_NE(ictx, nullptr);
        const std::vector<uint32_t> &words = e.words;
        std::string remote;
        {
            Call call(ictx, words, c.in);
            const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", c.entry, e.number, words);
            per_remote_state record;
            per_init_remote_state(&record);
            // Both ends speak the level that carries cursor variables.
            record.protocol_level = 2;
            const int32_t r = prirpc(ictx, d.data(), &record);
            if (r)
                remote = "error " + std::to_string(r);
            else if (c.entry == "nothing")
                remote = "5";
            for (size_t k = 0; !r && k < c.out.size(); ++k)
                remote += (k ? " " : "") + call.text(c.out[k]);
            // The cursor variable comes back as it went: without a cursor.
            if (!r && c.entry == "keep") {
                EXPECT_EQ(call.text(0), "null");
            }
        }
        peidcs(&ectx, ictx);
        const bool text_answer = c.entry != "add" && c.entry != "bump" && c.entry != "divide" &&
                                 c.entry != "positive" && c.entry != "nothing" && c.entry != "keep";
        EXPECT_EQ(remote, local(c.declarations, c.body, text_answer)) << "call " << index << ": " << c.entry;
        answers.push_back(remote);
        ++index;
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"3", "-3.25", "null", "12345678901234567891", "8", "null",
                                                  "2147483647", "2.5", ".33333333333333333333333333333333333333",
                                                  "error 1476", "1", "hello world", "hello ", "abab", "open 1", "5 abx",
                                                  "-.5 x", "1=10;3=6;5=50;", "-2=-4;", "5"}));
    // A descriptor without its unit's name calls the unit the current call runs under.
    {
        const kg_call_area area{"CALLEE", 6};
        const Loaded::entry &e = callee_unit.of("add");
        pei_context *ictx = caller();
        ASSERT_NE(ictx, nullptr);
        ectx.kctx->call_area = &area;
        std::string remote;
        {
            Call call(ictx, e.words, {number("1"), number("2")});
            const std::vector<uint8_t> d = descriptor("SCOTT", "", "add", e.number, e.words);
            per_remote_state record;
            per_init_remote_state(&record);
            record.protocol_level = 2;
            const int32_t r = prirpc(ictx, d.data(), &record);
            remote = r ? "error " + std::to_string(r) : call.text(2);
        }
        ectx.kctx->call_area = nullptr;
        peidcs(&ectx, ictx);
        EXPECT_EQ(remote, "3");
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

uint32_t psu_handle = 0;
intptr_t psu_handle_slot(psi_engine_context *, uint32_t, ...) { return psu_handle; }
int debugging_flag(void *) { return service_debugging; }
int pending_flag(void *) { return service_pending; }
void resume_service(void *) { ++service_resumed; }
intptr_t pieces_ok(psi_engine_context *, uint32_t, ...) { return 0; }
int counting_service(void *, const uintptr_t w[15])
{
    ++service_calls;
    *reinterpret_cast<uint32_t *>(w[14]) = 1;
    return 0;
}

// The user-side interface (slot 23) carries the calls to the database, whose remote procedure
// service sends them to the server: the same answers as the host's own carriage.
TEST_F(Remote, CallsThroughTheUserSideInterfaceReachTheDatabasesService)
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
    TemporaryFolder folder("remote_psu");
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, ("quendal@sqlite:" + folder.file("t.db")).c_str(), -1, nullptr, 0, 0), 0);
    psi_host_callback filled[PSI_HOST_SLOTS];
    psuift(filled);
    callbacks[2] = filled[2];
    callbacks[23] = filled[23];
    callbacks[3] = psu_handle_slot;
    psu_handle = service_handle = psu_register_logon(&ectx, &lda);
    ASSERT_NE(psu_handle, 0u);
    // Without a service the database refuses the call.
    struct one_call {
        std::string entry;
        std::vector<value> in;
        size_t out;
    };
    auto run = [&](const one_call &c, per_remote_state *record) {
        const Loaded::entry &e = callee_unit.of(c.entry);
        pei_context *ictx = caller();
        std::string answer;
        {
            Call call(ictx, e.words, c.in);
            const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", c.entry, e.number, e.words);
            const int32_t r = prirpc(ictx, d.data(), record);
            answer = r ? "error " + std::to_string(r) : call.text(c.out);
        }
        peidcs(&ectx, ictx);
        return answer;
    };
    const one_call add{"add", {value{PRI_NUMBER, "1"}, value{PRI_NUMBER, "2"}}, 2};
    per_remote_state record;
    per_init_remote_state(&record);
    record.protocol_level = 2;
    // The database refuses it, so the call was not carried out.
    EXPECT_EQ(run(add, &record), "error 6514");
    upi_remote_service service{socket_service, debugging_flag, pending_flag, resume_service, nullptr};
    ASSERT_EQ(upi_attach_remote_service(&lda, &service), 0);
    const std::vector<std::pair<one_call, std::string>> calls = {
        {add, "3"},
        {{"greet", {value{PRI_CHAR, "world"}}, 1}, "hello world"},
        {{"divide", {value{PRI_NUMBER, "1"}, value{PRI_NUMBER, "0"}}, 2}, "error 1476"},
    };
    for (const auto &[c, expected] : calls) {
        per_init_remote_state(&record);
        record.protocol_level = 2;
        EXPECT_EQ(run(c, &record), expected) << c.entry;
    }
    EXPECT_EQ(service_calls, 3);
    // A begun connection the service holds is taken up before the call.
    service_pending = 1;
    per_init_remote_state(&record);
    record.protocol_level = 2;
    record.connection_state = 2;
    const Loaded::entry &e = callee_unit.of("add");
    pei_context *ictx = caller();
    {
        Call call(ictx, e.words, add.in);
        const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", "add", e.number, e.words);
        callbacks[9] = pieces_ok;
        raised([&] { prirpc(ictx, d.data(), &record); });
        callbacks[9] = nullptr;
    }
    EXPECT_EQ(service_resumed, 1);
    // Under a debugger that follows the logon's remote calls the call is not made: 3127, the
    // status word, and the database's message in the error text.
    upi_remote_service counting{counting_service, debugging_flag, pending_flag, resume_service, nullptr};
    ASSERT_EQ(upi_attach_remote_service(&lda, &counting), 0);
    service_debugging = 1;
    ectx.session->capability_flags |= 2;
    ictx->debug_call_depth = 1;
    uint32_t status_record[16] = {};
    void *kept = ictx->host_call_data;
    ictx->host_call_data = status_record;
    per_init_remote_state(&record);
    record.ictx = ictx;
    const uint32_t signature[2] = {2, 0};
    char names[] = "N\"O\"\"\"entry";
    char error_text[500] = {};
    uint32_t out_word = 0, error_length = 500, format = 1, carried_out = 0;
    const int before = service_calls;
    EXPECT_EQ(psurpc(&ectx, 0, psu_handle, names, 11, 5, 6, signature, 2, pri_transfer, &record, &out_word,
                     error_text, &error_length, 2, 1, &format, &carried_out),
              3127);
    EXPECT_EQ(service_calls, before);
    EXPECT_EQ(carried_out, 1u);
    uint16_t word = 0;
    std::memcpy(&word, reinterpret_cast<uint8_t *>(status_record) + 4, 2);
    EXPECT_EQ(word, 3127);
    // Without the session's capability the call goes to the service.
    ectx.session->capability_flags &= ~2u;
    carried_out = 0;
    EXPECT_EQ(psurpc(&ectx, 0, psu_handle, names, 11, 5, 6, signature, 2, pri_transfer, &record, &out_word,
                     error_text, &error_length, 2, 1, &format, &carried_out),
              0);
    EXPECT_EQ(service_calls, before + 1);
    EXPECT_EQ(carried_out, 1u);
    // A third text outside the name area is refused.
    EXPECT_EQ(internal([&] {
                  psurpc(&ectx, 0, psu_handle, names, 11, 5, 7, signature, 2, pri_transfer, &record, &out_word,
                         error_text, &error_length, 2, 1, &format, &carried_out);
              }),
              77701);
    ictx->host_call_data = kept;
    ictx->debug_call_depth = 0;
    peidcs(&ectx, ictx);
    upi_attach_remote_service(&lda, nullptr);
    psu_release_logons(&EngineFixture::host.ctx, ectx.process);
    upilof(&lda);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

uint32_t host_sets_carried_out = 1;
int64_t heap_growth = 0;
psi_engine_context *measured = nullptr;
int32_t host_answer = 0;

// A host that carries nothing out but what the test asks: the call heap's use while it runs.
intptr_t counting_host(psi_engine_context *, uint32_t zero, ...)
{
    va_list ap;
    va_start(ap, zero);
    const execution e = read_execution(ap);
    va_end(ap);
    heap_growth = static_cast<int64_t>(kghnsp(measured->kctx, measured->call_heap));
    *e.carried_out = host_sets_carried_out;
    return host_answer;
}

// The host's piece-wise exchange (slot 9): the modes it was called with.
std::vector<uint32_t> exchange;
intptr_t piecewise(psi_engine_context *, uint32_t, ...);

} // namespace

TEST_F(Remote, ALongSignatureUsesAnAllocatedArrayFreedAfterSuccessAndAfterErrors)
{
    callbacks[23] = counting_host;
    pei_context *ictx = caller();
    ASSERT_NE(ictx, nullptr);
    hepcas(&ectx);
    measured = &ectx;
    for (const uint32_t words : {186u, 187u}) {
        std::vector<uint32_t> signature(words, 0);
        signature[1] = words;
        signature[2] = words - 3;
        const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", "add", 1, signature);
        for (const int32_t answer : {0, 1234}) {
            host_answer = answer;
            const int64_t before = static_cast<int64_t>(kghnsp(ectx.kctx, ectx.call_heap));
            per_remote_state record;
            per_init_remote_state(&record);
            EXPECT_EQ(prirpc(ictx, d.data(), &record), answer);
            const int64_t during = heap_growth - before;
            if (words == 186)
                EXPECT_EQ(during, 0) << answer;
            else
                EXPECT_GE(during, 4 * (187 + 13)) << answer;
            EXPECT_EQ(static_cast<int64_t>(kghnsp(ectx.kctx, ectx.call_heap)), before) << words << " " << answer;
            kgeres(ectx.kctx);
        }
    }
    // A host that returns without carrying the call out: 6514 on the calling context.
    host_answer = 0;
    host_sets_carried_out = 0;
    std::vector<uint32_t> signature = {0, 3, 0};
    const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", "nothing", 6, signature);
    per_remote_state record;
    per_init_remote_state(&record);
    ictx->pending_error = 0;
    EXPECT_EQ(prirpc(ictx, d.data(), &record), 6514);
    EXPECT_EQ(ictx->pending_error, 6514u);
    host_sets_carried_out = 1;
    peidcs(&ectx, ictx);
}

TEST_F(Remote, ValuesCrossTheStreamWithNullsPaddingAndCursorHandles)
{
    pei_context *ictx = caller();
    ASSERT_NE(ictx, nullptr);
    hepcas(&ectx);
    std::vector<uint8_t> bytes(4096);
    kptr_stream stream{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
    per_remote_state s;
    per_init_remote_state(&s);
    s.ectx = &ectx;
    s.ictx = ictx;
    s.stream = &stream;
    // A NULL character value arrives with indicator -1 and length 0.
    const uint32_t null_cell = pmc_reserve(ictx, 8);
    const int16_t null = -1;
    std::memcpy(pmc_at(ictx, null_cell, 2), &null, 2);
    ASSERT_EQ(pri_send_value(&s, PRI_WORD(PRI_CHAR, 0, PRI_IN), null_cell), 0);
    // A fixed-character value of 3 bytes into a field of 10: blank-padded; 12 bytes: 6502.
    const uint32_t text = pmc_reserve(ictx, 20);
    uint8_t *t = pmc_at(ictx, text, 20);
    std::memset(t, 0, 20);
    t[2] = 3;
    std::memcpy(t + 4, "abc", 3);
    ASSERT_EQ(pri_send_value(&s, PRI_WORD(PRI_FIXED, 0, PRI_IN), text), 0);
    t[2] = 12;
    std::memcpy(t + 4, "abcdefghijkl", 12);
    ASSERT_EQ(pri_send_value(&s, PRI_WORD(PRI_FIXED, 0, PRI_IN), text), 0);
    const int32_t handles[3] = {-1, 0, 77};
    for (int32_t h : handles)
        ASSERT_EQ(kptrput(&stream, &h, 4, 102), 0);
    // 77 comes without a row: a cursor this side would have sent.
    const uint32_t no_defines = 0;
    ASSERT_EQ(kptrput(&stream, &no_defines, 4, 26), 0);

    uint32_t cell = 0;
    ASSERT_EQ(pri_recv_value(&s, PRI_WORD(PRI_CHAR, 0, PRI_OUT), &cell), 0);
    const uint8_t *c = pmc_at(ictx, cell, 4);
    EXPECT_EQ(c[0] | c[1] << 8, 0xffff);
    EXPECT_EQ(c[2] | c[3] << 8, 0);
    const uint32_t field = pmc_reserve(ictx, 16);
    cell = field;
    ASSERT_EQ(pri_recv_value(&s, PRI_WORD(PRI_FIXED, 14, PRI_OUT), &cell), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pmc_at(ictx, field + 4, 10)), 10), "abc       ");
    EXPECT_EQ(pmc_at(ictx, field, 4)[2], 10);
    EXPECT_EQ(pri_recv_value(&s, PRI_WORD(PRI_FIXED, 14, PRI_OUT), &cell), 6502);
    // An incoming cursor handle -1 is a cursor variable of value 0; one never sent is 77814.
    cell = 0;
    ASSERT_EQ(pri_recv_value(&s, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &cell), 0);
    EXPECT_EQ(le32(pmc_at(ictx, cell + 4, 4)), 0u);
    // A handle of 0, which a variable without a cursor sends, arrives as a null variable.
    cell = 0;
    ASSERT_EQ(pri_recv_value(&s, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &cell), 0);
    EXPECT_EQ(pmc_at(ictx, cell, 2)[0] | pmc_at(ictx, cell, 2)[1] << 8, 0xffff);
    EXPECT_EQ(le32(pmc_at(ictx, cell + 4, 4)), 0u);
    cell = 0;
    EXPECT_EQ(internal([&] { pri_recv_value(&s, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &cell); }), 77814);
    peidcs(&ectx, ictx);
}

TEST_F(Remote, ACursorVariableCrossesWithItsRowAndResumesWhereTheStreamStopped)
{
    pei_context *sender = caller(), *receiver = caller();
    ASSERT_TRUE(sender && receiver);
    hepcas(&ectx);
    // The sending side's variable: host cursor 55, two columns, open and found, 4 rows.
    uint32_t variable = 0;
    const uint32_t words[4] = {1u << 16 | 24, 2u << 16 | 26, 3, 4};
    ASSERT_EQ(raised([&] {
                  variable = peircalc(sender, sender->registers, PMC_R9, 0);
                  pfrsar_remote(sender, variable, words, 2);
              }),
              0);
    const uint32_t number = 55;
    std::memcpy(pmc_at(sender, variable + PMC_CURSOR_NUMBER, 4), &number, 4);
    std::memcpy(pmc_at(sender, variable + PMC_CURSOR_ROWID, 16), "identity-of-row!", 16);
    const uint32_t cell = pmc_reserve(sender, 8);
    std::memset(pmc_at(sender, cell, 8), 0, 8);
    std::memcpy(pmc_at(sender, cell + 4, 4), &variable, 4);
    std::vector<uint8_t> bytes(4096);
    kptr_stream stream{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
    per_remote_state out, in;
    per_init_remote_state(&out);
    per_init_remote_state(&in);
    out.ectx = in.ectx = &ectx;
    out.ictx = sender;
    in.ictx = receiver;
    out.stream = in.stream = &stream;
    ASSERT_EQ(pri_send_value(&out, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), cell), 0);
    // The reader finds the stream cut after the define count, and then goes on from there.
    const size_t whole = stream.length;
    stream.length = 10 + 10;
    uint32_t got = 0;
    EXPECT_EQ(pri_recv_value(&in, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &got), KPTR_ERR_END);
    EXPECT_EQ(in.cursor_progress, 2u);
    stream.length = whole;
    ASSERT_EQ(pri_recv_value(&in, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &got), 0);
    EXPECT_EQ(in.cursor_progress, 0u);
    uint32_t local = 0;
    std::memcpy(&local, pmc_at(receiver, got + 4, 4), 4);
    ASSERT_NE(local, 0u);
    auto word = [&](uint32_t a) {
        uint32_t v = 0;
        std::memcpy(&v, pmc_at(receiver, a, 4), 4);
        return v;
    };
    auto half = [&](uint32_t a) {
        uint16_t v = 0;
        std::memcpy(&v, pmc_at(receiver, a, 2), 2);
        return v;
    };
    // The handle names the cursor here; the row, the flags and the count are the sender's.
    EXPECT_EQ(word(local + PMC_CURSOR_NUMBER), 55u);
    EXPECT_EQ(half(local + PMC_CURSOR_FLAGS), 0x43);
    EXPECT_EQ(word(local + PMC_CURSOR_ROWS), 4u);
    EXPECT_EQ(half(local + PMC_CURSOR_STATE), 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pmc_at(receiver, local + PMC_CURSOR_ROWID, 16)), 16),
              "identity-of-row!");
    const uint32_t block = word(local + PMC_CURSOR_INSTANTIATION);
    EXPECT_EQ(word(block + 4), 2u);
    EXPECT_EQ(half(word(local + PMC_CURSOR_DEFINES) + 20), 2);
    EXPECT_EQ(word(word(local + PMC_CURSOR_DEFINES) + 24), 22u);
    // The same handle again is the same variable.
    ASSERT_EQ(pri_send_value(&out, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), cell), 0);
    got = 0;
    ASSERT_EQ(pri_recv_value(&in, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &got), 0);
    EXPECT_EQ(word(got + 4), local);
    EXPECT_EQ(in.ref_count, 1u);
    // A record without a cursor crosses as -1: a variable of value 0.
    const uint32_t zero = 0;
    std::memcpy(pmc_at(sender, variable + PMC_CURSOR_NUMBER, 4), &zero, 4);
    ASSERT_EQ(pri_send_value(&out, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), cell), 0);
    got = 0;
    ASSERT_EQ(pri_recv_value(&in, PRI_WORD(PRI_CURSOR, 0, PRI_OUT), &got), 0);
    EXPECT_EQ(half(got), 0);
    EXPECT_EQ(word(got + 4), 0u);
    pri_release_ref_vector(&in);
    peidcs(&ectx, sender);
    peidcs(&ectx, receiver);
}

TEST_F(Remote, TheServingEntriesKeepTheirRules)
{
    per_remote_state s;
    per_init_remote_state(&s);
    s.unit = callee_unit.unit;
    uint32_t status = 0;
    // Protocol level 3: 10, and the caller's status stays 2.
    EXPECT_EQ(per_run_remote_call(&ectx, &s, 3, &status, nullptr), 10);
    EXPECT_EQ(status, 2u);
    // A unit that lives elsewhere is refused by the suspendable entry.
    pei_context *ictx = caller();
    ASSERT_NE(ictx, nullptr);
    pl_library_unit *remote = new_unit("ELSEWHERE", 0);
    remote->flags = 2;
    per_request request{};
    EXPECT_EQ(internal([&] { peirep_suspendable(&ectx, ictx, remote, &request, 1); }), 78002);
    peidcs(&ectx, ictx);

    // One IN number and one OUT record of three fields: five argument slots, one value taken
    // before the call and three returned after it.
    ictx = caller();
    hepcas(&ectx);
    const std::vector<uint32_t> words = {0, 8, 2, PRI_WORD(PRI_NUMBER, 28, PRI_IN), PRI_WORD(PRI_GROUP, 3, PRI_OUT),
                                         PRI_WORD(PRI_INTEGER, 8, PRI_OUT), PRI_WORD(PRI_INTEGER, 8, PRI_OUT),
                                         PRI_WORD(PRI_INTEGER, 8, PRI_OUT)};
    Call call(ictx, words, {{PRI_NUMBER, "42"}, {0, "null"}, {PRI_INTEGER, "1"}, {PRI_INTEGER, "2"}, {PRI_INTEGER, "3"}});
    std::vector<uint8_t> bytes(1024);
    kptr_stream stream{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
    per_remote_state sender;
    per_init_remote_state(&sender);
    sender.ectx = &ectx;
    sender.ictx = ictx;
    sender.stream = &stream;
    ASSERT_EQ(pri_send_value(&sender, words[3], call.cells[0]), 0);
    const size_t sent = stream.length;
    per_remote_state served;
    per_init_remote_state(&served);
    served.ectx = &ectx;
    served.ictx = ictx;
    served.stream = &stream;
    served.signature = words.data();
    served.signature_flags = 1;
    served.argument_vector = call.vector;
    ASSERT_EQ(per_take_arguments(&served), 0);
    EXPECT_EQ(stream.position, sent);
    EXPECT_EQ(served.out_count, 1u);
    EXPECT_EQ(served.progress, 2u);
    stream.length = stream.position = 0;
    ASSERT_EQ(per_return_arguments(&served), 0);
    uint32_t got[3] = {};
    for (uint32_t &g : got) {
        int32_t length = 0;
        ASSERT_EQ(kptrgetv(&stream, &g, 4, PRI_INTEGER, &length), 0);
    }
    EXPECT_EQ(got[0], 1u);
    EXPECT_EQ(got[2], 3u);
    EXPECT_EQ(stream.position, stream.length);
    peidcs(&ectx, ictx);
}

namespace {
intptr_t signature_answer = 2;
intptr_t signatures_host(psi_engine_context *, uint32_t, ...) { return signature_answer; }
}

TEST_F(Remote, AUnitFoundByNameIsAcceptedOnlyWhenTheHostLetsTheSignatureDecideAndTheWordsAgree)
{
    callbacks[49] = signatures_host;
    const Loaded::entry &add = callee_unit.of("add");
    per_remote_state s;
    per_init_remote_state(&s);
    s.ectx = &ectx;
    s.entry = add.number;
    s.signature = add.words.data();
    s.qualifier = "add";
    s.qualifier_length = 3;
    EXPECT_EQ(per_name_check(&s, callee_unit.unit), 0);
    signature_answer = 0;
    EXPECT_EQ(per_name_check(&s, callee_unit.unit), 1);
    signature_answer = 2;
    std::vector<uint32_t> other = add.words;
    other[4] = PRI_WORD(PRI_INTEGER, 8, PRI_IN);
    s.signature = other.data();
    EXPECT_EQ(per_name_check(&s, callee_unit.unit), 2);
    s.signature = add.words.data();
    s.qualifier = "bump";
    s.qualifier_length = 4;
    EXPECT_EQ(per_name_check(&s, callee_unit.unit), 2);
}

namespace {
intptr_t piecewise(psi_engine_context *, uint32_t connection, ...)
{
    va_list ap;
    va_start(ap, connection);
    exchange.push_back(va_arg(ap, uint32_t));
    va_end(ap);
    return 0;
}
}

TEST_F(Remote, TheTransferKeepsItsPlaceAcrossCallbacks)
{
    callbacks[9] = piecewise;
    pei_context *ictx = caller();
    ASSERT_NE(ictx, nullptr);
    hepcas(&ectx);
    std::vector<uint8_t> bytes(1024);
    kptr_stream stream{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
    auto state = [&](const std::vector<uint32_t> &words, const Call &call) {
        per_remote_state s;
        per_init_remote_state(&s);
        s.ectx = &ectx;
        s.ictx = ictx;
        s.signature = words.data();
        s.signature_flags = 1;
        s.argument_vector = call.vector;
        s.stream = &stream;
        return s;
    };
    // Without parameters nothing is sent or received: the exchange is only begun and ended.
    {
        const std::vector<uint32_t> words = {0, 3, 0};
        Call call(ictx, words, {});
        per_remote_state s = state(words, call);
        s.stream = nullptr;
        s.connection_state = 1;
        EXPECT_EQ(pri_transfer(5, &s), 0);
        EXPECT_EQ(s.connection_state, 2);
        EXPECT_EQ(pri_transfer(5, &s), 0);
        EXPECT_EQ(s.connection_state, 3);
        EXPECT_EQ(exchange, (std::vector<uint32_t>{2, 1}));
    }
    // IN values only, piece-wise: 4 after the first callback, 0 after the next.
    {
        const std::vector<uint32_t> words = {0, 4, 1, PRI_WORD(PRI_INTEGER, 8, PRI_IN)};
        Call call(ictx, words, {{PRI_INTEGER, "9"}});
        per_remote_state s = state(words, call);
        s.connection_state = 1;
        EXPECT_EQ(pri_transfer(5, &s), 0);
        EXPECT_EQ(s.transfer_state, 4u);
        EXPECT_EQ(pri_transfer(5, &s), 0);
        EXPECT_EQ(s.transfer_state, 0u);
        EXPECT_EQ(s.connection_state, 3);
    }
    // A group without its direction flag is passed over with its members and their slots.
    {
        stream.length = stream.position = 0;
        const std::vector<uint32_t> words = {0, 7, 3, PRI_WORD(PRI_GROUP, 2, PRI_OUT), PRI_WORD(PRI_INTEGER, 8, PRI_IN),
                                             PRI_WORD(PRI_INTEGER, 8, PRI_IN), PRI_WORD(PRI_INTEGER, 8, PRI_IN)};
        Call call(ictx, words, {{0, "null"}, {PRI_INTEGER, "1"}, {PRI_INTEGER, "2"}, {PRI_INTEGER, "3"}});
        per_remote_state s = state(words, call);
        EXPECT_EQ(pri_transfer(5, &s), 0);
        int32_t v = 0, length = 0;
        ASSERT_EQ(kptrgetv(&stream, &v, 4, PRI_INTEGER, &length), 0);
        EXPECT_EQ(v, 3);
        EXPECT_EQ(stream.position, stream.length);
    }
    // A receive the stream interrupts (3123) resumes at the same argument on the next callback.
    {
        stream.length = stream.position = 0;
        const int32_t a = 11, b = 22;
        int32_t four = 4;
        kptrputv(&stream, &a, 4, PRI_INTEGER, &four);
        kptrputv(&stream, &b, 4, PRI_INTEGER, &four);
        const size_t whole = stream.length;
        stream.length = whole - 8;
        const std::vector<uint32_t> words = {0, 5, 2, PRI_WORD(PRI_INTEGER, 8, PRI_OUT), PRI_WORD(PRI_INTEGER, 8, PRI_OUT)};
        Call call(ictx, words, {});
        per_remote_state s = state(words, call);
        EXPECT_EQ(pri_transfer(5, &s), 3123);
        EXPECT_EQ(s.transfer_state, 4u);
        EXPECT_EQ(s.descriptor_index, 1u);
        EXPECT_EQ(call.text(0), "11");
        stream.length = whole;
        EXPECT_EQ(pri_transfer(5, &s), 0);
        EXPECT_EQ(s.transfer_state, 0u);
        EXPECT_EQ(call.text(1), "22");
    }
    peidcs(&ectx, ictx);
}

namespace {
std::vector<uint32_t> events;
intptr_t record_event(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    va_arg(ap, pei_context *);
    events.push_back(va_arg(ap, uint32_t));
    va_end(ap);
    return 0;
}
}

// RCAL in a run that serves a debugger-driven call reports event 18, and makes the call when
// it runs again.
TEST_F(Remote, RcalReportsEighteenFirstWhenItServesADebuggerDrivenCall)
{
    const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", "nothing", 6, {0, 3, 0});
    std::string hex;
    for (uint8_t b : d) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    std::string error;
    pl_library_unit *unit = nullptr;
    EXPECT_EQ(raised([&] {
                  unit = mcasm::assemble(&ectx, ".raw desc " + hex + "\nmain:\nENTER 64, 0\nRCAL DS[36]\nRET\n.entry main\n",
                                         error);
              }),
              0);
    ASSERT_NE(unit, nullptr) << error;
    // The constant is a raw value cell behind the descriptor's 32-byte header: its bytes, the
    // RCAL descriptor, begin 4 bytes into it.
    callbacks[23] = counting_host;
    callbacks[24] = record_event;
    hepcas(&ectx);
    measured = &ectx;
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    ictx->flags |= PBB_REMOTE_SERVING;
    heap_growth = -1;
    EXPECT_EQ(peicnt(&ectx, ictx), PEI_FINISHED) << ectx.internal_error << " " << ictx->pending_error;
    EXPECT_EQ(events, (std::vector<uint32_t>{PBB_EVENT_BREAK, PBB_EVENT_REMOTE, PBB_EVENT_END}));
    EXPECT_GE(heap_growth, 0);   // the host was called, after the event
    peidcs(&ectx, ictx);
}

namespace {
int executions = 0;
// A remote-execution host whose first call is interrupted (3123).
intptr_t interrupted_once(psi_engine_context *, uint32_t zero, ...)
{
    va_list ap;
    va_start(ap, zero);
    const execution e = read_execution(ap);
    va_end(ap);
    *e.carried_out = 1;
    return executions++ == 0 ? 3123 : 0;
}
// The host's debugger while a driven call waits: the events it answers, the wait ending with
// the last; or a refusal.
std::vector<uint32_t> debugger_answers;
std::vector<uint32_t> asked;
bool refuse_wait = false;
intptr_t remote_debugger_host(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    auto *block = va_arg(ap, pri_remote_wait *);
    va_end(ap);
    asked.push_back(block->request);
    if (refuse_wait)
        return 1;
    block->event = debugger_answers.empty() ? 0 : debugger_answers.front();
    if (!debugger_answers.empty())
        debugger_answers.erase(debugger_answers.begin());
    block->still_waiting = !debugger_answers.empty();
    return 0;
}
} // namespace

// A call the debugger drives waits while the debugger answers, reporting each answer's event;
// then in mode 2 it is made, again while it is interrupted, and in mode 3 it is left to the
// debugger. The record is back in mode 1 afterwards.
TEST_F(Remote, ADebuggerDrivenCallWaitsForTheDebuggerAndThenIsMadeInModeTwoOnly)
{
    const std::vector<uint8_t> d = descriptor("SCOTT", "CALLEE", "nothing", 6, {0, 3, 0});
    std::string hex;
    for (uint8_t b : d) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    std::string error;
    pl_library_unit *unit = nullptr;
    EXPECT_EQ(raised([&] {
                  unit = mcasm::assemble(&ectx, ".raw desc " + hex + "\nmain:\nENTER 64, 0\nRCAL DS[36]\nRET\n.entry main\n",
                                         error);
              }),
              0);
    ASSERT_NE(unit, nullptr) << error;
    callbacks[23] = interrupted_once;
    callbacks[24] = record_event;
    callbacks[26] = remote_debugger_host;
    ASSERT_NE(ectx.session, nullptr);
    ectx.session->debug_flags |= 2;
    hepcas(&ectx);
    struct Case {
        uint8_t mode;
        bool refuse;
        int executions;
        std::vector<uint32_t> events;
    } cases[] = {
        {PRI_MODE_DRIVEN, false, 2, {PBB_EVENT_BREAK, PBB_EVENT_REMOTE, PBB_EVENT_BREAK_20, PBB_EVENT_END}},
        {PRI_MODE_DEBUGGER, false, 0, {PBB_EVENT_BREAK, PBB_EVENT_REMOTE, PBB_EVENT_BREAK_20, PBB_EVENT_END}},
        // A debugger that cannot answer ends the wait with event 22.
        {PRI_MODE_DRIVEN, true, 2, {PBB_EVENT_BREAK, PBB_EVENT_REMOTE_ANSWER, PBB_EVENT_END}},
    };
    for (const Case &c : cases) {
        events.clear();
        asked.clear();
        executions = 0;
        refuse_wait = c.refuse;
        debugger_answers = {PBB_EVENT_REMOTE, PBB_EVENT_BREAK_20};
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
        ASSERT_NE(ictx, nullptr);
        // The host's debugger sets the mode in the context's record.
        auto *r = static_cast<per_remote_state *>(
            kghalf(ectx.kctx, ectx.session_heap, sizeof(per_remote_state), 1, nullptr, "PEDRPC"));
        per_init_remote_state(r);
        r->remote_debug_mode = c.mode;
        ictx->debug_remote_record = r;
        EXPECT_EQ(peicnt(&ectx, ictx), PEI_FINISHED) << ectx.internal_error << " " << ictx->pending_error;
        EXPECT_EQ(events, c.events) << int(c.mode);
        EXPECT_EQ(executions, c.executions) << int(c.mode);
        EXPECT_EQ(asked, std::vector<uint32_t>(c.refuse ? 1 : 2, PRI_REMOTE_DEBUG_REQUEST));
        EXPECT_EQ(r->remote_debug_mode, PRI_MODE_NORMAL);
        EXPECT_EQ(ictx->in_remote_call, 0);
        EXPECT_EQ(ictx->debug_call_depth, 0);
        peidcs(&ectx, ictx);
    }
    // Without a driven mode the record the instruction makes follows the call in mode 1, and
    // an interrupted call counts as made.
    events.clear();
    executions = 0;
    pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    EXPECT_EQ(peicnt(&ectx, ictx), PEI_FINISHED) << ectx.internal_error << " " << ictx->pending_error;
    ASSERT_NE(ictx->debug_remote_record, nullptr);
    EXPECT_EQ(static_cast<per_remote_state *>(ictx->debug_remote_record)->remote_debug_mode, PRI_MODE_NORMAL);
    EXPECT_EQ(executions, 1);
    EXPECT_EQ(events, (std::vector<uint32_t>{PBB_EVENT_BREAK, PBB_EVENT_END}));
    peidcs(&ectx, ictx);
    // A driven call in mode 2 that the debugger aborts while it is interrupted is made to its
    // end first.
    ictx = peicrc(&ectx, unit, nullptr, nullptr, 1, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    auto *r = static_cast<per_remote_state *>(
        kghalf(ectx.kctx, ectx.session_heap, sizeof(per_remote_state), 1, nullptr, "PEDRPC"));
    per_init_remote_state(r);
    r->remote_debug_mode = PRI_MODE_DRIVEN;
    ictx->debug_remote_record = r;
    executions = 0;
    EXPECT_EQ(prirpc(ictx, d.data(), r), 3123);
    ictx->in_remote_call = 1;
    ictx->debug_call_depth = 1;
    pbbabort_rpc(ictx);
    EXPECT_EQ(executions, 2);
    EXPECT_EQ(r->remote_debug_mode, PRI_MODE_NORMAL);
    EXPECT_EQ(ictx->in_remote_call, 0);
    EXPECT_EQ(ictx->debug_call_depth, 0);
    peidcs(&ectx, ictx);
    ectx.session->debug_flags &= ~2u;
}

// The remote-call state a suspendable entry keeps in its context goes with the context.
TEST_F(Remote, TheStateOfASuspendableCallGoesWithItsContext)
{
    hepcas(&ectx);
    const uint32_t before = kghnsp(ectx.kctx, ectx.session_heap);
    pei_context *ictx = peicrc(&ectx, callee_unit.unit, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
    ASSERT_NE(ictx, nullptr);
    // Whatever the call answers, the context now keeps its state.
    per_request request{};
    peirep_suspendable(&ectx, ictx, callee_unit.unit, &request, callee_unit.of("nothing").number);
    ASSERT_NE(ictx->remote_state, nullptr);
    peidcs(&ectx, ictx);
    EXPECT_EQ(kghnsp(ectx.kctx, ectx.session_heap), before);
}

TEST_F(Remote, ARequestOfArgumentNodesIsServedWithoutAStream)
{
    const Loaded::entry &add = callee_unit.of("add");
    uint8_t a[22], b[22], c[22] = {};
    size_t na = 0, nb = 0, used = 0;
    core_text_to_number("4", 1, a, &na, &used);
    core_text_to_number("5.5", 3, b, &nb, &used);
    pri_argument_node nodes[3] = {};
    nodes[0] = {&nodes[1], 0, {0, 0}, a, 22, static_cast<uint32_t>(na), 0};
    nodes[1] = {&nodes[2], 0, {0, 0}, b, 22, static_cast<uint32_t>(nb), 0};
    nodes[2] = {nullptr, 0, {0, 0}, c, 22, 0, PRI_NODE_NULL};
    per_request request{};
    request.arguments = nodes;
    hepcas(&ectx);
    EXPECT_EQ(peirep(&ectx, callee_unit.unit, &request, add.number), 0u);
    EXPECT_FALSE(nodes[2].flags & PRI_NODE_NULL);
    char text[100];
    const int n = core_number_to_text(c, nodes[2].length, text);
    EXPECT_EQ(std::string(text + 100 - n, static_cast<size_t>(n)), "9.5");
}

// Formals of an unconstrained text type take the length of the caller's values, however long.
TEST_F(Remote, UnconstrainedTextFormalsTakeTheLengthOfTheValuesTheyAreGiven)
{
    struct Case {
        const char *entry;
        std::string in;
        std::string want;
    } cases[] = {
        {"greet", "world", "hello world"},
        {"greet", std::string(300, 'x'), "hello " + std::string(300, 'x')},
        {"twice", "ab", "abab"},
        {"twice", std::string(1000, 'q'), std::string(2000, 'q')},
    };
    hepcas(&ectx);
    for (const Case &c : cases) {
        const Loaded::entry &e = callee_unit.of(c.entry);
        std::string in = c.in;
        std::vector<char> out(4000);
        pri_argument_node nodes[2] = {};
        const bool greet = std::string(c.entry) == "greet";
        if (greet) {
            nodes[0] = {&nodes[1], 0, {0, 0}, in.data(), static_cast<uint32_t>(in.size()),
                        static_cast<uint32_t>(in.size()), 0};
            nodes[1] = {nullptr, 0, {0, 0}, out.data(), static_cast<uint32_t>(out.size()), 0, PRI_NODE_NULL};
        } else {
            std::copy(in.begin(), in.end(), out.begin());
            nodes[0] = {nullptr, 0, {0, 0}, out.data(), static_cast<uint32_t>(out.size()),
                        static_cast<uint32_t>(in.size()), 0};
        }
        pri_argument_node &result = greet ? nodes[1] : nodes[0];
        per_request request{};
        request.arguments = nodes;
        EXPECT_EQ(peirep(&ectx, callee_unit.unit, &request, e.number), 0u) << c.entry;
        EXPECT_FALSE(result.flags & PRI_NODE_NULL) << c.entry;
        EXPECT_EQ(std::string(out.data(), result.length), c.want) << c.entry;
    }
}

TEST_F(Remote, AnIndexTableCrossesTheStreamElementByElement)
{
    pei_context *ictx = caller();
    ASSERT_NE(ictx, nullptr);
    hepcas(&ectx);
    const uint32_t table = pmc_reserve(ictx, PMC_INDEX_VARIABLE);
    std::memset(pmc_at(ictx, table, PMC_INDEX_VARIABLE), 0, PMC_INDEX_VARIABLE);
    ASSERT_EQ(pfritc(ictx, 0, table, 8, 0), 0u);
    for (const int32_t key : {-5, 2, 40}) {
        const uint32_t block = pmc_itab_put(ictx, table, key);
        const int32_t v = key * 10;
        std::memcpy(pmc_at(ictx, block + 8 + 4, 4), &v, 4);
    }
    const std::vector<uint32_t> words = {0, 5, 1, PRI_WORD(PRI_TABLE, 28, PRI_IN | PRI_OUT), PRI_WORD(PRI_INTEGER, 8, 0)};
    std::vector<uint8_t> bytes(1024);
    kptr_stream stream{bytes.data(), bytes.size(), 0, 0, 0, 0, nullptr, nullptr};
    per_remote_state s;
    per_init_remote_state(&s);
    s.ectx = &ectx;
    s.ictx = ictx;
    s.stream = &stream;
    s.signature = words.data();
    s.signature_flags = 1;
    ASSERT_EQ(pri_send_value(&s, words[3], table), 0);
    uint32_t copy = 0;
    ASSERT_EQ(pri_recv_value(&s, words[3], &copy), 0);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(pmc_itab_count(ictx, copy), 3);
    for (const int32_t key : {-5, 2, 40}) {
        const uint32_t block = pmc_itab_get(ictx, copy, key);
        ASSERT_NE(block, 0u) << key;
        EXPECT_EQ(static_cast<int32_t>(le32(pmc_at(ictx, block + 8 + 4, 4))), key * 10);
    }
    pfritd(ictx, copy);
    pfritd(ictx, table);
    peidcs(&ectx, ictx);
}

// A served entry's index-table formal is described as a table whose element word follows it,
// as the stream's table transfer reads it, and a record formal as one word per field.
TEST_F(Remote, TableAndRecordFormalsAreDescribedAsTheStreamReadsThem)
{
    const Loaded l = load(*this, "SHAPES",
                          "declare\n"
                          "  type list is table of binary_integer index by binary_integer;\n"
                          "  type pair is record (a number, b varchar2(5));\n"
                          "  procedure fill(t in out list, n binary_integer) is begin t(n) := n * 2; end;\n"
                          "  procedure take(p in pair) is begin null; end;\n"
                          "begin null; end;\n",
                          false);
    EXPECT_EQ(l.of("fill").words, (std::vector<uint32_t>{0, 6, 2, PRI_WORD(PRI_TABLE, PMC_INDEX_VARIABLE, PRI_IN | PRI_OUT),
                                                         PRI_WORD(PRI_INTEGER, 8, 0), PRI_WORD(PRI_INTEGER, 8, PRI_IN)}));
    EXPECT_EQ(l.of("take").words, (std::vector<uint32_t>{0, 5, 2, PRI_WORD(PRI_NUMBER, 26, PRI_IN),
                                                         PRI_WORD(PRI_CHAR, 9, PRI_IN)}));
}

// A stand-alone procedure and a stand-alone function with parameters are units of their own,
// entered by a serving host with their arguments.
TEST_F(Remote, AStandAloneSubprogramIsEnteredWithItsArguments)
{
    const Loaded twice = load(*this, "TWICE", "create procedure twice(s in out varchar2) is begin s := s || s; end;", false);
    const Loaded greet = load(*this, "GREET", "create function greet(name in varchar2) return varchar2 is begin "
                                             "return 'hello ' || name || '!'; end;", false);
    ASSERT_FALSE(twice.entries.empty());
    ASSERT_FALSE(greet.entries.empty());
    hepcas(&ectx);
    {
        std::vector<char> out(100);
        const std::string in = "ab";
        std::copy(in.begin(), in.end(), out.begin());
        pri_argument_node node = {nullptr, 0, {0, 0}, out.data(), static_cast<uint32_t>(out.size()),
                                  static_cast<uint32_t>(in.size()), 0};
        per_request request{};
        request.arguments = &node;
        EXPECT_EQ(peirep(&ectx, twice.unit, &request, twice.of("twice").number), 0u);
        EXPECT_EQ(std::string(out.data(), node.length), "abab");
    }
    {
        std::string in = "world";
        std::vector<char> out(100);
        pri_argument_node nodes[2] = {};
        nodes[0] = {&nodes[1], 0, {0, 0}, in.data(), static_cast<uint32_t>(in.size()), static_cast<uint32_t>(in.size()), 0};
        nodes[1] = {nullptr, 0, {0, 0}, out.data(), static_cast<uint32_t>(out.size()), 0, PRI_NODE_NULL};
        per_request request{};
        request.arguments = nodes;
        EXPECT_EQ(peirep(&ectx, greet.unit, &request, greet.of("greet").number), 0u);
        EXPECT_EQ(std::string(out.data(), nodes[1].length), "hello world!");
    }
}
