// The navigator's menu as a person uses it: its File menu holds the environment's commands, and
// choosing one opens that dialog (connect, include, load, log, attach) or runs its command
// (disconnect); a command nobody owns does nothing.
#include "deo.h"
#include "deue.h"
#include "dialog_host.h"

#include <gtest/gtest.h>

namespace {

class MainMenu : public DialogHost, public testing::Test {
protected:
    ui_window *navigator = nullptr;
    void SetUp() override
    {
        navigator = deuowload(ui, nullptr);
        ASSERT_NE(navigator, nullptr) << std::hex << caxercode(c);
    }
    void TearDown() override { deucxwremove(ui, navigator); }
    std::vector<uint16_t> commands()
    {
        ui_menu_description bar{};
        std::vector<uint16_t> out;
        if (uiwngm(t, navigator, &bar) != 0)
            return out;
        for (int32_t i = 0; i < (bar.nitems & 0xFFFF); ++i) {
            const ui_menu_description &sub = bar.items[i]->submenu;
            for (int32_t k = 0; k < (sub.nitems & 0xFFFF); ++k)
                if (sub.items[k]->type == 0)
                    out.push_back(sub.items[k]->id);
        }
        uimnf(t, &bar);
        return out;
    }
    // The window's menu command event, as the toolkit delivers a choice from the window's menu.
    void choose(uint16_t command)
    {
        ui_event e{};
        e.word[0] = 8205;
        e.word[1] = reinterpret_cast<uintptr_t>(navigator);
        e.word[2] = command;
        uiedwn(t, navigator, &e);
        pump();
    }
};

TEST_F(MainMenu, TheFileMenuOpensTheDialogs)
{
    EXPECT_EQ(commands(),
              (std::vector<uint16_t>{24577, 24661, 24662, 24643, 24644, 24598, 24597, 24596, 24601, 24660, 24609,
                                     24610, 24611, 24656, 24657, 24608, 25615, 25616, 25631, 25700, 25636, 25637,
                                     25638, 25704, 25632, 25633, 25635, 25634, 25639, 28738, 28695, 28754, 24658, 24659, 24645, 24640, 32770}));
    struct {
        uint16_t command;
        ui_window *(*find)(deu_context *);
    } rows[] = {{24661, deucnfind}, {24597, deuinfind}, {24596, deuldfind}, {24601, deulgfind}};
    for (const auto &r : rows) {
        choose(r.command);
        ui_window *w = r.find(ui);
        ASSERT_NE(w, nullptr) << r.command << " " << error_texts;
        EXPECT_TRUE(shown(w)) << r.command;
    }
    // The database editors open showing nothing until a connection gives them objects.
    choose(24643);
    ui_window *stored = deuswfind(ui, nullptr, 0);
    ASSERT_NE(stored, nullptr) << error_texts;
    EXPECT_TRUE(shown(stored));
    choose(24644);
    ui_window *triggers = deutgfind(ui, nullptr, 0);
    ASSERT_NE(triggers, nullptr) << error_texts;
    EXPECT_TRUE(shown(triggers));
    EXPECT_EQ(deumneventproc(c, ui, 30000, navigator, 0), 0u) << "a command nobody owns";
}

}  // namespace
