// With this library loaded, the resource manager's OLE view serializers save a container
// view and make it again from a resource node, its attributes read from "attrs".
#include "kestrum_fixture.h"

#include "rem.h"
#include "rem_ui.h"

namespace kt {
namespace {

class ResourceFiles : public Container {
protected:
    void SetUp() override
    {
        Container::SetUp();
        rem_startup s{};
        ASSERT_EQ(remsu(cx, &s), 0);
        ASSERT_EQ(remusu(cx), 0);
        root = remncr(cx);
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override
    {
        for (ui_view *v : views) uivwd(cx, v);
        views.clear();
        pump();
        remndy(cx, root, "");
        remusd(cx);
        remsd(cx);
        Container::TearDown();
    }
    rem_node *root = nullptr;
};

TEST_F(ResourceFiles, AContainerViewIsSavedAndMadeAgainWithItsAttributes)
{
    ui_view *v = view(nullptr, nullptr, nullptr, 60, 40);
    ASSERT_EQ(remuysv(cx, v, root, "ole"), 0);
    EXPECT_NE(remnfd(cx, root, "ole.genattrs"), nullptr);
    rem_node *attrs = remnfd(cx, root, "ole.attrs");
    ASSERT_NE(attrs, nullptr) << "the container's record is written, with no attribute in it";
    EXPECT_EQ(remnnc(cx, attrs, ""), 0);

    remnsu2(cx, attrs, "activationstyle", 3);
    remnsu2(cx, attrs, "tenanttypes", 6);
    remnsbo(cx, attrs, "showpopup", 0);
    remnss(cx, attrs, "hostappname", "Sketch pad", -1, 0);
    ui_view *made = nullptr;
    ASSERT_EQ(remuylv(cx, &made, uiwnzContentView(window), root, "ole"), 0);
    ASSERT_NE(made, nullptr);
    views.push_back(made);
    uidc_attrs a{};
    a.mask = 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x20;
    ASSERT_EQ(uidcg(cx, made, &a), 0);
    EXPECT_EQ(a.activationstyle, 3);
    EXPECT_EQ(a.resizestyle, 1);
    EXPECT_EQ(a.tenanttypes, 6);
    EXPECT_EQ(a.showpopup, 0);
    EXPECT_EQ(a.mitemcnt, 10);
    EXPECT_EQ(std::string(a.hostappname.text, a.hostappname.length), "Sketch pad");
    uidcf(cx, &a);
    ui_view_attrs size{};
    size.mask = 0x10;
    uivwg(cx, made, &size);
    EXPECT_EQ(size.width, 60);
    EXPECT_EQ(size.height, 40);
}

} // namespace
} // namespace kt
