// Text import and export through a text view and real files: carriage-return line ends read
// as the same text as line feeds, what is written is what unix2dos turns back into the CRLF
// original, a file of 512 bytes comes in whole, names get "qro", a selection is all that goes.
#include "deue.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "editor_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Members are built in declaration order, so the host exists before t, c and ui are read from it,
// and each test starts with a fresh window and folder.
class TextTransfer : public testing::Test {
protected:
    Utf8Language utf8;
    UiHost host;
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    ui_window *window = nullptr;
    ui_view *view = nullptr;
    TemporaryFolder folder{"deute"};

    void SetUp() override
    {
        window = host.window(300, 200);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 300;
        va.height = 200;
        ui_tedit_attrs te{};
        view = uitec(t, uiwngc(t, window), &va, &te);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { uiwnd(t, window); }
    // Sets text, caret and selection in one call. With `to` left at -1 the selection is empty and
    // lies at `from`.
    void put(const std::string &text, int32_t from = 0, int32_t to = -1)
    {
        ui_tedit_attrs a{};
        a.mask = 0x20 | 0x40 | 0x04;
        a.value = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        a.cursorpos = 0;
        a.fselect = from;
        a.lselect = to < 0 ? from : to;
        ASSERT_EQ(uites(t, view, &a), 0);
    }
    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(t, view, &a);
        // The text is copied before uitef releases the attributes it came in.
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(t, &a);
        return s;
    }
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string &path, const std::string &bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before an import opens it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(TextTransfer, CrlfAndLfFilesImportAlikeAndExportRoundTripsThroughUnix2dos)
{
    const std::string crlf = folder.file("crlf.qro"), lf = folder.file("lf.qro"), out = folder.file("out.qro");
    // The literal is split before the e because e is a hexadecimal digit and would otherwise be
    // read as part of the \x9F escape.
    write(crlf, "PROCEDURE P IS\r\nBEGIN\r\n  NULL; -- Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\nEND;\r\n");
    int status = 0;
    run_command("cp " + crlf + " " + lf + " && dos2unix -q " + lf, &status);
    ASSERT_EQ(status, 0);
    put("");
    ASSERT_EQ(deuteimportfile(ui, view, crlf.c_str()), 0u);
    const std::string from_crlf = text();
    // Import inserts at the caret, so without emptying the view the second text would be added to
    // the first.
    put("");
    ASSERT_EQ(deuteimportfile(ui, view, lf.c_str()), 0u);
    EXPECT_EQ(text(), from_crlf);
    EXPECT_EQ(from_crlf, read(lf));
    ASSERT_EQ(deuteexportfile(ui, view, out.c_str()), 0u);
    EXPECT_EQ(read(out), read(lf)) << "this platform's text files end lines in a line feed";
    // unix2dos rewrites the exported file in place, so this has to follow the comparison with the
    // line-feed file above.
    run_command("unix2dos -q " + out + " && cmp " + out + " " + crlf, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(TextTransfer, WholeFilesAtChunkBoundariesAndDefaultExtension)
{
    const std::string base = folder.file("exact");
    // 512 bytes are two full reads of the importer's 256-byte chunk; only a third read, of 0
    // bytes, ends its loop.
    write(base + ".qro", std::string(512, 'x'));
    put("ab", 1);
    ASSERT_EQ(deuteimportfile(ui, view, base.c_str()), 0u) << "a name without extension gets qro";
    EXPECT_EQ(text(), "a" + std::string(512, 'x') + "b") << "inserted at the caret";
    put("one two three", 4, 7);
    write(folder.file("w.qro"), "2");
    ASSERT_EQ(deuteimportfile(ui, view, folder.file("w").c_str()), 0u);
    EXPECT_EQ(text(), "one 2 three") << "the selection is replaced";
}

TEST_F(TextTransfer, ExportWritesOnlyTheSelectionCountedInCharacters)
{
    // Characters 2 to 7 are bytes 2 to 11 here: two letters of two bytes, e, a space and the
    // three-byte euro sign. Offsets taken as bytes would cut the text short.
    put("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC!", 2, 7);
    ASSERT_EQ(deuteexportfile(ui, view, folder.file("sel").c_str()), 0u);
    EXPECT_EQ(read(folder.file("sel.qro")), "\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
}

TEST_F(TextTransfer, AMissingFileChangesNothing)
{
    put("kept");
    EXPECT_EQ(deuteimportfile(ui, view, folder.file("absent.qro").c_str()), DEUTE_ERR_OPEN);
    EXPECT_EQ(text(), "kept");
    // The failed open left its error on the context's stack; it is removed here so that teardown
    // starts with an empty one.
    caxerclear(c);
}

}  // namespace
