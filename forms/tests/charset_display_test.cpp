// Text an operator types into the sample form under a language setting with a single-byte set
// (or none at all) reaches the table as the database's UTF-8, read with sqlite3 or psql and
// compared byte for byte; queried back, the form shows it again, and shows a text written by
// the database's own tool in the operator's set, each character the set lacks as one "?".
// What the form showed is read from its state log, in the operator's set, through iconv.
#include "operator_run.h"

#include <unistd.h>

#include "postgres_server.h"

namespace {

struct charset_case {
    const char *name;
    bool postgres;
    const char *language;  // USER_NLS_LANG, null for none
    const char *locale;    // LANG
    const char *iconv;     // the set's name for iconv, to read the state log
    const char *typed;     // typed into the first customer's name
    const char *stored;    // the table's text afterwards, in UTF-8
    const char *other;     // the second customer's name, written by sqlite3 or psql, as shown
};

void PrintTo(const charset_case &k, std::ostream *os) { *os << k.name; }

constexpr const char *kOther = "Zoë سلام שלום";

// The database of one case: a SQLite file or a PostgreSQL database of its own, with the
// sample's rows and the second customer renamed by the database's own tool.
struct sample_db {
    forms_scratch &scratch;
    bool postgres;
    std::string connect, tool, dropper;
    sample_db(forms_scratch &s, bool pg) : scratch(s), postgres(pg)
    {
        if (!postgres) {
            const std::string db = sample_database(scratch);
            connect = "scott/tiger@" + db;
            tool = "sqlite3 " + db;
        } else {
            const char *server = test_postgres();
            if (!server) return;
            const std::string base = server, admin = "psql '" + base + "' -q -v ON_ERROR_STOP=1";
            const std::string name = "charset_" + std::to_string(::getpid());
            forms_shell(admin + " -c 'drop database if exists " + name + "' -c 'create database " + name +
                        " encoding utf8 template template0'");
            std::string own = base;
            const size_t at = own.find("dbname=");
            own = (at == std::string::npos ? own + " " : own.substr(0, at)) + "dbname=" + name;
            connect = "quendal/unused@pg:" + own;
            tool = "PGCLIENTENCODING=UTF8 psql '" + own + "' -q -At -v ON_ERROR_STOP=1";
            forms_shell(tool + " -f " + kSamples + "/orders.sql >/dev/null");
            dropper = admin + " -c 'drop database if exists " + name + " with (force)' 2>/dev/null";
        }
        run("update customers set name = '" + std::string(kOther) + "' where customer_id = 2");
    }
    ~sample_db()
    {
        if (!dropper.empty()) forms_shell(dropper);
    }
    std::string run(const std::string &sql) const
    {
        return postgres ? forms_shell(tool + " -c " + quoted(sql)) : forms_shell(tool + " " + quoted(sql));
    }
    // The first customer's name as the bytes the table holds, in hex.
    std::string stored_hex() const
    {
        return run(postgres ? "select upper(encode(convert_to(name, 'UTF8'), 'hex')) from customers where customer_id = 1"
                            : "select hex(name) from customers where customer_id = 1");
    }
};

std::string hex_of(const std::string &text)
{
    return forms_shell("printf %s " + quoted(text) + " | od -An -tx1 | tr -d ' \\n' | tr a-f A-F");
}

struct CharsetOnADisplay : ::testing::TestWithParam<charset_case> {};

}  // namespace

TEST_P(CharsetOnADisplay, TypedTextIsStoredInUtf8AndShownAgainInTheOperatorsSet)
{
    ASSERT_EQ(test_display().error, "");
    const charset_case &k = GetParam();
    forms_scratch scratch;
    const sample_db db(scratch, k.postgres);
    ASSERT_FALSE(db.connect.empty());
    ASSERT_EQ(db.run("select count(*) from customers where name = '" + std::string(kOther) + "'"), "1");
    std::vector<std::string> settings = {std::string("LANG=") + k.locale};
    if (k.language) settings.push_back(std::string("USER_NLS_LANG=") + k.language);
    {
        operator_run run(scratch, db.connect, kSamples + "/orders.fmx", "Orders", settings);
        ASSERT_FALSE(run.window.empty());
        ASSERT_TRUE(run.press("F3", "Execute_query"));
        ASSERT_TRUE(run.press("Tab", "Next_item"));
        std::string rub_out = "xdotool key --delay 40 End";
        for (int i = 0; i < 16; ++i) rub_out += " BackSpace";
        forms_shell(rub_out);
        ASSERT_TRUE(run.type(k.typed));
        ASSERT_TRUE(run.press("F8", "Commit_form"));
        EXPECT_TRUE(wait_until([&] { return db.stored_hex() == hex_of(k.stored); }))
            << db.stored_hex() << " for " << hex_of(k.stored);
        ASSERT_TRUE(run.press("F9", "Exit"));
        ASSERT_TRUE(run.ended());
    }
    // A second run queries both customers back: the form shows each in the operator's set. The
    // block has no order of its own: PostgreSQL's rows are put back in the order of the key.
    if (k.postgres) db.run("cluster customers using customers_pkey");
    operator_run again(scratch, db.connect, kSamples + "/orders.fmx", "Orders", settings);
    ASSERT_FALSE(again.window.empty());
    ASSERT_TRUE(again.press("F3", "Execute_query"));
    ASSERT_TRUE(again.press("F5", "Next_record"));
    ASSERT_TRUE(again.press("F9", "Exit"));
    ASSERT_TRUE(again.ended());
    const std::string shown =
        forms_shell("awk '/FIELD NAME$/ {getline; if ($1 == \"VALUE\") {sub(/^ *VALUE */, \"\"); gsub(/\"/, \"\"); print}}' " + again.log +
                    " | tail -2 | iconv -f " + k.iconv + " -t UTF-8");
    EXPECT_EQ(shown, std::string(k.stored) + "\n" + k.other);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CharsetOnADisplay,
    ::testing::Values(
        // No setting: the language's own set, US7ASCII, which has no é and no Arabic or Hebrew.
        charset_case{"NoSetting", false, nullptr, "C.UTF-8", "ASCII", "Café", "Caf?", "Zo? ???? ????"},
        charset_case{"Latin1", false, "AMERICAN_AMERICA.WE8ISO8859P1", "C.UTF-8", "ISO-8859-1", "Café", "Café",
                     "Zoë ???? ????"},
        charset_case{"Arabic", false, "AMERICAN_AMERICA.AR8MSWIN1256", "ar_EG.UTF-8", "CP1256", "سلام 12", "سلام 12",
                     "Zoë سلام ????"},
        charset_case{"Hebrew", false, "AMERICAN_AMERICA.IW8ISO8859P8", "he_IL.UTF-8", "ISO-8859-8", "שלום", "שלום",
                     "Zo? ???? שלום"},
        charset_case{"ArabicPostgreSQL", true, "AMERICAN_AMERICA.AR8MSWIN1256", "ar_EG.UTF-8", "CP1256", "سلام 12",
                     "سلام 12", "Zoë سلام ????"},
        charset_case{"NoSettingPostgreSQL", true, nullptr, "C.UTF-8", "ASCII", "Café", "Caf?", "Zo? ???? ????"}),
    [](const ::testing::TestParamInfo<charset_case> &info) { return std::string(info.param.name); });

namespace {

struct shown_case {
    const char *name;
    const char *language, *locale;
    const char *text;  // the first customer's name: characters the single-byte set has
    bool mirrored;     // the single-byte set reads right to left: its form is laid out so
};

void PrintTo(const shown_case &k, std::ostream *os) { *os << k.name; }

struct ShownInASingleByteSet : ::testing::TestWithParam<shown_case> {};

// The form's window once the query has shown its first record and the picture has settled (two
// screenshots in a row alike), written to `shot`.
bool shown_after_query(forms_scratch &scratch, const std::string &db, const std::vector<std::string> &settings,
                       const std::string &shot)
{
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/orders.fmx", "Orders", settings);
    if (run.window.empty()) return false;
    const std::string before = scratch.path("before.png");
    forms_shell("import -window " + run.window + " " + before);
    if (!run.press("F3", "Execute_query")) return false;
    std::string last;
    const bool settled = wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        const std::string now = forms_shell("md5sum < " + shot);
        const bool same = now == last && now != forms_shell("md5sum < " + before);
        last = now;
        return same;
    });
    return settled && run.press("F9", "Exit") && run.ended();
}

// The ink of the first customer's name: the inside of its field (x 90 to 330, y 10 to 32 of
// the sample form, mirrored on the window's width when the form is laid out right to left),
// trimmed of the field's white; empty when the screenshot cannot be read.
std::string name_ink(const std::string &shot, bool mirrored)
{
    picture p;
    if (!p.load(shot)) return "";
    const int x = mirrored ? p.width - 328 : 92;
    const std::string ink = shot + ".name.png";
    forms_shell("convert " + shot + " -crop 236x18+" + std::to_string(x) + "+12 +repage -trim +repage " + ink);
    return ink;
}

}  // namespace

// A name queried into a session of a single-byte set is drawn as the same characters as in a
// UTF-8 session, pixel for pixel in its field: its bytes are that set's letters, not the Latin-1
// ones.
TEST_P(ShownInASingleByteSet, ANameIsDrawnAsInAUtf8Session)
{
    ASSERT_EQ(test_display().error, "");
    const shown_case &k = GetParam();
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    forms_shell("sqlite3 " + db + " " + quoted("update customers set name = '" + std::string(k.text) + "' where customer_id = 1"));
    const std::string utf8 = scratch.path("utf8.png"), single = scratch.path("single.png");
    ASSERT_TRUE(shown_after_query(scratch, db, {std::string("LANG=") + k.locale, "USER_NLS_LANG=AMERICAN_AMERICA.AL32UTF8"}, utf8));
    ASSERT_TRUE(shown_after_query(scratch, db, {std::string("LANG=") + k.locale, std::string("USER_NLS_LANG=") + k.language}, single));
    // The forms of the two sessions are laid out as each session's set reads; the name's ink is
    // the same.
    const std::string a = name_ink(utf8, false), b = name_ink(single, k.mirrored);
    picture ink;
    ASSERT_TRUE(!a.empty() && ink.load(a));
    EXPECT_GT(ink.width, 10) << a;  // the name, not an empty field
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(forms_shell("compare -metric AE " + a + " " + b + " null: 2>&1"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ShownInASingleByteSet,
    ::testing::Values(shown_case{"Arabic", "AMERICAN_AMERICA.AR8MSWIN1256", "ar_EG.UTF-8", "سلام", true},
                      shown_case{"Hebrew", "AMERICAN_AMERICA.IW8ISO8859P8", "he_IL.UTF-8", "שלום", true},
                      shown_case{"Latin1", "AMERICAN_AMERICA.WE8ISO8859P1", "C.UTF-8", "Zoë Café", false}),
    [](const ::testing::TestParamInfo<shown_case> &info) { return std::string(info.param.name); });
