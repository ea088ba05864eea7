// The queue manager's logic: schedule texts, texts to and from UTF-8 against iconv, language
// codes and the help file, job rows' texts and order, and the job-list columns over a recording
// list control with the profile in a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "queue_core.h"
#include "registry.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_locale.h"

namespace {

// Runs the queue manager's logic without a server or a window, mostly by feeding values in and
// comparing the text, order or width that comes out. Where the logic reads outside state, a
// fixture points the registry or the profile to a temporary folder through an environment variable
// and unsets it afterwards. The job columns and the status bar write through host interfaces,
// which are implemented here by recorders that the tests read back. The thread locale outlives a
// single test, so a case that changes it has to return to US English, or later cases see the wrong
// language.
TEST(ScheduleText, IsWrittenAsTheServerReadsIt)
{
    // The values are start now, hour, minute, day, month, year, repeat count and repeat unit, with
    // units 1 to 5 running from minute to month. A start of now ignores the date, the unit has no
    // plural, and numbers are not padded: 14 and 5 give "14:5".
    struct row {
        schedule_values values;
        const char *text;
    } rows[] = {
        {{true, 0, 0, 1, 1, 2000, 0, 0}, "now"},
        {{true, 0, 0, 1, 1, 2000, 1, 3}, "every_1_day_from_now"},
        {{false, 14, 5, 9, 3, 1998, 0, 0}, "14:5_march_9,1998"},
        {{false, 9, 30, 31, 12, 1997, 2, 2}, "every_2_hour_from_9:30_december_31,1997"},
        {{false, 0, 0, 1, 1, 2031, 3, 4}, "every_3_week_from_0:0_january_1,2031"},
        {{true, 0, 0, 1, 1, 2000, 6, 5}, "every_6_month_from_now"},
        {{true, 0, 0, 1, 1, 2000, 10, 1}, "every_10_minute_from_now"},
    };
    for (const row &r : rows)
        EXPECT_EQ(ScheduleText(r.values), r.text);
}

std::u16string wide(const char *utf8)
{
    // One unit for each byte and one for the terminator is enough, because no sequence yields more
    // units than it has bytes: four bytes become a pair of two.
    std::vector<char16_t> out(std::strlen(utf8) + 1);
    Utf8ToWide(utf8, out.data());
    return out.data();
}

std::string narrow(const std::u16string &text)
{
    // A single unit needs at most three bytes, and a surrogate pair takes four of the six set
    // aside for it. The extra one is the terminator.
    std::vector<char> out(text.size() * 3 + 1);
    WideToUtf8(text.c_str(), out.data());
    return out.data();
}

// Mixed scripts with characters beyond the 16-bit plane, each way against glibc's iconv.
TEST(TextConversion, RoundTripsEveryCharacterAsIconvDoes)
{
    TemporaryFolder folder("queue-utf");
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC 100, \xCE\xB1\xCE\xB2\xCE\xB3, \xE6\x97\xA5\xE6\x9C\xAC, "
                             "\xF0\x9F\x98\x80 \xF0\x90\x8D\x88 \xF0\xA0\x80\x8B end";
    const std::string utf8_file = folder.file("text.utf8"), utf16_file = folder.file("text.utf16");
    std::ofstream(utf8_file, std::ios::binary) << text;
    int status = -1;
    // Naming the little-endian form keeps iconv from writing a byte order mark, which would turn
    // up as an extra first unit in the comparison.
    run_command("iconv -f UTF-8 -t UTF-16LE '" + utf8_file + "' > '" + utf16_file + "'", &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(utf16_file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string theirs;
    // The low byte comes first, so AC 20 gives 0x20AC. The casts to uint8_t keep bytes above 0x7F
    // from being sign-extended and setting the upper half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        theirs += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));

    EXPECT_EQ(wide(text.c_str()), theirs) << "four-byte sequences become surrogate pairs";
    EXPECT_EQ(narrow(theirs), text) << "surrogate pairs become four-byte sequences";
    EXPECT_EQ(narrow(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(narrow(u"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(wide("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(wide(""), u"");
    // The buffer starts with a letter so that the test can see the terminator being written for a
    // null text.
    char16_t none[1] = {u'x'};
    Utf8ToWide(nullptr, none);
    EXPECT_EQ(none[0], 0);
}

// A sequence cut by the end of the text reads nothing past the terminator (AddressSanitizer
// watches the exact-size buffers).
TEST(TextConversion, ACutSequenceStopsAtTheEnd)
{
    // These are a two-byte, a three-byte and a four-byte sequence, each lacking its last byte.
    for (const char *cut : {"a\xC3", "ab\xE2\x82", "\xF0\x9F\x98"}) {
        const size_t n = std::strlen(cut);
        // The allocation ends right at the terminator, so one read further leaves it and is
        // reported.
        std::unique_ptr<char[]> text(new char[n + 1]);
        std::memcpy(text.get(), cut, n + 1);
        std::unique_ptr<char16_t[]> out(new char16_t[n + 1]);
        Utf8ToWide(text.get(), out.get());
        std::u16string got(out.get());
        // The result is compared with as much of "ab" as it is long, so any unit made out of the
        // broken sequence fails the check.
        EXPECT_EQ(got, std::u16string(std::u16string(u"ab").substr(0, got.size()))) << cut;
    }
}

TEST(TextConversion, LineFeedsGetACarriageReturnAndTextsCompareByTheirCount)
{
    char16_t out[16];
    NewlinesToCrLf(u"a\nb\n", out);
    EXPECT_EQ(std::u16string(out), u"a\r\nb\r\n");
    EXPECT_EQ(CompareCountedText("abc", 3, "abc", 3), 0);
    // When one text is the start of the other, the longer one is greater. The result is exactly 1,
    // 0 or -1 and not a difference of characters.
    EXPECT_EQ(CompareCountedText("abcd", 4, "abc", 3), 1);
    EXPECT_EQ(CompareCountedText("abc", 3, "abcd", 4), -1);
    EXPECT_EQ(CompareCountedText("abd", 3, "abc", 3), 1);
    EXPECT_EQ(TextLength(nullptr), 0u);
}

TEST(Language, CodesFollowTheLocalesLanguageAndSubLanguage)
{
    // The low ten bits of a locale are the language and the bits above them the sub-language.
    // 0x0407 and 0x0807 share language 7 and both give D, while 0x0416 and 0x0816 share 0x16 but
    // differ in code. An empty text means there is no code, as for 0x0c16.
    const std::map<uint32_t, std::string> codes = {
        {0x0409, "US"}, {0x0809, "GB"}, {0x0807, "D"}, {0x0407, "D"},  {0x0416, "PTB"}, {0x0816, "PT"},
        {0x0c16, ""},   {0x0804, "ZHS"}, {0x0404, "ZHT"}, {0x0c04, ""}, {0x080a, "ESM"}, {0x0c0c, "FRC"},
        {0x040c, "F"},  {0x041d, "S"},  {0x0427, "LT"}, {0x0423, ""},
    };
    for (const auto &[locale, code] : codes)
        EXPECT_EQ(LanguageCodeFromLocale(locale), code) << std::hex << locale;
}

class HelpFile : public ::testing::Test {
protected:
    TemporaryFolder registry{"queue-registry"};
    TemporaryFolder home{"queue-home"};

    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", registry.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "queue-test", 1);
    }
    void TearDown() override
    {
        // The registry language test expects US English at its start, which would fail if the
        // German of another test were left in place.
        win_set_thread_locale(WIN_LOCALE_US_ENGLISH);
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    static void set_home(const std::string &value)
    {
        // The size counts the terminator as part of the stored text. A failed ASSERT here leaves
        // only this helper, and the calling test runs on.
        ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal", "YM25", SYS_REG_SZ, value.c_str(),
                                   uint32_t(value.size() + 1)),
                  SYS_REGISTRY_OK);
    }
};

TEST_F(HelpFile, IsTheLanguagesWhenItExistsElseTheEnglishOneAndALongHomeIsNoFolder)
{
    set_home(home.str());
    // Only the British file exists in the home folder. The chosen name comes back without its
    // extension.
    std::ofstream(home.file("K25kqmGB.hlp")) << "help";
    ASSERT_EQ(win_set_thread_locale(0x0809), 1);
    EXPECT_EQ(ChooseHelpFile(), home.str() + "/K25kqmGB");
    ASSERT_EQ(win_set_thread_locale(0x0407), 1);
    // The English name is the last resort and is returned without its file existing: none was
    // written here.
    EXPECT_EQ(ChooseHelpFile(), home.str() + "/K25kqmus") << "no German help file";
    set_home(std::string(200, 'h'));
    // A home of 200 characters is dropped as a whole and not cut short, which leaves the bare file
    // name.
    EXPECT_EQ(ChooseHelpFile(), "K25kqmus");
}

TEST_F(HelpFile, TheRegistrysLanguageBecomesTheThreadsLocale)
{
    const std::string setting = "GERMAN_GERMANY.WE8ISO8859P1";
    ASSERT_EQ(sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal", "NLS_LANG", SYS_REG_SZ, setting.c_str(),
                               uint32_t(setting.size() + 1)),
              SYS_REGISTRY_OK);
    ASSERT_EQ(win_thread_locale(), uint32_t(WIN_LOCALE_US_ENGLISH));
    ApplyRegistryLanguage();
    // The mask keeps the ten language bits, so the check asks for German and leaves the
    // sub-language open.
    EXPECT_EQ(win_thread_locale() & 0x3FF, 7u);
}

CQueueJob::fields job(const char *name, int32_t state, std::optional<queue_time> time3 = std::nullopt)
{
    CQueueJob::fields f;
    f.name = name;
    f.state = state;
    f.status = 0;
    // Index 2 is the time that the messages call time 3 and that column 7 sorts by.
    f.times[2] = time3;
    return f;
}

// The text of a column of a row made from the values.
std::string text_of(const CQueueJob::fields &f, int column)
{
    // The row lives only in this function, so its text is copied into the returned string. A null
    // text becomes "(none)", because a std::string must not be built from null.
    CQueueJob row(f);
    const char *text = row.ColumnText(column);
    return text ? text : "(none)";
}

TEST(JobRows, TextsOfStatesProgressAndRepeats)
{
    // Column 4 depends on the state: a row in state 2 shows its place in the queue, one in state 1
    // its progress. There -2 has a fixed text, 12 is a page, and -7 gives no text.
    CQueueJob::fields waiting = job("a", 2);
    waiting.queue_position = 7;
    EXPECT_EQ(text_of(waiting, 4), "7");
    CQueueJob::fields running = job("b", 1);
    running.progress = -2;
    EXPECT_EQ(text_of(running, 4), QueueText(10049));
    running.progress = 12;
    EXPECT_EQ(text_of(running, 4), "Page 12");
    running.progress = -7;
    EXPECT_EQ(text_of(running, 4), "(none)");

    // A repeat is shown in the largest unit that fits it evenly: 120 minutes are 2 hours, 10080
    // minutes a week and 14 days 2 weeks, while 7 minutes stay as they are. A count of one loses
    // its number, and no repeat gives a null text.
    struct repeat {
        int32_t count, unit;
        const char *text;
    } repeats[] = {
        {120, 1, "Every 2 hours"}, {1440, 1, "Every day"}, {10080, 1, "Every week"}, {1, 5, "Every month"},
        {48, 2, "Every 2 days"},   {14, 3, "Every 2 weeks"}, {7, 1, "Every 7 minutes"}, {3, 5, "Every 3 months"},
        {0, 0, nullptr},
    };
    for (const repeat &r : repeats) {
        CQueueJob::fields f = job("r", 7);
        f.repeat_count = r.count;
        f.repeat_unit = r.unit;
        EXPECT_EQ(text_of(f, 10), r.text ? r.text : "(none)") << r.count << " of " << r.unit;
    }
}

// The state is appended to the name so that the two rows called "same" can be told apart.
std::vector<std::string> names(const std::vector<CQueueJob *> &rows)
{
    std::vector<std::string> out;
    for (const CQueueJob *row : rows)
        out.push_back(row->values().name + std::to_string(row->values().state));
    return out;
}

TEST(JobRows, SortByColumnsAsTheListDoes)
{
    std::vector<CQueueJob> jobs;
    auto add = [&](CQueueJob::fields f, int32_t count, int32_t unit) {
        f.repeat_count = count;
        f.repeat_unit = unit;
        jobs.emplace_back(f);
    };
    add(job("daily", 7, queue_time{2030, 1, 2}), 1, 3);
    add(job("fivemin", 7), 5, 1);
    add(job("twohours", 7, queue_time{2030, 1, 1}), 2, 2);
    add(job("same", 5, queue_time{2029, 1, 1}), 0, 0);
    add(job("same", 3, queue_time{2029, 1, 1}), 0, 0);
    std::vector<CQueueJob *> rows;
    // The pointers are taken only after the last row is added, because a growing vector moves its
    // elements and would leave earlier pointers dangling.
    for (CQueueJob &j : jobs)
        rows.push_back(&j);

    // Column 10 has to compare lengths of time: by its text "Every 2 hours" would come before
    // "Every 5 minutes". The last argument is 0 for ascending and 1 for descending.
    SortRows(rows, JobComparator(10), 0);
    const std::vector<std::string> by_repeat = names(rows);
    // Only the last three are checked, since both rows without a repeat have interval 0 and this
    // test leaves their order open.
    EXPECT_EQ(std::vector<std::string>(by_repeat.end() - 3, by_repeat.end()),
              (std::vector<std::string>{"fivemin7", "twohours7", "daily7"}))
        << "no repeat first (interval 0), then 5 minutes, 2 hours, a day";
    SortRows(rows, JobComparator(0), 0);
    // The two rows named "same" differ only in their state, and the lower state comes first.
    EXPECT_EQ(names(rows), (std::vector<std::string>{"daily7", "fivemin7", "same3", "same5", "twohours7"}));
    SortRows(rows, JobComparator(7), 0);
    EXPECT_EQ(names(rows).back(), "fivemin7") << "no time 3 goes last ascending";
    SortRows(rows, JobComparator(7), 1);
    EXPECT_EQ(names(rows).front(), "fivemin7") << "and first descending";

    // a larger shuffled array comes out ordered, whatever the comparator's ties
    std::vector<CQueueJob> many;
    for (int i = 0; i < 500; ++i) {
        CQueueJob::fields f = job("x", 2);
        // 7919 has no factor in common with 500, so the positions are 0 to 499, each once, in
        // scattered order: 0, 419, 338 and so on.
        f.queue_position = uint32_t((i * 7919) % 500);
        many.emplace_back(f);
    }
    std::vector<CQueueJob *> order;
    for (CQueueJob &j : many)
        order.push_back(&j);
    SortRows(order, JobComparator(4), 0);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const CQueueJob *a, const CQueueJob *b) {
        return a->values().queue_position < b->values().queue_position;
    }));
}

TEST(JobRows, TimesAreWrittenInTheThreadLocalesFormats)
{
    const queue_time when{2001, 3, 5, 14, 7, 9};
    ASSERT_EQ(win_set_thread_locale(0x0407), 1);
    EXPECT_EQ(FormatDateTime(when), "05.03.2001 14:07:09");
    // Going back to US English checks the twelve-hour form, 14 becoming 02 PM, and also leaves the
    // locale as other tests expect it.
    ASSERT_EQ(win_set_thread_locale(WIN_LOCALE_US_ENGLISH), 1);
    EXPECT_EQ(FormatDateTime(when), "03/05/2001 02:07:09 PM");
    EXPECT_EQ(FormatDateTime(std::nullopt), "");
}

// A list control that keeps its columns' titles and widths and its items' rows.
class RecordingList : public job_list_control {
public:
    struct column {
        std::string title;
        int width;
    };
    std::vector<column> columns;
    std::vector<CQueueJob *> items;
    int sorts = 0;
    int last_order = -1;
    // While this is set, inserting and deleting columns fail, which lets a test reach the column
    // set's error path.
    bool refuse = false;

    bool insert_column(int position, const std::string &title, int width, int) override
    {
        // A position equal to the number of columns is allowed and appends; deleting needs an
        // existing column and so refuses that same position.
        if (refuse || position < 0 || position > int(columns.size()))
            return false;
        columns.insert(columns.begin() + position, {title, width});
        return true;
    }
    bool delete_column(int position) override
    {
        if (refuse || position < 0 || position >= int(columns.size()))
            return false;
        columns.erase(columns.begin() + position);
        return true;
    }
    int column_width(int position) const override { return columns.at(size_t(position)).width; }
    int item_count() const override { return int(items.size()); }
    void insert_item(int index, CQueueJob *row) override { items.insert(items.begin() + index, row); }
    // Nothing is kept here, because the tests ask the column set for its cell texts directly.
    void set_sub_item_callback(int, int) override {}
    void sort_items(job_comparator compare, int descending) override
    {
        ++sorts;
        last_order = descending;
        // The rows are really sorted with the comparator passed in, so the order a test reads from
        // items is the one the column set asked for.
        SortRows(items, compare, descending);
    }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const column &c : columns)
            out.push_back(c.title);
        return out;
    }
};

class JobColumns : public ::testing::Test {
protected:
    TemporaryFolder profile{"queue-profile"};
    RecordingList list;

    // The folder has to be set before a test body creates a column set, because its constructor
    // already applies the stored widths and choices.
    void SetUp() override { setenv("QUENDAL_PROFILE_DIR", profile.str().c_str(), 1); }
    void TearDown() override { unsetenv("QUENDAL_PROFILE_DIR"); }

    // Header texts are numbered from 10001 in key order, so key 0 is 10001 and key 10 is 10011.
    static std::string title(int key) { return QueueText(uint32_t(10001 + key)); }

    // Every shown column's header matches the cell text a row gives under it.
    void expect_cells_under_their_headers(const CJobColumnSet &set)
    {
        CQueueJob::fields f = job("Ledger", 1);
        f.owner = "scott";
        f.path = "/reports/ledger.rex";
        f.progress = 3;
        CQueueJob row(f);
        for (int position = 0; position < int(list.columns.size()); ++position) {
            // Position and key part company once a column is left out: in mode 1 with column 4
            // hidden, position 4 holds key 5.
            const int key = set.KeyAtPosition(position);
            ASSERT_GE(key, 0);
            EXPECT_EQ(list.columns[size_t(position)].title, title(key));
            EXPECT_EQ(set.CellText(&row, position), row.ColumnText(key));
        }
    }
};

TEST_F(JobColumns, ListModesLeaveOutTheirColumnsAndKeepTheUsersChoice)
{
    CJobColumnSet set(&list, "cravelt-test");
    EXPECT_EQ(list.columns.size(), 11u) << "every column shown by default";
    // Mode 1 leaves out columns 8 to 10. Mode 2 further down leaves out 6 and 7 instead, and
    // column 4 is missing there only because it was hidden in between.
    set.ApplyListMode(1);
    EXPECT_EQ(list.titles(), (std::vector<std::string>{title(0), title(1), title(2), title(3), title(4), title(5),
                                                       title(6), title(7)}));
    set.Hide(4);
    expect_cells_under_their_headers(set);
    set.ApplyListMode(2);
    EXPECT_EQ(list.titles(),
              (std::vector<std::string>{title(0), title(1), title(2), title(3), title(5), title(8), title(9), title(10)}));
    expect_cells_under_their_headers(set);
    set.ApplyListMode(1);
    EXPECT_FALSE(set.IsVisible(4)) << "hidden by the user, it stays hidden";
    EXPECT_TRUE(set.IsVisible(6));
    expect_cells_under_their_headers(set);
    set.Hide(0);
    EXPECT_TRUE(set.IsVisible(0)) << "the first column cannot be hidden";
}

TEST_F(JobColumns, TheProfileKeepsChoicesAndWidthsAndATinyWidthIsTheDefault)
{
    // A column's width is stored under its title followed by " Width", and its visibility under
    // the title alone. The three entries stand for a width too small to use, an attempt to hide
    // the first column, and a hidden column 9.
    ASSERT_EQ(win_profile_write_int("cravelt-test", "View", (title(1) + " Width").c_str(), 3), 1);
    ASSERT_EQ(win_profile_write_int("cravelt-test", "View", title(0).c_str(), 0), 1);
    ASSERT_EQ(win_profile_write_int("cravelt-test", "View", title(9).c_str(), 0), 1);
    {
        CJobColumnSet set(&list, "cravelt-test");
        EXPECT_EQ(list.columns[1].width, 63) << "the default for a stored 3";
        EXPECT_TRUE(set.IsVisible(0)) << "a stored 0 does not hide the first column";
        EXPECT_FALSE(set.IsShown(9));
        // This stands for the user dragging a header: the width changes only in the control, and
        // Save has to fetch it from there.
        list.columns[2].width = 222;
        set.Save();
    }
    {
        RecordingList again;
        CJobColumnSet set(&again, "cravelt-test", false);
        EXPECT_EQ(again.columns[2].width, 222);
        // With false as the third argument the default for this column is 73, so 63 proves that
        // the stored width wins over the default.
        EXPECT_EQ(again.columns[1].width, 63) << "saved as it was used";
        EXPECT_FALSE(set.IsShown(9));
    }
    RecordingList fresh;
    unsetenv("QUENDAL_PROFILE_DIR");
    // The profile now lies in a folder that was never made, so there are no stored widths and the
    // defaults show.
    setenv("QUENDAL_PROFILE_DIR", (profile.str() + "/none").c_str(), 1);
    CJobColumnSet other(&fresh, "cravelt-test", false);
    EXPECT_EQ(fresh.columns[1].width, 73) << "the width elsewhere than NT";
}

TEST_F(JobColumns, AHeaderClickedThriceSortsUpDownUpAndARefusedColumnRaises)
{
    CJobColumnSet set(&list, "cravelt-test");
    std::vector<CQueueJob> jobs = {CQueueJob(job("b", 7)), CQueueJob(job("a", 7)), CQueueJob(job("c", 7))};
    // The column set is handed pointers into the vector, which therefore must not grow while the
    // rows are in the list.
    for (CQueueJob &j : jobs)
        set.InsertRow(&j);
    std::vector<int> orders;
    for (int click = 0; click < 3; ++click) {
        set.Sort(0, false);
        orders.push_back(set.sort_order());
    }
    // 0 is ascending. The first click on a column sorts upwards, and each further click on the
    // same one turns the order round.
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(names(list.items), (std::vector<std::string>{"a7", "b7", "c7"}));
    // Refusal starts only now, since the constructor has to insert its columns first. Hiding a
    // column then fails in the control and surfaces as an exception.
    list.refuse = true;
    EXPECT_THROW(set.Hide(3), CKvxSrvException);
}

TEST_F(JobColumns, TheRecentListMovesANameToTheFrontAndWritesOnlyWhatItKeeps)
{
    CRecentQueueList list("cravelt-test", "Recent Queue List", "Queue%d", 4);
    // Each name goes to the front, so adding them backwards leaves a, b, c, d.
    for (const char *name : {"d", "c", "b", "a"})
        list.Add(name);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    list.Add("c");
    EXPECT_EQ(list.names(), (std::vector<std::string>{"c", "a", "b", "d"})) << "the third moved to the front";
    list.Add("e");
    EXPECT_EQ(list.names(), (std::vector<std::string>{"e", "c", "a", "b"})) << "a new name drops the last";
    // The entry is put into the file behind the list's back, at a number the list will no longer
    // fill when it is written.
    ASSERT_EQ(win_profile_write_string("cravelt-test", "Recent Queue List", "Queue3", "stale"), 1);
    list.Remove(2);
    EXPECT_EQ(list.names(), (std::vector<std::string>{"e", "c", "b", ""}));
    // Positions count from 0 and later names move up. e, c, b loses b, x goes to the front to give
    // x, e, c, and the second removal takes c, leaving two names and two empty places.
    list.Remove(2);
    list.Add("x");
    list.Remove(2);
    ASSERT_EQ(list.names(), (std::vector<std::string>{"x", "e", "", ""}));
    list.WriteList();
    std::ifstream in(profile.file("cravelt-test.ini"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Entries in the file are numbered from 1, although Remove counts from 0.
    EXPECT_NE(text.find("Queue1=x\nQueue2=e\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Queue3"), std::string::npos) << "the stale entry is gone: " << text;
    CRecentQueueList again("cravelt-test", "Recent Queue List", "Queue%d", 4);
    again.ReadList();
    EXPECT_EQ(again.names(), list.names());
}

// A status bar that keeps its panes' texts, widths and enabled states.
struct recording_bar : status_bar_host {
    std::vector<uint32_t> ids;
    std::string texts[3];
    // -1 marks a pane whose width has not been set yet.
    int widths[3] = {-1, -1, -1};
    bool enabled[3] = {};
    void set_panes(const std::vector<uint32_t> &i) override { ids = i; }
    void set_pane_style(int index, uint32_t, bool, int width) override { widths[index] = width; }
    void set_pane_text(int index, const std::string &text) override { texts[index] = text; }
    void set_pane_enabled(int index, bool on) override { enabled[index] = on; }
    // A fixed six units for each character makes the expected widths easy to compute without a
    // font.
    int text_width(const std::string &text) const override { return 6 * int(text.size()); }
};

TEST(StatusBar, TheAdministratorMarkFollowsTheHintsAndAStatelessQueueLeavesItsPaneAlone)
{
    // The bar is declared before the status object that writes to it, so it is destroyed after it.
    recording_bar bar;
    CQueueStatusBar status;
    ASSERT_EQ(status.Create(&bar), 1);
    EXPECT_EQ(bar.ids, (std::vector<uint32_t>{0, 59143, 59142}));
    status.OnIdleUpdate();
    EXPECT_EQ(bar.texts[1], QueueText(59137)) << "state 2 at the start";
    EXPECT_EQ(bar.widths[1], 6 * int(QueueText(59137).size())) << "the pane as wide as its text";
    EXPECT_FALSE(bar.enabled[2]);
    // Hint 0x4 turns the administrator mark on and 0x8 turns it off. Either is only remembered
    // until OnIdleUpdate writes it to the bar, so each check needs that call first.
    status.OnHint(0x4);
    EXPECT_FALSE(bar.enabled[2]) << "shown only at the next idle update";
    status.OnIdleUpdate();
    EXPECT_TRUE(bar.enabled[2]);
    status.OnHint(0x8);
    status.OnIdleUpdate();
    EXPECT_FALSE(bar.enabled[2]);
    const int width = bar.widths[1];
    // State 0 has no text. The pane is emptied but not resized, as a width taken from an empty
    // text would be 0.
    status.SetQueueState(0);
    status.OnIdleUpdate();
    EXPECT_EQ(bar.texts[1], "");
    EXPECT_EQ(bar.widths[1], width) << "an empty text keeps the pane's width";
    status.SetQueueState(4);
    status.OnIdleUpdate();
    EXPECT_EQ(bar.texts[1], QueueText(59138));
}

}  // namespace
