// The classes the machine's registry lists: identifiers with a class identifier, their type
// names, insertable marks, verbs and servers, in a registry store of the test's own.
#include "kestrum_fixture.h"

#include "registry.h"

namespace kt {
namespace {

// The registry variables are set before Container::SetUp and removed after Container::TearDown, so
// the base fixture starts and ends with the test's own store in view.
class Classes : public Container {
protected:
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", registry.str().c_str(), 1);
        setenv("QUENDAL_MACHINE", "classes", 1);
        Container::SetUp();
    }
    void TearDown() override
    {
        Container::TearDown();
        unsetenv("QUENDAL_REGISTRY_DIR");
        unsetenv("QUENDAL_MACHINE");
    }
    // A null name is passed on when none is given, and the size counts the terminating null:
    // "Sketch" goes out as 7 bytes. ASSERT_EQ returns from this helper alone, so the calling test
    // runs on after a failed write.
    static void set(const std::string &key, const std::string &value, const char *name = nullptr)
    {
        ASSERT_EQ(sys_registry_set(SYS_HKEY_CLASSES_ROOT, key.c_str(), name, SYS_REG_SZ, value.c_str(),
                                   uint32_t(value.size() + 1)),
                  0);
    }
    // Built with the fixture object, so the path exists when SetUp exports it, and destroyed after
    // TearDown has finished.
    TemporaryFolder registry{"kestrum-registry"};
};

TEST_F(Classes, IdentifiersWithoutAClassAreLeftOutAndTheListIsStillMade)
{
    set("txtfile", "Text Document");
    // Starting at -1 makes a count of 0 proof that the call wrote it.
    int32_t count = -1;
    ui_string *list = nullptr;
    ASSERT_EQ(uidcdce(cx, &count, &list), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(list, nullptr);
    uiapcfr(cx, list);
    set("Quendal.Sketch\\CLSID", "{5A1E7C40-1D2B-4C3A-9E01-223344556677}");
    ASSERT_EQ(uidcdce(cx, &count, &list), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0].text, list[0].length), "Quendal.Sketch");
    // The text is released before the array, because the entry that points to it lives in the
    // array.
    uizutStringFreeClient(cx, &list[0]);
    uiapcfr(cx, list);
}

TEST_F(Classes, WhatIsRegisteredForAnIdentifier)
{
    const std::string clsid = "{5A1E7C40-1D2B-4C3A-9E01-223344556677}";
    set("Quendal.Sketch", "Sketch");
    set("Quendal.Sketch\\CLSID", clsid);
    set("Quendal.Sketch\\Insertable", "");
    set("Quendal.Sketch\\NotInsertable", "");
    set("Clsid\\" + clsid + "\\AuxUserType\\2", "Sk");
    set("Clsid\\" + clsid + "\\AuxUserType\\3", "Sketch Pad");
    set("Clsid\\" + clsid + "\\verb\\0", "&Edit,0,2");
    set("Clsid\\" + clsid + "\\verb\\1", "&Show,0,1");
    set("Clsid\\" + clsid + "\\LocalServer", "/bin/sh -c");
    ui_string name{const_cast<char *>("Quendal.Sketch"), -1, 0};
    uidc_class_info info{};
    // Asks for several fields at once; the later calls show 0x1 for the type name, 0x2 for the
    // short name and 0x20 for the server.
    info.mask = 0x3F;
    ASSERT_EQ(uidcdcg(cx, &name, &info), 0);
    EXPECT_EQ(std::string(info.user_type.text, info.user_type.length), "Sketch");
    EXPECT_EQ(std::string(info.short_name.text, info.short_name.length), "Sk");
    EXPECT_EQ(std::string(info.application.text, info.application.length), "Sketch Pad");
    EXPECT_EQ(info.insertable, 0) << "NotInsertable wins";
    ASSERT_EQ(info.verbcnt, 2);
    EXPECT_EQ(info.verbarr[0].number, 0);
    EXPECT_EQ(std::string(info.verbarr[0].name.text, info.verbarr[0].name.length), "Edit");
    // The two verbs differ in their last number: 2 gives changes 1, and 1 gives changes 0. The
    // ampersand is dropped from the name.
    EXPECT_EQ(info.verbarr[0].changes, 1);
    EXPECT_EQ(info.verbarr[1].changes, 0);
    EXPECT_EQ(info.server_exists, 0) << "a program with a switch after it";
    uidcdcf(cx, &info);
    uiapcfr(cx, info.verbarr);

    set("Clsid\\" + clsid + "\\LocalServer", "/bin/sh");
    uidc_class_info server{};
    server.mask = 0x20;
    ASSERT_EQ(uidcdcg(cx, &name, &server), 0);
    EXPECT_EQ(server.server_exists, 1);
}

TEST_F(Classes, ATypeNameOnTheIdentifierNeedsNoClassKey)
{
    set("Broken.Thing", "Broken");
    set("Broken.Thing\\CLSID", "{not a class}");
    ui_string name{const_cast<char *>("Broken.Thing"), -1, 0};
    uidc_class_info info{};
    info.mask = 0x1;
    // The type name stands on the identifier's own key, so the unreadable class text beside it
    // does no harm.
    ASSERT_EQ(uidcdcg(cx, &name, &info), 0);
    EXPECT_EQ(std::string(info.user_type.text, info.user_type.length), "Broken");
    uidcdcf(cx, &info);
    set("Plain.Thing", "Plain");
    ui_string plain{const_cast<char *>("Plain.Thing"), -1, 0};
    uidc_class_info shortname{};
    shortname.mask = 0x2;
    // The short name stands under the class's AuxUserType\2, which cannot be reached without a
    // CLSID key, hence 4359.
    EXPECT_EQ(uidcdcg(cx, &plain, &shortname), 4359);
    ui_string missing{const_cast<char *>("No.Such"), -1, 0};
    EXPECT_EQ(uidcdcg(cx, &missing, &shortname), 4359);
}

} // namespace
} // namespace kt
