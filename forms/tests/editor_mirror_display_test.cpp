// The editor dialog of a right-to-left operator (an Arabic locale and an Arabic character set
// in USER_NLS_LANG) on a private X server, beside the same dialog of an English operator: the
// text-entry dialog that a bind reference in a criterion brings up is, as it opens and after
// each resize by the window system, the mirror image of the English one on its width (its text
// area and its buttons, read from the pixels of `import` screenshots).
#include "operator_run.h"

namespace {

// What a screenshot shows of the dialog: the text area's white run across its middle and, on
// the rows below it, which columns hold a dark pixel (the buttons' frames and labels).
struct dialog_seen {
    int width = 0, height = 0;
    int field_x0 = -1, field_x1 = -1;  // x1 not included
    std::vector<std::pair<int, int>> buttons;  // runs of columns, x1 not included
};

dialog_seen look(const picture &p)
{
    dialog_seen s;
    s.width = p.width, s.height = p.height;
    int field_y0 = -1, field_y1 = -1;
    for (int y = 0; y < p.height; ++y) {
        int n = 0;
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) == 0xFFFFFF;
        if (n > p.width / 2) {
            if (field_y0 < 0) field_y0 = y;
            field_y1 = y;
        }
    }
    if (field_y0 < 0) return s;
    const int middle = (field_y0 + field_y1) / 2;
    for (int x = 0; x < p.width; ++x)
        if (p.at(x, middle) == 0xFFFFFF) {
            if (s.field_x0 < 0) s.field_x0 = x;
            s.field_x1 = x + 1;
        }
    std::vector<bool> dark(p.width, false);
    for (int y = field_y1 + 2; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.dark(x, y)) dark[x] = true;
    for (int x = 0; x < p.width;) {
        if (!dark[x]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < p.width && dark[end]) ++end;
        s.buttons.emplace_back(x, end);
        x = end;
    }
    return s;
}

// One operator's dialog, looked at as it opens and after the window system gives it each size.
std::vector<dialog_seen> run_dialog(const std::vector<std::string> &settings, const std::vector<std::pair<int, int>> &sizes,
                                    const std::string &tag)
{
    std::vector<dialog_seen> seen;
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    operator_run run(scratch, "scott/tiger@" + db, kSamples + "/orders.fmx", "Orders", settings);
    EXPECT_FALSE(run.window.empty());
    if (run.window.empty()) return seen;
    EXPECT_TRUE(run.press("F2", "Enter_query"));
    EXPECT_TRUE(run.press("Tab", "Next_item"));
    run.type(":n");
    forms_shell("xdotool key F3");
    const std::string dialog =
        forms_shell("timeout 30 xdotool search --sync --onlyvisible --name '^Enter Text$' 2>/dev/null | head -1");
    EXPECT_FALSE(dialog.empty()) << "the text-entry dialog";
    if (dialog.empty()) return seen;
    EXPECT_TRUE(wait_until([&] { return forms_shell("xdotool getwindowfocus 2>/dev/null") == dialog; }));
    std::vector<std::pair<int, int>> all = {{0, 0}};
    all.insert(all.end(), sizes.begin(), sizes.end());
    for (size_t i = 0; i < all.size(); ++i) {
        const auto [w, h] = all[i];
        if (w > 0) forms_shell("xdotool windowsize " + dialog + " " + std::to_string(w) + " " + std::to_string(h));
        const std::string shot = scratch.path(tag + "_" + std::to_string(i) + ".png");
        dialog_seen s, before;
        // Laid out for its size and drawn: the window has the size, the text area stands a
        // border in from both sides, and two screenshots in a row show the same (a repaint
        // under way may show some of the buttons only).
        EXPECT_TRUE(wait_until([&] {
            forms_shell("import -window " + dialog + " " + shot);
            picture p;
            if (!p.load(shot) || (w > 0 && (p.width != w || p.height != h))) return false;
            before = s;
            s = look(p);
            return s.field_x0 > 0 && s.field_x1 == s.width - s.field_x0 && !s.buttons.empty() &&
                   s.buttons == before.buttons && s.field_x0 == before.field_x0 && s.width == before.width;
        })) << shot;
        seen.push_back(s);
    }
    return seen;
}

}  // namespace

TEST(EditorDialogRightToLeft, TheDialogIsTheMirrorOfTheLeftToRightOneAtEverySize)
{
    ASSERT_EQ(test_display().error, "");
    const std::vector<std::pair<int, int>> sizes = {{700, 200}, {460, 140}, {620, 240}};
    const std::vector<dialog_seen> english = run_dialog({"LANG=C.UTF-8"}, sizes, "english");
    const std::vector<dialog_seen> arabic =
        run_dialog({"LANG=ar_EG.UTF-8", "USER_NLS_LANG=AMERICAN_AMERICA.AR8MSWIN1256"}, sizes, "arabic");
    ASSERT_EQ(english.size(), sizes.size() + 1);
    ASSERT_EQ(arabic.size(), english.size());
    for (size_t i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(i);
        const dialog_seen &e = english[i], &a = arabic[i];
        ASSERT_EQ(a.width, e.width);
        ASSERT_EQ(a.height, e.height);
        const int w = e.width;
        EXPECT_NEAR(a.field_x0, w - e.field_x1, 1);
        EXPECT_NEAR(a.field_x1, w - e.field_x0, 1);
        // Left to right the buttons stand against the right end; right to left each stands
        // where its mirror image would.
        ASSERT_FALSE(e.buttons.empty());
        EXPECT_GT(e.buttons.front().first, w / 2);
        ASSERT_EQ(a.buttons.size(), e.buttons.size());
        for (size_t b = 0; b < e.buttons.size(); ++b) {
            const auto &mine = a.buttons[a.buttons.size() - 1 - b];
            EXPECT_NEAR(mine.first, w - e.buttons[b].second, 1) << b;
            EXPECT_NEAR(mine.second, w - e.buttons[b].first, 1) << b;
        }
    }
}
