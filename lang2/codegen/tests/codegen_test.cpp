// The code generator end to end: units compiled through the compile interface, their m-code
// part set run by the machine against SQLite and PostgreSQL, and listed by the disassembler.
#include "codegen.h"
#include "disassembler.h"
#include "front.h"
#include "mcode.h"
#include "semantic.h"
#include "cursor_host.h"
#include "temporary_folder.h"
#include "core.h"

#include "../../base/tests/engine_fixture.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string read_source(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the machine stored into the host's binds, by number: the value as text or "null".
std::vector<std::pair<uint32_t, std::string>> *stored;

intptr_t store_bind(psi_engine_context *, uint32_t, uint32_t w, const uint8_t *data, uint32_t length,
                    const int16_t *indicator)
{
    std::string v = "null";
    if (!*indicator) {
        int32_t n = 0;
        v = core_number_to_int(data, length, &n, 4, 1) == 0 ? std::to_string(n) : std::string("?");
    }
    stored->push_back({w, v});
    return 0;
}

void collect(void *data, const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *static_cast<std::string *>(data) += line;
}

struct Codegen : EngineFixture {
    pl_library_unit *standard = nullptr;
    std::vector<std::pair<uint32_t, std::string>> binds;
    uint32_t status = 99, pending = 0;
    std::optional<TemporaryFolder> folder;
    std::string table = "cg_rows_" + std::to_string(getpid());

    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        standard = new_unit("STANDARD", 9);
        standard->owner = const_cast<char *>("SYS");
        const std::string text = read_source(std::string(PH2_STDPKG_DIR) + "/standard.qro");
        ASSERT_EQ(pcicmp(&ectx, standard, text.data(), static_cast<uint32_t>(text.size())), 0);
        stored = &binds;
        callbacks[42] = reinterpret_cast<psi_host_callback>(store_bind);
    }
    std::string messages() const
    {
        std::string out;
        for (const reported_message &m : seen)
            out += std::to_string(m.number) + " " + m.text + "\n";
        return out + "internal error " + std::to_string(ectx.internal_error);
    }
    pl_library_unit *compile(const std::string &source)
    {
        seen.clear();
        pl_library_unit *unit = new_unit("U", 0);
        EXPECT_EQ(pcicmp(&ectx, unit, source.data(), static_cast<uint32_t>(source.size())), 0) << messages();
        return unit;
    }
    // Runs entry `entry` of the unit: the binds it stored.
    std::vector<std::pair<uint32_t, std::string>> run(pl_library_unit *unit, uint16_t entry)
    {
        binds.clear();
        pei_context *ictx = peicrc(&ectx, unit, nullptr, nullptr, entry, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return {};
        status = peicnt(&ectx, ictx);
        pending = ictx->pending_error;
        peidcs(&ectx, ictx);
        return binds;
    }
    std::string listing(pl_library_unit *unit)
    {
        std::string out;
        pfrdisall(&ectx, unit, collect, &out);
        return out;
    }
    // A host over a database whose table holds the rows 1, 2 and 3 in its column a.
    std::unique_ptr<mcasm::CursorHost> host_for(const std::string &kind)
    {
        auto h = std::make_unique<mcasm::CursorHost>();
        std::string connect;
        if (kind == "sqlite") {
            folder.emplace("codegen_rows");
            connect = "sqlite:" + (folder->path() / "rows.db").string();
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            if (!pg)
                return nullptr;
            connect = std::string("pg:") + pg;
        }
        if (!h->logon(connect))
            return nullptr;
        EXPECT_EQ(h->run("create table " + table + " (a integer)"), 0);
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(h->run("insert into " + table + " values (" + std::to_string(n) + ")"), 0);
        h->run("commit");
        h->install(callbacks);
        return h;
    }
};

TEST_F(Codegen, AProcedureWithALoopACallAndAQueryRunsToItsResult)
{
    for (const std::string kind : {"sqlite", "postgres"}) {
        auto h = host_for(kind);
        ASSERT_NE(h, nullptr) << kind << ": QUENDAL_PG names the test server";
        const std::string source = "declare\n"
                                   "  n number := 4;\n"
                                   "  total number := 0;\n"
                                   "  k binary_integer := 0;\n"
                                   "  v number;\n"
                                   "  procedure bump(x in number, y in out number) is\n"
                                   "  begin\n"
                                   "    y := y + x;\n"
                                   "  end;\n"
                                   "begin\n"
                                   "  for i in 1..n loop\n"
                                   "    if i = 2 or i = 4 then bump(i * 10, total);\n"
                                   "    elsif i = 3 then total := total + 100;\n"
                                   "    else total := total + 1;\n"
                                   "    end if;\n"
                                   "  end loop;\n"
                                   "  while k < 3 loop k := k + 1; end loop;\n"
                                   "  select count(*) into v from " + table + " where a > k - 2;\n"
                                   "  :result := total + v + k;\n"
                                   "end;\n";
        pl_library_unit *unit = compile(source);
        EXPECT_EQ(pmc_check(&ectx, unit, nullptr), 0u) << kind;
        // Frame 0 is "PKG INIT", frame 1 the block: entry 2.
        EXPECT_EQ(run(unit, 2), (std::vector<std::pair<uint32_t, std::string>>{{1, "166"}})) << kind << "\n"
                                                                                             << listing(unit);
        EXPECT_EQ(status, PEI_FINISHED) << kind << " " << pending << " " << ectx.internal_error;
        EXPECT_EQ(h->executes, 1) << kind;
        EXPECT_TRUE(h->cursors.empty()) << kind;
        h->run("drop table " + table);
    }
}

} // namespace
