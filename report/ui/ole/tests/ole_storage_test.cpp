// The report's object storage on SQLite and PostgreSQL: an object stored in the long column
// becomes a boilerplate tenant, is written back as a compound file that olefile reads (the
// blob taken out with sqlite3 and psql), and the same bytes come back from a second save. A
// module or run without OLE keeps no objects. Beside them: tenant info aspects, field tenants'
// sub-storages, where a tenant is drawn, and where the object storage lives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datacache/cadc.h"
#include "definition.h"
#include "mm_segment.h"
#include "sosd/sca_env.h"
#include "format.h"
#include "ole.h"
#include "ole_container.h"
#include "ole_objects.h"
#include "ros.h"
#include "store_fixture.h"
#include "temporary_folder.h"

// The store's long-value transfers the object code makes, counted while `counting` is set.
bool counting = false;
int pieces_written = 0, pieces_read = 0;
extern "C" int32_t __real_roslwr(ut_context *, ros_store *, const char *, int, int32_t, long, long, const void *, void *);
extern "C" int32_t __real_roslrd(ut_context *, ros_store *, const char *, int, int32_t, long, long, void *, void *);
extern "C" int32_t __wrap_roslwr(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number,
                                 long offset, long count, const void *buffer, void *unused)
{
    pieces_written += counting ? 1 : 0;
    return __real_roslwr(ctx, st, table, module, number, offset, count, buffer, unused);
}
extern "C" int32_t __wrap_roslrd(ut_context *ctx, ros_store *st, const char *table, int module, int32_t number,
                                 long offset, long count, void *buffer, void *unused)
{
    pieces_read += counting ? 1 : 0;
    return __real_roslrd(ctx, st, table, module, number, offset, count, buffer, unused);
}

namespace {

const GUID kStaticDib{0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A picture object as a compound file: its class, a presentation stream of `size` bytes.
std::vector<uint8_t> picture_object(size_t size)
{
    IStorage *stg = nullptr;
    ILockBytes *bytes = nullptr;
    EXPECT_EQ(ole_storage_on_global(nullptr, 1, 0x1012, &stg, &bytes), 0);
    WriteClassStg(stg, kStaticDib);
    IStream *s = nullptr;
    EXPECT_EQ(stg->CreateStream("\x02OlePres000", 0x12, &s), 0);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; i++) data[i] = uint8_t(i * 7);
    uint32_t written = 0;
    s->Write(data.data(), uint32_t(size), &written);
    s->Release();
    stg->Commit(0);
    HGLOBAL memory = nullptr;
    GetHGlobalFromILockBytes(bytes, &memory);
    auto *p = static_cast<uint8_t *>(GlobalLock(memory));
    std::vector<uint8_t> out(p, p + GlobalSize(memory));
    GlobalUnlock(memory);
    stg->Release();
    bytes->Release();
    return out;
}

class OleObjectStore : public DefStoreTest {
protected:
    void SetUp() override
    {
        DefStoreTest::SetUp();
        install_tables(*this, ctx, st);
        ole_start(run.rc);
        ASSERT_NE(run.rc->ole, nullptr);
    }
    void TearDown() override
    {
        ole_shutdown(run.rc);
        DefStoreTest::TearDown();
    }
    // The long value `id` as the database's own tool hands it out, its pieces in order.
    std::vector<uint8_t> blob(uint32_t id)
    {
        EXPECT_EQ(roscmt(ctx, st), 1);
        const bool lite = GetParam() == Kind::sqlite;
        const std::string column = lite ? "hex(substr(DATA, 1, DATALEN))" : "upper(encode(substring(DATA::bytea from 1 for DATALEN::integer), 'hex'))";
        std::string hex;
        for (const std::string &row : tool("select " + column + " from TOOL_LRAW where ID = " + std::to_string(id) +
                                           " order by LPAGEID"))
            hex += row;
        if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) ADD_FAILURE() << hex.substr(0, 300);
        std::vector<uint8_t> out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
        return out;
    }
    uint32_t store_value(const std::vector<uint8_t> &bytes)
    {
        const int32_t id = roslid(ctx, st, "TOOL_LRAW", nullptr);
        EXPECT_GT(id, 0);
        EXPECT_EQ(roslwr(ctx, st, "TOOL_LRAW", 7, id, 0, long(bytes.size()), bytes.data(), nullptr), 1);
        return uint32_t(id);
    }
    TemporaryFolder folder{"ole-store"};
};

TEST_P(OleObjectStore, AStoredObjectBecomesATenantAndIsWrittenBackAsACompoundFile)
{
    defobj_module module{};
    ASSERT_EQ(ole_open_object_storage(run.rc, &module), 0);
    ASSERT_NE(module.ole_holder, nullptr);
    ole_store_context store{ctx, st, 1, 7, module.ole_holder};
    ole_boilerplate_record record{5, nullptr, store_value(picture_object(70000))};
    ASSERT_EQ(ole_read_storage_from_store(run.rc, &store, &record), 0);
    ole_tenant *tenant = nullptr;
    ASSERT_EQ(ole_tenant_load(module.ole_holder, 5, &tenant), 0);
    ASSERT_NE(tenant, nullptr);
    EXPECT_EQ(tenant->type, TENANT_STATIC);
    EXPECT_EQ(tenant->format.aspect, 1u);
    // No server runs here: a verb is refused, said as message 4041.
    EXPECT_EQ(uint32_t(tenant_do_verb(tenant, 0, nullptr)), OLE_E_STATIC);

    record.tenant = tenant;
    ASSERT_EQ(ole_write_storage_to_store(run.rc, &store, &record), 0);
    const uint32_t first_id = record.long_id;
    const std::vector<uint8_t> first = blob(first_id);
    ASSERT_GT(first.size(), 70000u);
    const std::string path = folder.file("object.cfb");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(first.data()), first.size());
    EXPECT_EQ(run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                          "print(sorted('/'.join(e) for e in o.listdir()), o.get_size('\\x02OlePres000'))\" " + path),
              "['\\x02OlePres000', '\\x03Tenant Info'] 70000\n");
    // libgsf reads it too: the presentation and the tenant info stream at its root.
    EXPECT_EQ(run_command("gsf list " + path + " | tail -n +2 | sed -E 's/^[fd] +([0-9-]+ [0-9:]+ +)?//' | "
                          "tr '\\001-\\011\\013-\\037' '#'"),
              "0 *root*\n70000 #OlePres000\n56 #Tenant Info\n")
        << run_command("gsf list " + path);

    // Read back as another object and saved again: the same bytes.
    ole_boilerplate_record again{6, nullptr, first_id};
    ASSERT_EQ(ole_read_storage_from_store(run.rc, &store, &again), 0);
    ole_tenant *second = nullptr;
    ASSERT_EQ(ole_tenant_load(module.ole_holder, 6, &second), 0);
    again.tenant = second;
    ASSERT_EQ(ole_write_storage_to_store(run.rc, &store, &again), 0);
    EXPECT_NE(again.long_id, first_id);
    EXPECT_EQ(blob(again.long_id), first);

    ole_tenant_release_ref(&tenant, 0, nullptr);
    ole_tenant_release_ref(&second, 0, module.ole_holder->storage);
    EXPECT_EQ(tenant, nullptr);
    EXPECT_EQ(second, nullptr);
    // A missing sub-storage holds nothing to load: the mapped message, then 4004.
    ole_tenant *none = nullptr;
    EXPECT_EQ(ole_tenant_load(module.ole_holder, 6, &none), 4004);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ole_release_object_storage(run.rc, &module), 0);
    EXPECT_EQ(module.ole_holder, nullptr);
}

TEST_P(OleObjectStore, WithoutOleThereIsNoHolderAndStoredObjectsDoNotLoad)
{
    ole_shutdown(run.rc);
    defobj_module module{};
    EXPECT_EQ(ole_open_object_storage(run.rc, &module), 0);
    EXPECT_EQ(module.ole_holder, nullptr);
    ole_store_context store{ctx, st, 1, 7, nullptr};
    ole_boilerplate_record record{5, nullptr, store_value(picture_object(100))};
    EXPECT_EQ(ole_read_storage_from_store(run.rc, &store, &record), 4004);
    ole_tenant dummy{};
    record.tenant = &dummy;
    EXPECT_EQ(ole_write_storage_to_store(run.rc, &store, &record), 4005);
    ole_start(run.rc);
}

// The size of the compound file a tenant holding a presentation of `size` bytes is written as:
// its class, the presentation and the tenant info stream.
size_t written_size(size_t size)
{
    IStorage *stg = nullptr;
    ILockBytes *bytes = nullptr;
    EXPECT_EQ(ole_storage_on_global(nullptr, 1, 0x1012, &stg, &bytes), 0);
    WriteClassStg(stg, kStaticDib);
    for (auto [name, length] : {std::pair<const char *, size_t>{"\x02OlePres000", size}, {"\x03Tenant Info", 56}}) {
        IStream *s = nullptr;
        stg->CreateStream(name, 0x12, &s);
        std::vector<uint8_t> data(length);
        uint32_t written = 0;
        s->Write(data.data(), uint32_t(length), &written);
        s->Release();
    }
    stg->Commit(0);
    HGLOBAL memory = nullptr;
    GetHGlobalFromILockBytes(bytes, &memory);
    const size_t out = GlobalSize(memory);
    stg->Release();
    bytes->Release();
    return out;
}

// An object goes to and from the long column in pieces of at most 64 KB: a compound file of
// exactly 65,536 bytes in one piece each way, the next size up (a compound file grows by
// 512-byte sectors, so 66,048 bytes) in two.
TEST_P(OleObjectStore, AnObjectOf64KiloBytesTakesOnePieceEachWay)
{
    defobj_module module{};
    ASSERT_EQ(ole_open_object_storage(run.rc, &module), 0);
    ole_store_context store{ctx, st, 1, 7, module.ole_holder};
    struct Case {
        size_t file;
        int pieces;
    } cases[] = {{65536, 1}, {66048, 2}};
    uint32_t item = 10;
    for (const Case &c : cases) {
        size_t presentation = 60000;
        while (presentation < 70000 && written_size(presentation) < c.file) presentation += 16;
        while (written_size(presentation) > c.file) --presentation;
        ASSERT_EQ(written_size(presentation), c.file);
        ole_boilerplate_record record{item, nullptr, store_value(picture_object(presentation))};
        ASSERT_EQ(ole_read_storage_from_store(run.rc, &store, &record), 0);
        ASSERT_EQ(ole_tenant_load(module.ole_holder, item, &record.tenant), 0);
        pieces_written = pieces_read = 0;
        counting = true;
        EXPECT_EQ(ole_write_storage_to_store(run.rc, &store, &record), 0);
        EXPECT_EQ(pieces_written, c.pieces) << c.file;
        ole_boilerplate_record back{item + 1, nullptr, record.long_id};
        EXPECT_EQ(ole_read_storage_from_store(run.rc, &store, &back), 0);
        EXPECT_EQ(pieces_read, c.pieces) << c.file;
        counting = false;
        EXPECT_EQ(blob(record.long_id).size(), c.file);
        ole_tenant_release_ref(&record.tenant, 0, nullptr);
        item += 2;
    }
    EXPECT_EQ(ole_release_object_storage(run.rc, &module), 0);
}

// A report saved with an embedded object and loaded again through the definition store: with
// OLE the object lands in the module's object storage as "Tenant <item>", where it loads as a
// tenant; with OLE off the load stops with 4004.
TEST_P(OleObjectStore, ALoadedModulesObjectsGoIntoItsObjectStorage)
{
    Session connection;
    ASSERT_EQ(connection.logon(logon), 0);
    run.rc->database = &connection.lda;
    auto *m = run.at<defobj_module>(run.module);
    m->modid = 42;
    m->owner = defmem_strdup(run.rc, user().c_str());
    defmem_unlock(run.rc, run.module);
    defhandle *object = run.create(DEFK_BOILERPLATE, "B_MARK");
    auto *b = run.at<defobj_boilerplate>(object);
    const uint32_t item = b->h.item_id;
    b->type = 53;
    const std::vector<uint8_t> bytes = picture_object(3000);
    b->embedded = defmem_alloc(run.rc, bytes.size() + 1);
    std::memcpy(defmem_lock(run.rc, b->embedded), bytes.data(), bytes.size());
    defmem_unlock(run.rc, b->embedded);
    b->embedded_len = uint32_t(bytes.size());
    defmem_unlock(run.rc, object);
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = st;
    lc.owner = user();
    lc.modid = 42;
    ASSERT_EQ(defdb_save_module(run.rc, &lc, run.module), 1) << testing::PrintToString(run.messages());
    // A report without objects, as module 43.
    {
        DefRun other;
        other.rc->database = &connection.lda;
        auto *o = other.at<defobj_module>(other.module);
        o->modid = 43;
        o->owner = defmem_strdup(other.rc, user().c_str());
        defmem_unlock(other.rc, other.module);
        defdb_load_context plain = lc;
        plain.modid = 43;
        ASSERT_EQ(defdb_save_module(other.rc, &plain, other.module), 1) << testing::PrintToString(other.messages());
        other.rc->database = nullptr;
    }
    ASSERT_EQ(roscmt(ctx, st), 1);

    run.rc->ole_calls = ole_run_calls();
    TemporaryFolder pool{"ole-module-pool"};
    setenv("TMPDIR", pool.str().c_str(), 1);
    defdb_load_context in = lc;
    defhandle *back = defdb_load_module(run.rc, &in, nullptr);
    unsetenv("TMPDIR");
    ASSERT_NE(back, nullptr) << testing::PrintToString(run.messages()) << run.rc->pending_code;
    auto *loaded = run.at<defobj_module>(back);
    ASSERT_NE(loaded->ole_holder, nullptr);
    // The module's object storage, a temporary compound file, holds the object as its own
    // sub-storage, as libgsf lists it.
    ASSERT_NE(loaded->ole_holder->storage, nullptr);
    loaded->ole_holder->storage->Commit(0);
    const std::string file = run_command("ls " + pool.str() + " | head -n 1");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(run_command("gsf list '" + pool.str() + "/" + file.substr(0, file.size() - 1) +
                          "' | tail -n +2 | sed -E 's/^[fd] +([0-9-]+ [0-9:]+ +)?//' | tr '\\001-\\011\\013-\\037' '#'"),
              "0 *root*\n0 Tenant " + std::to_string(item) + "\n3000 Tenant " + std::to_string(item) + "/#OlePres000\n");
    // A formatting run of the module shares its objects (the designer's run has a container
    // of its own), and gives them back with its state.
    run.rc->current_module_record = loaded;
    const int32_t type = run.rc->program_type;
    for (int32_t program_type : {2, 1}) {
        run.rc->program_type = program_type;
        fmt_state state{};
        fmt_state_init(&state);
        ASSERT_EQ(run.rc->ole_calls->open_run_objects(run.rc, &state), 0);
        ASSERT_NE(state.ole_holder, nullptr);
        EXPECT_EQ(state.ole_holder->container == loaded->ole_holder->container, program_type != 1);
        EXPECT_EQ(state.ole_holder->storage == loaded->ole_holder->storage, program_type != 1);
        EXPECT_EQ(state.ole_copier, run.rc->ole->copier);
        fmt_state_free(run.rc, &state);
        EXPECT_EQ(state.ole_holder, nullptr);
    }
    run.rc->program_type = type;
    run.rc->current_module_record = nullptr;

    ole_tenant *tenant = nullptr;
    ASSERT_EQ(ole_tenant_load(loaded->ole_holder, item, &tenant), 0);
    ASSERT_NE(tenant, nullptr);
    uint32_t size = 0;
    EXPECT_NE(ole_object_presentation(tenant->object, &size), nullptr);
    EXPECT_EQ(size, 3000u);
    ole_tenant_release_ref(&tenant, 0, nullptr);
    defmem_unlock(run.rc, back);
    defmod_free(run.rc, back);
    EXPECT_EQ(ole_standin_live_objects(), 0);  // the holder went with the module

    ole_shutdown(run.rc);
    defdb_load_context off = lc;
    EXPECT_EQ(defdb_load_module(run.rc, &off, nullptr), nullptr);
    EXPECT_EQ(run.rc->pending_code, 4004u);
    // Shown, the failure leaves nothing behind.
    err_report_pending(run.rc);
    ole_clear_error(run.rc);
    caxerclear(run.rc->ca);
    // A report without objects loads all the same, and keeps no objects.
    defdb_load_context none = lc;
    none.modid = 43;
    defhandle *without = defdb_load_module(run.rc, &none, nullptr);
    ASSERT_NE(without, nullptr) << testing::PrintToString(run.messages()) << run.rc->pending_code;
    EXPECT_EQ(run.at<defobj_module>(without)->ole_holder, nullptr);
    defmem_unlock(run.rc, without);
    defmod_free(run.rc, without);
    run.rc->ole_calls = nullptr;
    run.rc->database = nullptr;
    ole_start(run.rc);
}

// An OLE field: the value of a BLOB or bytea column, fetched back by the database's own tool,
// is a compound file that gsf createole made; held in the run's data cache it becomes a field
// tenant, loaded from its root as it has no "Tenant Object". A plain text value is refused:
// the mapped failure of the open, then 4004.
TEST_P(OleObjectStore, AFieldValueMadeByGsfBecomesAFieldTenant)
{
    const std::string made = folder.file("field.cf");
    const std::string stream = folder.file("Contents");
    std::ofstream(stream, std::ios::binary) << "a field's object";
    int status = -1;
    run_command("gsf createole '" + made + "' '" + stream + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    const bool lite = GetParam() == Kind::sqlite;
    tool(std::string("create table FIELDS (ID integer, V ") + (lite ? "blob)" : "bytea)"));
    std::string hex;
    for (unsigned char c : run_command("cat '" + made + "'")) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", c);
        hex += h;
    }
    const std::string text_hex = "706c61696e2074657874";  // "plain text"
    for (auto [id, value] : {std::pair<int, std::string>{1, hex}, {2, text_hex}})
        tool("insert into FIELDS values (" + std::to_string(id) + ", " +
             (lite ? "x'" + value + "'" : "decode('" + value + "', 'hex')") + ")");

    fmt_state state{};
    fmt_state_init(&state);
    run.rc->formatter_state = &state;
    state.ole_copier = run.rc->ole->copier;
    ASSERT_EQ(ole_report_storage_open(run.rc, &state), 0);
    ASSERT_NE(state.ole_holder, nullptr);

    ca_context *c = run.rc->ca;
    ut_context *ut = utcnc();
    ca_context_attributes attributes{};
    attributes.mask = CAX_ATTR_REM_CONTEXT;
    attributes.rem_context = ut;
    caxset(c, &attributes);
    ca_page_pool *pool = scafcreate(c, 15);
    struct Case {
        int id;
        int32_t result;
    } cases[] = {{1, 0}, {2, 4004}};
    for (const Case &k : cases) {
        const std::string column = lite ? "hex(V)" : "upper(encode(V, 'hex'))";
        const std::string fetched = tool("select " + column + " from FIELDS where ID = " + std::to_string(k.id))[0];
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < fetched.size(); i += 2) bytes.push_back(uint8_t(std::stoul(fetched.substr(i, 2), nullptr, 16)));
        ASSERT_FALSE(bytes.empty());

        // The value in a data cache record, as the formatter has it.
        cadc_column value{};
        value.type = CADC_LONG_CHAR;
        value.name = "V";
        value.max_length = 100000;
        value.is_long = 1;
        const uint32_t length = uint32_t(bytes.size());
        mmmm_segment *segment = mmmmsa(ut, length, nullptr);
        mmmmss(ut, segment, bytes.data(), 0, length);
        value.value = segment;
        value.value_length = length;
        cadc_column *columns[] = {&value};
        cadc_index_descriptor none{CADC_RANDOM, 0, 0, nullptr, 0};
        cadc_thread_descriptor threads[] = {{1, 1, columns, &none}};
        cadc_file *cache = nullptr;
        const std::string prefix = folder.file("cache" + std::to_string(k.id));
        ASSERT_EQ(cadcftcreate(c, c, pool, (prefix + "d").c_str(), (prefix + "i").c_str(), 1, threads, &cache), 0u);
        uint16_t words[] = {1};
        ASSERT_EQ(cadcmrstr(cache, 0, words, 1, nullptr), 0u);
        const uint32_t start = uint32_t(cache->data_end) - length;
        uintptr_t record[1 + (sizeof(cadc_value_descriptor) + sizeof(uintptr_t) - 1) / sizeof(uintptr_t)] = {};
        const cadc_value_descriptor descriptor{cache, &value, 0, start, length, 0};
        std::memcpy(&record[1], &descriptor, sizeof descriptor);

        ole_tenant *tenant = nullptr;
        EXPECT_EQ(ole_tenant_create(run.rc, record, 1, &tenant), k.result) << k.id;
        if (k.result == 0) {
            ASSERT_NE(tenant, nullptr);
            EXPECT_EQ(tenant->field, 1);
            EXPECT_EQ(tenant->root_storage, nullptr);  // loaded from the value's root
            IStream *s = nullptr;
            ASSERT_EQ(tenant->storage->OpenStream("Contents", 0x10, &s), 0);
            char back[32] = {};
            uint32_t read = 0;
            s->Read(back, sizeof back, &read);
            s->Release();
            EXPECT_EQ(std::string(back, read), "a field's object");
            EXPECT_EQ(uint32_t(tenant_do_verb(tenant, 0, nullptr)), OLE_E_STATIC);  // never activated
            ole_tenant_release_ref(&tenant, 0, nullptr);
        } else {
            EXPECT_EQ(tenant, nullptr);
            const int32_t n = caxernerrors(c);
            ASSERT_GE(n, 2);
            EXPECT_EQ(caxerget(c, n - 1)->code, 4004u);
            EXPECT_EQ(caxerget(c, n - 2)->code, 4040u);  // no compound file's header
        }
        cadcfdestroy(cache);
        mmmmsf(ut, segment);
    }
    attributes.rem_context = nullptr;
    caxset(c, &attributes);
    scafdestroy(c, pool);
    utcnd(ut);
    ole_report_storage_release(run.rc, &state);
    run.rc->formatter_state = nullptr;
    fmt_state_free(run.rc, &state);
}

INSTANTIATE_TEST_SUITE_P(Databases, OleObjectStore, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

// The info stream's aspect: only content, thumbnail, icon and print are taken; an older stream
// without the class in front is read from its start.
TEST(TenantInfo, OnlyKnownAspectsAreTaken)
{
    struct Case {
        bool with_class;
        uint32_t aspect;
        uint32_t size;
        uint32_t expected;
    } cases[] = {{true, 4, 56, 4}, {true, 8, 56, 8}, {true, 3, 56, 1}, {true, 0, 56, 1}, {true, 2, 40, 1},
                 {false, 2, 40, 2}, {false, 4, 27, 1}, {false, 16, 40, 1}};
    const uint8_t clsid[16] = {0x01, 0x97, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x46};
    for (const Case &c : cases) {
        uint8_t bytes[56] = {};
        uint8_t *record = bytes;
        if (c.with_class) {
            std::memcpy(bytes, clsid, 16);
            record += 16;
        }
        record[24] = uint8_t(c.aspect);
        EXPECT_EQ(ole_tenant_info_aspect(bytes, c.size), c.expected) << c.with_class << " " << c.aspect << " " << c.size;
    }
}

// Field tenants made one after the other each get a sub-storage of their own.
TEST(FieldTenants, EachGetsItsOwnNumberedSubStorage)
{
    IStorage *pool = nullptr;
    ASSERT_EQ(ole_storage_on_global(nullptr, 1, 0x1012, &pool, nullptr), 0);
    ole_tenant *a = nullptr, *b = nullptr;
    ASSERT_EQ(tenant_new(nullptr, 0, &a), 0);
    ASSERT_EQ(tenant_new(nullptr, 0, &b), 0);
    EXPECT_EQ(tenant_open(a, pool, nullptr), 0);
    EXPECT_EQ(tenant_open(b, pool, nullptr), 0);
    std::vector<std::string> names;
    char name[40];
    for (uint32_t i = 0; pool->Element(i, name, sizeof name, nullptr) == 0; i++) names.push_back(name);
    ASSERT_EQ(names.size(), 2u);
    // The counter is the process's: the two names follow each other.
    const unsigned long first = std::stoul(names[0].substr(13));
    EXPECT_EQ(names[0], "Tenant Field " + std::to_string(first));
    EXPECT_EQ(names[1], "Tenant Field " + std::to_string(first + 1));
    ole_tenant_release_ref(&a, 0, nullptr);
    ole_tenant_release_ref(&b, 0, nullptr);
    pool->Release();
    EXPECT_EQ(ole_standin_live_objects(), 0);
}

}  // namespace

namespace {

// Where a tenant is drawn, in device pixels of an identity transform (the device rectangle is
// one pixel wider and higher than the layout rectangle): a natural size keeps its proportions
// from the top-left corner unless the container shows a list, and a right-to-left display
// mirrors the object within its width.
TEST(TenantPlacement, NaturalSizeProportionsListsAndMirroring)
{
    struct Case {
        int32_t layout[4];
        int32_t natural[2];
        int32_t list_mode;
        int32_t mirror;
        int32_t bounds[4];
    } cases[] = {
        {{0, 0, 100, 100}, {200, 100}, 0, 0, {0, 0, 100, 50}},
        {{0, 0, 100, 100}, {200, 100}, 1, 0, {0, 0, 101, 101}},
        {{5, 7, 100, 100}, {100, 200}, 0, 0, {5, 7, 55, 107}},
        {{0, 0, 300, 150}, {200, 100}, 0, 0, {0, 0, 300, 150}},
        {{0, 0, 100, 100}, {0, 0}, 0, 0, {0, 0, 101, 101}},
        {{10, 0, 29, 20}, {0, 0}, 1, 200, {160, 0, 190, 21}},
    };
    ole_container *c = nullptr;
    ASSERT_EQ(container_new(nullptr, nullptr, nullptr, 0, &c), 0);
    for (const Case &k : cases) {
        c->list_mode = k.list_mode;
        ole_tenant *t = nullptr;
        ASSERT_EQ(tenant_new(c, 3, &t), 0);
        ole_placement p{};
        std::memcpy(p.layout, k.layout, sizeof p.layout);
        p.natural[0] = k.natural[0], p.natural[1] = k.natural[1];
        p.flags = 1 | (k.natural[0] ? 8 : 0);
        tenant_set_placement(t, &p, nullptr);
        int32_t b[4];
        tenant_draw_bounds(t, k.mirror, b);
        EXPECT_EQ(std::vector<int32_t>(b, b + 4), std::vector<int32_t>(k.bounds, k.bounds + 4))
            << k.layout[2] << "x" << k.layout[3] << " natural " << k.natural[0] << "x" << k.natural[1];
        // A record with only a HIMETRIC rectangle gives no rectangle, but the natural size stays.
        ole_placement himetric{};
        himetric.flags = 2;
        tenant_set_placement(t, &himetric, nullptr);
        ole_placement out{};
        tenant_get_placement(t, &out);
        EXPECT_EQ(out.flags, k.natural[0] ? 8u : 0u);
        ole_tenant_release_ref(&t, 0, nullptr);
    }
    container_release_holder_ref(c);
}

}  // namespace

namespace {

// The object storage of a holder: with OleCreateObjPoolInMemory set no file is made; without
// it a temporary compound file lives in TMPDIR while the storage is held. A storage that
// failed once is not tried again.
TEST(ObjectStorage, InMemoryMakesNoFileAndOnDiskGoesWithTheStorage)
{
    TemporaryFolder folder{"ole-pool"};
    setenv("TMPDIR", folder.str().c_str(), 1);
    for (int32_t in_memory : {1, 0}) {
        ole_container_state ole{};
        ole.pool_in_memory = in_memory;
        ole_object_holder holder{};
        ASSERT_EQ(ole_storage_ensure(&ole, &holder), 0);
        ASSERT_NE(holder.storage, nullptr);
        EXPECT_EQ(holder.storage_made, 1);
        EXPECT_EQ(run_command("ls " + folder.str()) == "", in_memory == 1) << in_memory;
        holder.storage->Release();
        EXPECT_EQ(run_command("ls " + folder.str()), "");
    }
    unsetenv("TMPDIR");
    ole_container_state ole{};
    ole_object_holder failed{};
    failed.storage_failed = 1;
    EXPECT_EQ(ole_storage_ensure(&ole, &failed), 0);
    EXPECT_EQ(failed.storage, nullptr);
}

}  // namespace
