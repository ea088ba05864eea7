// Tenants in compound files as outside tools read them: python's olefile and gsf list the
// storage "Tenant Object" and the 40-byte "Tenant Info", whose fields struct reads as laid
// out; the packed layout loads; and the structured-storage calls' modes, seeks and failures.
#include "kestrum_fixture.h"

#include <fstream>

namespace kt {
namespace {

uidc_mode mode_named(const std::string &path)
{
    uidc_mode m{};
    m.mask = 0x1;
    m.name = ui_string{const_cast<char *>(path.c_str()), -1, 0};
    return m;
}

std::string python(const std::string &script, const std::string &path)
{
    return run_command("/usr/bin/python3 -c \"" + script + "\" " + path + " 2>&1");
}

class Storage : public Container {};

TEST_F(Storage, AContainerFileOpensInOlefileAndGsfWithTheTenantInfoAsLaidOut)
{
    const std::string path = folder.file("sketch.stg");
    uidc_mode mode = mode_named(path);
    IStorage *root = nullptr;
    ASSERT_EQ(uidcrfc(cx, &mode, &root), 0);
    EXPECT_EQ(root->Mode(), uint32_t(STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE));
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *v = view(&a, nullptr, nullptr, 120, 90);
    uidc_tenant_attrs t{};
    t.mask = 0x4;
    t.classname = ui_string{const_cast<char *>("Quendal.Sketch"), -1, 0};
    uidc_tenant *handle = nullptr;
    ASSERT_EQ(uidctc(cx, v, &t, &handle), 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(uidccom(cx, v), 0);

    const std::string fields = python(
        "import olefile,struct,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(o.get_type('Tenant Object'), o.get_size('Tenant Info'), o.exists('Tenant Object/Sketch')); "
        "r=o.openstream('Tenant Info').read(); print(struct.unpack('<4iHHIIiIHH', r))",
        path);
    EXPECT_EQ(fields, "1 40 True\n(0, 0, 40, 30, 3, 0, 0, 1, -1, 32, 4, 0)\n");
    const std::string listed = run_command("gsf list " + path + " 2>&1");
    EXPECT_NE(listed.find("Tenant Object"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Tenant Info"), std::string::npos) << listed;
    root->Release();
    // The file is the view's, exclusively, until the view goes.
    uidc_mode again = mode_named(path);
    EXPECT_EQ(uidcrfo(cx, &again, &root), 1);
    destroy(v);
    EXPECT_EQ(win_storage_live(), 0);

    // Another view loads the tenant back from the file.
    ASSERT_EQ(uidcrfo(cx, &again, &root), 0);
    a.storage = root;
    ui_view *w = view(&a);
    uidc_tenant_attrs reload{};
    reload.mask = 0x80;
    reload.reload = 1;
    ASSERT_EQ(uidctc(cx, w, &reload, &handle), 0);
    ASSERT_NE(container(w)->tenant, nullptr);
    EXPECT_EQ(container(w)->tenant->kind, TENANT_EMBEDDED);
    EXPECT_EQ(container(w)->tenant->width, 40);
    uidc_tenant_attrs got{};
    got.mask = 0x1 | 0x4 | 0x800;
    ASSERT_EQ(uidctg(cx, handle, &got), 0);
    EXPECT_EQ(got.tenanttype, 4);
    EXPECT_EQ(std::string(got.classname.text, got.classname.length), "Quendal.Sketch");
    EXPECT_EQ(got.wd, 40);
    EXPECT_EQ(got.ht, 30);
    uidctf(cx, &got);
    root->Release();
}

TEST_F(Storage, PackedTenantInfoLoadsAndAKindOfNeitherLayoutFails)
{
    auto load_with = [&](const std::vector<uint8_t> &record) {
        IStorage *root = nullptr;
        EXPECT_EQ(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root), S_OK);
        IStorage *object = nullptr;
        root->CreateStorage("Tenant Object", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &object);
        IUnknown *picture = nullptr;
        const std::vector<uint8_t> dib = picture_bytes();
        EXPECT_EQ(win_ole_create_static(dib.data(), dib.size(), object, &picture), S_OK);
        picture->Release();
        object->Release();
        IStream *info = nullptr;
        root->CreateStream("Tenant Info", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &info);
        info->Write(record.data(), uint32_t(record.size()), nullptr);
        info->Release();
        uidc_attrs a{};
        a.mask = 0x1 | 0x8;
        a.storage = root;
        a.tenanttypes = 1;
        ui_view *v = view(&a);
        uidc_tenant_attrs reload{};
        reload.mask = 0x80;
        reload.reload = 1;
        uidc_tenant *handle = nullptr;
        const int status = uidctc(cx, v, &reload, &handle);
        root->Release();
        return std::make_pair(status, container(v));
    };
    // Packed: format at 16, device 18, aspect 22, index 26, medium 30, kind 34.
    std::vector<uint8_t> packed(40, 0);
    packed[8] = 7;
    packed[12] = 5;
    packed[16] = 2;
    packed[22] = 1;
    packed[26] = packed[27] = packed[28] = packed[29] = 0xFF;
    packed[30] = 16;
    packed[34] = 1;
    auto [status, c] = load_with(packed);
    ASSERT_EQ(status, 0);
    ASSERT_NE(c->tenant, nullptr);
    EXPECT_EQ(c->tenant->format.format, 2);
    EXPECT_EQ(c->tenant->format.medium, 16u);
    EXPECT_EQ(c->tenant->format.index, -1);
    std::vector<uint8_t> neither(40, 0);
    neither[36] = 4;
    neither[34] = 8;
    EXPECT_EQ(load_with(neither).first, 1);
}

TEST_F(Storage, ModesSeeksAndFailuresOfTheStorageCalls)
{
    const std::string path = folder.file("modes.stg");
    {
        std::ofstream(path) << "not a compound file, replaced";
    }
    uidc_mode m = mode_named(path);
    IStorage *root = nullptr;
    ASSERT_EQ(uidcrfc(cx, &m, &root), 0) << "an existing file is replaced";
    IStream *stream = nullptr;
    const std::string data_name = "Data";
    uidc_mode s = mode_named(data_name);
    ASSERT_EQ(uidcrsc(cx, root, &s, &stream), 0);
    const char bytes[] = "0123456789ABCDEFGHIJ";
    uint32_t n = 0;
    ASSERT_EQ(uidcrsw(cx, stream, bytes, 20, &n), 0);
    EXPECT_EQ(n, 20u);
    ASSERT_EQ(uidcrss(cx, stream, 2, -10), 0);
    char back[16] = {};
    ASSERT_EQ(uidcrsr(cx, stream, back, 16, &n), 0);
    EXPECT_EQ(std::string(back, n), "ABCDEFGHIJ");
    EXPECT_EQ(uidcrsl(cx, stream), 0);
    EXPECT_EQ(uidcrcm(cx, root), 0);
    EXPECT_EQ(uidcrcl(cx, root), 0);
    EXPECT_EQ(uidcrcl(cx, nullptr), 1);

    uidc_mode shared = mode_named(path);
    shared.mask |= 0x4 | 0x8;
    shared.access = 1;
    shared.sharing = 1;
    IStorage *a = nullptr, *b = nullptr;
    ASSERT_EQ(uidcrfo(cx, &shared, &a), 0);
    ASSERT_EQ(uidcrfo(cx, &shared, &b), 0) << "a second reader shares the file";
    EXPECT_EQ(a->Mode() & 0x73, uint32_t(STGM_READ | STGM_SHARE_DENY_NONE));
    EXPECT_NE(uidcrsc(cx, a, &s, &stream), 0) << "read-only";
    uidcrcl(cx, a);
    uidcrcl(cx, b);

    const std::string none = folder.file("none.stg");
    uidc_mode missing = mode_named(none);
    EXPECT_EQ(uidcrfo(cx, &missing, &root), UIDC_FILE_MISSING);
    uidc_error_text text{};
    ASSERT_EQ(uidcem(cx, UIDC_FILE_MISSING, &text), 0);
    EXPECT_STREQ(text.text, "The file does not exist.");
    EXPECT_EQ(uidcro(cx, nullptr, &s, &root), 1);
    uidc_mode nameless{};
    EXPECT_EQ(uidcrfo(cx, &nameless, &root), 1);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(Storage, ATenantReplacedInItsStorageTakesOverItsElements)
{
    const std::string path = folder.file("replaced.stg");
    uidc_mode mode = mode_named(path);
    IStorage *root = nullptr;
    ASSERT_EQ(uidcrfc(cx, &mode, &root), 0);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *v = view(&a);
    put_on_clipboard(picture(6, 4));
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    ASSERT_EQ(uidccom(cx, v), 0);
    put_on_clipboard(picture(9, 7));
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    ASSERT_EQ(container(v)->tenant->root, root);
    ASSERT_EQ(uidccom(cx, v), 0);
    EXPECT_EQ(python("import olefile,struct,sys; o=olefile.OleFileIO(sys.argv[1]); "
                     "print(sorted('/'.join(e) for e in o.listdir())); "
                     "print(struct.unpack('<4i', o.openstream('Tenant Info').read()[:16]))",
                     path),
              "['Tenant Info', 'Tenant Object/\\x02OlePres000']\n(0, 0, 9, 7)\n");
    destroy(v);
    root->Release();
}

} // namespace
} // namespace kt
