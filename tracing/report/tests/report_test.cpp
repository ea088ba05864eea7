// The text report writer over a collection written by the runtime (its definition) and by
// hand (its event records): the files it names, their pages and form feeds, paired and
// unpaired duration events, per-process reports and names that would leave the directory.
#include <unistd.h>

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
        const std::vector<Item> items = {{1, 3, 0, 4, "NUM1"}, {2, 6, 0, 20, "TEXT"}, {4, 6, 0, 16, "ANAME"}};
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
