// The controller's built-in table and its own families run from scripts of a real session: the
// 260 names, the argument checks, the strings against date, the list operations against sort
// and comm, the space of groups against the cluster size stat reports, the group file actions,
// map files read back, versions and registration files.
#include "vantrel_builtins.h"

#include "builtin_support.h"
#include "pendrax_model.h"
#include "rem.h"

#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A dialog's answer recorded as the dialog built-ins record theirs, for the kinds of answers no
// bound dialog gives; its result is the routine's code.
yvvl record_number(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,
                   yvfnfunction *, int32_t count, yvvl *arguments)
{
    vantrel::Call call{context, parser, space, stream, line, count, arguments};
    return call.number_value(uint32_t(vantrel::record_answer(call, "Answer", "Pick\none", nullptr, arguments[0], false)));
}

yvnsspace *table_with_recorder(yvmmctx *context)
{
    yvnsspace *table = vantrel_builtin_table(context);
    yvfnfunction *function = yvfnmk(context, record_number, "record_answer_of");
    yvfnaa(context, function, yvvlmy(context));
    yvnsbn(context, table, yvvrmk(context, table, "record_answer_of"), function);
    return table;
}

class Table : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }
    void start()
    {
        session = yvinsession{};
        session.context = yvmmst();
        std::strcpy(session.language, "AMERICAN_AMERICA.US7ASCII");
        ASSERT_EQ(yvininit(&session, recorder ? table_with_recorder : vantrel_builtin_table), 0);
        context = session.context;
    }
    void stop()
    {
        if (session.record && session.record->log)
            yvflcl(session.record->log);
        if (session.record)
            session.record->log = nullptr;
        for (yvvl outcome : outcomes)
            yvsnds(context, outcome, [](yvmmctx *c, void *v) { yvvlds(c, v); });
        outcomes.clear();
        // The model's values go with the model's destroyers, as the sequencer's end does it.
        yvnsspace *&product = session.record->product;
        yvnsds(context, product, [](yvmmctx *c, void *v) { yvsgds(c, v); },
               [](yvmmctx *c, void *v) {
                   if (yvvlig(c, v))
                       yvgpds(c, v);
                   else if (yvvlir(c, v))
                       yvrdds(c, v);
                   else if (yvvlim(c, v))
                       yvvmds(c, v);
                   else
                       yvvlds(c, v);
               });
        product = nullptr;
        yvrcds(&session);
        yvinds(context, session.record);
        yvmmds(context);
    }
    yvnsspace *scope() { return yvingp(context, session.record); }
    yvvl run(const std::string &statements, uint32_t kind = 0, const std::string &name = "t.ins")
    {
        std::string path = folder.file(name);
        std::ofstream(path, std::ios::binary) << "{\n" << statements << "\n}\n";
        yvvl outcome = yvinevp(&session, scope(), path.c_str(), nullptr, 1, kind, 0, nullptr);
        if (yvvltp(outcome) == YVVL_SIGNAL)
            outcomes.push_back(outcome);
        return outcome;
    }
    yvvl variable(const char *name) { return yvnslu(context, scope(), yvvrmk(context, scope(), name)); }
    std::string text(yvvl value)
    {
        const char *made = yvvltp(value) == YVVL_STRING ? yvsgrd(context, yvvlgd(context, value)) : nullptr;
        return made ? made : "(" + std::to_string(yvvltp(value)) + ")";
    }
    std::string text(const char *name) { return text(variable(name)); }
    uint32_t number(yvvl value)
    {
        uint32_t n = 0;
        if (yvvltp(value) == YVVL_NUMBER || yvvltp(value) == YVVL_VOLUMEMAP)
            std::memcpy(&n, yvvlgd(context, value), sizeof n);
        return n;
    }
    uint32_t number(const char *name) { return number(variable(name)); }
    bool truth(const char *name) { return yvblit(context, uintptr_t(yvvlgd(context, variable(name)))); }
    std::string signal_name(yvvl outcome)
    {
        return yvvltp(outcome) == YVVL_SIGNAL ? yvsgrd(context, yvsnga(context, outcome)) : "";
    }
    std::string signal_text(yvvl outcome)
    {
        yvvl value = yvvltp(outcome) == YVVL_SIGNAL ? yvsngv(context, outcome) : nullptr;
        return text(value);
    }
    // The elements of a list variable: strings as they are, numbers in decimal.
    std::vector<std::string> elements(const char *name)
    {
        std::vector<std::string> out;
        for (void *cell = yvvlgd(context, variable(name)); cell && !yvlsmt(context, cell); cell = yvlscd(context, cell)) {
            yvvl element = yvlsca(context, cell);
            out.push_back(yvvltp(element) == YVVL_NUMBER ? "#" + std::to_string(number(element)) : text(element));
        }
        return out;
    }
    size_t bound_names()
    {
        size_t count = 0;
        yvnsspace *table = session.record->functions;
        yvnsrs(context, table);
        while (yvnsyd(context, table, 1))
            ++count;
        return count;
    }

    TemporaryFolder folder{"vantrel-controller"};
    bool recorder = false;
    yvinsession session{};
    yvmmctx *context = nullptr;
    std::vector<yvvl> outcomes;
};

TEST_F(Table, RegistersTheWholeVocabulary)
{
    EXPECT_EQ(bound_names(), 260u);
    EXPECT_NE(yvfnlu(context, session.record->functions, "PLATFORM"), nullptr) << "names ignore case";
    ASSERT_EQ(yvvltp(run("p = PLATFORM();")), uint32_t(YVVL_VOID));
    EXPECT_EQ(text("p"), "nt");
    // The custom dialog, the last family to arrive, reaches its own entry and its own check.
    yvvl short_call = run("custom_dialog(list());");
    EXPECT_EQ(signal_name(short_call), "ARGUMENT_MISMATCH");

    stop();
    setenv("QUENDAL_SYSTEM_VERSION", "win95 4.0", 1);
    start();
    EXPECT_EQ(bound_names(), 246u) << "the fourteen service built-ins are left out";
    EXPECT_EQ(yvfnlu(context, session.record->functions, "nt_start_service"), nullptr);
    EXPECT_NE(yvfnlu(context, session.record->functions, "win32_ocx_register"), nullptr);
    setenv("QUENDAL_SYSTEM_VERSION", "nt 4.0", 1);
}

// The texts beside a script: a resource file named like it with the language abbreviation as
// extension, written here by the resource manager itself.
struct TextFile {
    ut_context *ut = utcnc();
    rem_node *it = nullptr, *root = nullptr;
    TextFile()
    {
        rem_startup defaults{};
        remsu(ut, &defaults);
        root = remncr(ut);
        it = remnct(ut, root, "it");
    }
    ~TextFile()
    {
        remndy(ut, root, nullptr);
        remsd(ut);
        utcnd(ut);
    }
    void text(const std::string &path, const char *value)
    {
        if (path.find('.') != std::string::npos && !remnfd(ut, it, path.substr(0, path.find('.')).c_str()))
            remnct(ut, it, path.substr(0, path.find('.')).c_str());
        remnss(ut, it, path.c_str(), value, -1, 1);
    }
    bool write(const std::string &file)
    {
        rem_file_request create{0x11, file.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *made = remfcr(ut, &create);
        bool ok = made && remrcr(ut, made, "installertext", "Installer Text") == 0 &&
                  remrsc(ut, made, "installertext", "Installer Text", it, nullptr) == 0 && remfco(ut, made) == 0;
        if (made)
            remfcl(ut, made);
        return ok;
    }
    // The numbers the elements of a list have when the file is read into a fresh manager, as
    // the catalogue reads it.
    static std::vector<std::string> numbers(const std::string &file, const char *list)
    {
        TextFile reader;
        rem_file_request open{0x01, file.c_str(), 0, nullptr, nullptr, 0};
        rem_resource_file *opened = remfop(reader.ut, &open);
        rem_node *into = remncr(reader.ut);
        std::vector<std::string> out;
        if (opened && remrgc(reader.ut, opened, "installertext", "Installer Text", into, "it") == 0)
            for (rem_node *n = remnfd(reader.ut, into, (std::string("it.") + list + ".@first").c_str()); n;
                 n = remnfd(reader.ut, n, "@next")) {
                char buffer[256], *name = buffer;
                int32_t length = 0;
                if (remnnm(reader.ut, into, n, sizeof buffer, &length, &name) == 0) {
                    std::string path = name;
                    out.push_back(path.substr(path.rfind('.') + 1));
                }
            }
        if (opened)
            remfcl(reader.ut, opened);
        remndy(reader.ut, into, nullptr);
        return out;
    }
};

TEST_F(Table, NlsFindsTheScriptsTextsInTheRunsLanguage)
{
    ASSERT_EQ(yvrcin(&session), 0);
    yvinssv(context, session.record, yvingg(context, session.record), "nls_abbreviation", "DE");
    {
        TextFile texts;
        texts.text("plain", "Plain text");
        texts.text("greeting.default", "Hello");
        texts.text("greeting.de", "Hallo");
        texts.text("farewell.default", "Goodbye");
        texts.text("farewell.fr", "Au revoir");
        texts.text("ref", "%who% was here");
        // Two lists: the second's elements have numbers that are not their positions.
        remncl(texts.ut, texts.it, "first");
        for (const char *t : {"a", "b", "c"})
            remnss(texts.ut, texts.it, "first.@tail", t, -1, 1);
        remncl(texts.ut, texts.it, "second");
        for (const char *t : {"one", "two"})
            remnss(texts.ut, texts.it, "second.@tail", t, -1, 1);
        ASSERT_TRUE(texts.write(folder.file("t.de")));
    }
    std::vector<std::string> numbers = TextFile::numbers(folder.file("t.de"), "second");
    ASSERT_EQ(numbers.size(), 2u);
    ASSERT_NE(numbers[1], "2") << "the fixture must number the elements apart from their places";
    yvvl outcome = run("who = \"Ann\";\n"
                       "p = nls(\"PLAIN\", \"x\"); g = nls(\"greeting\", \"x\"); f = nls(\"farewell\", \"x\");\n"
                       "r = nls(\"ref\", \"x\"); m = nls(\"missing\", \"the default\"); e = nls(\"\", \"as given\");\n"
                       "n = nls(\"second." + numbers[1] + "\", \"x\"); q = nls(\"second.2\", \"not there\");");
    ASSERT_EQ(outcome, nullptr) << signal_text(outcome);
    EXPECT_EQ(text("p"), "Plain text") << "names are compared in lower case";
    EXPECT_EQ(text("g"), "Hallo") << "the run's language before default";
    EXPECT_EQ(text("f"), "Goodbye");
    EXPECT_EQ(text("r"), "Ann was here");
    EXPECT_EQ(text("m"), "the default");
    EXPECT_EQ(text("e"), "as given");
    EXPECT_EQ(text("n"), "two") << "a number selects the element of that number";
    EXPECT_EQ(text("q"), "not there");

    // A script without a text file keeps its defaults.
    outcome = run("g = nls(\"greeting\", \"plain default\");", 0, "other.ins");
    ASSERT_EQ(outcome, nullptr);
    EXPECT_EQ(text("g"), "plain default");
    EXPECT_EQ(yvrcds(&session), 0);
    EXPECT_EQ(session.catalogue, nullptr);
}

TEST_F(Table, PrototypesAreCheckedBeforeTheEntryRuns)
{
    yvvl few = run("signal();");
    EXPECT_EQ(signal_name(few), "ARGUMENT_MISMATCH");
    EXPECT_NE(signal_text(few).find("Too few arguments to"), std::string::npos) << signal_text(few);
    EXPECT_EQ(signal_name(run("signal('a, \"x\", 2);")), "a") << "an optional tail of any values";
    // One argument short of NUMBER, BOOLEAN: the call is refused before the entry runs.
    yvvl one = run("s = stringify(5);");
    EXPECT_EQ(yvvltp(one), uint32_t(YVVL_SIGNAL));
    EXPECT_EQ(variable("s"), nullptr);
    EXPECT_EQ(signal_name(run("stringify(true, 5);")), "TYPE_MISMATCH");
    EXPECT_EQ(yvvltp(run("l = list();\ne = empty(l);")), uint32_t(YVVL_VOID));
    EXPECT_TRUE(truth("e"));
}

TEST_F(Table, StringsAndPaths)
{
    ASSERT_EQ(yvvltp(run("c = count(\"aaaa\", \"aa\");\nc2 = count(\"abAB\", \"ab\");\n"
                         "x = explode(\"10 x 20\");\ni = implode(list(\"a\", 5, \"b\"), \"-\");\n"
                         "n = numerify(\"12K\");\ns = stringify(20000, true);\ns2 = stringify(16384, true);\n"
                         "d = \"C:\";\ndirectorify(d);\nk = contains(\"Setup\", \"SET\");\n"
                         "r = replace(\"a.b.c\", \".\", \"\");\ndn = directory_name(\"file.txt\");\n"
                         "today = system_date();\nnow = system_time();")),
              uint32_t(YVVL_VOID));
    EXPECT_EQ(number("c"), 2u);
    EXPECT_EQ(number("c2"), 2u);
    EXPECT_EQ(elements("x"), (std::vector<std::string>{"#10", "x", "#20"}));
    EXPECT_EQ(text("i"), "a-5-b");
    EXPECT_EQ(number("n"), 12288u);
    EXPECT_EQ(text("s"), "19K");
    EXPECT_EQ(text("s2"), "16384");
    EXPECT_EQ(text("d"), "C:\\");
    EXPECT_TRUE(truth("k"));
    EXPECT_EQ(text("r"), "abc");
    EXPECT_EQ(text("dn"), ".");
    std::string date = output_of("date +%Y/%m/%d");
    date.pop_back();
    EXPECT_EQ(text("today"), date);
    EXPECT_EQ(text("now").size(), 8u);
    EXPECT_EQ(signal_name(run("n = numerify(\"7x\");")), "LEXICAL_ERROR");
    EXPECT_EQ(signal_name(run("i = implode(list(true));")), "TYPE_MISMATCH");
}

TEST_F(Table, ListOperationsAgreeWithSortAndComm)
{
    const std::vector<std::string> a{"pear", "Apple", "fig", "apple", "kiwi", "Pear", "date", "fig"};
    const std::vector<std::string> b{"FIG", "banana", "kiwi", "plum"};
    auto script_list = [](const std::vector<std::string> &items) {
        std::string out = "list(";
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? ", \"" : "\"") + items[i] + "\"";
        return out + ")";
    };
    std::string sa = folder.file("a.txt"), sb = folder.file("b.txt");
    {
        std::ofstream fa(sa), fb(sb);
        for (const std::string &x : a)
            fa << x << "\n";
        for (const std::string &x : b)
            fb << x << "\n";
    }
    ASSERT_EQ(yvvltp(run("s = " + script_list(a) + ";\nsort(s, true);\n"
                         "u = " + script_list(a) + ";\nsort(u, true);\nu = union(u, " + script_list(b) + ");\n"
                         "i = " + script_list(a) + ";\ni = intersect(i, " + script_list(b) + ");\n"
                         "d = " + script_list(a) + ";\nd = subtract(d, " + script_list(b) + ");\n"
                         "r = " + script_list(a) + ";\nsort(r, true);\nr = reverse(r);")),
              uint32_t(YVVL_VOID));
    auto lowered = [&](const char *name, bool sorted) {
        std::vector<std::string> out;
        for (const std::string &x : elements(name))
            out.push_back(lower(x));
        if (sorted) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        std::string joined;
        for (const std::string &x : out)
            joined += x + "\n";
        return joined;
    };
    std::string unique = "sort -f -u '" + sa + "' | tr A-Z a-z";
    EXPECT_EQ(lowered("s", false), output_of(unique)) << "sort with unique, in order";
    EXPECT_EQ(lowered("r", false), output_of(unique + " | sort -r")) << "reversed";
    std::string la = folder.file("la.txt"), lb = folder.file("lb.txt");
    output_of("tr A-Z a-z < '" + sa + "' | sort -u > '" + la + "'; tr A-Z a-z < '" + sb + "' | sort -u > '" + lb + "'");
    EXPECT_EQ(lowered("u", true), output_of("sort -u '" + la + "' '" + lb + "'"));
    EXPECT_EQ(lowered("i", true), output_of("comm -12 '" + la + "' '" + lb + "'"));
    EXPECT_EQ(lowered("d", true), output_of("comm -23 '" + la + "' '" + lb + "'"));
    EXPECT_EQ(signal_name(run("f = first(list());")), "EMPTY_LIST");
}

TEST_F(Table, GroupsSumCopyRemoveAndMapFiles)
{
    std::string dist = folder.file("dist"), home = folder.file("home");
    fs::create_directories(dist + "/p");
    fs::create_directories(home);
    for (const char *name : {"a.txt", "b.dll", "c.hlp"})
        std::ofstream(dist + "/p/" + name) << std::string(std::strlen(name) * 700, 'z');
    yvinssv(context, session.record, scope(), "QUENDAL_HOME", home.c_str());
    // The group's source is the products directory with the product's location.
    yvinssv(context, session.record, scope(), "dist", (dist + "/p").c_str());
    std::string make = "g = make_group(\"g\");\n"
                       "add_component(g, \"docs\", \"%dist%\\a.txt\", \"%QUENDAL_HOME%\\a.txt\", 3500);\n"
                       "add_component(g, \"\", \"%dist%\\b.dll\", \"%QUENDAL_HOME%\\b.dll\", 3500);\n"
                       "add_component(g, \"bin\", \"%dist%\\c.hlp\", \"%QUENDAL_HOME%\\c.hlp\", 10);\n";
    ASSERT_EQ(yvvltp(run(make + "total = sum(g);\ncopy(g, \"DOCS\");")), uint32_t(YVVL_VOID));
    uint32_t cluster = uint32_t(std::stoul(output_of("stat -f -c %S '" + home + "'")));
    auto rounded = [&](uint32_t size) { return (size + cluster - 1) / cluster * cluster; };
    EXPECT_EQ(number("total"), rounded(3500) + rounded(3500) + rounded(10)) << "cluster " << cluster;
    EXPECT_TRUE(fs::exists(home + "/a.txt")) << "tagged docs";
    EXPECT_TRUE(fs::exists(home + "/b.dll")) << "untagged";
    EXPECT_FALSE(fs::exists(home + "/c.hlp")) << "tagged otherwise";
    EXPECT_EQ(signal_name(run("s = sum(\"g\");")), "TYPE_MISMATCH");

    // write_map, then all_groups of a registration in that directory reads the same group.
    fs::create_directories(home + "/zqninst");
    session.record->local_mode = yvnsmk(context, session.record->global, 57);
    ASSERT_EQ(yvvltp(run(make + "write_map(list(g), \"%QUENDAL_HOME%\\zqninst\\p.map\");\n"
                                "r = make_registry(\"p\", 1, \"p\", \"1.0\", \"P\", 10, \"\");\n"
                                "back = all_groups(r, \"%QUENDAL_HOME%\");\n"
                                "names = list();\nadd(names, group_name(first(back)));\n"
                                "mine = group_files(g);\ntheirs = group_files(first(back));")),
              uint32_t(YVVL_VOID))
        << signal_text(outcomes.empty() ? nullptr : outcomes.back());
    EXPECT_EQ(elements("names"), (std::vector<std::string>{"g"}));
    EXPECT_EQ(elements("mine"), elements("theirs"));
    EXPECT_EQ(elements("mine").size(), 3u);

    // In a de-installation script remove visits the last component first: the log says so.
    ASSERT_EQ(yvflow(&session.record->log, "", folder.str().c_str(), "remove", "log"), 0);
    session.logging = 1;
    ASSERT_EQ(yvvltp(run(make + "copy(g);\npermit_retry_operations = false;\nremove(g);", 3, "t.dei")),
              uint32_t(YVVL_VOID));
    yvflfl(session.record->log);
    std::string log = slurp(folder.file("remove.log"));
    size_t c = log.find("home\\c.hlp\n"), a = log.find("home\\a.txt\n");
    ASSERT_NE(c, std::string::npos) << log;
    ASSERT_NE(a, std::string::npos) << log;
    EXPECT_LT(c, a) << log;
    EXPECT_FALSE(fs::exists(home + "/a.txt"));
}

TEST_F(Table, VersionsAndRegistrationFiles)
{
    ASSERT_EQ(yvvltp(run("e = earlier_version(\"1.2a\", \"1.2b\");\nl = later_version(\"1.10\", \"1.9\");\n"
                         "s = same_version(\"1.2\", \"1.2\");\np = earlier_version(\"7.3.2\", \"7.3.4\", 2);")),
              uint32_t(YVVL_VOID));
    EXPECT_TRUE(truth("e"));
    EXPECT_TRUE(truth("l"));
    EXPECT_TRUE(truth("s"));
    EXPECT_FALSE(truth("p"));
    yvvl empty = run("write_registry(list(), \"" + folder.file("x.rgs") + "\");");
    EXPECT_EQ(signal_name(empty), "EMPTY_REGISTRY");
    EXPECT_EQ(yvsngm(context, empty), 1714u);
}

TEST_F(Table, ANumberAnswerIsRefusedBeforeAnythingIsWritten)
{
    stop();
    recorder = true;
    start();
    std::string answers = folder.file("answers.rsp");
    std::snprintf(session.response_destination, sizeof session.response_destination, "%s", answers.c_str());
    session.recording = 1;
    ASSERT_EQ(yvvltp(run("n = record_answer_of(5);")), uint32_t(YVVL_VOID));
    EXPECT_EQ(number("n"), 113u);
    EXPECT_EQ(slurp(answers), "") << "no prompt or help line of a half-written entry";
    ASSERT_EQ(yvvltp(run("s = record_answer_of(\"five\");")), uint32_t(YVVL_VOID));
    EXPECT_EQ(number("s"), 0u);
    std::string written = slurp(answers);
    EXPECT_NE(written.find("#Prompt_for_"), std::string::npos) << written;
    EXPECT_NE(written.find("Pick one"), std::string::npos) << "line ends become blanks: " << written;
    EXPECT_NE(written.find("Not Available"), std::string::npos) << written;
}

}  // namespace
