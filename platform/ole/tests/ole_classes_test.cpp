// The classes a registration file puts into this machine's registry: an object of one of them
// is live (its verbs, its type, its menu with Convert), the Convert dialog lists the classes
// that take it, converting rewrites the storage's class as olefile reads it, and a treat-as
// makes the next load of every such object the other class's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ole_classes.h"
#include "ole_dialogs.h"
#include "ole_storage.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "win_dialog_manager.h"
#include "win_metafile.h"
#include "win_ole_objects.h"

namespace {

const char *const kChart = "{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}";
const char *const kGraph = "{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}";
const char *const kSheet = "{7C3E2032-4D5F-4071-A2B3-C4D5E6F70819}";

const char *const kRegistration = R"(REGEDIT4

; the chart server: two verbs, the second greyed in menus
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}]
@="Quendal Chart"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\ProgID]
@="Quendal.Chart.1"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\AuxUserType\2]
@="Chart"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\Verb\1]
@="&Open,1,2"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\Verb\0]
@="&Edit,0,2"
[HKEY_CLASSES_ROOT\CLSID\{5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}\Verb\-3]
@="Hide,0,1"

; the graph server converts charts and reads them as they are
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}]
@="Quendal Graph"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\ProgID]
@="Quendal.Graph.1"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Verb\0]
@="&Show,0,2"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Conversion\Readwritable\Main]
@="Quendal.Chart.1"
[HKEY_CLASSES_ROOT\CLSID\{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\Conversion\Readable\Main]
@="Biff5, {5A1C0E10-2B3D-4E5F-8091-A2B3C4D5E6F7}"

; the sheet server only reads charts
[HKEY_CLASSES_ROOT\CLSID\{7C3E2032-4D5F-4071-A2B3-C4D5E6F70819}]
@="Quendal Sheet"
"Flags"=dword:00000010
[HKEY_CLASSES_ROOT\CLSID\{7C3E2032-4D5F-4071-A2B3-C4D5E6F70819}\Conversion\Readable\Main]
@="quendal.chart.1"
)";

GUID guid(const char *text)
{
    GUID g{};
    EXPECT_EQ(ole_guid_parse(text, &g), 1) << text;
    return g;
}

struct OleClasses : ::testing::Test {
    TemporaryFolder folder{"ole-classes"};
    void SetUp() override
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
        const std::string reg = folder.str() + "/servers.reg";
        std::ofstream(reg) << kRegistration;
        ASSERT_EQ(ole_register_file(reg.c_str()), 0);
    }
    void TearDown() override
    {
        unsetenv("QUENDAL_REGISTRY_DIR");
        win_dialog_script_clear();
    }
    // A compound file in global memory holding an object of the class, with its CompObj.
    IStorage *object_storage(const char *clsid, ILockBytes **bytes)
    {
        EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, bytes), 0);
        IStorage *stg = nullptr;
        EXPECT_EQ(StgCreateDocfileOnILockBytes(*bytes, 0x1012, 0, &stg), 0);
        EXPECT_EQ(WriteClassStg(stg, guid(clsid)), 0);
        stg->Commit(0);
        return stg;
    }
    IOleObject *load(IStorage *stg)
    {
        void *out = nullptr;
        EXPECT_EQ(OleLoad(stg, IID_IOleObject, nullptr, &out), 0);
        return static_cast<IOleObject *>(out);
    }
    // The root class of the compound file the lock bytes hold, as olefile reads it.
    std::string olefile_class(ILockBytes *bytes)
    {
        HGLOBAL memory = nullptr;
        EXPECT_EQ(GetHGlobalFromILockBytes(bytes, &memory), 0);
        const std::string file = folder.str() + "/object.ole";
        {
            std::ofstream out(file, std::ios::binary);
            out.write(static_cast<const char *>(GlobalLock(memory)), std::streamsize(GlobalSize(memory)));
            GlobalUnlock(memory);
        }
        return run_command("/usr/bin/python3 -c 'import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).root.clsid, end=\"\")' " +
                           file);
    }
};

TEST_F(OleClasses, ARegistrationFileNamesTheClassesWithTheirVerbsInOrder)
{
    ole_class chart;
    ASSERT_EQ(ole_class_find(guid(kChart), &chart), 1);
    EXPECT_EQ(chart.user_type, "Quendal Chart");
    EXPECT_EQ(chart.short_type, "Chart");
    EXPECT_EQ(chart.prog_id, "Quendal.Chart.1");
    ASSERT_EQ(chart.verbs.size(), 3u);
    EXPECT_EQ(chart.verbs[0].number, -3);
    EXPECT_EQ(chart.verbs[1].text, "&Edit");
    EXPECT_EQ(chart.verbs[2].text, "&Open");
    EXPECT_EQ(chart.verbs[2].menu_flags, 1u);
    EXPECT_EQ(ole_class_count(), 3);
    ole_class graph, sheet;
    ASSERT_EQ(ole_class_find(guid(kGraph), &graph), 1);
    ASSERT_EQ(ole_class_find(guid(kSheet), &sheet), 1);
    EXPECT_EQ(ole_class_converts_from(graph, &chart, chart.clsid, nullptr, 1), 1);
    EXPECT_EQ(ole_class_converts_from(graph, &chart, chart.clsid, nullptr, 2), 1);
    EXPECT_EQ(ole_class_converts_from(sheet, &chart, chart.clsid, nullptr, 1), 0);
    EXPECT_EQ(ole_class_converts_from(sheet, &chart, chart.clsid, nullptr, 2), 1) << "names match in any case";
    EXPECT_EQ(ole_class_converts_from(chart, &graph, graph.clsid, nullptr, 2), 0);
    EXPECT_EQ(ole_guid_text(guid("{5a1c0e10-2b3d-4e5f-8091-a2b3c4d5e6f7}")), kChart);

    // Lines a registration file may not hold: the first one not taken is named.
    struct Case {
        const char *text;
        int32_t line;
    };
    const Case cases[] = {
        {"REGEDIT4\n\n[HKEY_CLASSES_ROOT\\Quendal.X]\n@=\"x\"\n", 0},
        {"not a registration\n", 1},
        {"REGEDIT4\n@=\"no key yet\"\n", 2},
        {"REGEDIT4\n[HKEY_NOWHERE\\X]\n", 2},
        {"REGEDIT4\n[HKEY_CLASSES_ROOT\\X\n", 2},
        {"REGEDIT4\n[HKEY_CLASSES_ROOT\\X]\n\"a\"=dword:12zz\n", 3},
        {"REGEDIT4\n[HKEY_CLASSES_ROOT\\X]\n\"a\"=\"unended\n", 3},
        {"REGEDIT4\n[HKEY_CLASSES_ROOT\\X]\n\"a\"=hex:01,2,fff\n", 3},
        {"", 1},
    };
    for (const Case &c : cases) {
        const std::string file = folder.str() + "/case.reg";
        std::ofstream(file) << c.text;
        EXPECT_EQ(ole_register_file(file.c_str()), c.line) << c.text;
    }
    EXPECT_EQ(ole_register_file((folder.str() + "/missing.reg").c_str()), -1);
    // A key removed with "-" takes its keys below it along.
    const std::string file = folder.str() + "/remove.reg";
    std::ofstream(file) << "REGEDIT4\n[-HKEY_CLASSES_ROOT\\CLSID\\" << kSheet << "]\n";
    ASSERT_EQ(ole_register_file(file.c_str()), 0);
    EXPECT_EQ(ole_class_find(guid(kSheet), &sheet), 0);
    EXPECT_EQ(ole_class_count(), 2);
}

TEST_F(OleClasses, AnObjectOfARegisteredClassIsLiveWithItsVerbsAndConvertInItsMenu)
{
    ILockBytes *bytes = nullptr;
    IStorage *stg = object_storage(kChart, &bytes);
    IOleObject *object = load(stg);
    ASSERT_NE(object, nullptr);
    char type[64] = "";
    EXPECT_EQ(object->GetUserType(1, type, sizeof type), 0);
    EXPECT_STREQ(type, "Quendal Chart");
    EXPECT_EQ(object->GetUserType(2, type, sizeof type), 0);
    EXPECT_STREQ(type, "Chart");
    // No server program is registered: the verb has no one to start.
    EXPECT_EQ(uint32_t(object->DoVerb(0, nullptr, nullptr, 0, nullptr, nullptr)), OLE_CO_E_APPNOTFOUND);
    EXPECT_EQ(uint32_t(object->DoVerb(7, nullptr, nullptr, 0, nullptr, nullptr)), OLE_OLEOBJ_E_INVALIDVERB);

    ole_ui_menu menu{};
    menu.count = 1;
    ole_ui_menu *cascade = nullptr;
    ASSERT_EQ(OleUIAddVerbMenu(object, nullptr, &menu, 0, 32667, 32767, 1, 32767, &cascade), 0);
    EXPECT_STREQ(menu.items[0].text, "Chart &Object");
    EXPECT_EQ(menu.items[0].disabled, 0);
    ASSERT_NE(cascade, nullptr);
    ASSERT_EQ(cascade->count, 4) << "the hidden verb is no menu's";
    EXPECT_STREQ(cascade->items[0].text, "&Edit");
    EXPECT_EQ(cascade->items[0].id, 32667u);
    EXPECT_STREQ(cascade->items[1].text, "&Open");
    EXPECT_EQ(cascade->items[1].id, 32668u);
    EXPECT_EQ(cascade->items[1].disabled, 1);
    EXPECT_EQ(cascade->items[2].separator, 1);
    EXPECT_STREQ(cascade->items[3].text, "&Convert...");
    EXPECT_EQ(cascade->items[3].id, 32767u);
    // Without Convert, the verbs alone.
    ASSERT_EQ(OleUIAddVerbMenu(object, nullptr, &menu, 0, 32667, 32767, 0, 32767, &cascade), 0);
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->count, 2);
    object->Release();
    stg->Release();
    bytes->Release();
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

TEST_F(OleClasses, TheConvertDialogListsTheClassesThatTakeTheObjectAndConvertingRewritesItsClass)
{
    ole_ui_convert record{};
    record.size = 136;
    record.clsid = guid(kChart);
    // Convert to: the chart itself and the graph; the graph is the second line.
    win_dialog_script_mouse(OLEUI_CONVERT_LIST, 10, 20, 0);
    win_dialog_script_click(WIN_IDOK);
    ASSERT_EQ(OleUIConvert(&record), OLEUI_OK);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_CF_SELECTCONVERTTO));
    EXPECT_EQ(ole_guid_text(record.new_clsid), kGraph);
    // Activate as: the chart, the graph and the sheet; the sheet is the third.
    record = ole_ui_convert{};
    record.size = 136;
    record.clsid = guid(kChart);
    win_dialog_script_click(OLEUI_ACTIVATE_AS);
    win_dialog_script_mouse(OLEUI_CONVERT_LIST, 10, 36, 0);
    win_dialog_script_click(WIN_IDOK);
    ASSERT_EQ(OleUIConvert(&record), OLEUI_OK);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_CF_SELECTACTIVATEAS));
    EXPECT_EQ(ole_guid_text(record.new_clsid), kSheet);
    // Cancelled, nothing chosen; a link or a short record shows no dialog.
    record = ole_ui_convert{};
    record.size = 136;
    record.clsid = guid(kChart);
    win_dialog_script_click(WIN_IDCANCEL);
    EXPECT_EQ(OleUIConvert(&record), OLEUI_CANCEL);
    EXPECT_EQ(record.flags, 0u);
    record.is_link = 1;
    EXPECT_EQ(OleUIConvert(&record), OLEUI_CANCEL);
    record.is_link = 0;
    record.size = 40;
    EXPECT_EQ(OleUIConvert(&record), OLEUI_CANCEL);

    ILockBytes *bytes = nullptr;
    IStorage *stg = object_storage(kChart, &bytes);
    ASSERT_EQ(OleStdDoConvert(stg, guid(kGraph)), 0);
    ASSERT_EQ(stg->Commit(0), 0);
    IOleObject *object = load(stg);
    ASSERT_NE(object, nullptr);
    char type[64] = "";
    EXPECT_EQ(object->GetUserType(1, type, sizeof type), 0);
    EXPECT_STREQ(type, "Quendal Graph");
    object->Release();
    EXPECT_EQ(uint32_t(OleStdDoConvert(stg, guid("{00000000-0000-0000-0000-0000000000AB}"))),
              OLE_REGDB_E_CLASSNOTREG);
    stg->Release();
    std::string expected = kGraph;
    expected = expected.substr(1, expected.size() - 2);
    EXPECT_EQ(olefile_class(bytes), expected);
    bytes->Release();
}

// The Insert Object dialog lists every registered class: Create New takes the one picked; a
// name typed in File: chooses Create from File, with Link when it is checked; Display As Icon
// hands back the class's icon; OK with an empty name keeps the dialog open; Cancel chooses
// nothing.
TEST_F(OleClasses, TheInsertObjectDialogGivesTheClassPickedOrTheFileTyped)
{
    char file[256] = {};
    ole_ui_insert_object record{};
    auto fresh = [&] {
        record = ole_ui_insert_object{};
        record.size = 120;
        record.flags = OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATENEW;
        std::memset(file, 0, sizeof file);
        record.file = file;
        record.file_capacity = 255;
    };
    fresh();
    win_dialog_script_mouse(OLEUI_INSERT_LIST, 10, 20, 0);
    win_dialog_script_click(WIN_IDOK);
    ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATENEW));
    EXPECT_EQ(ole_guid_text(record.clsid), kGraph);

    const struct {
        bool link;
        uint32_t flags;
    } rows[] = {{false, OLEUI_IO_SELECTCREATEFROMFILE}, {true, OLEUI_IO_SELECTCREATEFROMFILE | OLEUI_IO_CHECKLINK}};
    for (const auto &r : rows) {
        fresh();
        // OK before a name is typed is refused; the dialog stays for the name.
        win_dialog_script_click(OLEUI_INSERT_FILE);
        win_dialog_script_click(WIN_IDOK);
        win_dialog_script_type(OLEUI_INSERT_NAME, "/srv/charts/sales.ole");
        if (r.link)
            win_dialog_script_click(OLEUI_INSERT_LINK);
        win_dialog_script_click(WIN_IDOK);
        ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
        EXPECT_EQ(record.flags, uint32_t(OLEUI_IO_SHOWHELP) | r.flags);
        EXPECT_STREQ(file, "/srv/charts/sales.ole");
        EXPECT_EQ(win_dialog_script_pending(), 0);
    }
    // Typing alone chooses Create from File.
    fresh();
    win_dialog_script_type(OLEUI_INSERT_NAME, "chart.ole");
    win_dialog_script_click(WIN_IDOK);
    ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATEFROMFILE));
    EXPECT_STREQ(file, "chart.ole");

    // Display As Icon: the picture of the class's icon comes back with the choice, labelled with
    // the class's programmatic identifier under the icon.
    fresh();
    win_dialog_script_mouse(OLEUI_INSERT_LIST, 10, 20, 0);
    win_dialog_script_click(OLEUI_INSERT_ICON);
    win_dialog_script_click(WIN_IDOK);
    ASSERT_EQ(OleUIInsertObject(&record), OLEUI_OK);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATENEW | OLEUI_IO_CHECKDISPLAYASICON));
    ASSERT_NE(record.icon, nullptr);
    {
        auto *icon = static_cast<win_global *>(record.icon);
        int32_t mode = 0, width = 0, height = 0;
        win_metafile *picture = win_metafile_pict_read(static_cast<const uint8_t *>(win_global_lock(icon)),
                                                       win_global_size(icon), &mode, &width, &height);
        win_global_unlock(icon);
        EXPECT_NE(picture, nullptr);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        win_metafile_delete(picture);
    }
    OleUIMetafilePictIconFree(record.icon);
    record.icon = nullptr;

    fresh();
    win_dialog_script_click(WIN_IDCANCEL);
    EXPECT_EQ(OleUIInsertObject(&record), OLEUI_CANCEL);
    EXPECT_EQ(record.flags, uint32_t(OLEUI_IO_SHOWHELP | OLEUI_IO_SELECTCREATENEW));
    EXPECT_STREQ(file, "");
    record.size = 136;
    EXPECT_EQ(OleUIInsertObject(&record), OLEUI_CANCEL);
    record.size = 120;
    record.file = nullptr;
    EXPECT_EQ(OleUIInsertObject(&record), OLEUI_CANCEL);
}

TEST_F(OleClasses, ATreatAsMakesEveryObjectOfTheClassLoadAsTheOther)
{
    ILockBytes *bytes = nullptr;
    IStorage *stg = object_storage(kChart, &bytes);
    ASSERT_EQ(OleStdDoTreatAsClass("Quendal Chart", guid(kChart), guid(kGraph)), 0);
    IOleObject *object = load(stg);
    ASSERT_NE(object, nullptr);
    CLSID clsid{};
    object->GetUserClassID(&clsid);
    EXPECT_EQ(ole_guid_text(clsid), kGraph);
    std::vector<win_ole_verb> verbs;
    object->Verbs(&verbs);
    ASSERT_EQ(verbs.size(), 1u);
    EXPECT_EQ(verbs[0].name, "&Show");
    object->Release();
    GUID stored{};
    ASSERT_EQ(ReadClassStg(stg, &stored), 0);
    EXPECT_EQ(ole_guid_text(stored), kChart) << "the object itself is not changed";
    // Taken back, the chart is the chart again; a class unknown here is entered by its name.
    ASSERT_EQ(CoTreatAsClass(guid(kChart), GUID{}), 0);
    EXPECT_EQ(CoGetTreatAsClass(guid(kChart), &clsid), 1);
    const GUID unknown = guid("{00000000-0000-0000-0000-0000000000AB}");
    EXPECT_EQ(uint32_t(CoTreatAsClass(unknown, guid(kGraph))), OLE_REGDB_E_CLASSNOTREG);
    ASSERT_EQ(OleStdDoTreatAsClass("Old Drawing", unknown, guid(kGraph)), 0);
    EXPECT_EQ(CoGetTreatAsClass(unknown, &clsid), 0);
    EXPECT_EQ(ole_guid_text(clsid), kGraph);
    stg->Release();
    bytes->Release();
}

}  // namespace

namespace {

// A verb of an object whose class names its server program starts that program with
// "-Embedding" and does not wait for it; the server's own words reach the file it writes.
TEST_F(OleClasses, AVerbStartsTheServerProgramTheClassNames)
{
    const std::string server = folder.str() + "/chart-server", said = folder.str() + "/started";
    std::ofstream(server) << "#!/bin/sh\necho \"$@\" > '" << said << ".part' && mv '" << said << ".part' '" << said
                          << "'\n";
    run_command("chmod +x '" + server + "'");
    const std::string reg = folder.str() + "/server.reg";
    std::ofstream(reg) << "REGEDIT4\n[HKEY_CLASSES_ROOT\\CLSID\\" << kChart << "\\LocalServer32]\n@=\"" << server
                       << " /quiet\"\n";
    ASSERT_EQ(ole_register_file(reg.c_str()), 0);
    ILockBytes *bytes = nullptr;
    IStorage *stg = object_storage(kChart, &bytes);
    IOleObject *object = load(stg);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->DoVerb(0, nullptr, nullptr, 0, nullptr, nullptr), 0);
    std::string words;
    for (int i = 0; i < 400 && words.empty(); ++i) {
        std::ifstream in(said);
        std::getline(in, words);
        if (words.empty())
            run_command("sleep 0.05");
    }
    EXPECT_EQ(words, "/quiet -Embedding");
    object->Release();
    stg->Release();
    bytes->Release();
}

}  // namespace

namespace {

// A compound file of a registered class is an object to make from its file; a file of a class
// this machine does not know, or no compound file, needs a server.
TEST_F(OleClasses, ACompoundFileOfARegisteredClassIsMadeIntoAnObject)
{
    struct Case {
        const char *clsid;  // none: a plain file
        bool made;
    };
    const Case cases[] = {{kChart, true}, {"{00000000-0000-0000-0000-0000000000AB}", false}, {nullptr, false}};
    for (const Case &c : cases) {
        const std::string file = folder.str() + "/object.ole";
        if (c.clsid) {
            IStorage *stg = nullptr;
            ASSERT_EQ(StgCreateDocfile(file.c_str(), 0x1012, 0, &stg), 0);
            ASSERT_EQ(WriteClassStg(stg, guid(c.clsid)), 0);
            stg->Commit(0);
            stg->Release();
        } else {
            std::ofstream(file) << "plain text";
        }
        ILockBytes *bytes = nullptr;
        ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, 1, &bytes), 0);
        IStorage *into = nullptr;
        ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, 0x1012, 0, &into), 0);
        void *object = nullptr;
        const HRESULT r = OleCreateFromFile(file.c_str(), into, &object);
        EXPECT_EQ(r >= 0, c.made) << (c.clsid ? c.clsid : "plain");
        if (c.made) {
            ASSERT_NE(object, nullptr);
            char type[64] = "";
            static_cast<IOleObject *>(object)->GetUserType(1, type, sizeof type);
            EXPECT_STREQ(type, "Quendal Chart");
            static_cast<IOleObject *>(object)->Release();
        } else {
            EXPECT_EQ(uint32_t(r), OLE_CO_E_APPNOTFOUND);
            EXPECT_EQ(object, nullptr);
        }
        into->Release();
        bytes->Release();
    }
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

}  // namespace

// An object's cache given the icon of its class: the icon aspect's presentation (a metafile,
// format 3) stands beside the content's as olefile reads them, and is replaced, not added, when
// given again; the loaded object draws and sizes each aspect from its own presentation, and the
// cache gives the icon back with its extent.
TEST_F(OleClasses, AnIconKeptInAnObjectsCacheIsDrawnForTheIconAspect)
{
    ILockBytes *bytes = nullptr;
    IStorage *stg = object_storage(kChart, &bytes);
    // The content: a green bitmap of 2 by 2 pixels, rows padded to 8 bytes.
    std::vector<uint8_t> pres;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            pres.push_back(uint8_t(v >> (8 * i)));
    };
    for (uint32_t v : {0xFFFFFFFFu, 8u, 4u, 1u, 0xFFFFFFFFu, 2u, 0u, 53u, 53u, 56u, 40u, 2u, 2u})
        word(v);
    word(1u | 24u << 16);
    for (uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u})
        word(v);
    for (int row = 0; row < 2; ++row)
        pres.insert(pres.end(), {0x40, 0xC0, 0x20, 0x40, 0xC0, 0x20, 0, 0});
    IStream *s = nullptr;
    ASSERT_EQ(stg->CreateStream("\x02OlePres000", 0x1012, &s), 0);
    uint32_t written = 0;
    s->Write(pres.data(), uint32_t(pres.size()), &written);
    s->Release();
    win_global *icon = win_ole_get_icon_of_class(guid(kChart));
    ASSERT_NE(icon, nullptr);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    win_metafile *mf = win_metafile_pict_read(static_cast<const uint8_t *>(win_global_lock(icon)),
                                              win_global_size(icon), &mode, &x_ext, &y_ext);
    win_global_unlock(icon);
    ASSERT_NE(mf, nullptr);
    win_metafile_delete(mf);
    EXPECT_EQ(OleStdSetIconInCache(stg, icon), 0);
    EXPECT_EQ(OleStdSetIconInCache(stg, icon), 0);
    EXPECT_LT(OleStdSetIconInCache(stg, nullptr), 0);
    ASSERT_EQ(stg->Commit(0), 0);
    HGLOBAL memory = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(bytes, &memory), 0);
    const std::string file = folder.str() + "/cached.ole";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(static_cast<const char *>(GlobalLock(memory)), std::streamsize(GlobalSize(memory)));
        GlobalUnlock(memory);
    }
    EXPECT_EQ(run_command("/usr/bin/python3 -c 'import olefile, struct, sys\n"
                          "f = olefile.OleFileIO(sys.argv[1])\n"
                          "for e in sorted(f.listdir()):\n"
                          "    p = f.openstream(e).read(); d = struct.unpack(\"<I\", p[8:12])[0]\n"
                          "    print(repr(e[0]), struct.unpack(\"<I\", p[4:8])[0], struct.unpack(\"<I\", p[8 + d:12 + d])[0])' " +
                          file + " | grep OlePres"),
              "'\\x02OlePres000' 8 1\n'\\x02OlePres001' 3 4\n");

    IOleObject *object = load(stg);
    ASSERT_NE(object, nullptr);
    int32_t width = 0, height = 0;
    EXPECT_EQ(object->GetExtent(4, &width, &height), 0);
    EXPECT_EQ(width, x_ext);
    EXPECT_EQ(height, y_ext);
    EXPECT_EQ(object->GetExtent(1, &width, &height), 0);
    EXPECT_EQ(width, 53);
    void *view = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IViewObject, &view), 0);
    // The pixels an aspect's drawing makes green, and those it draws at all.
    const auto drawn = [&](uint32_t aspect, bool green) {
        win_dc *dc = win_dc_create(60, 40);
        const uint32_t ground = win_dc_get_pixel(dc, 0, 0);
        static_cast<IViewObject *>(view)->Draw(aspect, dc, 0, 0, 60, 40);
        int n = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                n += green ? win_dc_get_pixel(dc, x, y) == 0x40C020 : win_dc_get_pixel(dc, x, y) != ground;
        win_dc_destroy(dc);
        return n;
    };
    EXPECT_EQ(drawn(1, true), 60 * 40);
    EXPECT_EQ(drawn(4, true), 0);
    EXPECT_GT(drawn(4, false), 100) << "the icon was not drawn";
    static_cast<IViewObject *>(view)->Release();
    object->Release();

    win_global *back = static_cast<win_global *>(OleStdGetIconFromCache(stg));
    ASSERT_NE(back, nullptr);
    int32_t x_back = 0, y_back = 0;
    mf = win_metafile_pict_read(static_cast<const uint8_t *>(win_global_lock(back)), win_global_size(back), &mode,
                                &x_back, &y_back);
    win_global_unlock(back);
    EXPECT_NE(mf, nullptr);
    win_metafile_delete(mf);
    EXPECT_EQ(x_back, x_ext);
    EXPECT_EQ(y_back, y_ext);
    OleUIMetafilePictIconFree(back);
    OleUIMetafilePictIconFree(icon);
    stg->Release();
    bytes->Release();
}
