// The sample items form (samples/forms/items.fmx) in an operator's hands on a private X server:
// one block with an item of every type and the menu module ITEMS, whose bar is on the form's
// window. ambervik is started with no setting but the display and the folder of the menu
// module, driven with clicks and the default keys through xdotool; what it changed is read with
// sqlite3, what it shows with ImageMagick, what it put on the clipboard with xclip. Every wait
// is for an event: a line of the event file, a window, a row of the table, the picture shown.
#include "operator_run.h"

#include <fstream>
#include <iterator>

#include "embedded_object.h"
#include "object_servers.h"
#include "window_manager.h"

namespace {

// Places on the form's window: the canvas lies under the menu bar, 20 pixels down.
constexpr int kCanvasTop = 20;
struct place {
    int x, y;
};
constexpr place kProductId{40, 40}, kName{150, 40}, kCategory{340, 40}, kInStock{406, 40}, kSmall{20, 74},
    kColour{280, 74}, kBlue{260, 134}, kChart{164, 136}, kDescription{420, 110}, kUpperCase{390, 152},
    kLowerCase{482, 156};
// The bar's entries, by the middle of their labels.
constexpr place kQuery{25, 9}, kSave{70, 9}, kCopy{112, 9}, kPaste{155, 9}, kLeave{198, 9};

struct items_run : operator_run {
    items_run(forms_scratch &s, const std::string &db, const std::string &setting = "")
        : operator_run(s, "scott/tiger@" + db, kSamples + "/items.fmx", "Items",
                       setting.empty() ? std::vector<std::string>{"MERROW45_PATH=" + kSamples}
                                       : std::vector<std::string>{"MERROW45_PATH=" + kSamples, setting},
                       kProductId.x, kProductId.y)
    {
    }
    void click_on(place p) { click(p.x, p.y); }
    // Chooses an entry of the bar and waits for the event file to write the choice.
    bool choose(place p, const std::string &entry)
    {
        const std::string statement = "^MENU CUSTOM ITEMS " + entry + "$";
        const int before = count(statement);
        click_on(p);
        return wait_until([&] { return count(statement) > before; });
    }
    // Clicks an item and waits for the click to be written (with its value for a list or a
    // radio group).
    bool click_item(place p, const std::string &item)
    {
        const std::string statement = "^CLICK ITEMS PRODUCTS " + item + " ";
        const int before = count(statement);
        click_on(p);
        return wait_until([&] { return count(statement) > before; });
    }
};

std::string items_database(forms_scratch &scratch)
{
    const std::string db = scratch.path("items.db");
    forms_shell("rm -f " + db + " && sqlite3 " + db + " < " + kSamples + "/items.sql");
    return db;
}

// Each case on the display with a scratch folder and an items database of its own, on which it
// starts the items form as its operator does.
class ItemsOnADisplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(test_display().error, ""); }
    forms_scratch scratch;
    const std::string db = items_database(scratch);
};

std::string sql(const std::string &db, const std::string &query)
{
    return forms_shell("sqlite3 " + db + " " + quoted(query));
}

// Waits until the query answers the text (the commit reached the table).
bool table_shows(const std::string &db, const std::string &query, const std::string &expected)
{
    return wait_until([&] { return sql(db, query) == expected; });
}

// The pixels that differ between a part of the window and a picture of the part's size.
std::string differing(const std::string &window, place at, const std::string &picture, const std::string &shot)
{
    forms_shell("import -window " + window + " " + shot);
    const std::string size = forms_shell("identify -format '%wx%h' " + picture);
    return forms_shell("convert " + shot + " -crop " + size + "+" + std::to_string(at.x) + "+" + std::to_string(at.y) +
                       " +repage png:- | compare -metric AE " + picture + " - null: 2>&1");
}

}  // namespace

// The menu module's bar: Query shows the first product, a name typed over it is saved by Save
// and Leave ends the run; each choice is written to the event file as the menu statement.
TEST_F(ItemsOnADisplay, TheMenuModulesBarQueriesSavesAndLeaves)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.choose(kQuery, "QUERY"));
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    forms_shell("xdotool key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace");
    run.type("Shovel");
    ASSERT_TRUE(run.choose(kSave, "SAVE"));
    ASSERT_TRUE(table_shows(db, "select name from products where product_id = 1", "Shovel"));
    ASSERT_TRUE(run.choose(kLeave, "LEAVE"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(sql(db, "select group_concat(name) from products"), "Shovel,Whisk,Hammer");
}

// A click on the check box, one on a radio button and a choice from the pop list's drop-down:
// the commit writes each item's value for its state into its column.
TEST_F(ItemsOnADisplay, ACheckBoxARadioGroupAndAPopListWriteTheirValues)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.click_item(kInStock, "IN_STOCK"));
    ASSERT_TRUE(run.click_item(kSmall, "SIZE_CODE"));
    run.click_on(kColour);
    ASSERT_TRUE(run.click_item(kBlue, "COLOUR"));
    EXPECT_EQ(run.count("^CLICK ITEMS PRODUCTS COLOUR 1 B$"), 1);
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(table_shows(db, "select in_stock || size_code || colour from products where product_id = 1", "NSB"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(sql(db, "select group_concat(in_stock || size_code || colour) from products"), "NSB,NSR,YMB");
}

// F11 in the category opens the list of values over the categories' query in a window of its
// own; the entry found there by typing its first letters and taken with Return is what the
// commit writes, and the keyboard is back on the form's window for F8.
TEST_F(ItemsOnADisplay, AListOfValuesFillsTheCategory)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.click_item(kCategory, "CATEGORY"));
    forms_shell("xdotool key F11");
    const std::string list = find_window("^Categories$", 30000);
    ASSERT_FALSE(list.empty()) << "the list of values";
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == list; }));
    // The hint comes with the list's showing, drawn once the program has dealt with it: one key
    // name drawn and the other not yet would differ too.
    ASSERT_TRUE(run.settled());
    // The hint line names the list's keys, "Press F8 to accept, F9 to cancel.": the two key
    // names (12 pixels each, from x 36 and x 111 of the line) are drawn differently.
    const std::string shot = scratch.path("hint.png");
    const auto key_name = [&](int x) {
        return forms_shell("convert " + shot + " -crop 12x12+" + std::to_string(x) + "+191 +repage -depth 8 gray:- | md5sum");
    };
    ASSERT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        return forms_shell("convert " + shot + " -crop 12x12+36+191 -format '%[fx:minima]' info:") == "0";
    })) << shot;
    EXPECT_NE(key_name(36), key_name(111)) << shot;
    run.type("TO");
    forms_shell("xdotool key Return");
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool search --onlyvisible --name '^Categories$'").empty(); }));
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == run.window; }));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(table_shows(db, "select category from products where product_id = 1", "TOOLS"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
}

// The bar's Copy puts the current item's selected text on the display's clipboard, and its
// Paste puts the clipboard's text into the item, which Save then writes (a pasted text is a
// change of its record as a typed one is).
TEST_F(ItemsOnADisplay, TheClipboardCopiesAndPastesThroughTheMenu)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    // Entered by Next_item, the name is selected whole.
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    forms_shell("printf nothing | xclip -selection clipboard >/dev/null 2>&1");
    ASSERT_TRUE(run.choose(kCopy, "COPY"));
    EXPECT_TRUE(wait_until([] { return forms_shell("xclip -o -selection clipboard") == "Spade"; }))
        << forms_shell("xclip -o -selection clipboard");
    // The clipboard's text goes in at the caret, moved to the end of the name.
    forms_shell("printf ' No. 2' | xclip -selection clipboard >/dev/null 2>&1");
    forms_shell("xdotool key End");
    ASSERT_TRUE(run.choose(kPaste, "PASTE"));
    ASSERT_TRUE(run.choose(kSave, "SAVE"));
    ASSERT_TRUE(table_shows(db, "select name from products where product_id = 1", "Spade No. 2"));
    ASSERT_TRUE(run.choose(kLeave, "LEAVE"));
    ASSERT_TRUE(run.ended());
}

// The push button's WHEN-BUTTON-PRESSED writes the name as the database spells it in capitals.
TEST_F(ItemsOnADisplay, AButtonRunsItsTrigger)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.click_item(kUpperCase, "UPPER_NAME"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(table_shows(db, "select name from products where product_id = 1", "SPADE"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
}

// The share of a part of the window (a square of the given side at a corner) drawn in colour,
// not in the greys, black and white of a button's face and label.
double coloured_share(const std::string &window, place corner, int side, const std::string &shot)
{
    forms_shell("import -window " + window + " " + shot);
    const std::string crop = std::to_string(side) + "x" + std::to_string(side) + "+" + std::to_string(corner.x) + "+" +
                             std::to_string(corner.y);
    return std::stod("0" + forms_shell("convert " + shot + " -crop " + crop +
                                       " +repage -colorspace HSL -channel G -separate -threshold 50% "
                                       "-format '%[fx:mean]' info:"));
}

// The iconic button shows the icon it names, not its name as a label, and a click on it runs its
// WHEN-BUTTON-PRESSED, which writes the name in small letters.
TEST_F(ItemsOnADisplay, AnIconicButtonShowsItsIconAndRunsItsTrigger)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    const std::string shot = scratch.path("icon.png");
    ASSERT_TRUE(wait_until([&] { return coloured_share(run.window, {464, 118 + kCanvasTop}, 37, shot) > 0.1; }));
    ASSERT_TRUE(run.click_item(kLowerCase, "LOWER_NAME"));
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(table_shows(db, "select name from products where product_id = 1", "spade"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
}

// The image item shows the picture its column holds (stored by sqlite3 from ImageMagick's
// TIFF) pixel for pixel, and the OLE container the picture its stored object presents.
TEST_F(ItemsOnADisplay, TheImageAndTheOleContainerShowWhatTheirColumnsHold)
{
    const std::string picture = scratch.path("picture.tif"), bitmap = scratch.path("object.bmp"),
                      object = scratch.path("object.ole"), shown = scratch.path("shown.png");
    ASSERT_EQ(forms_shell("convert -size 96x72 -seed 5 plasma:fractal -depth 8 -type TrueColor " + picture +
                          " && convert -size 96x72 gradient:gold-navy -type TrueColor BMP3:" + bitmap + " && echo ok"),
              "ok");
    {
        // The object caches the bitmap (without its 14-byte file header) as its presentation.
        std::ifstream in(bitmap, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 14u);
        std::ofstream(object, std::ios::binary) << embedded_picture_object(file.substr(14), 96, 72);
    }
    ASSERT_EQ(sql(db, "update products set picture = readfile('" + picture + "'), doc = readfile('" + object +
                          "') where product_id = 1"),
              "");
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    EXPECT_TRUE(wait_until([&] { return differing(run.window, {10, 80 + kCanvasTop}, picture, shown) == "0"; }))
        << shown;
    EXPECT_TRUE(wait_until([&] { return differing(run.window, {222, 80 + kCanvasTop}, bitmap, shown) == "0"; }))
        << shown;
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
}

// The chart (drawn by the graphics product) and the display item are never entered: a click on
// either leaves the cursor where it was, and Tab goes round the items without them, through the
// OLE container, which takes its keys itself and hands the form's on.
TEST_F(ItemsOnADisplay, TheChartAndTheDisplayItemAreNeverEntered)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    run.click_on(kChart);
    run.click_on(kDescription);
    // Ten Tabs go round the ten items that are entered, back to the first.
    ASSERT_TRUE(run.press("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab", "Next_item"));
    ASSERT_TRUE(wait_until([&] { return run.count("^KEY Next_item$") == 10; }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(run.count("^CLICK ITEMS PRODUCTS CHART"), 0);
    EXPECT_EQ(run.count("^CLICK ITEMS PRODUCTS DESCRIPTION"), 0);
    const std::string visited = forms_shell("grep -o 'CURFIELD *[A-Z_]*' " + run.log + " | awk '{print $2}' | uniq");
    EXPECT_EQ(visited.find("CHART"), std::string::npos) << visited;
    EXPECT_EQ(visited.find("DESCRIPTION"), std::string::npos) << visited;
    EXPECT_NE(visited.find("DOC\nUPPER_NAME\nLOWER_NAME\nPRODUCT_ID"), std::string::npos) << visited;
    EXPECT_EQ(forms_shell("grep -o 'CURFIELD *[A-Z_]*' " + run.log + " | tail -1 | awk '{print $2}'"), "PRODUCT_ID");
}

// With the media widgets' resource folder set to one that is not there, the image item's
// widget cannot be made: the runtime says so on the status line, hides the canvas and goes on (where its debug
// check stopped the process as the form loaded), and the bar's Leave still ends the run well.
TEST_F(ItemsOnADisplay, AWidgetThatCannotBeMadeLeavesTheRunGoingOn)
{
    items_run run(scratch, db, "mm20=" + scratch.path("no-such-folder"));
    ASSERT_FALSE(run.window.empty());
    // Said while the form loaded, before its status line was there, the message is on the
    // status line once it is: its words read from the screenshot by tesseract.
    const std::string shot = scratch.path("status.png"), line = scratch.path("line.png");
    EXPECT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot + " && convert " + shot +
                    " -gravity south -crop 0x34+0+0 +repage -scale 400% " + line);
        return forms_shell("tesseract " + line + " - 2>/dev/null").find("PICTURE cannot be shown") != std::string::npos;
    })) << forms_shell("tesseract " + line + " - 2>/dev/null");
    ASSERT_TRUE(run.choose(kLeave, "LEAVE"));
    ASSERT_TRUE(run.ended());
    EXPECT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(sql(db, "select group_concat(name) from products"), "Spade,Whisk,Hammer");
}

// Create_record on the one-record block shows an empty product, out of stock and of medium size:
// the typed id and name are saved as a new row with those values, and the queried
// product is as it was.
TEST_F(ItemsOnADisplay, ANewProductIsSavedWithItsCheckBoxAndRadioGroupValues)
{
    items_run run(scratch, db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F7", "Create_record"));
    run.type("4");
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    run.type("Rake");
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(table_shows(db, "select count(*) from products", "4"));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(sql(db, "select group_concat(product_id || name || in_stock || size_code, ',') from products"),
              "1SpadeYL,2WhiskNS,3HammerYM,4RakeNM");
}

namespace {

// The chart's class as a storage keeps it.
constexpr uint8_t kChartClass[16] = {0x10, 0x0E, 0x1C, 0x5A, 0x3D, 0x2B, 0x5F, 0x4E,
                                     0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7};

// The words of the pop-up menu shown on the display (its window class "#menu"), the last one
// opened when `last`, read by tesseract without blanks; its window in `menu`.
std::string menu_words(const std::string &png, bool last, std::string *menu)
{
    *menu = forms_shell(std::string("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null | ") +
                        (last ? "tail -1" : "head -1"));
    if (menu->empty()) return "";
    forms_shell("import -window " + *menu + " " + png + " && convert " + png +
                " -bordercolor white -border 10 -resize 300% -colorspace gray " + png);
    return forms_shell("tesseract " + png + " - --psm 6 -c tessedit_char_whitelist="
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+. 2>/dev/null | tr -d ' \\n'");
}

// The OLE container's pop-up menu, opened by the right button on the container (270, 116 of the
// canvas), its words read until they hold `awaited`: its words, its window in `menu`.
std::string container_menu(const std::string &window, const std::string &png, const std::string &awaited,
                           std::string *menu)
{
    forms_shell("xdotool mousemove --window " + window + " 270 " + std::to_string(116 + kCanvasTop) + " click 3");
    std::string words;
    wait_until([&] {
        words = menu_words(png, false, menu);
        return words.find(awaited) != std::string::npos;
    });
    return words;
}

// A click on the pop-up menu's entry `above` pixels over its bottom edge; false when the menu's
// height cannot be read.
bool click_above_menu_bottom(const std::string &menu, int above)
{
    const std::string height =
        forms_shell("xdotool getwindowgeometry --shell " + menu + " 2>/dev/null | sed -n 's/^HEIGHT=//p'");
    if (height.empty()) return false;
    forms_shell("xdotool mousemove --window " + menu + " 40 " + std::to_string(std::atoi(height.c_str()) - above) +
                " click 1");
    return true;
}

int menus_shown()
{
    return std::atoi(forms_shell("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null | wc -l").c_str());
}

// The two servers registered on the machine of the home folder, as their installers run
// olereg, and a bitmap made by ImageMagick (its bytes without the file header in `dib`).
void servers_registered(forms_scratch &scratch, const std::string &home, const std::string &bitmap, std::string *dib)
{
    std::ofstream(scratch.path("servers.reg")) << kObjectServers;
    ASSERT_EQ(forms_shell("mkdir -p " + home + " && cd " + scratch.folder + " && env -i PATH=/usr/bin:/bin HOME=" +
                          home + " " + OLEREG + " servers.reg 2>&1 && echo ok"),
              "ok");
    ASSERT_EQ(forms_shell("convert -size 96x72 gradient:gold-navy -type TrueColor BMP3:" + bitmap + " && echo ok"), "ok");
    std::ifstream in(bitmap, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 14u);
    *dib = file.substr(14);
}

// A stream of the object a product's record holds, as python3-olefile reads it from the column
// sqlite3 writes out: "class" the class of its "Tenant Object", "aspect" the aspect its "Tenant
// Info" keeps.
std::string stored(const std::string &db, int product, const std::string &saved, const std::string &what)
{
    const std::string read = what == "class" ? "print(o.getclsid('Tenant Object'))"
                                             : "print(struct.unpack_from('<I', o.openstream('Tenant Info').read(), 24)[0])";
    return forms_shell("sqlite3 " + db + " \"select writefile('" + saved + "', doc) from products where product_id = " +
                       std::to_string(product) + "\" >/dev/null && /usr/bin/python3 -c \"import olefile, struct, sys; "
                       "o = olefile.OleFileIO(sys.argv[1]); " + read + "\" " + saved + " 2>&1");
}

}  // namespace

// A chart, an object of a class two servers' installers registered on the machine, in the OLE
// container: it shows its cached picture; the right button on it shows the Object item ("Chart
// Object") cascading the chart's verbs and Convert...; the Convert dialog lists the chart and
// the graph that converts it; Convert to with the graph and OK, then Save: the record's object
// is of the graph's class as olefile reads it from the column sqlite3 gives.
TEST_F(ItemsOnADisplay, TheOleContainersObjectMenuConvertsItsObjectToARegisteredClass)
{
    const std::string home = scratch.path("home"), bitmap = scratch.path("chart.bmp"),
                      object = scratch.path("chart.ole"), shown = scratch.path("shown.png"),
                      png = scratch.path("menu.png");
    std::string dib;
    servers_registered(scratch, home, bitmap, &dib);
    if (HasFatalFailure()) return;
    std::ofstream(object, std::ios::binary) << embedded_server_object(kChartClass, dib, 96, 72);
    ASSERT_EQ(sql(db, "update products set doc = readfile('" + object + "') where product_id = 1"), "");
    items_run run(scratch, db, "HOME=" + home);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    EXPECT_TRUE(wait_until([&] { return differing(run.window, {222, 80 + kCanvasTop}, bitmap, shown) == "0"; }))
        << shown;

    std::string menu;
    const std::string words = container_menu(run.window, png, "Object", &menu);
    EXPECT_NE(words.find("ChartObject"), std::string::npos) << words;
    // The Object item is the menu's last entry, 18 pixels high: a click opens its cascade.
    ASSERT_TRUE(click_above_menu_bottom(menu, 10));
    ASSERT_TRUE(wait_until([] { return menus_shown() == 2; }));
    std::string cascade, verbs;
    wait_until([&] {
        verbs = menu_words(png, true, &cascade);
        return verbs.find("Convert") != std::string::npos;
    });
    EXPECT_EQ(verbs, "EditOpenConvert...");
    // Edit and Open, a separator, then Convert...
    forms_shell("xdotool mousemove --window " + cascade + " 40 55 click 1");
    ASSERT_TRUE(wait_until([] { return menus_shown() == 0; }));
    const std::string dialog =
        forms_shell("timeout 30 xdotool search --sync --onlyvisible --name '^Convert$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "Convert... opened no dialog";
    std::string listed;
    wait_until([&] {
        forms_shell("import -window " + dialog + " " + png + " && convert " + png + " -resize 300% -colorspace gray " +
                    png);
        listed = forms_shell("tesseract " + png + " - --psm 6 2>/dev/null | tr -d ' \\n'");
        return listed.find("QuendalGraph") != std::string::npos;
    });
    EXPECT_NE(listed.find("QuendalChart"), std::string::npos) << listed;
    EXPECT_NE(listed.find("QuendalGraph"), std::string::npos) << listed;
    // The graph, second in the list, then OK.
    forms_shell("xdotool mousemove --window " + dialog + " 170 58 click 1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
    forms_shell("xdotool mousemove --window " + dialog + " 246 159 click 1");
    ASSERT_TRUE(wait_until([] { return forms_shell("xdotool search --onlyvisible --name '^Convert$'").empty(); }))
        << "OK did not close the dialog";
    ASSERT_TRUE(run.choose(kSave, "SAVE"));
    const std::string saved = scratch.path("saved.ole");
    EXPECT_TRUE(wait_until([&] { return stored(db, 1, saved, "class") == "6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708"; }))
        << stored(db, 1, saved, "class");
    // The object keeps its picture as the graph's.
    EXPECT_TRUE(wait_until([&] { return differing(run.window, {222, 80 + kCanvasTop}, bitmap, shown) == "0"; }))
        << shown;
    ASSERT_TRUE(run.choose(kLeave, "LEAVE"));
    ASSERT_TRUE(run.ended());
}

// A new product, which holds no object: Insert Object... from the OLE container's pop-up
// menu opens the Insert Object dialog; Alt+E reaches its File: field (its underlined letter),
// the chart's file typed there, Alt+I checks Display As Icon, Return is OK; Save writes the
// record's object, which olefile reads as the chart's, kept in the icon aspect.
TEST_F(ItemsOnADisplay, InsertObjectFromTheOleContainersMenuEmbedsAFileShownAsAnIcon)
{
    const std::string home = scratch.path("home"), bitmap = scratch.path("chart.bmp"),
                      file = scratch.path("chart.ole"), png = scratch.path("menu.png");
    std::string dib;
    servers_registered(scratch, home, bitmap, &dib);
    if (HasFatalFailure()) return;
    std::ofstream(file, std::ios::binary) << server_object_file(kChartClass, dib, 96, 72);
    items_run run(scratch, db, "HOME=" + home);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F7", "Create_record"));
    run.type("4");
    ASSERT_TRUE(run.press("Tab", "Next_item"));
    run.type("Rake");

    std::string menu;
    const std::string words = container_menu(run.window, png, "InsertObject", &menu);
    ASSERT_NE(words.find("InsertObject"), std::string::npos) << words;
    // Insert Object... stands above the (greyed) Object item, the last entry.
    ASSERT_TRUE(click_above_menu_bottom(menu, 28));
    const std::string dialog =
        forms_shell("timeout 30 xdotool search --sync --onlyvisible --name '^Insert Object$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "Insert Object... opened no dialog";
    const uint32_t id = uint32_t(std::stoul(dialog));
    ASSERT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == dialog; }));
    forms_shell("xdotool key alt+e");
    ASSERT_TRUE(wait_until_idle(id));
    forms_shell("xdotool type --delay 20 " + quoted(file));
    ASSERT_TRUE(wait_until_idle(id));
    forms_shell("xdotool key alt+i");
    ASSERT_TRUE(wait_until_idle(id));
    forms_shell("xdotool key Return");
    ASSERT_TRUE(wait_until([] { return forms_shell("xdotool search --onlyvisible --name '^Insert Object$'").empty(); }))
        << "Return did not close the dialog";
    ASSERT_TRUE(run.choose(kSave, "SAVE"));
    const std::string saved = scratch.path("saved.ole");
    EXPECT_TRUE(wait_until([&] { return stored(db, 4, saved, "class") == "5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7"; }))
        << stored(db, 4, saved, "class");
    EXPECT_EQ(stored(db, 4, saved, "aspect"), "4");
    ASSERT_TRUE(run.choose(kLeave, "LEAVE"));
    ASSERT_TRUE(run.ended());
}
