// Tests of the parser driver and the grammar actions: the generated tables, the exact texts of
// repair, recovery and fatal reports for a table of source texts, the stack limit, the keyword
// retry, named starts, and the trees that a table of constructs builds.
#include "lurvick.h"
#include "parse_tables.h"
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte source for the scanner: read_source moves the cursor forward one byte per call, so a test
// can also look at the cursor to learn whether the parse read anything.
struct Source {
    std::string text;
    // Index of the next byte to hand out. It stops at text.size(), so reading past the end is
    // repeatable.
    size_t at = 0;
};

int32_t read_source(runtime_session *, void *host)
{
    // The host pointer is the &src given to ph1_init_lexer, so the cast is right only while both
    // places agree on Source.
    auto *src = static_cast<Source *>(host);
    // The cast to uint8_t keeps bytes from 0x80 up non-negative: 0xFF is returned as 255 and
    // cannot be mistaken for -1, which marks the end of the text.
    return src->at < src->text.size() ? static_cast<uint8_t>(src->text[src->at++]) : -1;
}

// Allocator callbacks for ph1_parse. Both take the session from st->context, so that field must be
// set before the parse starts, and both pass the same final argument 2, which the destructor of
// Parse repeats when it frees the report text.
void *allocate(syntax_pass_state *st, uint32_t size) { return pmpalc(st->context, size, 2); }
void release(syntax_pass_state *st, void *block, uint32_t size) { pmpfre(st->context, block, size, 2); }

// One unit parsed the way the syntax driver does it: a unit slot with its symbol table, the
// scanner over the text, and the parse run under the engine's exit.
struct Parse {
    // Declared first because s is initialized from it. Members are destroyed in reverse order, so
    // the session also outlives everything below that points into it.
    TestSession session{false};
    runtime_session *s = session.s;
    // The session keeps a pointer to this member, and the lexer is given one to src, so a Parse
    // has to stay where it was built; a copy would still refer to the old object.
    pci_host_record host{};
    Source src;
    // Value-initialized, so st.root starts at 0, which the tests read as "no tree".
    syntax_pass_state st{};
    uintptr_t value = 0;
    // Block returned by ph1_parse and owned by this object; null until a parse has returned one.
    char *text = nullptr;
    // Internal check raised while setting up, 0 when the setup went through. run() hands it back
    // instead of parsing.
    int32_t check = 0;

    explicit Parse(const std::string &source, bool flagging = false)
    {
        src.text = source;
        host.flagging = flagging ? 1 : 0;
        s->host_record = &host;
        // The setup calls into the engine, so it runs under check_of, which turns an internal
        // check into a return value. The steps depend on each other: the slot comes first, the
        // unit and its symbol table are found through it, and the lexer takes the unit's heap.
        check = check_of(s, [&] {
            st.unit_slot = scmalu(s);
            library_unit *u = scmidb(s, st.unit_slot);
            st.context = s;
            st.symbols = hshnew(s, st.unit_slot, 100, 20);
            u->symbols = st.symbols;
            ph1_init_lexer(s, &st.lexer, &u->heap, read_source, &src);
            st.lexer.flagging = flagging ? 1 : 0;
        });
    }
    // The destructor body runs before any member is destroyed, so s is still usable here. The
    // block goes back with the full PH1_REPORT_SIZE and not the length of the string in it.
    ~Parse()
    {
        if (text)
            pmpfre(s, text, PH1_REPORT_SIZE, 2);
    }

    // Runs the parse; returns the internal check it ended with (0 when none).
    int32_t run(int32_t no_recovery = 0, const char *start = nullptr)
    {
        // After a failed setup the unit, symbols or lexer may be missing, so the parse is not
        // started on them.
        if (check)
            return check;
        // If an internal check ends the parse, the assignment to text is not reached and text
        // stays null. Call run() once per object: the destructor frees only the block that text
        // holds last.
        return check_of(s, [&] {
            text = ph1_parse(nullptr, &st, 1, allocate, release, &st.lexer, 0, start, &value, sizeof value,
                             no_recovery);
        });
    }

    // Texts of the syntax reports (message 103), in order.
    std::vector<std::string> reports() const
    {
        // Messages of other numbers, such as the stack overflow or the diagnostics of the grammar
        // actions, are left out, so an empty result does not mean that the run raised nothing.
        std::vector<std::string> out;
        for (const HostMessage &m : session.host.messages)
            if (m.number == PH1_MSG_SYNTAX)
                out.push_back(m.text);
        return out;
    }

    std::string dump()
    {
        std::string out;
        // The check's result is dropped on purpose of the comparison: if the dump fails, the
        // string stays empty and the caller's expected text does not match.
        check_of(s, [&] { out = tre_dump(s, st.root); });
        return out;
    }
};

// Pins the generated tables to fixed numbers and rows, so that a regenerated table which differs
// in size, order or wording is noticed here before it shows up as odd parses.
TEST(ParseTables, HaveTheGrammarsSizesAndOrder)
{
    EXPECT_EQ(ph1_counts.terminals, 205);
    EXPECT_EQ(ph1_counts.nonterminals, 267);
    EXPECT_EQ(ph1_counts.rules, 529);
    EXPECT_EQ(ph1_counts.shifts, 917);
    // The LALR automaton augmented over the start rule (the state after end of file and the
    // goto on $accept from state 0 included); each state reduces its most frequent reduction by
    // default, a tie going to the later rule, which lets the two states that end either a name
    // list or a prefix share the entry list of the other prefix states.
    EXPECT_EQ(ph1_counts.states, 876);
    EXPECT_EQ(ph1_counts.row_classes, 259);
    EXPECT_EQ(ph1_counts.reductions, 65);
    EXPECT_EQ(ph1_counts.entries, 984);
    // Worked out: 917 shifts + 65 reductions + 2 = 984. The loop below looks for two special
    // entries, the accept on token 0 and the named start on token -2, and expects one of each.
    EXPECT_EQ(ph1_counts.entries, ph1_counts.shifts + ph1_counts.reductions + 2);
    int accepts = 0, named = 0;
    // The bound is 984 + 259 = 1243: the array holds one more record per row class than the
    // entries counted, and the scan covers those too.
    for (int i = 0; i < ph1_counts.entries + ph1_counts.row_classes; ++i) {
        // The comparison yields 0 or 1, so adding it counts the matching entries.
        accepts += ph1_entries[i].token == 0 && ph1_entries[i].type == PH1_ACCEPT;
        named += ph1_entries[i].token == -2 && ph1_entries[i].type == 4102;
    }
    EXPECT_EQ(accepts, 1);
    EXPECT_EQ(named, 1);
    // The record that the shared lookups take is these tables, accepting the named start.
    EXPECT_EQ(ph1_grammar.entries, ph1_entries);
    EXPECT_EQ(ph1_grammar.action_comb, ph1_action_comb);
    EXPECT_EQ(ph1_grammar.max_token, PH1_MAX_TOKEN);
    EXPECT_EQ(ph1_grammar.start_symbol, 4102);
    EXPECT_EQ(ph1_grammar.counts.states, ph1_counts.states);
    // The goto on $accept from state 0 leads where no run can stay: no entry, no default rule.
    int session = -1;
    // The gotos of a nonterminal are the slice from its own start index up to the start index of
    // the next one, hence 4101 and 4102 as limits. Within it, ph1_goto_from and ph1_goto_to pair
    // the state left with the state entered.
    for (int i = ph1_goto_start[4101 - PH1_NONTERMINAL_BASE]; i < ph1_goto_start[4102 - PH1_NONTERMINAL_BASE]; ++i)
        if (ph1_goto_from[i] == 0)
            session = ph1_goto_to[i];
    // ASSERT and not EXPECT, because session is an index in the next lines and -1 would read in
    // front of the arrays.
    ASSERT_GT(session, 0);
    EXPECT_EQ(ph1_default_rule[session], 0);
    // A state finds its row through its class: state, row class, row start, first entry. A first
    // token of -1 means that the row has nothing before its end mark.
    EXPECT_EQ(ph1_entries[ph1_row_start[ph1_row_class[session]]].token, -1);

    // Sample rows as row number, token code and name. Single characters carry their own character
    // code, the other rows after 0 follow code = row + 257: row 20 gives 277, row 76 gives 333,
    // and row 204, the last of the 205 terminals, gives 461.
    const std::pair<int, std::pair<int, const char *>> rows[] = {
        {0, {0, "end-of-file"}}, {1, {258, "error"}}, {2, {259, ":="}}, {3, {'.', "."}},
        {19, {'>', ">"}}, {20, {277, "BAD_"}}, {76, {333, "<an identifier>"}}, {84, {341, "<> or != or ~="}},
        {204, {461, "commit"}}};
    for (const auto &[row, terminal] : rows) {
        EXPECT_EQ(ph1_terminals[row].code, terminal.first) << row;
        EXPECT_STREQ(ph1_terminals[row].name, terminal.second) << row;
    }
    // Keyed by symbol code; the table itself is indexed from PH1_NONTERMINAL_BASE, so the base is
    // subtracted at the lookup.
    const std::pair<int, const char *> descriptions[] = {
        {4101, "a compilation session"}, {4117, "a declaration"}, {4192, "a compilation unit"},
        {4177, "a subprogram declaration"}, {4184, "a package declaration"},
        {4223, "an optional WHEN <condition> clause"}, {4226, "an optional designator"},
        {4241, "an optional argument list"}, {4272, "a SQL statement"}, {4331, "a form declaration"}};
    for (const auto &[symbol, text] : descriptions)
        EXPECT_STREQ(ph1_nonterminal_descriptions[symbol - PH1_NONTERMINAL_BASE], text) << symbol;
    // Nonterminals without a description hold an empty string and not a null pointer, which is why
    // the loop may read the first character straight away.
    int empty = 0;
    for (const char *d : ph1_nonterminal_descriptions)
        empty += *d == '\0';
    EXPECT_EQ(empty, 26);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(ph1_nonterminal_descriptions[i], "");
}

// One source text with its complete list of syntax reports. The whole vector is compared, so a
// report too many, a missing one or a changed order fails as well as a changed word.
struct ReportCase {
    const char *source;
    std::vector<std::string> reports;
};

// Columns count from 1. In the second case the "2" that is refused stands in column 14 and parsing
// resumes at the ";" itself, column 21; in the GRANT case the ";" is in column 36 and parsing
// resumes behind it, at END in column 38. The expected lists include the line breaks and the
// four-space indent of continued lines.
const ReportCase report_cases[] = {
    // A missing ";" before END: the inserted name stands bare.
    {"BEGIN NULL END;",
     {"Encountered the symbol \"END\" when expecting one of the following:\n"
      " \";\"\n"
      "; was inserted before \"END\" to continue.\n"}},
    // No single-symbol repair: the tokens up to ";" are skipped, NULL stands for the statement.
    {"BEGIN x := 1 2 3 4 5; END;",
     {"Encountered the symbol \"2\" when expecting one of the following:\n"
      " \"*\" \"&\" \"=\" \"-\" \"+\" \";\" \"<\" \"/\" \">\" \"in\" \"mod\" \"not\" \"rem\"\n"
      "    \"an exponent (**)\" \"<> or != or ~=\" \">=\" \"<=\" \"<>\" \"and\"\n"
      "    \"or\" \"like\" \"between\" \"is null\" \"is not\" \"||\"\n"
      "Resuming parse at line 1, column 21.\n"}},
    // An error at the end of the file that nothing repairs.
    {"BEGIN x := ",
     {"Encountered the symbol \"end-of-file\" when expecting one of the following:\n"
      " \"(\" \"-\" \"+\" \"mod\" \"not\" \"null\" <an identifier>\n"
      "    <a double-quoted string> <a bind variable> <a number>\n"
      "    <a single-quoted SQL string> \"avg\" \"count\" \"exists\"\n"
      "    \"max\" \"min\" \"prior\" \"sql\" \"stddev\" \"sum\" \"variance\"\n"
      "Fatal syntax error. Fix preceding errors and recompile.\n"}},
    // A long list stops with " etc." at 320 characters of the report.
    {"BEGIN x := 1;; END;",
     {"Encountered the symbol \";\" when expecting one of the following:\n"
      " \"begin\" \"declare\" \"end\" \"exception\" \"exit\" \"for\" \"goto\"\n"
      "    \"if\" \"loop\" \"mod\" \"null\" \"pragma\" \"raise\" \"return\"\n"
      "    \"select\" \"update\" \"while\" <an identifier>\n"
      "    <a double-quoted string> <a bind variable>\n"
      "    <a single-quoted SQL string> \"<<\" \"close\" etc.\n"
      "exit was inserted before \";\" to continue.\n"}},
    // A substitution, then a fatal report whose list stops at 310 characters.
    {"BEGIN alter x; END;",
     {"Encountered the symbol \"ALTER\" when expecting one of the following:\n"
      " \"begin\" \"declare\" \"exit\" \"for\" \"goto\" \"if\" \"loop\" \"mod\"\n"
      "    \"null\" \"pragma\" \"raise\" \"return\" \"select\" \"update\"\n"
      "    \"while\" <an identifier> <a double-quoted string>\n"
      "    <a bind variable> <a single-quoted SQL string> \"<<\"\n"
      "    \"close\" \"delete\" \"fetch\" etc.\n"
      "Replacing \"ALTER\" with \"begin\".\n",
      "Encountered the symbol \"end-of-file\" when expecting one of the following:\n"
      " \"begin\" \"declare\" \"end\" \"exception\" \"exit\" \"for\" \"goto\"\n"
      "    \"if\" \"loop\" \"mod\" \"null\" \"pragma\" \"raise\" \"return\"\n"
      "    \"select\" \"update\" \"while\" <an identifier>\n"
      "    <a double-quoted string> <a bind variable>\n"
      "    <a single-quoted SQL string> etc.\n"
      "Fatal syntax error. Fix preceding errors and recompile.\n"}},
    // A reserved word the language does not support.
    {"BEGIN NULL; grant grant grant grant; END;",
     {"Encountered the symbol \"GRANT\" which is an unsupported reserved word.\n"
      "Resuming parse at line 1, column 38.\n"}},
    {"BEGIN IF x THEN NULL; END; END;",
     {"Encountered the symbol \";\" when expecting one of the following:\n"
      " \"if\"\n"
      "if was inserted before \";\" to continue.\n"}},
    // Deleting the stray END beats inserting ";" (which would end the unit before "x"); errors
    // after the first are still found and reported.
    {"BEGIN NULL END; x := 1 + ; END;",
     {"Encountered the symbol \"END\" while parsing. Symbol was ignored.\n",
      "Encountered the symbol \";\" when expecting one of the following:\n"
      " \"(\" \"-\" \"+\" \"mod\" \"null\" <an identifier>\n"
      "    <a double-quoted string> <a bind variable> <a number>\n"
      "    <a single-quoted SQL string> \"avg\" \"count\" \"max\" \"min\"\n"
      "    \"prior\" \"sql\" \"stddev\" \"sum\" \"variance\"\n"
      "null was inserted before \";\" to continue.\n"}},
    // The substituted identifier has no node: no action may run on it.
    {"BEGIN NULL; END END;",
     {"Encountered the symbol \"END\" when expecting one of the following:\n"
      " \";\" <an identifier> <a double-quoted string>\n"
      "Replacing \"END\" with \"<an identifier>\".\n"}},
    {"BEGIN NULL; END; BEGIN",
     {"Encountered the symbol \"BEGIN\" when expecting one of the following:\n"
      " \"end-of-file\"\n"
      "Replacing \"BEGIN\" with \"end-of-file\".\n"}},
    // An empty unit, the only error met in state 0 that a nonterminal could repair: the insertion
    // comes first, so the goto on $accept there never reaches a report.
    {"",
     {"Encountered the symbol \"end-of-file\" when expecting one of the following:\n"
      " \"begin\" \"declare\" \"exit\" \"for\" \"function\" \"goto\" \"if\"\n"
      "    \"loop\" \"mod\" \"null\" \"package\" \"pragma\" \"procedure\"\n"
      "    \"raise\" \"return\" \"select\" \"separate\" \"update\" \"while\"\n"
      "    \"with\" <an identifier> <a double-quoted string>\n"
      "    <a bind variable> etc.\n"
      "declare was inserted before \"end-of-file\" to continue.\n"}},
    // The parse gives up while the scanner still holds the number it read behind IS.
    {"END;IS 1",
     {"Encountered the symbol \"END\" when expecting one of the following:\n"
      " \"begin\" \"declare\" \"exit\" \"for\" \"function\" \"goto\" \"if\"\n"
      "    \"loop\" \"mod\" \"null\" \"package\" \"pragma\" \"procedure\"\n"
      "    \"raise\" \"return\" \"select\" \"separate\" \"update\" \"while\"\n"
      "    \"with\" <an identifier> <a double-quoted string>\n"
      "    <a bind variable> etc.\n"
      "Fatal syntax error, unable to recover.\n"}},
};

TEST(ParserReports, RepairRecoveryAndFatalTexts)
{
    for (const ReportCase &c : report_cases) {
        SCOPED_TRACE(c.source);
        // A new session for each source keeps the messages of one case out of the next.
        Parse p(c.source);
        // A syntax error, even a fatal one, is an ordinary outcome: run() returns 0 and the
        // failure shows in st.result as -1.
        EXPECT_EQ(p.run(), 0);
        EXPECT_EQ(p.reports(), c.reports);
        EXPECT_EQ(p.st.result, -1);
        EXPECT_EQ(p.st.root, 0u) << "no action may run after a syntax error";
        // Strictly less, since the terminating zero must fit into the block too.
        for (const std::string &r : p.reports())
            EXPECT_LT(r.size(), static_cast<size_t>(PH1_REPORT_SIZE));
    }
}

TEST(ParserReports, LongSpellingsKeepTheReportWithinItsBlock)
{
    std::string name(30, 'Q');
    // Three names in a row with no operator between them cannot form a statement, which provokes a
    // report that has to quote the 30-character name.
    Parse p("BEGIN " + name + " " + name + " " + name + "; END;");
    EXPECT_EQ(p.run(), 0);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(p.reports().empty());
    for (const std::string &r : p.reports()) {
        EXPECT_LT(r.size(), static_cast<size_t>(PH1_REPORT_SIZE));
        // rfind with position 0 can match only at the start, so this is a prefix test: the report
        // must open with the name quoted in full.
        EXPECT_EQ(r.rfind("Encountered the symbol \"" + name + "\"", 0), 0u) << r;
    }
}

TEST(Parser, DeepNestingEndsWithMessage102AndNoTree)
{
    // No parenthesis can be reduced before its partner is read, so 400 open ones pile up on the
    // parse stack before the "1" is reached.
    std::string source = "BEGIN x := " + std::string(400, '(') + "1" + std::string(400, ')') + "; END;";
    Parse p(source);
    EXPECT_EQ(p.run(), 0);
    int overflow = 0;
    for (const HostMessage &m : p.session.host.messages)
        overflow += m.number == PH1_MSG_STACK_OVERFLOW && m.kind == 4;
    // Exactly one message of kind 4: the overflow ends the run and is not raised again while the
    // stack is given up.
    EXPECT_EQ(overflow, 1);
    // The source is well formed, so running out of stack must not appear as a syntax report.
    EXPECT_TRUE(p.reports().empty());
    EXPECT_EQ(p.st.root, 0u);
}

TEST(Parser, LongDottedNamesNeedNoDeepStack)
{
    std::string name = "a";
    // Builds a name of 1001 parts, far more than the 400 parentheses that overflow the stack. It
    // gets through only if the parts are reduced as they come and do not wait for the end of the
    // name.
    for (int i = 0; i < 1000; ++i)
        name += ".b";
    Parse p("BEGIN " + name + " := 1; END;", true);
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.reports().empty());
    EXPECT_NE(p.st.root, 0u);
}

TEST(Parser, KeywordInNamePositionParsesAsIdentifier)
{
    // Here "commit" is a keyword of the grammar (the last terminal row) that stands as the target
    // of an assignment, and WORK is used as an operand. Both must come out as plain DI_USED_NAME
    // nodes, and no report may be left behind by the retry.
    Parse p("BEGIN commit := work; END;");
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.reports().empty());
    EXPECT_EQ(p.dump(), "D_COMP_UNIT\n"
                        "  A_CONTEXT DS_CONTEXT\n"
                        "  A_UNIT_BODY D_BLOCK\n"
                        "    AS_ITEM DS_ITEM\n"
                        "    AS_STM DS_STM\n"
                        "      AS_LIST D_ASSIGN\n"
                        "        A_NAME DI_USED_NAME COMMIT L_DEFAULT=1\n"
                        "        A_EXP DI_USED_NAME WORK L_DEFAULT=1\n"
                        "    AS_ALTERNATIVE DS_ALTERNATIVE\n"
                        "  AS_PRAGMA DS_PRAGMA\n");
}

TEST(Parser, NamedStartsAndARunWithoutRecovery)
{
    Parse named("BEGIN NULL; END;");
    // Naming the start that the tables accept behaves like the default start; the buffer passed as
    // value receives the same node as st.root.
    EXPECT_EQ(named.run(0, "compilation"), 0);
    EXPECT_NE(named.st.root, 0u);
    EXPECT_EQ(named.value, named.st.root);

    Parse unknown("BEGIN NULL; END;");
    // A start name that the tables do not know is refused without an internal check and without a
    // message; the caller can tell only from the missing tree.
    EXPECT_EQ(unknown.run(0, "statement"), 0);
    EXPECT_EQ(unknown.st.root, 0u);
    EXPECT_EQ(unknown.src.at, 0u) << "no token is read";
    EXPECT_TRUE(unknown.reports().empty());

    // ")" cannot begin a unit. With no_recovery set, the list of expected symbols comes back as
    // the returned text, and the host gets no syntax report.
    Parse strict(") x");
    EXPECT_EQ(strict.run(1), 0);
    // ASSERT because building a std::string from a null pointer is undefined.
    ASSERT_NE(strict.text, nullptr);
    std::string list = strict.text;
    EXPECT_EQ(list.rfind(" \"begin\" \"declare\"", 0), 0u) << list;
    EXPECT_EQ(list.back(), '\n');
    EXPECT_TRUE(strict.reports().empty());
}

// A tree that starts with "D" is compared with the dump of the whole unit, one that starts with
// spaces only with the statement list.
struct TreeCase {
    const char *source;
    const char *tree;  // the unit body's statement list, or the whole unit
};

// Cuts the outer block's statements out of a dump. The first AS_STM line is the outer one as long
// as no declaration with a body comes before it, so sources with such declarations need the whole
// unit as their expected tree.
std::string statements_of(const std::string &dump)
{
    size_t from = dump.find("    AS_STM DS_STM\n");
    // An inner block ends with an AS_ALTERNATIVE line too; only the outer one is followed by
    // AS_PRAGMA at an indent of two, so the marker spans both lines.
    size_t to = dump.find("    AS_ALTERNATIVE DS_ALTERNATIVE\n  AS_PRAGMA");
    // With a marker missing, for example after a failed parse, the full dump is returned so that
    // the failing comparison shows it.
    if (from == std::string::npos || to == std::string::npos)
        return dump;
    // Skips the marker line itself; the result starts with the first AS_LIST line and ends with a
    // line break.
    from += std::strlen("    AS_STM DS_STM\n");
    return dump.substr(from, to - from);
}

// The trees fix how operators group: a OR b AND c OR d becomes a OR ((b AND c) OR d), and -y ** 2
// becomes -(y ** 2). An ELSE branch is a D_COND_CLAUSE without a condition, SELECT * is a query
// with an empty DS_EXP, and the INTO list hangs on the select statement and not on the query.
// Names are dumped in upper case while the string "sp" keeps its case.
const TreeCase tree_cases[] = {
    {"BEGIN x := a OR b AND c OR d; END;",
     "      AS_LIST D_ASSIGN\n"
     "        A_NAME DI_USED_NAME X\n"
     "        A_EXP D_BINARY\n"
     "          A_EXP1 DI_USED_NAME A\n"
     "          A_BINARY_OP D_OR_ELSE\n"
     "          A_EXP2 D_BINARY\n"
     "            A_EXP1 D_BINARY\n"
     "              A_EXP1 DI_USED_NAME B\n"
     "              A_BINARY_OP D_AND_THEN\n"
     "              A_EXP2 DI_USED_NAME C\n"
     "            A_BINARY_OP D_OR_ELSE\n"
     "            A_EXP2 DI_USED_NAME D\n"},
    {"BEGIN x := -y ** 2; END;",
     "      AS_LIST D_ASSIGN\n"
     "        A_NAME DI_USED_NAME X\n"
     "        A_EXP D_FUNCTION_CALL\n"
     "          A_NAME D_USED_OP -\n"
     "          AS_PARAM_ASSOC DS_PARAM_ASSOC\n"
     "            AS_LIST D_FUNCTION_CALL\n"
     "              A_NAME D_USED_OP **\n"
     "              AS_PARAM_ASSOC DS_PARAM_ASSOC\n"
     "                AS_LIST DI_USED_NAME Y\n"
     "                AS_LIST D_NUMERIC_LITERAL 2\n"},
    {"BEGIN IF c THEN s1; ELSIF d THEN s2; ELSE s3; END IF; END;",
     "      AS_LIST D_IF\n"
     "        AS_LIST D_COND_CLAUSE\n"
     "          A_EXP_VOID DI_USED_NAME C\n"
     "          AS_STM DS_STM\n"
     "            AS_LIST D_PROCEDURE_CALL\n"
     "              A_NAME DI_USED_NAME S1\n"
     "              AS_PARAM_ASSOC DS_CALL_ARGS\n"
     "        AS_LIST D_COND_CLAUSE\n"
     "          A_EXP_VOID DI_USED_NAME D\n"
     "          AS_STM DS_STM\n"
     "            AS_LIST D_PROCEDURE_CALL\n"
     "              A_NAME DI_USED_NAME S2\n"
     "              AS_PARAM_ASSOC DS_CALL_ARGS\n"
     "        AS_LIST D_COND_CLAUSE\n"
     "          AS_STM DS_STM\n"
     "            AS_LIST D_PROCEDURE_CALL\n"
     "              A_NAME DI_USED_NAME S3\n"
     "              AS_PARAM_ASSOC DS_CALL_ARGS\n"},
    {"BEGIN SELECT a, b INTO x, y FROM t WHERE c UNION SELECT * FROM u; END;",
     "      AS_LIST Q_SQL_STM\n"
     "        A_STM Q_SELECT_STM\n"
     "          A_EXP Q_SET_OP L_DEFAULT=1\n"
     "            A_EXP1 Q_QUERY_SPEC\n"
     "              AS_EXP DS_EXP\n"
     "                AS_LIST DI_USED_NAME A\n"
     "                AS_LIST DI_USED_NAME B\n"
     "              A_EXP Q_TABLE_EXP\n"
     "                AS_FROM DS_NAME\n"
     "                  AS_LIST DI_USED_NAME T\n"
     "                A_WHERE DI_USED_NAME C\n"
     "                AS_GROUP_BY DS_EXP\n"
     "            A_EXP2 Q_QUERY_SPEC\n"
     "              AS_EXP DS_EXP\n"
     "              A_EXP Q_TABLE_EXP\n"
     "                AS_FROM DS_NAME\n"
     "                  AS_LIST DI_USED_NAME U\n"
     "                AS_GROUP_BY DS_EXP\n"
     "          AS_INTO DS_NAME\n"
     "            AS_LIST DI_USED_NAME X\n"
     "            AS_LIST DI_USED_NAME Y\n"},
    {"BEGIN LOCK TABLE t IN SHARE ROW EXCLUSIVE MODE NOWAIT; ROLLBACK WORK RELEASE; ROLLBACK TO \"sp\"; END;",
     "      AS_LIST Q_SQL_STM\n"
     "        A_STM Q_LOCK_TABLE L_DEFAULT=11\n"
     "          AS_LIST DI_USED_NAME T\n"
     "      AS_LIST Q_SQL_STM\n"
     "        A_STM D_PROCEDURE_CALL\n"
     "          A_NAME DI_USED_NAME ROLLBACK_RL\n"
     "          AS_PARAM_ASSOC DS_CALL_ARGS\n"
     "      AS_LIST Q_SQL_STM\n"
     "        A_STM D_PROCEDURE_CALL\n"
     "          A_NAME DI_USED_NAME ROLLBACK_SV\n"
     "          AS_PARAM_ASSOC DS_APPLY\n"
     "            AS_LIST D_STRING \"sp\"\n"},
    {"BEGIN SELECT x.ALL, y.* INTO v FROM t; END;",
     "      AS_LIST Q_SQL_STM\n"
     "        A_STM Q_SELECT_STM\n"
     "          A_EXP Q_QUERY_SPEC\n"
     "            AS_EXP DS_EXP\n"
     "              AS_LIST D_SELECTED\n"
     "                A_NAME DI_USED_NAME X\n"
     "                A_DESIGNATOR_CHAR D_ALL\n"
     "              AS_LIST D_SELECTED\n"
     "                A_NAME DI_USED_NAME Y\n"
     "                A_DESIGNATOR_CHAR D_ALL\n"
     "            A_EXP Q_TABLE_EXP\n"
     "              AS_FROM DS_NAME\n"
     "                AS_LIST DI_USED_NAME T\n"
     "              AS_GROUP_BY DS_EXP\n"
     "          AS_INTO DS_NAME\n"
     "            AS_LIST DI_USED_NAME V\n"},
    {"BEGIN FOR i IN 1..10 LOOP NULL; END LOOP; WHILE x LOOP EXIT; END LOOP; END;",
     "      AS_LIST D_LOOP\n"
     "        A_ITERATION D_FOR\n"
     "          A_ID DI_ITERATION I\n"
     "          A_DSCRT_RANGE D_RANGE\n"
     "            A_EXP1 D_NUMERIC_LITERAL 1\n"
     "            A_EXP2 D_NUMERIC_LITERAL 10\n"
     "        AS_STM DS_STM\n"
     "          AS_LIST D_NULL_STM\n"
     "      AS_LIST D_LOOP\n"
     "        A_ITERATION D_WHILE\n"
     "          A_EXP DI_USED_NAME X\n"
     "        AS_STM DS_STM\n"
     "          AS_LIST D_EXIT\n"},
    // An operator symbol is a string: it stays a D_DEF_OP when it is declared.
    {"FUNCTION '+' (a NUMBER) RETURN NUMBER IS BEGIN RETURN a; END;",
     "D_COMP_UNIT\n"
     "  A_CONTEXT DS_CONTEXT\n"
     "  A_UNIT_BODY D_SUBPROGRAM_BODY\n"
     "    A_DESIGNATOR D_DEF_OP +\n"
     "    A_HEADER D_FUNCTION\n"
     "      AS_PARAM DS_PARAM_ASSOC\n"
     "        AS_LIST D_IN\n"
     "          AS_ID DS_ID\n"
     "            AS_LIST DI_IN A\n"
     "          A_NAME DI_USED_NAME NUMBER\n"
     "      A_NAME_VOID DI_USED_NAME NUMBER\n"
     "    A_BLOCK_STUB D_BLOCK\n"
     "      AS_ITEM DS_ITEM\n"
     "      AS_STM DS_STM\n"
     "        AS_LIST D_RETURN\n"
     "          A_EXP_VOID DI_USED_NAME A\n"
     "      AS_ALTERNATIVE DS_ALTERNATIVE\n"
     "  AS_PRAGMA DS_PRAGMA\n"},
    {"PACKAGE BODY p IS PROCEDURE q(a IN OUT NUMBER) IS BEGIN NULL; END q; END p;",
     "D_COMP_UNIT\n"
     "  A_CONTEXT DS_CONTEXT\n"
     "  A_UNIT_BODY D_PACKAGE_BODY\n"
     "    A_ID DI_PACKAGE P\n"
     "    A_BLOCK_STUB D_BLOCK\n"
     "      AS_ITEM DS_ITEM\n"
     "        AS_LIST D_SUBPROGRAM_BODY\n"
     "          A_DESIGNATOR DI_PROC Q\n"
     "          A_HEADER D_PROCEDURE\n"
     "            AS_PARAM DS_PARAM_ASSOC\n"
     "              AS_LIST D_IN_OUT\n"
     "                AS_ID DS_ID\n"
     "                  AS_LIST DI_IN_OUT A\n"
     "                A_NAME DI_USED_NAME NUMBER\n"
     "          A_BLOCK_STUB D_BLOCK\n"
     "            AS_ITEM DS_ITEM\n"
     "            AS_STM DS_STM\n"
     "              AS_LIST D_NULL_STM\n"
     "            AS_ALTERNATIVE DS_ALTERNATIVE\n"
     "      AS_STM DS_STM\n"
     "      AS_ALTERNATIVE DS_ALTERNATIVE\n"
     "  AS_PRAGMA DS_PRAGMA\n"},
};

TEST(GrammarActions, BuildTheTreesOfATableOfConstructs)
{
    for (const TreeCase &c : tree_cases) {
        SCOPED_TRACE(c.source);
        Parse p(c.source);
        EXPECT_EQ(p.run(), 0);
        EXPECT_TRUE(p.reports().empty());
        // The counterpart of the -1 in the report tests: 0 means that the unit was accepted.
        EXPECT_EQ(p.st.result, 0);
        std::string dump = p.dump();
        EXPECT_EQ(c.tree[0] == 'D' ? dump : statements_of(dump), c.tree);
    }
}

// Puts the kind in front of each text, as in "2:A table ...", so that one string comparison checks
// severity and wording together.
std::vector<std::string> messages_of(const Parse &p, int32_t number)
{
    std::vector<std::string> out;
    for (const HostMessage &m : p.session.host.messages)
        if (m.number == number)
            out.push_back(std::to_string(m.kind) + ":" + m.text);
    return out;
}

TEST(GrammarActions, RaiseTheirDiagnostics)
{
    // The grammar lets the clauses of a table expression repeat, even with a GROUP BY between
    // them, so the duplicate WHERE is found by an action: message 116 and no syntax report.
    Parse twice("BEGIN SELECT a INTO v FROM t WHERE a GROUP BY b WHERE c; END;");
    EXPECT_EQ(twice.run(), 0);
    EXPECT_EQ(messages_of(twice, 116), std::vector<std::string>{"2:A table expression has more than one WHERE clause"});
    EXPECT_EQ(twice.st.result, -1);

    // The message points at the declaration and not at the END: in "PACKAGE p" the name stands in
    // column 9. Its kind is 1, and the result stays 0.
    Parse end_name("PACKAGE p IS x NUMBER; END q;");
    EXPECT_EQ(end_name.run(), 0);
    EXPECT_EQ(messages_of(end_name, 113),
              std::vector<std::string>{"1:END name Q does not match P declared at line 1, column 9"});
    EXPECT_EQ(end_name.st.result, 0) << "a warning leaves the tree";

    Parse function_call("BEGIN mod(7, 2); END;");
    EXPECT_EQ(function_call.run(), 0);
    EXPECT_EQ(messages_of(function_call, 104),
              std::vector<std::string>{"3:Function MOD is called as if it were a procedure"});

    // This statement is also refused by an action. It ends with no root, just like a syntax error.
    Parse bind("BEGIN :b; END;");
    EXPECT_EQ(bind.run(), 0);
    EXPECT_EQ(messages_of(bind, 110), std::vector<std::string>{"3:A bind variable cannot stand as a statement"});
    EXPECT_EQ(bind.st.root, 0u);
}

TEST(GrammarActions, StandardsFlagsOnlyWhenFlagging)
{
    // Holds two non-standard operators. With flagging on, each gives one message of kind 0, in the
    // order in which they stand in the text.
    const char *source = "BEGIN x := a || b MOD 2; END;";
    Parse on(source, true);
    EXPECT_EQ(on.run(), 0);
    EXPECT_EQ(messages_of(on, 1000), (std::vector<std::string>{"0:Non-standard usage: || operator",
                                                               "0:Non-standard usage: MOD operator"}));
    Parse off(source, false);
    EXPECT_EQ(off.run(), 0);
    // The same source must stay silent here, which shows that the messages depend on the flag and
    // not on the operators alone.
    EXPECT_TRUE(messages_of(off, 1000).empty());
}

TEST(GrammarActions, BindVariablesShareOneDefinitionPerName)
{
    Parse p("BEGIN :a := :b; :a := 1; END;");
    EXPECT_EQ(p.run(), 0);
    // ASSERT, so that the list of binds is counted only for a unit that was really built.
    ASSERT_NE(p.st.root, 0u);
    // :a occurs twice and :b once, so three uses share two definitions.
    EXPECT_EQ(lisnum(p.s, p.st.binds), 2);
}

} // namespace
