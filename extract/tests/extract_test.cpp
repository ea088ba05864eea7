// The string extract against the gettext tools: a resource file made here is extracted into
// a translation data file that msgfmt and msgcat accept, whose contexts and ids equal what
// xgettext reads from the same strings as pgettext calls; a translation made by msgen and
// msgfilter goes back by INSERT and the resource manager reads it in that language; the
// refusals show their message boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "langsupport.h"
#include "po_text.h"
#include "rem.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "vestrom.h"
#include "win.h"

namespace {

// Runs nxptdr() with name=value arguments as a command line would, and judges it by its return
// code, the message boxes it leaves and the files it writes. The fixture gives each test a fresh
// folder as working directory, with a resource file built through the resource manager, so its
// tests use bare file names. Extracted files are read back by the PO parser and by the gettext
// command line tools, which must be installed; inserted texts are read back through the resource
// manager. The last test stands apart and uses a resource file made by the build.
const char kTitle[] = "Main \"window\"\\ of\tthe\nsuite \xc3\xbc \xe2\x82\xac";

// The working directory belongs to the whole process, so tests of this class cannot run side by
// side in one process.
class Extract : public testing::Test {
protected:
    // The order counts: make_resources() needs utf8_, which needs env_, and it writes into the
    // current folder. Boxes are cleared last, so a test sees only its own.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        env_ = static_cast<ls_env *>(std::malloc(ls_env_size()));
        ASSERT_EQ(ls_env_init(env_, "AMERICAN_AMERICA.UTF8"), 0);
        ls_handle h;
        ASSERT_NE(ls_handle_from_text(".UTF8", 5, &h, env_), nullptr);
        utf8_ = h.charset;
        make_resources("ui.res");
        win_message_box_clear();
    }
    void TearDown() override {
        ls_env_end(env_);
        std::free(env_);
        // Leaves the folder before folder_ is destroyed, which happens with the fixture, after
        // this method.
        std::filesystem::current_path(old_);
    }

    int run(std::vector<std::string> args) {
        // The program name goes in first: inserting can move the strings, which would leave
        // pointers taken earlier dangling. args is a copy and lives until the call returns.
        args.insert(args.begin(), "nxptdr");
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        return nxptdr(static_cast<int>(argv.size()), argv.data());
    }
    int extract(const std::string &module = "demo", const std::string &res = "ui.res") {
        return run({"nx_operation=EXTRACT", "nx_data_file=" + res, "nx_file=ui.po", "nx_module=" + module, "nx_userid=scott",
                    "nx_charset=UTF8"});
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (size_t i = 0; i < win_message_box_count(); ++i) {
            const char *title = nullptr;
            out.push_back(win_message_box_text(i, &title));
            EXPECT_STREQ(title, "NXPT Error");
        }
        return out;
    }
    std::string file(const std::string &name) {
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<mrv::PoMessage> messages(const std::string &name) {
        std::vector<mrv::PoMessage> out;
        std::string error;
        EXPECT_TRUE(mrv::parse_po(file(name), out, error)) << error;
        return out;
    }

    // A window with a title, a pushbutton, a poplist and a menu with a submenu; a radio group;
    // a text list; an object of a type the tables do not know.
    void make_resources(const char *path) {
        // The four trees use listed names (title, label), names left to the last row of a table
        // (list entries), a menu without a type, a submenu, and a resource type without a table.
        ut_context *ctx = utcnc();
        rem_startup s{};
        ASSERT_EQ(remsu(ctx, &s), 0);
        rem_file_request q{0x11, path, 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(ctx, &q);
        ASSERT_NE(f, nullptr);
        auto text = [&](rem_node *n, const char *at, const char *value) { remnss(ctx, n, at, value, -1, utf8_); };
        // Destroys the tree once it is stored, so no node of it may be used afterwards. A failed
        // ASSERT_EQ leaves just the lambda, not the method around it.
        auto store = [&](const char *name, const char *type, rem_node *root) {
            ASSERT_EQ(remrcr(ctx, f, name, type), 0);
            ASSERT_EQ(remrsc(ctx, f, name, type, root, nullptr), 0);
            remndy(ctx, root, nullptr);
        };
        rem_node *w = remncr(ctx);
        // The quotes, backslash, tab and line break need escapes in a PO file, and the last two
        // characters take two and three bytes in UTF-8.
        text(w, "title", kTitle);
        text(w, "iconname", "Suite");
        rem_node *content = remncl(ctx, w, "content");
        rem_node *button = remnct(ctx, content, "@tail");
        text(button, "type", "pushb");
        text(button, "label", "OK");
        rem_node *pop = remnct(ctx, content, "@tail");
        text(pop, "type", "poplist");
        rem_node *items = remncl(ctx, pop, "items");
        text(items, "@tail", "Red");
        text(items, "@tail", "Green");
        // No type string here: the window table's row for "menu" makes it a menu.
        rem_node *menu = remnct(ctx, w, "menu");
        rem_node *entries = remncl(ctx, menu, "items");
        rem_node *file_entry = remnct(ctx, entries, "@tail");
        text(file_entry, "label", "File");
        rem_node *sub = remnct(ctx, file_entry, "submenu");
        rem_node *sub_items = remncl(ctx, sub, "items");
        rem_node *open = remnct(ctx, sub_items, "@tail");
        text(open, "label", "Open...");
        store("main", "window", w);

        rem_node *g = remncr(ctx);
        rem_node *gi = remncl(ctx, g, "items");
        text(gi, "@tail", "Left");
        text(gi, "@tail", "Right");
        store("sides", "radiog", g);

        rem_node *t = remncr(ctx);
        rem_node *ti = remncl(ctx, t, "items");
        text(ti, "@tail", "Monday");
        store("days", "tlist", t);

        rem_node *x = remncr(ctx);
        text(x, "caption", "Odd one");
        store("thing", "gadget", x);

        ASSERT_EQ(remfco(ctx, f), 0);
        ASSERT_EQ(remfcl(ctx, f), 0);
        remsd(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }

    // A string of the window resource read in a language.
    std::string title_in(const char *language, const char *path = "ui.res", const char *at = "w.title") {
        ut_context *ctx = utcnc();
        rem_startup s{};
        remsu(ctx, &s);
        rem_file_request q{0x3, path, 0, nullptr, nullptr, 0};
        rem_resource_file *f = remfop(ctx, &q);
        // Stays when the file cannot be opened or the string is not there, so a comparison fails
        // with a readable value.
        std::string out = "<none>";
        if (f != nullptr) {
            remysl(ctx, f, language, nullptr);
            rem_node *root = remncr(ctx);
            ut_tkstring t;
            if (remrgc(ctx, f, "main", "window", root, "w") == 0 && remngsg(ctx, root, at, &t) == 0) {
                out.assign(t.text, static_cast<size_t>(t.length));
                // The text handed out by remngsg is released here by the caller, after the copy
                // into out.
                remcfr(ctx, t.text);
            }
            remndy(ctx, root, nullptr);
            remfcl(ctx, f);
        }
        remsd(ctx);
        utcnd(ctx);
        return out;
    }

    TemporaryFolder folder_{"extract-test"};
    std::filesystem::path old_;
    ls_env *env_ = nullptr;
    int utf8_ = 0;
};

// The code a message's context ends its group path with, before the item index.
std::string code_of(const mrv::PoMessage &m) {
    // Takes the part between the last two slashes: in "a/WNT/7" they stand at 5 and 1, so it is
    // the 3 characters from 2 on, "WNT".
    size_t last = m.context.rfind('/');
    size_t before = m.context.rfind('/', last - 1);
    return m.context.substr(before + 1, last - before - 1);
}

std::string c_literal(const std::string &s) {
    std::string out = "\"";
    // Quotes, backslashes, line breaks and tabs are escaped; bytes above 127 go through as they
    // are, which is why xgettext is told --from-code=UTF-8.
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\', out += static_cast<char>(ch);
        else if (ch == '\n') out += "\\n";
        else if (ch == '\t') out += "\\t";
        else out += static_cast<char>(ch);
    }
    return out + "\"";
}

}  // namespace

TEST_F(Extract, TheStringsATranslatorMustSeeComeOutAsPoThatGettextAccepts) {
    ASSERT_EQ(extract(), 0) << testing::PrintToString(boxes());
    int status = 0;
    std::string out = run_command("msgfmt -c -o /dev/null ui.po 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    run_command("msgcat ui.po -o cat.po 2>&1", &status);
    EXPECT_EQ(status, 0);

    std::multiset<std::string> codes, texts;
    bool crn = false;
    for (const auto &m : messages("ui.po")) {
        // The message without a context is the header, whose text describes the entry; it has no
        // code to check.
        if (!m.has_context) {
            EXPECT_NE(m.translation.find("|RES|DEMO|1.0.0|ui.res|US|UTF8|date"), std::string::npos) << m.translation;
            continue;
        }
        codes.insert(code_of(m));
        texts.insert(m.id);
        for (const auto &e : m.extracted) crn = crn || e == "CRN gadget";
    }
    // A multiset catches doubles as well as gaps. The type strings "pushb" and "poplist" must not
    // turn up.
    EXPECT_EQ(texts, (std::multiset<std::string>{kTitle, "Suite", "OK", "Red", "Green", "File", "Open...", "Left", "Right", "Monday",
                                                  "Odd one"}))
        << file("ui.po");
    // Two each for PLS (Red, Green), RGS (Left, Right) and MNL (File, Open...), one for each of
    // the others.
    for (const char *c : {"WNT", "WNI", "PBL", "PLS", "MNL", "RGS", "TLI", "CVS"}) EXPECT_EQ(codes.count(c), std::string("PLS RGS MNL").find(c) != std::string::npos ? 2u : 1u) << c;
    bool submenu = false, menu = false;
    for (const auto &m : messages("ui.po")) {
        submenu = submenu || m.context.find("/MNS/") != std::string::npos;
        menu = menu || m.context.find("/MNU/") != std::string::npos;
    }
    EXPECT_TRUE(menu);
    EXPECT_TRUE(submenu);
    EXPECT_TRUE(crn) << "an unknown type's string carries the type as an attribute";

    // The same strings as pgettext calls, read by xgettext, give the same contexts and ids.
    std::ofstream c("strings.c");
    for (const auto &m : messages("ui.po"))
        if (m.has_context) c << "pgettext(" << c_literal(m.context) << ", " << c_literal(m.id) << ");\n";
    // Closed so that the text is flushed before xgettext reads the file.
    c.close();
    run_command("xgettext --from-code=UTF-8 -kpgettext:1c,2 -o strings.pot strings.c 2>&1", &status);
    ASSERT_EQ(status, 0);
    // msgcmp reports what the first file lacks of the second, so both directions are needed to
    // show equal sets. Untranslated entries must count, since strings.pot holds no translations.
    out = run_command("msgcmp --use-untranslated ui.po strings.pot 2>&1 && msgcmp --use-untranslated strings.pot ui.po 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(Extract, ATranslationMadeByGettextToolsGoesBackIntoTheResourceFile) {
    ASSERT_EQ(extract(), 0) << testing::PrintToString(boxes());
    int status = 0;
    // msgen copies each msgid into its translation, msgfilter puts DE: before each line of it but
    // leaves the header, and the second sed sets the header's language. The result replaces ui.po,
    // the name INSERT is given.
    std::string out = run_command("msgen ui.po -o en.po && msgfilter --keep-header -i en.po -o de.po sed -e 's/^/DE:/' && "
                                  "sed -i 's/^\"Language: \\\\n\"/\"Language: DE\\\\n\"/' de.po && mv de.po ui.po 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << out;
    // sed succeeds even when nothing matched, so the change itself is checked.
    ASSERT_NE(file("ui.po").find("\"Language: DE\\n\""), std::string::npos);
    // Operation and language are given in small letters, which the program must accept.
    ASSERT_EQ(run({"nx_operation=insert", "nx_data_file=ui.res", "nx_file=ui.po", "nx_module=demo", "nx_userid=scott",
                   "nx_language=de"}),
              0)
        << testing::PrintToString(boxes());
    // sed saw the title's two lines apart.
    EXPECT_EQ(title_in("DE"), "DE:Main \"window\"\\ of\tthe\nDE:suite \xc3\xbc \xe2\x82\xac");
    EXPECT_EQ(title_in("___"), kTitle) << "the base language stays as it was";
    // @first and @last are the pushbutton and the poplist. With item indexes off by one the texts
    // would land on their neighbours, so these reads check the numbering too.
    EXPECT_EQ(title_in("DE", "ui.res", "w.content.@first.label"), "DE:OK");
    EXPECT_EQ(title_in("DE", "ui.res", "w.content.@last.items.@last"), "DE:Green");
    EXPECT_EQ(title_in("DE", "ui.res", "w.content.@last.type"), "poplist") << "a type is not translated";
}

TEST_F(Extract, RefusalsShowTheirMessages) {
    ASSERT_EQ(extract("demo"), 0);
    win_message_box_clear();
    // The first extract made the entry for this module, so a second one is refused; the boxes go
    // on to list the entries and end with message 10.
    EXPECT_EQ(extract("demo"), 1);
    std::vector<std::string> b = boxes();
    ASSERT_GE(b.size(), 5u);
    EXPECT_EQ(b[0].substr(0, 11), "nxt-00029: ");
    EXPECT_NE(b[0].find("DEMO"), std::string::npos);
    EXPECT_EQ(b[1].substr(0, 11), "nxt-00033: ");
    EXPECT_NE(b[2].find("Module"), std::string::npos) << "the entry list's heading";
    EXPECT_NE(b[3].find("DEMO"), std::string::npos) << "one line per entry";
    EXPECT_EQ(b.back().substr(0, 11), "nxt-00010: ");

    std::filesystem::copy_file("ui.res", "other.res");
    win_message_box_clear();
    // The content is the same as in ui.res; the file name differs from the one the entry was
    // extracted from.
    EXPECT_EQ(run({"nx_operation=INSERT", "nx_data_file=other.res", "nx_file=ui.po", "nx_module=demo", "nx_userid=scott",
                   "nx_language=US"}),
              1);
    EXPECT_EQ(boxes().at(0).substr(0, 11), "nxt-00208: ");

    struct Case {
        std::vector<std::string> args;
        const char *first;
        size_t count;
    } cases[] = {
        {{"nx_operation=MOVE", "nx_data_file=ui.res", "nx_file=ui.po", "nx_module=m", "nx_userid=u"}, "usage:", 4},
        {{"nx_data_file=ui.res", "nx_file=ui.po", "nx_module=m"}, "usage:", 4},
        {{"nx_data_file=ui.res", "nx_file=ui.po", "nx_module=m", "nx_userid=u", "nx_charset=NOSUCHSET"},
         "nxt-00031: NOSUCHSET is not a known character set.", 1},
    };
    for (const Case &c : cases) {
        win_message_box_clear();
        EXPECT_EQ(run(c.args), 1) << c.first;
        b = boxes();
        ASSERT_FALSE(b.empty()) << c.first;
        // A count of 0 would check only that some box was shown.
        if (c.count > 0) {
            EXPECT_EQ(b.size(), c.count) << c.first;
            EXPECT_EQ(b[0].substr(0, std::strlen(c.first)), c.first);
        }
    }
    // A data file that cannot be written fails the call, and nothing is left of it.
    win_message_box_clear();
    // ui.res is a plain file, so no path below it can be created, whatever rights the test runs
    // with. nx_operation is left out, and that is not what the call fails for.
    EXPECT_EQ(run({"nx_data_file=ui.res", "nx_file=ui.res/new.po", "nx_module=fresh", "nx_userid=u", "nx_charset=UTF8"}), 1);
    EXPECT_EQ(boxes().at(0).substr(0, 11), "nxt-00026: ");
    // No entry for module "%S%N": message 201 prints the value as written.
    win_message_box_clear();
    // The name holds printf conversions; it must come out as text, in capitals, and not be read as
    // a format.
    EXPECT_EQ(run({"nx_operation=INSERT", "nx_data_file=ui.res", "nx_file=ui.po", "nx_module=%s%n", "nx_userid=u"}), 1);
    EXPECT_NE(boxes().at(0).find("%S%N"), std::string::npos);
}

// The resource file the build makes for the report tools (from report/ui/resources/ym.txt):
// its designer's menu labels and window titles come out of EXTRACT as the msgids msgcat
// lists, each text as the resource text writes it.
TEST(BuiltResources, TheDesignersStringsAreExtractedAsTheResourceTextHasThem) {
    // Works on a copy by full path and leaves the working directory alone. The wanted texts are
    // read from the resource text itself, so the test follows when they change.
    TemporaryFolder folder{"extract-built"};
    const std::string res = folder.file("ym.res"), po = folder.file("ym.po");
    std::filesystem::copy_file(YM_RES, res);
    std::vector<std::string> args = {"nxptdr", "nx_operation=EXTRACT", "nx_data_file=" + res, "nx_file=" + po,
                                     "nx_module=designer", "nx_userid=scott", "nx_charset=UTF8"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    win_message_box_clear();
    ASSERT_EQ(nxptdr(static_cast<int>(argv.size()), argv.data()), 0) << win_message_box_count();
    int status = -1;
    run_command("msgfmt --check -o /dev/null '" + po + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << "msgfmt accepts the data file";
    // --no-wrap keeps each msgid on one line for sed. The line break put in front lets the first
    // id, too, be searched for with one on both sides, so that "Save" would not match inside "Save
    // As...".
    const std::string ids =
        "\n" + run_command("msgcat --no-wrap '" + po + "' | sed -n 's/^msgid \"\\(.*\\)\"$/\\1/p' | sort -u");
    // Every text the resource text gives as one a translator sees (kind "text"; kind "string"
    // holds names and plain values).
    const std::string wanted =
        run_command("sed -n 's/^  [^ ]* text \"\\(.*\\)\"$/\\1/p' '" + std::string(YM_TEXT) + "' | sort -u");
    std::istringstream lines(wanted);
    size_t checked = 0;
    for (std::string text; std::getline(lines, text);) {
        EXPECT_NE(ids.find("\n" + text + "\n"), std::string::npos) << text;
        ++checked;
    }
    // The loop also passes when there is nothing to check, so this shows that the sed pattern
    // still finds texts.
    EXPECT_GE(checked, 10u) << wanted;
    for (const char *text : {"New Report", "Save As...", "Mail Report..."})
        EXPECT_NE(ids.find(std::string("\n") + text + "\n"), std::string::npos) << text;
}
