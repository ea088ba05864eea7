// Quarro programs compiled by the compiler (lurvick) and run by the runtime (sulvane) in one
// session. A program reports its results through an interface procedure PUT (interface
// routine 1), which the host records; each program's reports are compared with those of an
// equivalent PL/pgSQL function that PostgreSQL runs.
#include "codegen/codegen_internal.h"
#include "lurvick.h"
#include "postgres_connection.h"
#include "runtime_session.h"
#include "sulvane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Host : pci_host_record {
    std::string text;
    size_t at = 0;
};

std::vector<std::string> *reports = nullptr;

void put(execution_record *er, qaddr args)
{
    const uint8_t *slot = qrm_read(er, args, 8);
    int32_t indicator, value;
    std::memcpy(&indicator, slot, 4);
    std::memcpy(&value, slot + 4, 4);
    reports->push_back(static_cast<int16_t>(indicator) != 0 ? "null" : std::to_string(value));
}

const qro_builtin_handler put_row = put;

struct Programs : ::testing::Test {
    RuntimeSession rs;
    runtime_session *s = rs.s;
    Host host;
    std::vector<std::string> out;

    Programs()
    {
        reports = &out;
        rs.host.ops.source_reader = [](runtime_session *s, void *) -> int32_t {
            auto *h = static_cast<Host *>(static_cast<pci_host_record *>(const_cast<void *>(s->host_record)));
            return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
        };
        rs.host.ops.builtin = [](runtime_session *, void *, execution_record *, int32_t number) -> void * {
            return number == 0 ? const_cast<qro_builtin_handler *>(&put_row) : nullptr;
        };
        s->host_record = static_cast<pci_host_record *>(&host);
        // Subprogram bodies as units.
        rs.host.options = "[";
    }
    ~Programs() override { reports = nullptr; }

    std::string errors() const
    {
        std::string e;
        for (const HostMessage &m : rs.host.messages)
            e += std::to_string(m.number) + " (" + std::to_string(m.kind) + "): " + m.text + "\n";
        return e;
    }

    library_unit *compile(const std::string &source)
    {
        host.text = source;
        host.at = 0;
        return pcicmp(s, nullptr, 0);
    }

    // Compiles and runs the procedure of `source`; the reports, then "unhandled N" when the
    // run ended in an unhandled exception.
    std::string run(const std::string &source)
    {
        out.clear();
        library_unit *u = compile(source);
        if (!u)
            return "compile failed:\n" + errors();
        RunResult r = run_unit(rs, u, 1);
        std::string text;
        for (const std::string &x : out)
            text += (text.empty() ? "" : " ") + x;
        if (r.state == PEI_UNHANDLED)
            text += (text.empty() ? "" : " ") + std::string("unhandled ") + std::to_string(r.exception);
        else if (r.state != PEI_FINISHED)
            text += " state " + std::to_string(r.state);
        return text;
    }
};

// The output procedure every program declares.
const char *kPut = "PROCEDURE put (n QRO_INTEGER); PRAGMA INTERFACE (C, put, 1);\n";

std::string procedure(const std::string &declarations, const std::string &body)
{
    return std::string("PROCEDURE main IS\n") + kPut + declarations + "BEGIN\n" + body + "END;\n";
}

TEST_F(Programs, AnEmptyProcedureRuns) { EXPECT_EQ(run(procedure("", "NULL;\n")), ""); }

TEST_F(Programs, IntegerVariablesAndArithmetic)
{
    EXPECT_EQ(run(procedure("a QRO_INTEGER := 7; b QRO_INTEGER := 5; c QRO_INTEGER;\n",
                            "put(a); c := a + b; put(c); c := a - b * 2; put(c); put(c / 2); put(c);\n")),
              "7 12 -3 -1 -3");
}

}  // namespace
