// The font answers a run keeps in the user's cache folder: the next run of the same report
// reads no font configuration and draws the same pages, and any change that could change an
// answer (a configuration file edited, one made where an include found none, a font put into
// or taken from a font folder, another language, a kept file others may write) makes the run
// read the configuration again and answer as a run without kept answers does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = QUENDAL_SOURCE_DIR;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A user's folder: the demo database, a font configuration of its own that takes the
// machine's and adds a font folder holding one font (fontconfig's cache of it made, as
// fc-cache makes it, in a folder the configuration names), and a cache folder.
struct FontFolder {
    TemporaryFolder top{"font-matches"};
    std::string dir = top.path().string();
    std::string config = dir + "/fonts.conf";
    std::string fonts = dir + "/fonts";
    std::string language = "C.UTF-8";
    FontFolder()
    {
        EXPECT_EQ(std::system((kSource + "/scripts/demo-db '" + dir + "/demo.db' >/dev/null").c_str()), 0);
        fs::create_directory(fonts);
        add_font("one.ttf");
        set_configuration("");
        EXPECT_EQ(std::system(("FONTCONFIG_FILE='" + config + "' fc-cache '" + fonts + "'").c_str()), 0);
    }
    // A copy of the machine's Liberation Sans in the user's font folder.
    void add_font(const std::string &name)
    {
        fs::copy_file(run_command("fc-match -f '%{file}' 'Liberation Sans'"), fonts + "/" + name);
    }
    void set_configuration(const std::string &extra)
    {
        write_file(config, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig>\n" +
                               extra + "<cachedir>" + dir + "/font-cache</cachedir>\n<dir>" + fonts +
                               "</dir>\n<include ignore_missing=\"yes\">" + dir +
                               "/extra.conf</include>\n<include>/etc/fonts/fonts.conf</include>\n</fontconfig>\n");
    }
    // Runs the sample report to PDF with the cache folder named; whether the run read the font
    // configuration, and the words of its pages with their boxes.
    bool run(const std::string &cache, std::string *pages, const std::string &program = BRISOLT)
    {
        const std::string trace = dir + "/strace.txt", out = dir + "/out.pdf";
        fs::remove(out);
        int status = -1;
        run_command("cd '" + dir + "' && ASAN_OPTIONS=detect_leaks=0 XDG_CACHE_HOME='" + cache + "' FONTCONFIG_FILE='" +
                        config + "' LANG=" + language + " TMPDIR='" + dir + "' strace -f -qq -e trace=open,openat -o '" +
                        trace + "' '" + program + "' report='" + kSource +
                        "/samples/demo.rex' userid=scott/tiger@demo.db destype=file desname=out.pdf desformat=PDF"
                        " batch=yes paramform=no >/dev/null 2>&1",
                    &status);
        EXPECT_EQ(status, 0);
        int text_status = -1;
        *pages = run_command("pdftotext -bbox '" + out + "' - | grep '<word'", &text_status);
        EXPECT_FALSE(pages->empty());
        return slurp(trace).find("\"" + config + "\"") != std::string::npos;
    }
};

TEST(FontMatches, ASecondRunReadsNoFontConfigurationAndDrawsTheSamePages)
{
    FontFolder f;
    const std::string cache = f.dir + "/cache";
    std::string first, second;
    EXPECT_TRUE(f.run(cache, &first));
    struct stat st {};
    ASSERT_EQ(stat((cache + "/quendal/font-matches-brisolt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(f.run(cache, &second));
    EXPECT_EQ(first, second);
}

TEST(FontMatches, WhatCouldChangeAnAnswerMakesTheRunReadTheConfigurationAgain)
{
    const struct {
        const char *name;
        std::function<void(FontFolder &, const std::string &cache)> change;
        bool reads;
    } cases[] = {
        {"nothing", [](FontFolder &, const std::string &) {}, false},
        {"a configuration file edited",
         [](FontFolder &f, const std::string &) { f.set_configuration("<!-- edited -->\n"); }, true},
        {"a file where an include found none",
         [](FontFolder &f, const std::string &) { write_file(f.dir + "/extra.conf", "<fontconfig/>\n"); }, true},
        {"a font put into a font folder", [](FontFolder &f, const std::string &) { f.add_font("two.ttf"); }, true},
        {"a font taken from a font folder",
         [](FontFolder &f, const std::string &) { fs::remove(f.fonts + "/one.ttf"); }, true},
        {"another language", [](FontFolder &f, const std::string &) { f.language = "C"; }, true},
        {"a kept file others may write",
         [](FontFolder &, const std::string &cache) { chmod((cache + "/quendal/font-matches-brisolt").c_str(), 0666); }, true},
    };
    for (const auto &c : cases) {
        FontFolder f;
        const std::string cache = f.dir + "/cache";
        std::string pages;
        f.run(cache, &pages);
        c.change(f, cache);
        EXPECT_EQ(f.run(cache, &pages), c.reads) << c.name;
    }
}

// The kept answers are written as the program ends, under the program's own name however long
// it is.
TEST(FontMatches, AProgramUnderALongNameKeepsItsAnswersUnderThatName)
{
    FontFolder f;
    // The home the build's runner finds at or above its folder, given to the copy as an installed
    // program's share folder.
    fs::path above = fs::path(BRISOLT).parent_path();
    while (above.has_relative_path() && !fs::is_directory(above / "share/quendal/msg"))
        above = above.parent_path();
    const std::string build_home = (above / "share/quendal").string();
    ASSERT_TRUE(fs::is_directory(build_home + "/msg")) << BRISOLT;
    const std::string name = "brisolt-for-the-accounts-office";
    fs::create_directories(f.dir + "/home/bin");
    fs::create_directories(f.dir + "/home/share");
    fs::create_directory_symlink(build_home, f.dir + "/home/share/quendal");
    fs::copy_file(BRISOLT, f.dir + "/home/bin/" + name);
    fs::permissions(f.dir + "/home/bin/" + name, fs::perms::owner_all);
    const std::string cache = f.dir + "/cache";
    std::string first, second;
    EXPECT_TRUE(f.run(cache, &first, f.dir + "/home/bin/" + name));
    std::vector<std::string> kept;
    for (const auto &entry : fs::directory_iterator(cache + "/quendal"))
        kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept, std::vector<std::string>{"font-matches-" + name});
    EXPECT_FALSE(f.run(cache, &second, f.dir + "/home/bin/" + name));
    EXPECT_EQ(first, second);
}

// A configuration that gives the report's face another font is seen by the run after the
// answers were kept: its pages are those of a run that kept nothing.
TEST(FontMatches, ARunAfterTheConfigurationChangedAnswersAsAFreshRun)
{
    FontFolder f;
    const std::string cache = f.dir + "/cache";
    std::string before, after, fresh;
    f.run(cache, &before);
    f.set_configuration("<match target=\"pattern\"><test name=\"family\"><string>Courier New</string></test>"
                        "<edit name=\"family\" mode=\"assign\" binding=\"strong\"><string>DejaVu Sans</string></edit>"
                        "</match>\n");
    EXPECT_TRUE(f.run(cache, &after));
    f.run(f.dir + "/other-cache", &fresh);
    EXPECT_EQ(after, fresh);
    EXPECT_NE(after, before);
}

}  // namespace
