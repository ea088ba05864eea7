// The common dialogs on an X display (a private Xvfb): with no scripted answer each is a
// window of its own that a person types the answer into, Return taking it and Escape
// cancelling, and the answer goes where a scripted one would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "kolvane.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win.h"
#include "xvfb_server.h"

namespace {

ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

std::string str(const ui_string &s)
{
    return s.text ? std::string(s.text, size_t(s.length)) : std::string();
}

// The person: once the dialog of that title has the keyboard, types the text and the key.
std::thread person(const std::string &title, const std::string &typed, const std::string &key)
{
    return std::thread([=] {
        run_command("id=$(timeout 20 xdotool search --sync --onlyvisible --name '^" + title +
                    "$' 2>/dev/null | head -1); for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$id\" ] "
                    "&& break; sleep 0.01; done; " +
                    (typed.empty() ? std::string() : "xdotool type --delay 5 '" + typed + "'; ") + "xdotool key " + key);
    });
}

class CommonDialogsOnADisplay : public ::testing::Test {
protected:
    ut_context *context = nullptr;
    TemporaryFolder folder{"dialogs-display"};

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ::setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        ::setenv("WIN_SPOOL_DIR", folder.str().c_str(), 1);
        context = utcnc();
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(context, nullptr), 0);
        ASSERT_EQ(uiwsst(context, nullptr), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(uiwssh(context), 0);
        EXPECT_EQ(uiapsh(context), 0);
        EXPECT_EQ(utcnd(context), 0);
        ::unsetenv("QUENDAL_REGISTRY_DIR");
        ::unsetenv("WIN_SPOOL_DIR");
    }
};

TEST_F(CommonDialogsOnADisplay, EachDialogTakesWhatThePersonTypes)
{
    // The file dialog: the name typed, in the dialog's folder; Escape cancels.
    ui_file_dialog_attrs file_attrs{};
    file_attrs.mask = UIFDA_DIRECTORY;
    const std::string directory = folder.str();
    file_attrs.directory = text(directory.c_str());
    ui_file_dialog *file = uifdc(context, &file_attrs);
    ASSERT_NE(file, nullptr);
    auto path_of = [&] {
        ui_file_dialog_attrs got{};
        got.mask = UIFDA_FILE_NAME | UIFDA_PATH | UIFDA_DIRECTORY;
        EXPECT_EQ(uifdg(context, file, &got), 0);
        std::string path = str(got.path);
        uifdf(context, &got);
        return path;
    };
    // The colour dialog: three channels; the print dialog: its settings; the font chooser.
    ui_colour_attrs colour_attrs{};
    colour_attrs.mask = 0x01;
    ui_colour_dialog *colour = uicdc(context, &colour_attrs);
    ASSERT_NE(colour, nullptr);
    auto colour_of = [&] {
        ui_colour_attrs got{};
        got.mask = 0x01;
        EXPECT_EQ(uicdg(context, colour, &got), 0);
        return std::to_string(got.red >> 8) + " " + std::to_string(got.green >> 8) + " " + std::to_string(got.blue >> 8);
    };
    ui_surface *printer = uiprc(context, nullptr);
    ASSERT_NE(printer, nullptr);
    auto pages_of = [&] {
        ui_printer_attrs got{};
        got.mask = UIPRA_FIRST_PAGE | UIPRA_LAST_PAGE | UIPRA_COPIES;
        EXPECT_EQ(uiprg(context, printer, &got), 0);
        return std::to_string(got.first_page) + "-" + std::to_string(got.last_page) + " x" + std::to_string(got.copies);
    };

    struct dialog_case {
        const char *what, *title, *typed, *key;
        std::function<int32_t()> run;   // the cancelled flag or the chooser's answer
        int32_t result;
        std::function<std::string()> seen;
        std::string expected;
    } cases[] = {
        {"open", "Open", "ledger.txt", "Return",
         [&] { int32_t c = -1; EXPECT_EQ(uifdru(context, file, &c), 0); return c; }, 0, path_of,
         directory + "/ledger.txt"},
        // the name given is selected, so that what is typed replaces it
        {"open again", "Open", "other.txt", "Return",
         [&] { int32_t c = -1; EXPECT_EQ(uifdru(context, file, &c), 0); return c; }, 0, path_of,
         directory + "/other.txt"},
        {"open cancelled", "Open", "third.txt", "Escape",
         [&] { int32_t c = -1; EXPECT_EQ(uifdru(context, file, &c), 0); return c; }, 1, path_of, ""},
        {"colour", "Color", "18 52 200", "Return",
         [&] { int32_t c = -1; EXPECT_EQ(uicdru(context, colour, &c), 0); return c; }, 0, colour_of, "18 52 200"},
        {"print", "Print", "from=2;to=5;copies=3", "Return",
         [&] { int32_t c = -1; EXPECT_EQ(uiprrj(context, printer, &c), 0); return c; }, 0, pages_of, "2-5 x3"},
        {"print cancelled", "Print", "from=7", "Escape",
         [&] { int32_t c = -1; EXPECT_EQ(uiprrj(context, printer, &c), 0); return c; }, 1, pages_of, "2-5 x3"},
        {"font", "Font", "face=Liberation Mono;size=14", "Return",
         [&] { int32_t chosen = -1; EXPECT_EQ(uifmzRunFontChooser(context, 1, &chosen), 0); return chosen; }, 1,
         [] { return std::string(); }, ""},
        {"font cancelled", "Font", "", "Escape",
         [&] { int32_t chosen = -1; EXPECT_EQ(uifmzRunFontChooser(context, 1, &chosen), 0); return chosen; }, 0,
         [] { return std::string(); }, ""},
    };
    for (const dialog_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::thread typist = person(c.title, c.typed, c.key);
        EXPECT_EQ(c.run(), c.result);
        typist.join();
        EXPECT_EQ(c.seen(), c.expected);
    }
    uiprd(context, printer);
    uicdd(context, colour);
    uifdd(context, file);
}

}  // namespace
