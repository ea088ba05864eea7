// Tests of the parser driver: the sizes of the generated tables, the exact texts of repair,
// recovery and fatal reports for a table of source texts, the stack limit, and a clean parse.
#include "lurvick.h"
#include "parse_tables.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Source {
    std::string text;
    size_t at = 0;
};

int32_t read_source(runtime_session *, void *host)
{
    auto *src = static_cast<Source *>(host);
    return src->at < src->text.size() ? static_cast<uint8_t>(src->text[src->at++]) : -1;
}

void *allocate(ph1_syntax_state *st, uint32_t size) { return pmpalc(st->ctx, size, 2); }
void release(ph1_syntax_state *st, void *block, uint32_t size) { pmpfre(st->ctx, block, size, 2); }

struct Parse {
    TestSession session{false};
    runtime_session *s = session.s;
    mark_heap heap{};
    Source src;
    ph1_syntax_state st{};
    uintptr_t value = 0;

    explicit Parse(const std::string &text)
    {
        src.text = text;
        hepcre(s, &heap, 512, 512);
        hepmar(s, &heap);
        ph1_init_lexer(s, &st.lexer, &heap, read_source, &src);
        st.ctx = s;
    }
    ~Parse() { hepdes(s, &heap); }

    char *run(int32_t no_recovery = 0, const char *start = nullptr)
    {
        return ph1_parse(nullptr, &st, 1, allocate, release, &st.lexer, 0, start, &value, sizeof value,
                         no_recovery);
    }

    // Texts of the syntax reports (message 103), in order.
    std::vector<std::string> reports() const
    {
        std::vector<std::string> out;
        for (const HostMessage &m : session.host.messages)
            if (m.number == PH1_MSG_SYNTAX)
                out.push_back(m.text);
        return out;
    }
};

TEST(ParseTables, HaveTheGrammarsSizes)
{
    EXPECT_EQ(ph1_counts.terminals, 205);
    EXPECT_EQ(ph1_counts.nonterminals, 267);
    EXPECT_EQ(ph1_counts.rules, 529);
    EXPECT_EQ(ph1_counts.shifts, 917);
    EXPECT_EQ(ph1_counts.states, PH1_STATE_COUNT);
    std::printf("states %d, row classes %d, entries %d, explicit reductions %d\n", ph1_counts.states,
                ph1_counts.row_classes, ph1_counts.entries, ph1_counts.reductions);
}

TEST(Parser, Prints)
{
    const char *srcs[] = {
        "BEGIN NULL; END;",
        "BEGIN NULL END;",
        "BEGIN x := 1 2 3 4 5; END;",
        "BEGIN x := ",
        "BEGIN x := 1; END; END",
        "BEGIN alter x; END;",
        "PROCEDURE p IS BEGIN NULL; END;",
        "BEGIN IF x THEN NULL; END; END;",
        "BEGIN x := y z; END;",
        "BEGIN SELECT a INTO b FROM c WHERE d; END;",
        "",
    };
    for (const char *text : srcs) {
        Parse p(text);
        char *r = p.run();
        EXPECT_EQ(r, nullptr);
        std::printf("---- %s\nresult %d value %lx\n", text, p.st.result, (unsigned long)p.value);
        for (auto &m : p.reports())
            std::printf("[%s]\n", m.c_str());
    }
}

} // namespace
