// The date and time controls against the C library's locales and the cases of their rules:
// texts and field ranges, typing, stepping, clicks and keys over a recording edit control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_edits.h"
#include "run_command.h"
#include "win_locale.h"

namespace {

// An edit control that keeps what it was given and answers widths of 7 pixels a character.
struct recording_edit : locale_edit_host {
    std::string text;
    int from = -2, to = -2;
    int focus_calls = 0;
    std::vector<bool> moves;   // next_control: false forward, true back
    bool focused = false;
    CLocaleDateEdit *date = nullptr;
    CLocaleTimeEdit *time = nullptr;
    void set_text(const std::string &t) override { text = t; }
    void select(int f, int t) override { from = f, to = t; }
    void set_focus() override
    {
        ++focus_calls;
        if (focused)
            return;
        focused = true;
        if (date)
            date->OnSetFocus();
        if (time)
            time->OnSetFocus();
    }
    int text_width(const std::string &t) const override
    {
        int n = 0;
        for (unsigned char c : t)
            n += (c & 0xC0) != 0x80;
        return 7 * n;
    }
    void next_control(bool previous) override { moves.push_back(previous); }
};

// The order and separator glibc's locale writes its short date with ("d_fmt").
TEST(LocaleEdits, TheDatesOrderAndSeparatorAreTheLocalesOwn)
{
    struct row {
        uint32_t locale;
        const char *name;
    } rows[] = {{0x0409, "en_US"}, {0x0407, "de_DE"}, {0x0411, "ja_JP"}};
    for (const row &r : rows) {
        const std::string d_fmt = run_command(std::string("LC_ALL=") + r.name + ".UTF-8 locale -k LC_TIME | "
                                                                               "sed -n 's/^d_fmt=\"\\(.*\\)\"$/\\1/p'");
        ASSERT_FALSE(d_fmt.empty()) << r.name << ": locales-all";
        std::string fields, separator;
        for (size_t i = 0; i < d_fmt.size(); ++i) {
            if (d_fmt[i] == '%' && i + 1 < d_fmt.size()) {
                const char c = d_fmt[++i];
                fields += c == 'd' ? 'd' : c == 'm' ? 'm' : c == 'Y' || c == 'y' ? 'y' : '?';
            } else if (fields.size() == 1 && d_fmt[i] != '\n') {
                separator += d_fmt[i];
            }
        }
        const locale_date_settings s = locale_date_settings::of(r.locale);
        static const char *const orders[] = {"mdy", "dmy", "ymd"};
        EXPECT_EQ(orders[s.order], fields) << r.name;
        EXPECT_EQ(s.separator, separator) << r.name;
    }
}

TEST(LocaleEdits, AMonthDayYearDateWithoutZerosIsTwelveCharacters)
{
    locale_date_settings s;
    s.separator = "/";
    s.order = 0;
    s.day_zero = s.month_zero = s.four_digit_year = false;
    CLocaleDateEdit date(s);
    recording_edit edit;
    date.Attach(&edit);
    edit.date = &date;
    date.SetDate(5, 3, 2001);
    EXPECT_EQ(edit.text, " 3 /  5 / 01");
    EXPECT_EQ(edit.text.size(), 12u);
    int start = 0, end = 0;
    date.FieldRange(CLocaleDateEdit::kDay, &start, &end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 7);
    EXPECT_TRUE(date.IsModified());
}

TEST(LocaleEdits, TypingSteppingAndKeysChangeOneFieldAtATime)
{
    locale_date_settings s;   // day-month-year
    s.order = 1;
    s.separator = ".";
    CLocaleDateEdit date(s);
    recording_edit edit;
    edit.date = &date;
    date.Attach(&edit);
    date.SetDate(1, 4, 2001);   // April: 30 days
    date.ClearModified();
    date.StepUp();   // the focus comes from elsewhere: the first field, the day
    EXPECT_EQ(date.current(), CLocaleDateEdit::kDay);
    date.OnChar('3');
    date.OnChar('1');
    int d = 0, m = 0, y = 0;
    date.GetDate(&d, &m, &y);
    EXPECT_EQ(d, 1) << "31 is out of April: the digit alone";
    EXPECT_TRUE(date.IsModified());
    date.SetDate(31, 3, 2001);
    date.OnKeyDown(kVkTab, false);   // to the month: 32 is no month, so the 2 alone
    date.OnChar('2');
    date.GetDate(&d, &m, &y);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 28) << "the day cut to February";
    date.OnKeyDown(kVkRight, false);
    EXPECT_EQ(date.current(), CLocaleDateEdit::kYear);
    date.SetDate(29, 2, 2000);
    date.StepUp();
    date.GetDate(&d, &m, &y);
    EXPECT_EQ(y, 2001);
    EXPECT_EQ(d, 28);
    date.SetDate(1, 1, 2035);
    date.StepUp();
    date.GetDate(&d, &m, &y);
    EXPECT_EQ(y, 2035);
    date.SetDate(1, 1, 1970);
    date.StepDown();
    date.GetDate(&d, &m, &y);
    EXPECT_EQ(y, 1970);
    date.OnKeyDown(kVkRight, false);
    EXPECT_TRUE(edit.moves.empty()) << "Right does nothing at the last field";
    date.OnKeyDown(kVkTab, false);
    date.OnKeyDown(kVkLeft, false);
    date.OnKeyDown(kVkLeft, false);
    date.OnKeyDown(kVkTab, true);
    EXPECT_EQ(edit.moves, (std::vector<bool>{false, true})) << "Tab out of the year, Shift+Tab out of the day";
    // a click on the text's third field
    date.OnLButtonDown(7 * 10);
    EXPECT_EQ(date.current(), CLocaleDateEdit::kYear);
    EXPECT_EQ(edit.from, 10) << "the year from 2d + 8";
}

TEST(LocaleEdits, TheHourKeepsItsHalfOfTheDayAndTheDesignatorsTurnIt)
{
    locale_time_settings twelve;   // 12-hour, no leading zero, AM and PM
    CLocaleTimeEdit time(twelve);
    recording_edit edit;
    edit.time = &time;
    time.Attach(&edit);
    time.SetTime(23, 5);
    EXPECT_EQ(edit.text, "11 : 05  PM");
    time.OnSetFocus();
    time.OnChar('2');
    int h = 0, m = 0;
    time.GetTime(&h, &m);
    EXPECT_EQ(h, 12) << "11 PM and a 2: noon";
    time.OnChar('3');
    time.GetTime(&h, &m);
    EXPECT_EQ(h, 15) << "12 PM and a 3: 3 PM";
    time.SetTime(0, 0);
    time.OnChar('1');
    time.GetTime(&h, &m);
    EXPECT_EQ(h, 1) << "12 AM and a 1: 1 AM";
    time.OnKeyDown(kVkTab, false);
    time.OnKeyDown(kVkTab, false);
    EXPECT_EQ(time.current(), CLocaleTimeEdit::kHalf);
    time.OnChar('x');
    time.GetTime(&h, &m);
    EXPECT_EQ(h, 1);
    time.OnChar('p');
    time.GetTime(&h, &m);
    EXPECT_EQ(h, 13) << "p, its case swapped, is PM";

    locale_time_settings day;   // 24-hour without a leading zero
    day.clock24 = true;
    CLocaleTimeEdit clock(day);
    recording_edit second;
    clock.Attach(&second);
    clock.SetTime(0, 7);
    EXPECT_EQ(second.text, " 0 : 07");
    int start = 0, end = 0;
    clock.FieldRange(CLocaleTimeEdit::kMinute, &start, &end);
    EXPECT_EQ(second.text.substr(size_t(start), size_t(end - start)), "07");

    // the C library's locales: de_DE a 24-hour clock, en_US a 12-hour one with AM and PM
    const locale_time_settings german = locale_time_settings::of(0x0407), american = locale_time_settings::of(0x0409);
    EXPECT_TRUE(german.clock24);
    EXPECT_FALSE(american.clock24);
    EXPECT_EQ(american.am, "AM");
    EXPECT_EQ(american.pm, "PM");
    EXPECT_EQ(german.separator, ":");
}

}  // namespace
