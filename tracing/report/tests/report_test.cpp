// The text report writer over a collection written by the runtime (its definition) and by
// hand (its event records): the files it names, their pages and form feeds, paired and
// unpaired duration events, per-process reports and names that would leave the directory.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "collection_file.h"
#include "epclb.h"
#include "run_command.h"
#include "trace_fixture.h"

using namespace tracetest;
using namespace formattest;

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> listing(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TextReport : public TraceHome {
protected:
    std::string make(const std::vector<EventDef> &events)
    {
        return make_with({{1, 3, 0, 4, "NUM1"}, {2, 6, 0, 20, "TEXT"}, {4, 6, 0, 16, "ANAME"}}, events);
    }
    std::string make_with(const std::vector<Item> &items, const std::vector<EventDef> &events)
    {
        const std::string fdf = home_.file("rep.fdf");
        EXPECT_EQ(write_definition(fdf, items, events), 0);
        EXPECT_EQ(vur_init(0, 192216243, 5, "7.3", nullptr, nullptr, nullptr, 16, 0), 0);
        const std::string path = collection("c1");
        EXPECT_EQ(vur_collect(0, 192216243, 5, "7.3", nullptr, path.c_str(), fdf.c_str(), nullptr, 0), 0);
        EXPECT_EQ(vur_cancel(0, 192216243, 5, "7.3", path.c_str(), nullptr), 0);
        vur_exit_handler();
        std::filesystem::create_directories(out_);
        return path;
    }
    std::string out_ = home_.file("out");
};

const std::vector<EventDef> kEvents = {
    {1, FDF_EVE_POINT, "", {{13, 1}, {13, 2}}},
    {2, FDF_EVE, "", {{14, 4}, {15, 4}}},
};

} // namespace

// Without options: the process report and one report per event with data; 100 point records
// take pages with a form feed before each but the first; a start without its end is listed
// at the end on a page of its own under message 231, an end without its start under 232.
TEST_F(TextReport, ReportsPerEventWithPagesAndUnpairedRecords)
{
    const std::string path = make(kEvents);
    const int32_t pid = int32_t(getpid());
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 100; ++i)
        records.push_back(record(30, pid, 1000 + i, 1, 0, cat({num(i), text6("value " + std::to_string(i), 20)})));
    records.push_back(record(27, pid, 2000, 2, 5, text6("begin", 16)));
    records.push_back(record(28, pid, 2001, 2, 5, text6("finish", 16)));
    records.push_back(record(27, pid, 2002, 2, 6, text6("dangling", 16)));
    records.push_back(record(28, pid, 2003, 2, 77, text6("orphan", 16)));
    append(path + ".dat", records);

    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 40, 80, 0, 0, 0), 0);
    EXPECT_EQ(listing(out_), (std::vector<std::string>{"c1PROCESS.txt", "c1ev1.txt", "c1ev2.txt"}));
    const std::string points = out_ + "/c1ev1.txt";
    const std::string text = slurp(points);
    EXPECT_NE(text.rfind("\f", 0), 0u);
    EXPECT_NE(text.find("value 99"), std::string::npos);
    // 63 lines a page (40 is raised): 3 header lines, title and headings, one block per record.
    const std::string pages = run_command("grep -c \"$(printf '\\f')\" " + points);
    EXPECT_GE(std::stoi(pages), 2) << text;
    const std::string page_label = run_command("grep -c 'Page' " + points);
    EXPECT_EQ(std::stoi(page_label), std::stoi(pages) + 1);
    const std::string pairs = slurp(out_ + "/c1ev2.txt");
    const size_t paired = pairs.find("begin");
    ASSERT_NE(paired, std::string::npos) << pairs;
    EXPECT_LT(paired, pairs.find("finish"));
    // A pair prints the start's headings and values, then the end's.
    EXPECT_LT(pairs.find("Start time"), paired);
    EXPECT_LT(paired, pairs.find("End time"));
    EXPECT_LT(pairs.find("End time"), pairs.find("finish"));
    const size_t starts = pairs.find("Starts without an end");
    ASSERT_NE(starts, std::string::npos) << pairs;
    EXPECT_LT(pairs.rfind('\f', starts), starts);
    EXPECT_GT(pairs.find("dangling"), starts);
    EXPECT_GT(pairs.find("Ends without a start"), pairs.find("dangling"));
    EXPECT_GT(pairs.find("orphan"), pairs.find("Ends without a start"));
    EXPECT_NE(slurp(out_ + "/c1PROCESS.txt").find(std::to_string(pid)), std::string::npos);
    // Every line fits the page width.
    EXPECT_EQ(run_command("awk 'length > 80' " + points + " | wc -l"), "0\n");
}

// Per process with a filter: only that process's report, holding its listing and events.
// Mode 1 writes only "PROCESS.txt" and reads no data file.
TEST_F(TextReport, PerProcessAndListingOnly)
{
    const std::string path = make(kEvents);
    const int32_t pid = int32_t(getpid());
    append(path + ".dat", {record(30, pid, 1000, 1, 0, cat({num(7), text6("mine", 20)})),
                           record(30, pid + 1, 1001, 1, 0, cat({num(8), text6("other", 20)}))});
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 1, pid, 0), 0);
    const std::string name = "c1_P" + std::to_string(pid) + ".txt";
    EXPECT_EQ(listing(out_), std::vector<std::string>{name});
    const std::string text = slurp(out_ + "/" + name);
    EXPECT_NE(text.find("mine"), std::string::npos) << text;
    EXPECT_EQ(text.find("other"), std::string::npos);

    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    std::filesystem::remove(path + ".dat");
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 0, 0, 1), 0);
    EXPECT_EQ(listing(out_), std::vector<std::string>{"PROCESS.txt"});
}

// An event name that would lead out of the output directory gets no report file.
TEST_F(TextReport, NamesThatLeaveTheDirectoryAreRefused)
{
    const std::string path = make({{1, FDF_EVE_POINT, "", {{13, 1}}}});
    // The event's name in the definition file becomes "../../evil".
    std::fstream f(path + ".cdf", std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("ev1");
    ASSERT_NE(at, std::string::npos);
    f.seekp(std::streamoff(at));
    f.write("../../evil\0", 11);
    f.close();
    append(path + ".dat", {record(30, int32_t(getpid()), 1000, 1, 0, num(1))});
    EXPECT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 0, 0, 0), 0);
    EXPECT_EQ(listing(out_), std::vector<std::string>{"c1PROCESS.txt"});
    EXPECT_FALSE(std::filesystem::exists(home_.file("evil.txt")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out_).parent_path().parent_path() / "c1evil.txt"));
}

namespace {

// A report's text with the clock taken out: the times of day of events, which follow the
// collection's start, as "hh:mm:ss.mmm", and dates with their times (the run's in the page
// header, a process's start) as "DD-MON-YY hh:mm:ss" (".mmm").
std::string normalised(const std::string &text)
{
    std::string out = text;
    for (size_t at = 0; at + 12 <= out.size(); ++at) {
        const char *p = out.c_str() + at;
        auto d = [&](int i) { return std::isdigit(static_cast<unsigned char>(p[i])) != 0; };
        auto u = [&](int i) { return std::isupper(static_cast<unsigned char>(p[i])) != 0; };
        if (d(0) && d(1) && p[2] == ':' && d(3) && d(4) && p[5] == ':' && d(6) && d(7) && p[8] == '.' && d(9) &&
            d(10) && d(11))
            out.replace(at, 12, "hh:mm:ss.mmm");
        else if (at + 18 <= out.size() && d(0) && d(1) && p[2] == '-' && u(3) && u(4) && u(5) && p[6] == '-' && d(7) &&
                 d(8) && p[9] == ' ' && d(10) && d(11) && p[12] == ':' && d(13) && d(14) && p[15] == ':' && d(16) && d(17))
            out.replace(at, at + 22 <= out.size() && p[18] == '.' && d(19) && d(20) && d(21) ? 22 : 18,
                        at + 22 <= out.size() && p[18] == '.' && d(19) && d(20) && d(21) ? "DD-MON-YY hh:mm:ss.mmm"
                                                                                          : "DD-MON-YY hh:mm:ss");
    }
    return out;
}

// The process listing of this test's own process, whose user, computer, system and process
// id differ from machine to machine: the process line up to its time as "#", the process id
// of its registration lines as "PID".
std::string own_process_masked(const std::string &text)
{
    std::string out;
    const std::string pid = " " + std::to_string(getpid()) + " ";
    bool first = true;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(from, end - from);
        if (line.compare(0, pid.size(), pid) == 0 && line.size() > 9) {
            const size_t time = line.find("DD-MON-YY");
            if (first && time != std::string::npos)
                line.replace(1, time - 1, std::string(time - 1, '#'));
            else
                line.replace(1, 8, "PID     ");
            first = false;
        }
        out += line;
        from = end;
    }
    return out;
}

// The report in file `name` of the output directory equals golden/`name` after the times and
// the test's own process.
void expect_golden(const std::string &out, const std::string &name, const std::string &golden)
{
    const std::string text = own_process_masked(normalised(slurp(out + "/" + name)));
    const std::string want = slurp(std::string(REPORT_GOLDEN_DIR) + "/" + golden);
    EXPECT_FALSE(want.empty()) << "no golden " << golden;
    EXPECT_EQ(text, want) << name << " as written:\n" << text;
}

const std::vector<Item> kDumpItems = {{1, 3, 0, 4, "NUM1"}, {2, 6, 0, 20, "TEXT"}, {4, 7, 0, 64, "BYTES", 2}};

std::vector<uint8_t> bytes7(const std::string &s)
{
    std::vector<uint8_t> out = {uint8_t(s.size()), uint8_t(s.size() >> 8)};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

} // namespace

// Every report of a run without options, against its golden: the event reports (points on
// pages with form feeds, pairs, starts and ends left unpaired) and the per-process report.
TEST_F(TextReport, ReportsEqualTheirGoldens)
{
    const std::string path = make(kEvents);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 30; ++i)
        records.push_back(record(30, 42, 1000 + i, 1, 0, cat({num(i * 7), text6("value " + std::to_string(i), 20)})));
    records.push_back(record(27, 42, 2000, 2, 5, text6("begin", 16)));
    records.push_back(record(28, 42, 2001, 2, 5, text6("finish", 16)));
    records.push_back(record(27, 42, 2002, 2, 6, text6("dangling", 16)));
    records.push_back(record(28, 42, 2003, 2, 77, text6("orphan", 16)));
    append(path + ".dat", records);
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 40, 80, 0, 0, 0), 0);
    expect_golden(out_, "c1ev1.txt", "c1ev1.txt");
    expect_golden(out_, "c1ev2.txt", "c1ev2.txt");
    expect_golden(out_, "c1PROCESS.txt", "c1PROCESS.txt");

}

// Per process: the process's report holds its listing line, its registration, then its
// events, each record under its title and headings.
TEST_F(TextReport, PerProcessReportEqualsItsGolden)
{
    const std::string path = make(kEvents);
    const int32_t pid = int32_t(getpid());
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 3; ++i)
        records.push_back(record(30, pid, 1000 + i, 1, 0, cat({num(i * 7), text6("value " + std::to_string(i), 20)})));
    records.push_back(record(27, pid, 2000, 2, 5, text6("begin", 16)));
    records.push_back(record(28, pid, 2001, 2, 5, text6("finish", 16)));
    append(path + ".dat", records);
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 1, 0, 0), 0);
    expect_golden(out_, "c1_P" + std::to_string(pid) + ".txt", "c1_P.txt");
}

// The single-file option: everything in the first report's file, with facility and event
// numbers ("S" and "E" after those of starts and ends), headings once per event, no page
// breaks, and the listings laid out but not printed; per process the file is c1.txt.
TEST_F(TextReport, SingleFileHoldsEveryEventOnce)
{
    const std::string path = make(kEvents);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t i = 0; i < 70; ++i)
        records.push_back(record(30, 42, 1000 + i, 1, 0, cat({num(i), text6("value " + std::to_string(i), 20)})));
    records.push_back(record(27, 42, 2000, 2, 5, text6("begin", 16)));
    records.push_back(record(28, 42, 2001, 2, 5, text6("finish", 16)));
    append(path + ".dat", records);
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 8, 0, 0), 0);
    EXPECT_EQ(listing(out_), std::vector<std::string>{"c1PROCESS.txt"});
    const std::string text = slurp(out_ + "/c1PROCESS.txt");
    EXPECT_EQ(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.find(std::to_string(getpid())), std::string::npos) << text.substr(0, 800);
    expect_golden(out_, "c1PROCESS.txt", "single_c1PROCESS.txt");

    std::filesystem::remove_all(out_);
    std::filesystem::create_directories(out_);
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 1 | 8, 0, 0), 0);
    EXPECT_EQ(listing(out_), std::vector<std::string>{"c1.txt"});
}

// The dump option: the byte dump of item 4 of event 4 on a line of its own, 24 columns wide,
// followed by its ASCII companion read from the same bytes; no process or time values; event
// 12 keeps its process column, and its items start at column 12.
TEST_F(TextReport, DumpOptionShowsBytesWithTheirAsciiCompanion)
{
    const std::string path = make_with(kDumpItems, {{4, FDF_EVE_POINT, "", {{13, 1}, {13, 4}}},
                                                    {12, FDF_EVE_POINT, "", {{13, 1}, {13, 2}}}});
    append(path + ".dat", {record(30, 42, 1000, 4, 0, cat({num(5), bytes7(std::string("AB\x01" "C z", 6))})),
                           record(30, 42, 1001, 12, 0, cat({num(6), text6("twelve", 20)}))});
    ASSERT_EQ(vur__report_main((path + ".cdf").c_str(), out_.c_str(), 63, 80, 4, 0, 0), 0);
    const std::string dump = slurp(out_ + "/c1ev4.txt");
    EXPECT_NE(dump.find("\n 41420143207A              AB.C.z\n"), std::string::npos) << dump;
    // The page heading carries the clock's time, whose seconds may well be 42.
    EXPECT_EQ(dump.find("42 ", dump.find('\n')), std::string::npos) << dump;
    expect_golden(out_, "c1ev4.txt", "dump_c1ev4.txt");
    expect_golden(out_, "c1ev12.txt", "dump_c1ev12.txt");
}
