// Text an operator types into the sample form on a private X server, with nothing set but the
// display, the operator's language setting (USER_NLS_LANG) and locale (LANG): what reaches
// the table, read with sqlite3, is the text typed, in the database's UTF-8: the setting's
// character set reaches the toolkit, which types the characters in it.
#include "operator_run.h"

namespace {

struct typed_case {
    const char *name;
    const char *language, *locale;  // USER_NLS_LANG and LANG
    const char *typed, *stored;
};

void PrintTo(const typed_case &k, std::ostream *os) { *os << k.name; }

struct TypedTextOnADisplay : ::testing::TestWithParam<typed_case> {};

}  // namespace

TEST_P(TypedTextOnADisplay, TheTableHoldsWhatTheOperatorTyped)
{
    ASSERT_EQ(test_display().error, "");
    const typed_case &k = GetParam();
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    const std::vector<std::string> settings = {std::string("LANG=") + k.locale,
                                               std::string("USER_NLS_LANG=") + k.language};
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/orders.fmx", "Orders", settings);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    // The first customer's name ("Abbott & Sons") rubbed out and the new one typed.
    std::string rub_out = "xdotool key --delay 40 End";
    for (int i = 0; i < 16; ++i) rub_out += " BackSpace";
    forms_shell(rub_out);
    ASSERT_TRUE(run.type(k.typed));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    const auto stored = [&] {
        return forms_shell("sqlite3 " + db + " 'select name from customers where customer_id = 1'");
    };
    EXPECT_TRUE(wait_until([&] { return stored() == k.stored; })) << stored();
    // The text is the table's own: sqlite3 finds it as UTF-8 (a byte of another set would be
    // no character there and its length would count it).
    EXPECT_EQ(forms_shell("sqlite3 " + db + " 'select length(name) from customers where customer_id = 1'"),
              forms_shell("printf %s " + quoted(k.stored) + " | LC_ALL=C.UTF-8 wc -m"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TypedTextOnADisplay,
    ::testing::Values(typed_case{"Utf8", "AMERICAN_AMERICA.AL32UTF8", "C.UTF-8", "Zoë Café ß", "Zoë Café ß"},
                      typed_case{"Utf8EuroPolishHan", "AMERICAN_AMERICA.AL32UTF8", "C.UTF-8", "€ Łódź 東京", "€ Łódź 東京"},
                      typed_case{"Utf8Arabic", "AMERICAN_AMERICA.AL32UTF8", "ar_EG.UTF-8", "سلام 12", "سلام 12"},
                      typed_case{"Utf8Hebrew", "AMERICAN_AMERICA.UTF8", "he_IL.UTF-8", "שלום", "שלום"}),
    [](const ::testing::TestParamInfo<typed_case> &info) { return std::string(info.param.name); });
