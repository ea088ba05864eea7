// The container view: creation defaults, attributes and their read-back, error texts, the
// pop-up menu's entries, tenants made by paste and drop, clipboard formats and the
// enumerator, and the faults the container mends (storage under a tenant, a failed creation,
// a save during a notification).
#include "kestrum_fixture.h"
#include "win_icon.h"

namespace kt {
namespace {

TEST_F(Container, EmptyAttributeRecordGivesTheDefaults)
{
    ui_view *v = view();
    uidc_attrs a{};
    // Bit 0x1, the storage, is left out of the mask; the other tests that hand a storage over or
    // read it back use that bit.
    a.mask = 0x7FFE;
    ASSERT_EQ(uidcg(cx, v, &a), 0);
    EXPECT_EQ(a.activationstyle, 2);
    EXPECT_EQ(a.resizestyle, 1);
    EXPECT_EQ(a.tenanttypes, 15);
    EXPECT_EQ(a.showpopup, 1);
    ASSERT_EQ(a.mitemcnt, 10);
    const int16_t ids[10] = {10001, 10002, 10003, 10004, 0, 10006, 10007, 0, 10005, 10008};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(a.mitemarr[i].id, ids[i]) << i;
        // Both sides are compared as truth values, so a separator (type 2) must have id 0 and an
        // entry with an id must not be one. The default order also puts 10005 after 10007, not in
        // numeric place.
        EXPECT_EQ(a.mitemarr[i].type == 2, ids[i] == 0) << i;
    }
    EXPECT_EQ(a.deactivationstyle, 1);
    EXPECT_EQ(a.inplacestyle, 3);
    EXPECT_EQ(a.aspect, 1);
    uidcf(cx, &a);
    ui_view_attrs size{};
    size.mask = 0x10;
    ASSERT_EQ(uivwg(cx, v, &size), 0);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 100);
    // The request is left zeroed, with no size proposed, and the answer is then the view's own
    // size: width in answer[0], height in answer[1].
    ui_size_request query{};
    ASSERT_EQ(uivwgr(cx, v, &query), 0);
    EXPECT_EQ(query.answer[0], 100);
    EXPECT_EQ(query.answer[1], 100);
}

TEST_F(Container, TextAlignmentGoesOutAndComesBack)
{
    ui_view *v = view();
    // Pairs of the value set and the value read back. 0, 1, 2, 5 and 8 return unchanged, while 3
    // comes back as 1 and 4 as 2 in a view with the default reading order.
    const std::pair<int16_t, int16_t> table[] = {{8, 8}, {1, 1}, {2, 2}, {0, 0}, {5, 5}, {3, 1}, {4, 2}};
    for (auto [in, out] : table) {
        uidc_attrs a{};
        a.mask = 0x10000;
        a.textalign = in;
        ASSERT_EQ(uidcs(cx, v, &a), 0) << in;
        // Overwritten before the read, so the value just set cannot pass for the answer.
        a.textalign = -1;
        ASSERT_EQ(uidcg(cx, v, &a), 0);
        EXPECT_EQ(a.textalign, out) << in;
    }
    // Alignment 6 is refused with 17, and designmode, whose mask bit is the higher one, is not
    // applied after it. A refused storage behaves differently: there the other fields are still
    // applied.
    uidc_attrs bad{};
    bad.mask = 0x10000 | 0x20000;
    bad.textalign = 6;
    bad.designmode = 1;
    EXPECT_EQ(uidcs(cx, v, &bad), 17);
    uidc_attrs mode{};
    mode.mask = 0x20000;
    uidcg(cx, v, &mode);
    EXPECT_EQ(mode.designmode, 0) << "the fields after a bad alignment stay unapplied";
}

// An application whose user reads right to left (Hebrew).
class RightToLeft : public Container {
protected:
    // The language must be in the environment before the base SetUp runs, since the application is
    // started there.
    void SetUp() override
    {
        setenv("WIN_USER_LANGUAGE", "13", 1);
        Container::SetUp();
    }
    // Removed again so that tests run later in the same process do not inherit the language.
    void TearDown() override
    {
        Container::TearDown();
        unsetenv("WIN_USER_LANGUAGE");
    }
};

TEST_F(RightToLeft, ViewReadsStartAsStart)
{
    // The top bit of mask goes with mask2, where bit 0x2 stands for reading_order. Together with
    // the user's language this makes alignment 3 read back as 3, where the default view gives 1.
    ui_view_attrs g{};
    g.mask = 0x80000000u;
    g.mask2 = 0x2;
    g.reading_order = 2;
    uidc_attrs a{};
    a.mask = 0x10000;
    a.textalign = 3;
    // The view is made with uidcc directly because it needs view attributes of its own; it is then
    // added to the fixture's list by hand.
    ui_view *v = uidcc(cx, uiwnzContentView(window), &g, &a);
    ASSERT_NE(v, nullptr);
    views.push_back(v);
    a.textalign = -1;
    ASSERT_EQ(uidcg(cx, v, &a), 0);
    EXPECT_EQ(a.textalign, 3);
}

TEST_F(Container, ResultCodesMapToStatusesWithTexts)
{
    // The sign of a code does not settle its status: 0x00040180 is a success code and still maps
    // to 117, while 0x00000001, S_FALSE, maps to 0.
    const std::pair<uint32_t, int> table[] = {
        {0x80040152, 108}, {0x80004005, 1}, {0x00040180, 117}, {0x8007000E, 12}, {0x80030002, 112}, {0x00000001, 0},
    };
    for (auto [code, status] : table) EXPECT_EQ(kestrum_map_result(HRESULT(code)), status) << std::hex << code;
    uidc_error_text text{};
    ASSERT_EQ(uidcem(cx, 4352, &text), 0);
    EXPECT_STREQ(text.text, "Class of the OLE object is not one of the valid classes for this container.");
    // A length of -1 means that the text ends at its terminating null, as with the strings the
    // tests pass in.
    EXPECT_EQ(text.length, -1);
    ASSERT_EQ(uidcem(cx, 4353, &text), 0);
    EXPECT_STREQ(text.text, "The type of the tenant is not one of the valid types for this container.");
    ASSERT_EQ(uidcem(cx, 4357, &text), 0);
    EXPECT_STREQ(text.text, "The server DLL  could not be found.");
    // Codes without a text of the container's own answer 1: 4369 lies past the ones read above,
    // and 12 is a general status.
    EXPECT_EQ(uidcem(cx, 4369, &text), 1);
    EXPECT_EQ(uidcem(cx, 12, &text), 1);
}

TEST_F(Container, MenuItemsTakeTheirMissingFields)
{
    // The first number of each item is its mask: 0x1 gives the type, 0x2 the id. The first item
    // gives neither, the second an id alone, the third both.
    uidc_menu_item items[3] = {{0, 0, 0, 0, 0}, {0x2, 0, 10002, 0, 0}, {0x3, 1, 10005, 0, 0}};
    uidc_attrs a{};
    a.mask = 0x20;
    a.mitemcnt = 3;
    a.mitemarr = items;
    ui_view *v = view(&a);
    kestrum_container *c = container(v);
    ASSERT_EQ(c->commands.size(), 3u);
    // An id without a type does not choose the command: the second item names 10002 and still gets
    // code 9, as the empty one does. With type 1 and id 10005 the third gets code 5.
    EXPECT_EQ(c->commands[0].code, 9);
    EXPECT_EQ(c->commands[1].code, 9);
    EXPECT_EQ(c->commands[2].code, 5);
    EXPECT_EQ(c->commands[2].state, 0);
    uidc_menu_item got{0xF, -1, -1, -1, -1};
    ASSERT_EQ(uidcmig(cx, v, 10005, &got), 0);
    EXPECT_EQ(got.type, 1);
    EXPECT_EQ(got.enabled, 1);
    EXPECT_EQ(got.hidden, 0);
    // Filled with sevens to show that a lookup of an id the menu does not hold returns 1 and
    // leaves the record as it was.
    uidc_menu_item untouched{0xF, 7, 7, 7, 7};
    EXPECT_EQ(uidcmig(cx, v, 10003, &untouched), 1);
    EXPECT_EQ(untouched.type, 7);
    // Mask 0x4 applies one field; the zeros in the others are ignored, so the entry keeps its type
    // and id, and its state goes from 0 to 2.
    uidc_menu_item hide{0x4, 0, 0, 1, 0};
    ASSERT_EQ(uidcmis(cx, v, 10005, &hide), 0);
    EXPECT_EQ(c->commands[2].state, 2);
}

// Appends the event's code, word[0], to the vector passed as data, in order of arrival. The vector
// must outlive the view, because events may still come while the view is destroyed.
int count_events(ut_context *, ui_event *event, void *data)
{
    auto *seen = static_cast<std::vector<uint32_t> *>(data);
    seen->push_back(uint32_t(event->word[0]));
    return 0;
}

TEST_F(Container, PasteOfAnotherProgramsBitmapMakesAStaticTenantInFormat2)
{
    std::vector<uint32_t> events;
    ui_view *v = view(nullptr, count_events, &events, 24, 16);
    put_on_clipboard(picture(24, 16));
    kestrum_container *c = container(v);
    // The clipboard has to be filled before this question, which is answered from what it holds at
    // that moment.
    EXPECT_EQ(kestrum_can_paste(c), 1);
    ASSERT_EQ(kestrum_paste(c), 0);
    ASSERT_NE(c->tenant, nullptr);
    EXPECT_EQ(c->tenant->kind, TENANT_STATIC);
    EXPECT_EQ(c->tenant->format.format, 2);
    EXPECT_EQ(c->tenant->width, 24);
    EXPECT_NE(std::find(events.begin(), events.end(), 4209u), events.end());
    uidc_tenant *handle = nullptr;
    uidcgt(cx, v, &handle);
    ASSERT_NE(handle, nullptr);
    // The beep counter runs on across calls, so the test compares it with the value before the
    // verb instead of with a fixed number.
    const int beeps = win_beep_count();
    // A static tenant has no server to run a verb. The call returns 116 with UIDC_RAISE added,
    // beeps once and reports event 4223 to the view.
    const int status = uidctdv(cx, handle, 0);
    EXPECT_EQ(status, 116 + UIDC_RAISE);
    EXPECT_EQ(win_beep_count(), beeps + 1);
    EXPECT_NE(std::find(events.begin(), events.end(), 4223u), events.end());
    // Destroyed here and not left to the fixture, whose teardown runs after the local events
    // vector is gone.
    destroy(v);
}

// The formats a copy of the view's tenant offers, in order.
std::vector<uint16_t> offered_formats(uint32_t *fetched_of_five = nullptr, HRESULT *next_result = nullptr)
{
    // Reads the clipboard's enumerator to its end and then tests the enumerator itself. The
    // results of the first Next are stored before n is used again below.
    IDataObject *data = nullptr;
    EXPECT_EQ(win_ole_get_clipboard(&data), S_OK);
    IEnumFORMATETC *e = nullptr;
    std::vector<uint16_t> out;
    if (data->EnumFormatEtc(DATADIR_GET, &e) == S_OK) {
        FORMATETC f[8];
        uint32_t n = 0;
        // Five are asked for, so an offer of three gives n = 3 and S_FALSE. An offer of more than
        // five would be cut short here and then caught by the Next after the Skip.
        const HRESULT h = e->Next(5, f, &n);
        for (uint32_t i = 0; i < n; ++i) out.push_back(f[i].cfFormat);
        if (fetched_of_five) *fetched_of_five = n;
        if (next_result) *next_result = h;
        // After a Reset, skipping as many formats as were fetched lands exactly on the end: the
        // Skip succeeds, and one more Next or Skip gives S_FALSE.
        e->Reset();
        EXPECT_EQ(e->Skip(uint32_t(out.size())), S_OK);
        EXPECT_EQ(e->Next(1, f, &n), S_FALSE);
        EXPECT_EQ(e->Skip(1), S_FALSE);
        e->Release();
    }
    data->Release();
    return out;
}

TEST_F(Container, CopyOffersTheFormatsOfEachKindInOrder)
{
    ui_view *v = view();
    kestrum_container *c = container(v);
    CLSID clsid = sketch_class;
    tenant_format none;
    // Type 4 with a class and no data makes a new embedded object, so this copy has a server's
    // object behind it and not just a picture.
    ASSERT_EQ(kestrum_make_tenant(c, 4, &clsid, none, nullptr, 0), 0);
    ASSERT_EQ(kestrum_tenant_kind(c->tenant), TENANT_EMBEDDED);
    ASSERT_EQ(kestrum_copy(c), 0);
    uint32_t fetched = 0;
    HRESULT next = S_OK;
    const uint16_t embedded = kestrum_format("Embedded Object"), descriptor = kestrum_format("Object Descriptor");
    EXPECT_EQ(offered_formats(&fetched, &next), (std::vector<uint16_t>{embedded, descriptor, CF_METAFILEPICT}));
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(next, S_FALSE);

    // The embedded object pasted into a second view is an object of the class again.
    ui_view *w = view();
    // The clipboard still holds the copy made from the first view, so this paste goes through the
    // "Embedded Object" format that comes first in it.
    ASSERT_EQ(kestrum_paste(container(w)), 0);
    ASSERT_NE(container(w)->tenant, nullptr);
    CLSID pasted{};
    container(w)->tenant->ole->GetUserClassID(&pasted);
    EXPECT_TRUE(pasted == sketch_class);

    // Replaces the embedded copy on the clipboard. The static tenant made from this bitmap offers
    // a metafile picture and nothing else when it is copied in turn.
    put_on_clipboard(picture(4, 4));
    ui_view *s = view();
    ASSERT_EQ(kestrum_paste(container(s)), 0);
    ASSERT_EQ(kestrum_copy(container(s)), 0);
    EXPECT_EQ(offered_formats(), (std::vector<uint16_t>{CF_METAFILEPICT}));
}

TEST_F(Container, DropsMakeEmbeddedAndLinkedTenantsAndALinkSourceOnlyPastesSpecial)
{
    ui_view *v = view();
    kestrum_container *c = container(v);
    // An "Embedded Object" as a drag would carry it: a storage holding a sketch.
    IStorage *carried = nullptr;
    // With no path given the storage is a scratch one; it has to be writable because the sketch is
    // created in it and saved to it.
    ASSERT_EQ(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &carried), S_OK);
    IUnknown *object = nullptr;
    ASSERT_EQ(win_ole_create(sketch_class, carried, &object), S_OK);
    IPersistStorage *persist = nullptr;
    object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist));
    ASSERT_EQ(win_ole_save(persist, carried, 1), S_OK);
    persist->Release();
    object->Release();
    auto *offer = new Offer;
    offer->add(kestrum_format("Embedded Object"), TYMED_ISTORAGE, carried);
    // The test drops its own references once the offer has been given the storage; from here the
    // offer keeps it alive until it is released itself.
    carried->Release();
    // The format must name the same clipboard format and medium as the offer's entry, or the offer
    // has nothing to hand over for it.
    tenant_format dropped{kestrum_format("Embedded Object"), 0, 1, -1, TYMED_ISTORAGE};
    ASSERT_EQ(kestrum_make_from_data(c, offer, dropped, 36, 1), 0);
    EXPECT_EQ(c->tenant->kind, TENANT_EMBEDDED);
    offer->Release();

    // A "Link Source" as a stream holding the source's class and name.
    IStorage *scratch = nullptr;
    IStream *source = nullptr;
    ASSERT_EQ(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &scratch), S_OK);
    ASSERT_EQ(scratch->CreateStream("Link", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &source), S_OK);
    const std::vector<uint8_t> named = win_ole_link_source(sketch_link_class, "/tmp/a.sk!1");
    source->Write(named.data(), uint32_t(named.size()), nullptr);
    scratch->Release();
    auto *link = new Offer;
    link->add(kestrum_format("Link Source"), TYMED_ISTREAM, source);
    source->Release();
    // The medium field is a set of bits, so this accepts a stream or a global block; the offer
    // holds the stream.
    tenant_format linked{kestrum_format("Link Source"), 0, 1, -1, TYMED_ISTREAM | TYMED_HGLOBAL};
    // The container still holds the embedded tenant made above, and the link takes its place.
    ASSERT_EQ(kestrum_make_from_data(c, link, linked, 34, 1), 0);
    EXPECT_EQ(c->tenant->kind, TENANT_LINK);

    // A clipboard holding only that link source: Paste leaves the view alone, Paste Special
    // (its link entry chosen) links.
    ASSERT_EQ(win_ole_set_clipboard(link), S_OK);
    link->Release();
    ui_view *w = view();
    // Paste returns 0 though it makes nothing, so the status alone does not tell whether there is
    // a tenant; the pointer has to be looked at.
    ASSERT_EQ(kestrum_paste(container(w)), 0);
    EXPECT_EQ(container(w)->tenant, nullptr);
    ASSERT_EQ(uidccps(cx, w), 0) << "no answer queued: the dialog is cancelled";
    EXPECT_EQ(container(w)->tenant, nullptr);
    // The answer must be queued before the dialog opens, since a dialog that finds none counts as
    // cancelled, as in the call above.
    win_script_dialog_text("4");
    ASSERT_EQ(uidccps(cx, w), 0);
    ASSERT_NE(container(w)->tenant, nullptr);
    EXPECT_EQ(container(w)->tenant->kind, TENANT_LINK);
    ASSERT_EQ(kestrum_copy(container(w)), 0);
    // A link puts the picture first and its two link formats after it, whereas an embedded object
    // puts the picture last.
    EXPECT_EQ(offered_formats(), (std::vector<uint16_t>{CF_METAFILEPICT, kestrum_format("Link Source"),
                                                        kestrum_format("Link Source Descriptor")}));
}

TEST_F(Container, StorageUnderATenantIsRefusedAndAFailedCreationKeepsTheTenant)
{
    IStorage *first = nullptr, *second = nullptr;
    ASSERT_EQ(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &first), S_OK);
    ASSERT_EQ(win_stg_create_docfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &second), S_OK);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = first;
    ui_view *v = view(&a);
    put_on_clipboard(picture(8, 8));
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    // Kept to compare by address later: the tenant must be the very same object, not an equal one
    // made anew.
    kestrum_tenant *held = container(v)->tenant;
    a.storage = second;
    a.mask = 0x1 | 0x2;
    a.activationstyle = 3;
    // The storage cannot be exchanged while a tenant lives in it. The call reports that, yet goes
    // on to the activation style in the same record.
    EXPECT_NE(uidcs(cx, v, &a), 0);
    EXPECT_EQ(container(v)->activationstyle, 3) << "the other fields still apply";
    uidc_attrs got{};
    got.mask = 0x1;
    uidcg(cx, v, &got);
    EXPECT_EQ(got.storage, first);
    // Gives back what the read handed out, here the storage.
    uidcf(cx, &got);

    // A class that is not registered cannot be made; the picture stays.
    uidc_tenant_attrs t{};
    t.mask = 0x1 | 0x4;
    t.tenanttype = 4;
    t.classname = ui_string{const_cast<char *>("{00000000-0000-0000-0000-0000000000AB}"), -1, 0};
    uidc_tenant *handle = nullptr;
    // The new object has to be made before the old one is let go; otherwise a failed creation,
    // here 110 with UIDC_RAISE added, would leave the view empty.
    EXPECT_EQ(uidctc(cx, v, &t, &handle), 110 + UIDC_RAISE);
    EXPECT_EQ(container(v)->tenant, held);
    first->Release();
    second->Release();
}

TEST_F(Container, TenantCallsWithoutASourceMakeNothing)
{
    uidc_attrs a{};
    a.mask = 0x8;
    // Type 2 allows links alone, so a class name, which would make an embedded object, leads to no
    // tenant. The call still returns 0.
    a.tenanttypes = 2;
    ui_view *v = view(&a);
    // A value that is not null and is never followed, so that a null afterwards shows that the
    // call wrote it.
    uidc_tenant *handle = reinterpret_cast<uidc_tenant *>(1);
    uidc_tenant_attrs t{};
    t.mask = 0x4;
    t.classname = ui_string{const_cast<char *>("Quendal.Sketch"), -1, 0};
    EXPECT_EQ(uidctc(cx, v, &t, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    ui_view *w = view();
    uidc_tenant_attrs only{};
    only.mask = 0x1;
    only.tenanttype = 4;
    // Type 4 without a class is an error, 1, while type 1 without a source returns 0 and makes
    // nothing.
    EXPECT_EQ(uidctc(cx, w, &only, &handle), 1);
    only.tenanttype = 1;
    EXPECT_EQ(uidctc(cx, w, &only, &handle), 0);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Container, SaveDuringANotificationCommitsNothing)
{
    const std::string path = folder.file("during.stg");
    IStorage *root = nullptr;
    // In transacted mode changes reach the file at a commit, not before, so reading the file from
    // outside shows whether one took place.
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                     &root),
              S_OK);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *v = view(&a);
    put_on_clipboard(picture(8, 8));
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    // Set by hand to stand for a server's notification in progress; it must be cleared again
    // before the save that is meant to succeed.
    container(v)->tenant->in_notification = true;
    EXPECT_EQ(uidccom(cx, v), 1);
    container(v)->tenant->in_notification = false;
    // Another process opens the file by its path and so sees the committed contents, not those
    // pending in the root storage held here.
    EXPECT_EQ(run_command("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                          "print(o.exists('Tenant Info'))\" " + path),
              "False\n");
    ASSERT_EQ(uidccom(cx, v), 0);
    // After the save uidcid answers 0; for a view that has just taken over a tenant it answers 1,
    // as the test of moving tenants shows.
    EXPECT_EQ(uidcid(cx, v), 0);
    EXPECT_EQ(run_command("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                          "print(o.exists('Tenant Info'))\" " + path),
              "True\n");
    root->Release();
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// The entries of the last pop-up menu shown: text and whether it was greyed.
std::vector<std::pair<std::string, bool>> last_menu()
{
    // If no menu has been shown, menu stays null, the loop does not run and the list is empty.
    // Separators are left out, so positions here are not the menu's own.
    win_menu *menu = nullptr;
    win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr);
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; menu && i < win_menu_count(menu); ++i) {
        uint32_t flags = 0;
        const char *text = nullptr;
        win_menu_entry(menu, i, &flags, nullptr, nullptr, &text);
        if (!(flags & WIN_MF_SEPARATOR)) out.push_back({text ? text : "", (flags & WIN_MF_GRAYED) != 0});
    }
    return out;
}

// The command the last pop-up gave the entry of a text.
uint32_t command_of(const std::string &wanted)
{
    // The ids are taken from the last menu shown, so a menu must have been opened before this is
    // called. 0 means no entry has the text, and it is also the scripted answer that chooses
    // nothing.
    win_menu *menu = nullptr;
    win_menu_last_popup(&menu, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; menu && i < win_menu_count(menu); ++i) {
        uint32_t id = 0;
        const char *text = nullptr;
        win_menu_entry(menu, i, nullptr, &id, nullptr, &text);
        if (text && wanted == text) return id;
    }
    return 0;
}

TEST_F(Container, PopUpGreysWhatNeedsATenantAndItsPasteMakesOne)
{
    ui_view *v = view(nullptr, nullptr, nullptr, 24, 16);
    put_on_clipboard(picture(24, 16));
    // The answer is scripted before the menu opens; 0 closes it without a choice, which leaves the
    // entries to be read.
    win_menu_script_popup(0);
    ASSERT_EQ(uidcmpu(cx, v, v, 5, 5), 0);
    pump();
    // Eight texts remain of the ten default items, two being separators. Paste, Paste Special and
    // Insert Object need no tenant, and the picture on the clipboard keeps the first two
    // available.
    const std::vector<std::pair<std::string, bool>> empty = {
        {"Cut", true}, {"Copy", true}, {"Paste", false}, {"Paste Special...", false}, {"Delete Object", true},
        {"Links...", true}, {"Insert Object...", false}, {"Object", true}};
    EXPECT_EQ(last_menu(), empty);
    win_menu_script_popup(command_of("Paste"));
    ASSERT_EQ(uidcmpu(cx, v, v, 5, 5), 0);
    // The chosen command is carried out when events are handled, so the tenant is looked for after
    // pump.
    pump();
    ASSERT_NE(container(v)->tenant, nullptr);
    EXPECT_EQ(container(v)->tenant->kind, TENANT_STATIC);
    // The menu is shown once more without a choice, so that Cut's command is read from the menu as
    // it is with a tenant present.
    win_menu_script_popup(0);
    ASSERT_EQ(uidcmpu(cx, v, v, 5, 5), 0);
    win_menu_script_popup(command_of("Cut"));
    ASSERT_EQ(uidcmpu(cx, v, v, 5, 5), 0);
    pump();
    EXPECT_EQ(container(v)->tenant, nullptr) << "Cut takes the tenant away";
    // Cut copies before it removes: the picture can still be had from the clipboard after the view
    // is empty.
    EXPECT_EQ(offered_formats(), (std::vector<uint16_t>{CF_METAFILEPICT}));
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(Container, ATenantMovesBetweenViewsAndAnswersForItsVerbsAndExtent)
{
    std::vector<uint32_t> first_events, second_events;
    ui_view *a = view(nullptr, count_events, &first_events);
    ui_view *b = view(nullptr, count_events, &second_events);
    // Mask 0x4 gives the class, here as identifier text in braces instead of a name, and 0x800
    // gives the width and height.
    uidc_tenant_attrs t{};
    t.mask = 0x4 | 0x800;
    t.classname = ui_string{const_cast<char *>("{5A1E7C40-1D2B-4C3A-9E01-223344556677}"), -1, 0};
    t.wd = 200;
    t.ht = 100;
    uidc_tenant *h = nullptr;
    ASSERT_EQ(uidctc(cx, a, &t, &h), 0);
    ASSERT_NE(h, nullptr);
    int32_t w = 0, hh = 0;
    // The object keeps its extent in units of its own, so the ratio is compared here; the 200 and
    // 100 themselves are read back through uidctg below.
    container(a)->tenant->ole->GetExtent(1, &w, &hh);
    EXPECT_EQ(w, 2 * hh) << "the extent given is twice as wide as high";
    uidc_tenant_attrs got{};
    got.mask = 0x800 | 0x200;
    ASSERT_EQ(uidctg(cx, h, &got), 0);
    EXPECT_EQ(got.wd, 200);
    EXPECT_EQ(got.ht, 100);
    ASSERT_EQ(got.verbcnt, 2);
    uidctf(cx, &got);

    // The numbers are asked for as 1, 0, but the names do not follow that order: Edit comes first
    // because the object lists it first.
    const int32_t wanted[2] = {1, 0};
    ui_string names[2] = {};
    ASSERT_EQ(uidctgv(cx, h, 2, wanted, names), 0);
    EXPECT_EQ(std::string(names[0].text, names[0].length), "Edit") << "the object's order";
    EXPECT_EQ(std::string(names[1].text, names[1].length), "Open");
    uizutStringFreeClient(cx, &names[0]);
    uizutStringFreeClient(cx, &names[1]);

    // Detaching empties the first view and sends it event 4217, but the handle and its object live
    // on and can be attached elsewhere.
    ASSERT_EQ(uidctdc(cx, h), 0);
    EXPECT_EQ(container(a)->tenant, nullptr);
    EXPECT_NE(std::find(first_events.begin(), first_events.end(), 4217u), first_events.end());
    // Preset to a value that is not null, so that the null for a detached tenant must have come
    // from the call.
    ui_view *holder = reinterpret_cast<ui_view *>(1);
    uidctgc(cx, h, &holder);
    EXPECT_EQ(holder, nullptr);
    // The same handle now belongs to the second view, which gets event 4216 and gives this handle
    // back when asked for its tenant.
    ASSERT_EQ(uidctac(cx, h, b), 0);
    uidctgc(cx, h, &holder);
    EXPECT_EQ(holder, b);
    EXPECT_NE(std::find(second_events.begin(), second_events.end(), 4216u), second_events.end());
    uidc_tenant *held = nullptr;
    uidcgt(cx, b, &held);
    EXPECT_EQ(held, h);
    EXPECT_EQ(uidcid(cx, b), 1);

    uat_object *automation = nullptr;
    EXPECT_EQ(uidctga(cx, h, &automation), 1) << "a sketch has no dispatch interface";
    EXPECT_EQ(uidctab(cx, h), 1);
    IUnknown *object = nullptr;
    ASSERT_EQ(uidctgu(cx, h, &object), 0);
    ASSERT_NE(object, nullptr);
    // The call hands out a reference of the caller's own, which is dropped before the tenant is
    // destroyed.
    object->Release();
    // Destroying a tenant that is still attached also empties its view; the handle must not be
    // used after this.
    EXPECT_EQ(uidctd(cx, h), 0);
    EXPECT_EQ(container(b)->tenant, nullptr);
    // Both views go before the event vectors declared at the top, which their callbacks write to.
    destroy(a);
    destroy(b);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(Container, GroupsKeepTheirMembersInOrder)
{
    kestrum_group *empty = nullptr;
    // With an empty mask no field is read, and the group starts with no window, no members and a
    // title of length 0.
    uidc_group_attrs none{};
    ASSERT_EQ(uidcpc(cx, &none, &empty), 0);
    uidc_group_attrs read{};
    read.mask = 0x7;
    ASSERT_EQ(uidcpg(cx, empty, &read), 0);
    EXPECT_EQ(read.window, nullptr);
    EXPECT_EQ(read.itemcnt, 0);
    EXPECT_EQ(read.updatetitle.length, 0);
    uidcpf(cx, &read);
    // Both calls answer 1 for a group without members. A group with members but no links answers 0
    // to the first of them further down.
    EXPECT_EQ(uidcpul(cx, empty), 1);
    EXPECT_EQ(uidcpel(cx, empty), 1);
    uidcpd(cx, empty);

    ui_view *a = view(), *b = view(), *c = view();
    ui_view *members[3] = {a, b, c};
    uidc_group_attrs set{};
    set.mask = 0x1 | 0x2 | 0x4;
    set.window = window;
    set.itemcnt = 3;
    set.itemarr = members;
    set.updatetitle = ui_string{const_cast<char *>("Links of the sheet"), -1, 0};
    kestrum_group *g = nullptr;
    ASSERT_EQ(uidcpc(cx, &set, &g), 0);
    // A view may be in a group more than once: adding a again puts it at the end, so the order is
    // a, b, c, a and the count 4.
    ASSERT_EQ(uidcpai(cx, g, a), 0);
    read.mask = 0x6;
    ASSERT_EQ(uidcpg(cx, g, &read), 0);
    ASSERT_EQ(read.itemcnt, 4);
    EXPECT_EQ(read.itemarr[0], a);
    EXPECT_EQ(read.itemarr[2], c);
    EXPECT_EQ(read.itemarr[3], a);
    EXPECT_EQ(std::string(read.updatetitle.text, read.updatetitle.length), "Links of the sheet");
    // The record is used again for the next read, so what it holds is freed first; otherwise the
    // array would be lost.
    uidcpf(cx, &read);
    // One occurrence goes, the first: a, b, c, a becomes b, c, a.
    ASSERT_EQ(uidcpri(cx, g, a), 0);
    read.mask = 0x2;
    uidcpg(cx, g, &read);
    EXPECT_EQ(read.itemcnt, 3);
    EXPECT_EQ(read.itemarr[0], b);
    uidcpf(cx, &read);
    EXPECT_EQ(uidcpul(cx, g), 0) << "no member holds a link";
    // The setting is passed to the views that are members now. It is not remembered for later
    // ones: the view added afterwards stays at 0.
    ASSERT_EQ(uidcpst(cx, g, 1), 0);
    EXPECT_EQ(container(b)->showtenanttype, 1);
    ui_view *later = view();
    uidcpai(cx, g, later);
    EXPECT_EQ(container(later)->showtenanttype, 0);
    // Destroying the view takes it out of the group, so the count falls from 4 back to 3 and the
    // group is not left pointing to a dead view.
    destroy(later);
    read.mask = 0x2;
    uidcpg(cx, g, &read);
    EXPECT_EQ(read.itemcnt, 3) << "a view that went left its group";
    uidcpf(cx, &read);
    uidcpd(cx, g);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(Container, InsertObjectAnswersAndFileMonikers)
{
    ui_view *v = view();
    // Cancelling is not an error, so the status is 0 and the missing tenant is what tells it from
    // a choice.
    EXPECT_EQ(uidcit(cx, v), 0) << "cancelled";
    EXPECT_EQ(container(v)->tenant, nullptr);
    win_script_dialog_text("new Quendal.Sketch");
    ASSERT_EQ(uidcit(cx, v), 0);
    ASSERT_NE(container(v)->tenant, nullptr);
    EXPECT_EQ(container(v)->tenant->kind, TENANT_EMBEDDED);

    // A file holding a sketch: embedded from it, and linked to it by a moniker with an item.
    const std::string path = folder.file("drawing.sk");
    IStorage *file = nullptr;
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &file), S_OK);
    IUnknown *object = nullptr;
    ASSERT_EQ(win_ole_create(sketch_link_class, file, &object), S_OK);
    IPersistStorage *persist = nullptr;
    object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist));
    // Writes the object into the file's storage so that the dialog's "file" answer below has
    // something to open.
    win_ole_save(persist, file, 1);
    persist->Release();
    object->Release();
    // The file was opened for exclusive use, so it has to be released before the container can
    // open it.
    file->Release();
    win_script_dialog_text(("file " + path).c_str());
    ASSERT_EQ(uidcit(cx, v), 0);
    uidc_tenant *h = nullptr;
    uidcgt(cx, v, &h);
    uidc_tenant_attrs got{};
    got.mask = 0x8;
    ASSERT_EQ(uidctg(cx, h, &got), 0);
    EXPECT_EQ(std::string(got.filename.text, got.filename.length), path);
    uidctf(cx, &got);

    IUnknown *moniker = nullptr;
    // The name borrows path's characters, so path must stay alive and unchanged while it is used.
    const ui_string name{const_cast<char *>(path.c_str()), -1, 0}, item{const_cast<char *>("sheet1"), -1, 0};
    // With an item the result joins file and item: it shows as the path, "!" and "sheet1", and its
    // kind is 3. Without one, further down, the kind is 1.
    ASSERT_EQ(uidclfc(cx, &name, &item, &moniker), 0);
    IMoniker *m = nullptr;
    ASSERT_EQ(moniker->QueryInterface(IID_IMoniker, reinterpret_cast<void **>(&m)), S_OK);
    std::string shown;
    m->GetDisplayName(&shown);
    EXPECT_EQ(shown, path + "!sheet1");
    EXPECT_EQ(m->Kind(), 3u);
    m->Release();
    uidc_tenant_attrs link{};
    // Mask 0x10 gives the moniker as the source, and type 2 asks for a link to it.
    link.mask = 0x1 | 0x10;
    link.tenanttype = 2;
    link.moniker = moniker;
    ASSERT_EQ(uidctc(cx, v, &link, &h), 0);
    EXPECT_EQ(container(v)->tenant->kind, TENANT_LINK);
    // The test's reference is dropped once the link is made, before the variable is used for the
    // next moniker.
    moniker->Release();
    ASSERT_EQ(uidclfc(cx, &name, nullptr, &moniker), 0);
    moniker->QueryInterface(IID_IMoniker, reinterpret_cast<void **>(&m));
    EXPECT_EQ(m->Kind(), 1u);
    m->Release();
    moniker->Release();
    const ui_string none{const_cast<char *>(""), -1, 0};
    EXPECT_EQ(uidclfc(cx, &none, nullptr, &moniker), 1);

    uidc_tenant_attrs choice{};
    int32_t word = 7;
    // This call fills in a record for a later creation and makes no tenant itself. On a cancel it
    // returns 0 and does not touch the word, so the 7 stays.
    EXPECT_EQ(uidcwit(cx, window, nullptr, &choice, &word), 0);
    EXPECT_EQ(word, 7) << "cancelled leaves the word";
    uidc_attrs links_only{};
    links_only.mask = 0x8;
    // With links alone allowed, the same "file" answer that embedded above now gives type 2. The
    // mask 0x9 is 0x1 for the type and 0x8 for the file name.
    links_only.tenanttypes = 2;
    win_script_dialog_text(("file " + path).c_str());
    ASSERT_EQ(uidcwit(cx, window, &links_only, &choice, &word), 0);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(choice.mask, 0x9u);
    EXPECT_EQ(choice.tenanttype, 2);
    uidctf(cx, &choice);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

TEST_F(Container, TheViewPaintsItsBackgroundTheTenantAndItsKindBorder)
{
    ui_colour teal{};
    // Components have 16 bits, of which the raster shows 8: 0x8080 becomes 0x80. Pixels hold blue,
    // green, red from the top, so this teal is read back as 0x808000.
    teal.mask = UICLA_RGB;
    teal.red = 0x0000;
    teal.green = 0x8080;
    teal.blue = 0x8080;
    int32_t index = 0;
    ASSERT_EQ(uicoad(cx, uiwngp(cx, window), &teal, &index), 0);
    ui_view_attrs g{};
    // 0x4 gives the position, 0x10 the size and 0x8000 the background. At 30 by 20 the view is
    // larger than the 8 by 6 picture, which leaves background to look at.
    g.mask = 0x4 | 0x10 | 0x8000;
    g.x = 4;
    g.y = 6;
    g.width = 30;
    g.height = 20;
    g.background = index;
    uidc_attrs a{};
    a.mask = 0x100;
    a.showtenanttype = 1;
    ui_view *v = uidcc(cx, uiwnzContentView(window), &g, &a);
    ASSERT_NE(v, nullptr);
    views.push_back(v);
    // The view is mapped and its window shown before anything is read, because the checks look at
    // the window's raster.
    uivwmp(cx, v);
    uiwnsh(cx, window);
    put_on_clipboard(picture(8, 6));
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    // This asks for a paint; pump is what carries it out, so the pixels are read after it.
    uivwad(cx, v, nullptr);
    pump();
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, v, &origin, &screen);
    auto *system = static_cast<win_window *>(ui0mgwh(cx, window));
    int left = 0, top = 0;
    win_client_to_screen(system, &left, &top);
    const win_dc *raster = win_window_raster(system);
    // Both points are in screen coordinates, so their difference is the view's origin within the
    // window's raster.
    const int x0 = screen.x - left, y0 = screen.y - top;
    // Column 20, row 15 lies outside the 8 by 6 tenant. The next checks take its top left corner
    // and column 7, its right edge, for the border, and 3, 2 for the picture inside.
    EXPECT_EQ(win_dc_get_pixel(raster, x0 + 20, y0 + 15), 0x808000u) << "the background colour";
    EXPECT_EQ(win_dc_get_pixel(raster, x0, y0), 0u) << "the border of an embedded or static tenant";
    EXPECT_EQ(win_dc_get_pixel(raster, x0 + 7, y0 + 3), 0u);
    // The two pictures are separate temporaries with equal contents; both live until the call has
    // returned.
    win_dc *expected = win_dib_to_dc(picture(8, 6).data(), picture(8, 6).size());
    EXPECT_EQ(win_dc_get_pixel(raster, x0 + 3, y0 + 2), win_dc_get_pixel(expected, 3, 2)) << "the picture inside";
    win_dc_destroy(expected);

    // Each new background is painted in turn: a paint of the view's window serves the request
    // before it, and the next one paints again.
    ui_colour plum{};
    plum.mask = UICLA_RGB;
    plum.red = 0x8080;
    plum.green = 0x2020;
    plum.blue = 0x8080;
    int32_t second = 0;
    ASSERT_EQ(uicoad(cx, uiwngp(cx, window), &plum, &second), 0);
    // The first colour comes back in the second round, so a paint that was left out would show as
    // the plum of the round before.
    for (const auto &[colour, pixel] : {std::pair{second, 0x802080u}, std::pair{index, 0x808000u}}) {
        ui_view_attrs b{};
        b.mask = 0x8000;
        b.background = colour;
        ASSERT_EQ(uivws(cx, v, &b), 0);
        pump();
        EXPECT_EQ(win_dc_get_pixel(win_window_raster(system), x0 + 20, y0 + 15), pixel);
    }
}

} // namespace
} // namespace kt

// Pictures travel as metafiles: the picture a copy offers is a metafile picture that draws the
// tenant, a metafile pasted makes a static metafile tenant, and a tenant shown as an icon draws
// its icon with its label.
namespace kt {
namespace {

// The pixels a metafile picture's bytes draw on white at a size.
std::vector<uint32_t> played(const std::vector<uint8_t> &picture, int width, int height)
{
    win_dc *dc = win_dc_create(width, height);
    EXPECT_EQ(win_metafile_pict_draw(dc, picture.data(), picture.size(), 0, 0, width, height), S_OK);
    // Pixels are stored row by row from the top, so x, y is found at y * width + x.
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(win_dc_get_pixel(dc, x, y));
    win_dc_destroy(dc);
    return out;
}

// Draws through the container into a raster laid out as in played, so the two results can be
// compared directly.
std::vector<uint32_t> drawn(kestrum_container *c, int width, int height)
{
    win_dc *dc = win_dc_create(width, height);
    EXPECT_EQ(kestrum_draw_tenant(c, dc, 0, 0, width, height), 0);
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.push_back(win_dc_get_pixel(dc, x, y));
    win_dc_destroy(dc);
    return out;
}

// The clipboard's format-3 picture of an aspect, as bytes.
std::vector<uint8_t> clipboard_picture(uint32_t aspect)
{
    IDataObject *data = nullptr;
    std::vector<uint8_t> out;
    // Failures give an empty vector, which then differs from the expected bytes instead of
    // stopping the test here.
    if (FAILED(win_ole_get_clipboard(&data))) return out;
    FORMATETC f{CF_METAFILEPICT, nullptr, aspect, -1, TYMED_MFPICT};
    STGMEDIUM m{};
    // The medium's type is checked before hGlobal is read, since that member shares its place with
    // the handles of other media.
    if (SUCCEEDED(data->GetData(&f, &m)) && m.tymed == TYMED_MFPICT) {
        const auto *p = static_cast<const uint8_t *>(win_global_lock(m.hGlobal));
        // The bytes are copied out while the block is locked; it is released with the medium just
        // after.
        out.assign(p, p + win_global_size(m.hGlobal));
        win_global_unlock(m.hGlobal);
    }
    win_release_stg_medium(&m);
    data->Release();
    return out;
}

TEST_F(Container, TheCopiedPictureIsAMetafileOfTheTenantAndPastesAsAStaticMetafile)
{
    const std::vector<uint8_t> dib = picture(6, 4);
    win_dc *expected = win_dib_to_dc(dib.data(), dib.size());
    std::vector<uint32_t> bitmap;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) bitmap.push_back(win_dc_get_pixel(expected, x, y));
    win_dc_destroy(expected);

    put_on_clipboard(dib);
    ui_view *v = view();
    ASSERT_EQ(kestrum_paste(container(v)), 0);
    ASSERT_EQ(kestrum_copy(container(v)), 0);
    const std::vector<uint8_t> picture_bytes = clipboard_picture(DVASPECT_CONTENT);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    win_metafile *mf = win_metafile_pict_read(picture_bytes.data(), picture_bytes.size(), &mode, &x_ext, &y_ext);
    ASSERT_NE(mf, nullptr) << "format 3 holds a metafile picture";
    win_metafile_delete(mf);
    EXPECT_EQ(mode, WIN_MM_ANISOTROPIC);
    // Extents are in hundredths of a millimetre, 2540 to the inch, at 96 pixels to the inch, with
    // the fraction dropped: 6 pixels give 158 and 4 give 105.
    EXPECT_EQ(x_ext, 6 * 2540 / 96);
    EXPECT_EQ(y_ext, 4 * 2540 / 96);
    EXPECT_EQ(played(picture_bytes, 6, 4), bitmap);

    // Pasted in a second view, the metafile comes first: a static metafile tenant that draws the
    // same, and does so again once saved and loaded from its storage.
    ui_view *w = view();
    kestrum_container *c = container(w);
    ASSERT_EQ(kestrum_paste(c), 0);
    ASSERT_NE(c->tenant, nullptr);
    EXPECT_EQ(c->tenant->format.format, CF_METAFILEPICT);
    EXPECT_EQ(kestrum_tenant_kind(c->tenant), TENANT_STATIC);
    CLSID klass{};
    c->tenant->ole->GetUserClassID(&klass);
    EXPECT_TRUE(klass == CLSID_StaticMetafile);
    EXPECT_EQ(drawn(c, 6, 4), bitmap);
    ASSERT_EQ(kestrum_save_tenant(c), 0);
    // Reverting loads the tenant from its storage, so it has to follow the save. The tenant
    // pointer is read from the container again afterwards.
    ASSERT_EQ(kestrum_revert_tenant(c), 0);
    ASSERT_NE(c->tenant, nullptr);
    c->tenant->ole->GetUserClassID(&klass);
    EXPECT_TRUE(klass == CLSID_StaticMetafile);
    EXPECT_EQ(drawn(c, 6, 4), bitmap);
}

TEST_F(Container, ATenantShownAsAnIconDrawsItsIconAndLabelAndOffersThemAsItsPicture)
{
    ui_view *v = view();
    kestrum_container *c = container(v);
    CLSID clsid = sketch_class;
    tenant_format icon_aspect;
    icon_aspect.aspect = DVASPECT_ICON;
    ASSERT_EQ(kestrum_make_tenant(c, 4, &clsid, icon_aspect, nullptr, 0), 0);
    // Valid for the first tenant only; after the second creation below the test goes through
    // c->tenant again.
    kestrum_tenant *t = c->tenant;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->display_state, 2);
    EXPECT_EQ(t->format.aspect, uint32_t(DVASPECT_ICON));

    // Without an icon given, the class's: the application icon over the class's name.
    win_global *own = win_ole_get_icon_of_class(sketch_class);
    ASSERT_NE(own, nullptr);
    const auto *p = static_cast<const uint8_t *>(win_global_lock(own));
    // A copy is taken so that the block can be freed at once and the bytes still be compared with
    // the tenant's and the clipboard's.
    const std::vector<uint8_t> class_icon(p, p + win_global_size(own));
    win_global_unlock(own);
    win_global_free(own);
    EXPECT_EQ(t->icon_picture, class_icon);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    win_metafile_delete(win_metafile_pict_read(class_icon.data(), class_icon.size(), &mode, &x_ext, &y_ext));
    // Adding 1270, half of 2540, rounds to the nearest pixel. 32 pixels are stored as 846; 846 *
    // 96 + 1270 is 82486, which gives 32, where without the 1270 it would give 31.
    const int w = (x_ext * 96 + 1270) / 2540, h = (y_ext * 96 + 1270) / 2540;
    EXPECT_EQ(t->width, w) << "the tenant takes its icon's size";
    EXPECT_EQ(t->height, h);
    EXPECT_GT(h, 32) << "the label lies under the 32-pixel icon";
    const std::vector<uint32_t> shown = drawn(c, w, h);
    EXPECT_EQ(shown, played(class_icon, w, h));
    int red = 0, label = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 0x0000FF is pure red, looked for as a sign of the object's own drawing. The label is
            // counted from row 34 down, below the 32-pixel icon, as pixels that are not white.
            red += shown[size_t(y * w + x)] == 0x0000FF;
            label += y > 33 && shown[size_t(y * w + x)] != 0xFFFFFF;
        }
    EXPECT_EQ(red, 0) << "the object's content is not drawn";
    EXPECT_GT(label, 10) << "the label is drawn";

    // The copy offers the icon as its picture, of the icon aspect.
    ASSERT_EQ(kestrum_copy(c), 0);
    EXPECT_EQ(clipboard_picture(DVASPECT_ICON), class_icon);

    // An icon given is the one shown; the tenant call hands a copy of it out and frees it.
    win_global *given = win_ole_metafile_pict_from_icon_and_label(win_load_system_icon(WIN_IDI_QUESTION), "Asked");
    // The tenant takes a copy of the icon: the caller still owns the block, reads it and frees it,
    // and the tenant's bytes stay equal.
    ASSERT_EQ(kestrum_make_tenant(c, 4, &clsid, icon_aspect, nullptr, 0, given), 0);
    p = static_cast<const uint8_t *>(win_global_lock(given));
    const std::vector<uint8_t> given_bytes(p, p + win_global_size(given));
    win_global_unlock(given);
    win_global_free(given);
    EXPECT_EQ(c->tenant->icon_picture, given_bytes);
    // Counted after the given icon has been freed, so the block handed out by uidctg is what
    // uidctf must give back to reach the same number.
    const int live = win_global_live();
    uidc_tenant_attrs got{};
    got.mask = 0x20 | 0x40;
    ASSERT_EQ(uidctg(cx, c->handle, &got), 0);
    // The attribute has a numbering of its own: 2 stands for the icon aspect, where DVASPECT_ICON
    // is 4.
    EXPECT_EQ(got.aspect, 2);
    ASSERT_NE(got.icon, nullptr);
    EXPECT_EQ(win_global_size(static_cast<win_global *>(got.icon)), given_bytes.size());
    uidctf(cx, &got);
    EXPECT_EQ(win_global_live(), live);
}

}  // namespace
}  // namespace kt
