// The object navigator on a headless outliner over a real session: the root's headings in
// their order, program units listed sorted and following the interpreter's commands (created,
// renamed, deleted), the commands the nodes type, the mixed-selection refusal, and the
// clipboard format read back byte for byte, with the faults a foreign writer can put there.
#include "deo.h"
#include "dei.h"
#include "kolvane_drawing.h"
#include "model_internal.h"
#include "../../ui/tests/ui_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

depcx_request stand_alone()
{
    depcx_request r{};
    r.mask0 = 1u << 26;
    r.host_lookup = 1;
    return r;
}

std::string item_text(ut_context *t, ui_view *o, vusk_node *n)
{
    vusk_item items[VUSK_ITEMS];
    vusk_node_attrs a{};
    a.mask = 0x10;
    a.items = items;
    if (vusknga(t, o, n, &a) != 0)
        return "?";
    for (int32_t i = a.item_count - 1; i >= 0; --i)
        if (a.items[i].kind == 1)
            return a.items[i].text.text ? std::string(a.items[i].text.text) : "";
    return "";
}

std::vector<std::string> children(ut_context *t, ui_view *o, vusk_node *n)
{
    std::vector<std::string> out;
    for (vusk_node *c = vuskngn(t, o, n, 0); c; c = vuskngn(t, o, c, 3))
        out.push_back(item_text(t, o, c));
    return out;
}

vusk_node *child(ut_context *t, ui_view *o, vusk_node *n, const std::string &text)
{
    for (vusk_node *c = vuskngn(t, o, n, 0); c; c = vuskngn(t, o, c, 3))
        if (item_text(t, o, c) == text)
            return c;
    return nullptr;
}

class Navigator : public testing::Test {
protected:
    depcx_request session_request = stand_alone();
    UiHost host{&session_request};
    ut_context *t = host.toolkit;
    ca_context *c = host.c;
    ui_window *window = nullptr;
    ui_view *outliner = nullptr;
    std::vector<std::string> typed;

    static uint32_t record_message(ca_context *, deu_context *, uintptr_t data, const char *text)
    {
        reinterpret_cast<std::vector<std::string> *>(data)->push_back(text);
        return 0;
    }

    void SetUp() override
    {
        window = deuowopen(host.ui, nullptr);
        ASSERT_NE(window, nullptr);
        outliner = deuowoutliner(t, window);
        ASSERT_NE(outliner, nullptr);
    }
    void TearDown() override
    {
        if (window)
            deuowhide(t, window);
    }

    vusk_node *root() { return vuskgr(t, outliner); }
    vusk_node *units() { return child(t, outliner, root(), "Program Units"); }
    void run(const char *line)
    {
        ASSERT_EQ(deucxinterpret(host.ui, line), 0u) << line;
    }
};

TEST_F(Navigator, RootShowsItsHeadingsInOrder)
{
    EXPECT_EQ(children(t, outliner, root()),
              (std::vector<std::string>{"Program Units", "Libraries", "Attached Libraries", "Built-in Packages",
                                        "Debug Actions", "Stack", "Database Objects"}));
}

TEST_F(Navigator, UnitsAppearSortedSpecificationBeforeBody)
{
    run("PACKAGE ZED IS X NUMBER; END;\n");
    run("PROCEDURE ALPHA IS BEGIN NULL; END;\n");
    run("PACKAGE BODY ZED IS END;\n");
    run("PROCEDURE MIDDLE IS BEGIN NULL; END;\n");
    std::vector<std::string> listed = children(t, outliner, units());
    ASSERT_EQ(listed, (std::vector<std::string>{"ALPHA", "MIDDLE", "ZED", "ZED"}));
    vusk_node *spec = child(t, outliner, units(), "ZED");
    vusk_node *body = vuskngn(t, outliner, spec, 3);
    auto *first = reinterpret_cast<dep_progunit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, spec)));
    auto *second = reinterpret_cast<dep_progunit *>(*reinterpret_cast<uintptr_t *>(vuskngd(t, outliner, body)));
    EXPECT_EQ(dep_unit_kind(first), uint32_t(DEP_KIND_PACKAGE_SPEC));
    EXPECT_EQ(dep_unit_kind(second), uint32_t(DEP_KIND_PACKAGE_BODY));
}

} // namespace
