// The object layer's storages: a compound file made on global memory is what olefile reads;
// lock bytes of unknown size (a cached column value) open sector by sector; bytes that are
// no compound file are refused; a temporary docfile leaves nothing in TMPDIR; the window
// system's picture objects keep themselves in these storages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ole_dialogs.h"
#include "ole_storage.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_ole_objects.h"

namespace {

// Lock bytes over a fixed value that, like a data cache's cell, do not say their size and
// refuse any read reaching past the value.
class ValueBytes final : public ILockBytes {
public:
    explicit ValueBytes(std::vector<uint8_t> value) : value_(std::move(value)) {}
    HRESULT QueryInterface(const GUID &, void **out) override { *out = nullptr; return HRESULT(OLE_E_NOINTERFACE); }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    HRESULT ReadAt(uint64_t offset, void *buffer, uint32_t count, uint32_t *read) override
    {
        *read = 0;
        if (offset + count > value_.size()) return HRESULT(OLE_E_FAIL);
        std::memcpy(buffer, value_.data() + offset, count);
        *read = count;
        return 0;
    }
    HRESULT WriteAt(uint64_t, const void *, uint32_t, uint32_t *w) override { *w = 0; return HRESULT(OLE_STG_E_ACCESSDENIED); }
    HRESULT Flush() override { return 0; }
    HRESULT SetSize(uint64_t) override { return 0; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return HRESULT(OLE_STG_E_INVALIDFUNCTION); }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return HRESULT(OLE_STG_E_INVALIDFUNCTION); }
    HRESULT Stat(ole_statstg *out, uint32_t) override { *out = ole_statstg{}; out->type = 3; out->size = 0xFFFFFFFFu; return 0; }
    uint32_t refs = 1;

private:
    std::vector<uint8_t> value_;
};

void put(IStorage *stg, const char *name, const std::string &text)
{
    IStream *s = nullptr;
    ASSERT_EQ(stg->CreateStream(name, 0x12, &s), 0) << name;
    uint32_t written = 0;
    ASSERT_EQ(s->Write(text.data(), uint32_t(text.size()), &written), 0);
    EXPECT_EQ(written, text.size());
    s->Release();
}

std::string get(IStorage *stg, const char *name)
{
    IStream *s = nullptr;
    if (stg->OpenStream(name, 0x10, &s) != 0) return "(none)";
    std::string text(100, '\0');
    uint32_t read = 0;
    s->Read(text.data(), uint32_t(text.size()), &read);
    s->Release();
    text.resize(read);
    return text;
}

std::vector<uint8_t> bytes_of(ILockBytes *lb)
{
    HGLOBAL memory = nullptr;
    EXPECT_EQ(GetHGlobalFromILockBytes(lb, &memory), 0);
    auto *p = static_cast<uint8_t *>(GlobalLock(memory));
    std::vector<uint8_t> out(p, p + GlobalSize(memory));
    GlobalUnlock(memory);
    return out;
}

TEST(OleStorage, AMadeBlockKeptOnReleaseOutlivesItsBytesObject)
{
    ILockBytes *lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 0, &lb), 0);
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, 0x11012, 0, &root), 0);
    put(root, "Tenant Info", "kept");
    ASSERT_EQ(root->Commit(0), 0);
    root->Release();
    HGLOBAL memory = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(lb, &memory), 0);
    const std::vector<uint8_t> before = bytes_of(lb);
    lb->Release();
    // The block is the caller's now: it still holds the docfile, and a second bytes object
    // over it opens it.
    ASSERT_EQ(GlobalSize(memory), before.size());
    ASSERT_EQ(CreateILockBytesOnHGlobal(memory, 1, &lb), 0);
    IStorage *opened = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, 0x10, nullptr, 0, &opened), 0);
    EXPECT_EQ(get(opened, "Tenant Info"), "kept");
    opened->Release();
    lb->Release();
}

TEST(OleStorage, ADocfileOnGlobalMemoryIsReadByOlefileAndOpensFromAValueOfUnknownSize)
{
    TemporaryFolder folder{"ole-storage"};
    ILockBytes *lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, &lb), 0);
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, 0x11012, 0, &root), 0);
    IStorage *tenant = nullptr;
    ASSERT_EQ(root->CreateStorage("Tenant 3", 0x10012, &tenant), 0);
    const GUID dib{0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    EXPECT_EQ(WriteClassStg(tenant, dib), 0);
    put(tenant, "\x03Tenant Info", "aspect");
    put(root, "Tenant Info", "root info");
    tenant->Release();
    ASSERT_EQ(root->Commit(0), 0);
    root->Release();
    const std::vector<uint8_t> image = bytes_of(lb);
    lb->Release();
    const std::string path = folder.file("made.cfb");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
    EXPECT_EQ(run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                          "print(sorted('/'.join(e) for e in o.listdir()), o.getclsid('Tenant 3'))\" " + path),
              "['Tenant 3/\\x03Tenant Info', 'Tenant Info'] 00000316-0000-0000-C000-000000000046\n");

    ValueBytes value(image);
    EXPECT_EQ(StgIsStorageILockBytes(&value), 0);
    IStorage *opened = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(&value, nullptr, 0x10, nullptr, 0, &opened), 0);
    EXPECT_EQ(get(opened, "Tenant Info"), "root info");
    IStorage *sub = nullptr;
    ASSERT_EQ(opened->OpenStorage("Tenant 3", 0x10, &sub), 0);
    EXPECT_EQ(get(sub, "\x03Tenant Info"), "aspect");
    GUID clsid{};
    EXPECT_EQ(ReadClassStg(sub, &clsid), 0);
    EXPECT_TRUE(clsid == dib);
    // Opened read-only: nothing can be made in it.
    IStream *none = nullptr;
    EXPECT_EQ(uint32_t(sub->CreateStream("x", 0x12, &none)), OLE_STG_E_ACCESSDENIED);
    sub->Release();
    EXPECT_EQ(uint32_t(opened->OpenStorage("Tenant 4", 0x10, &sub)), OLE_STG_E_FILENOTFOUND);
    opened->Release();
    EXPECT_EQ(value.refs, 1u);
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

TEST(OleStorage, BytesThatAreNoCompoundFileAreRefused)
{
    for (const std::string &text : {std::string("plain text value"), std::string(2048, 'x')}) {
        ValueBytes value(std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(StgIsStorageILockBytes(&value), HRESULT(OLE_S_FALSE));
        IStorage *opened = nullptr;
        EXPECT_EQ(uint32_t(StgOpenStorageOnILockBytes(&value, nullptr, 0x10, nullptr, 0, &opened)), OLE_STG_E_INVALIDHEADER);
        EXPECT_EQ(opened, nullptr);
    }
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

// A storage opened for writing on lock bytes writes its changes back; committed sub-storages
// survive, a removed one is gone.
TEST(OleStorage, ChangesReachTheLockBytesAndATemporaryDocfileLeavesNoFile)
{
    ILockBytes *lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, &lb), 0);
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, 0x1012, 0, &root), 0);
    for (const char *name : {"Tenant 1", "Tenant 2"}) {
        IStorage *t = nullptr;
        ASSERT_EQ(root->CreateStorage(name, 0x10012, &t), 0);
        put(t, "CONTENTS", name);
        t->Release();
    }
    EXPECT_EQ(root->DestroyElement("Tenant 1"), 0);
    EXPECT_EQ(uint32_t(root->DestroyElement("Tenant 1")), OLE_STG_E_FILENOTFOUND);
    root->Release();  // direct mode: written back on release
    IStorage *back = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, 0x10, nullptr, 0, &back), 0);
    char name[32];
    uint32_t type = 0;
    ASSERT_EQ(back->Element(0, name, sizeof name, &type), 0);
    EXPECT_STREQ(name, "Tenant 2");
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(back->Element(1, name, sizeof name, &type), HRESULT(OLE_S_FALSE));
    back->Release();
    lb->Release();

    TemporaryFolder folder{"ole-tmp"};
    setenv("TMPDIR", folder.str().c_str(), 1);
    IStorage *pool = nullptr;
    ASSERT_EQ(StgCreateDocfile(nullptr, 0x4001012, 0, &pool), 0);
    unsetenv("TMPDIR");
    EXPECT_NE(run_command("ls " + folder.str()), "");
    pool->Release();
    EXPECT_EQ(run_command("ls " + folder.str()), "");
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

}  // namespace

namespace {

// The pixels an object caching a presentation of a format draws at 40 by 20.
std::vector<uint32_t> drawn_presentation(uint32_t format, const std::string &data)
{
    std::vector<uint32_t> pixels;
    ILockBytes *lb = nullptr;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, &lb), 0);
    IStorage *root = nullptr;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(lb, 0x11012, 0, &root), 0);
    std::string pres;
    auto word = [&](uint32_t v) { for (int i = 0; i < 4; i++) pres += char(v >> (8 * i)); };
    word(0xFFFFFFFFu), word(format), word(4), word(1), word(0xFFFFFFFFu), word(2), word(0), word(1058), word(529);
    word(uint32_t(data.size()));
    put(root, "\x02OlePres000", pres + data);
    void *loaded = nullptr;
    if (OleLoad(root, IID_IOleObject, nullptr, &loaded) == 0) {
        auto *o = static_cast<IOleObject *>(loaded);
        win_dc *dc = win_dc_create(40, 20);
        const int32_t bounds[4] = {0, 0, 40, 20};
        EXPECT_EQ(OleDraw(o, 1, dc, bounds), 0) << format;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) pixels.push_back(win_dc_get_pixel(dc, x, y));
        win_dc_destroy(dc);
        o->Release();
    }
    root->Release();
    lb->Release();
    return pixels;
}

// An object caching a metafile (Inkscape's, of two squares) draws what the same object caching
// the bitmap of that drawing (rsvg-convert's) draws.
TEST(OleStorage, AMetafilePresentationDrawsAsItsBitmapDoes)
{
    TemporaryFolder folder{"ole-metafile"};
    const std::string svg = folder.file("squares.svg"), wmf = folder.file("squares.wmf"), bmp = folder.file("squares.bmp");
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                          "<rect width='20' height='20' fill='#0000ff'/><rect x='20' width='20' height='20' "
                          "fill='#ff0000'/></svg>";
    int status = -1;
    run_command("inkscape '" + svg + "' --export-type=wmf --export-filename='" + wmf + "' 2>/dev/null", &status);
    ASSERT_EQ(status, 0) << "inkscape is needed";
    run_command("rsvg-convert '" + svg + "' | convert png:- BMP3:'" + bmp + "'", &status);
    ASSERT_EQ(status, 0);
    auto slurp = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<uint32_t> from_bitmap = drawn_presentation(8, slurp(bmp).substr(14));
    const std::vector<uint32_t> from_metafile = drawn_presentation(3, slurp(wmf).substr(22));
    ASSERT_EQ(from_bitmap.size(), 800u);
    EXPECT_EQ(from_metafile, from_bitmap);
    EXPECT_EQ(from_metafile[10 * 40 + 5], 0xFF0000u) << "blue, as 0x00BBGGRR";
    EXPECT_EQ(from_metafile[10 * 40 + 35], 0x0000FFu) << "red";
    // A metafile cut short draws what its whole records drew, and is no failure of the object.
    const std::vector<uint32_t> cut = drawn_presentation(3, slurp(wmf).substr(22, 200));
    EXPECT_EQ(cut.size(), 800u);
}

}  // namespace

namespace {

// A "\x01CompObj" stream: the 28-byte header, then the user type with its length (null
// counted), the clipboard format and the rest left empty.
std::string compobj(const std::string &type, uint32_t length)
{
    std::string out(28, '\0');
    out[0] = 1;
    out[2] = char(0xFE);
    out[3] = char(0xFF);
    for (int i = 0; i < 4; ++i)
        out += char(length >> (8 * i));
    out += type;
    out += '\0';
    out.append(12, '\0');
    return out;
}

}  // namespace

// No class is registered on this machine, so an object is named by the user type its own
// program wrote beside it: read from a compound file that libgsf made, and shown by the Object
// item as "<type> &Object"; an object without one keeps the plain "&Object". Damaged or
// missing lengths name nothing, and a long type is cut to the buffer.
TEST(OleStorage, AnObjectIsNamedByTheUserTypeItsCompObjStreamKeeps)
{
    struct Case {
        std::string bytes;
        uint32_t capacity;
        const char *type;
    };
    const Case cases[] = {
        {compobj("Quendal Chart", 14), 64, "Quendal Chart"},
        {compobj("Quendal Chart", 14), 8, "Quendal"},
        {compobj("", 0), 64, ""},
        {compobj("Quendal Chart", 0x7FFFFFFF), 64, ""},
        {compobj("Quendal Chart", 14).substr(0, 31), 64, ""},
        {compobj("Quendal Chart", 14).substr(0, 38), 64, ""},
    };
    for (const Case &c : cases) {
        char name[64] = "stale";
        EXPECT_EQ(ole_compobj_user_type(reinterpret_cast<const uint8_t *>(c.bytes.data()), uint32_t(c.bytes.size()),
                                        name, c.capacity),
                  std::strlen(c.type))
            << c.type << " " << c.bytes.size();
        EXPECT_STREQ(name, c.type);
    }

    TemporaryFolder folder{"ole-compobj"};
    for (const bool typed : {true, false}) {
        const std::string dir = folder.str() + (typed ? "/typed" : "/plain");
        run_command("mkdir -p '" + dir + "'");
        std::string files;
        if (typed) {
            std::ofstream(dir + "/\001CompObj", std::ios::binary) << compobj("Quendal Chart", 14);
            files = " $'\\x01CompObj'";
        } else {
            std::ofstream(dir + "/data", std::ios::binary) << "data";
            files = " data";
        }
        int status = 0;
        const std::string made =
            run_command("cd '" + dir + "' && bash -c \"gsf createole object.ole" + files + "\" 2>&1", &status);
        ASSERT_EQ(status, 0) << made;
        std::ifstream in(dir + "/object.ole", std::ios::binary);
        const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ValueBytes value(image);
        IStorage *storage = nullptr;
        ASSERT_EQ(StgOpenStorageOnILockBytes(&value, nullptr, 0x10, nullptr, 0, &storage), 0);
        void *loaded = nullptr;
        ASSERT_EQ(OleLoad(storage, IID_IOleObject, nullptr, &loaded), 0);
        auto *object = static_cast<IOleObject *>(loaded);
        char type[64] = "stale";
        EXPECT_EQ(object->GetUserType(2, type, sizeof type) >= 0, typed);
        EXPECT_STREQ(type, typed ? "Quendal Chart" : "");
        ole_ui_menu menu{};
        menu.count = 1;
        ole_ui_menu *cascade = reinterpret_cast<ole_ui_menu *>(1);
        EXPECT_EQ(OleUIAddVerbMenu(object, nullptr, &menu, 0, 32667, 32767, 1, 32767, &cascade), 0);
        EXPECT_EQ(cascade, nullptr);
        EXPECT_STREQ(menu.items[0].text, typed ? "Quendal Chart &Object" : "&Object");
        EXPECT_EQ(menu.items[0].disabled, 1);
        object->Release();
        storage->Release();
    }
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

// The window system's picture objects and this stand-in's storages are one set of interfaces:
// a picture saves itself into a storage on global memory, olefile reads the class and the
// presentation it wrote, and the window system's loader makes the picture again from the
// stand-in's storage opened on those bytes.
TEST(OleStorage, TheWindowSystemsPictureKeepsItselfInThisStandInsStorage)
{
    TemporaryFolder folder{"ole-storage"};
    // A bitmap of 3 by 2 pixels, 24 bits each, rows padded to 12 bytes.
    std::vector<uint8_t> dib(40 + 2 * 12, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) dib[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40), put32(4, 3), put32(8, 2), dib[12] = 1, dib[14] = 24;
    for (size_t i = 40; i < dib.size(); i++) dib[i] = uint8_t(i * 7);

    ILockBytes *lb = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, &lb), 0);
    IStorage *root = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb, 0x11012, 0, &root), 0);
    IUnknown *picture = nullptr;
    ASSERT_EQ(win_ole_create_static(dib.data(), dib.size(), root, &picture), S_OK);
    picture->Release();
    ASSERT_EQ(root->Commit(0), 0);
    root->Release();
    const std::vector<uint8_t> image = bytes_of(lb);
    const std::string path = folder.file("picture.cfb");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(image.data()), image.size());
    EXPECT_EQ(run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                          "print(o.listdir(), o.root.clsid, len(o.openstream('\\x02OlePres000').read()))\" " +
                          path),
              "[['\\x02OlePres000']] 00000316-0000-0000-C000-000000000046 " + std::to_string(28 + dib.size()) + "\n");

    IStorage *opened = nullptr;
    ASSERT_EQ(StgOpenStorageOnILockBytes(lb, nullptr, 0x10, nullptr, 0, &opened), 0);
    IUnknown *loaded = nullptr;
    ASSERT_EQ(win_ole_load(opened, &loaded), S_OK);
    IOleObject *object = nullptr;
    ASSERT_EQ(loaded->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object)), S_OK);
    CLSID clsid{};
    EXPECT_EQ(object->GetUserClassID(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_StaticDib);
    IDataObject *data = nullptr;
    ASSERT_EQ(loaded->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data)), S_OK);
    FORMATETC format{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&format, &medium), S_OK);
    const auto *bits = static_cast<const uint8_t *>(win_global_lock(medium.hGlobal));
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + win_global_size(medium.hGlobal)), dib);
    win_global_unlock(medium.hGlobal);
    win_release_stg_medium(&medium);
    data->Release();
    object->Release();
    loaded->Release();
    opened->Release();
    lb->Release();
    EXPECT_EQ(ole_standin_live_objects(), 0);
    EXPECT_EQ(win_global_live(), 0);
}
