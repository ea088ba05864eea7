// The three registries: their files as stat and od see them, allocation by the free hint and
// by scanning, growth followed by a second process's view, byte-range locks as lslocks shows
// them, registration-id chains, and registries altered or damaged by someone else.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "run_command.h"
#include "tests/trace_fixture.h"

using namespace tracetest;

namespace {

class Registry : public TraceHome {};

uint32_t word(const uint8_t *at)
{
    return epcrf_word(at);
}

std::vector<int32_t> codes(epcstatus *st)
{
    std::vector<int32_t> out;
    for (int i = 0; st && i < 5 && st->code[i] != 0; ++i)
        out.push_back(st->code[i]);
    epcst_free(st);
    return out;
}

void add_collection(const char *name, uint32_t state, std::vector<int32_t> expected)
{
    uint8_t record[EPC_COL_SIZE] = {};
    std::memcpy(record + COL_STATE, &state, 4);
    std::strcpy(reinterpret_cast<char *>(record + COL_NAME), name);
    uint32_t id = 0;
    EXPECT_EQ(codes(epccol_add(&epcgcolcxt, record, &id)), expected) << name;
}

} // namespace

TEST_F(Registry, FilesHaveTheirSizesHeadersAndOwnerOnlyModes)
{
    struct Case {
        const char *file;
        const char *size;
    } cases[] = {{"collect.dat", "5448"}, {"process.dat", "416428"}, {"regid.dat", "57628"}};
    for (const Case &c : cases) {
        EXPECT_EQ(run_command("stat -c %s " + admin(c.file)), std::string(c.size) + "\n");
        EXPECT_EQ(run_command("stat -c %a " + admin(c.file)), "600\n");
        EXPECT_EQ(run_command("od -A n -w28 -t u4 -N 28 " + admin(c.file) + " | tr -s ' '"),
                  std::string(" 1 0 ") + c.size + " 28 1 0 0\n");
    }
    // A group the administrator names shares the files, and nobody else.
    std::string group = run_command("id -gn");
    group = group.substr(0, group.find('\n'));
    setenv("VUR_GROUP", group.c_str(), 1);
    ASSERT_EQ(epcst_take(epccol_create()), 0);
    EXPECT_EQ(run_command("stat -c '%a %G' " + admin("collect.dat")), "660 " + group + "\n");
    unsetenv("VUR_GROUP");
}

TEST_F(Registry, AllocationUsesTheHintThenScansAndFreesLowerIt)
{
    uint8_t *r[5];
    for (uint8_t *&record : r)
        ASSERT_EQ(epcst_take(epcpro_add(&epcgprocxt, &record)), 0);
    const uint8_t *header = epcgprocxt.view;
    EXPECT_EQ(word(r[0] + 4), 28u);
    EXPECT_EQ(word(r[1] + 4), 28u + 4164);
    EXPECT_EQ(word(header + EPC_H_HINT), 0u);  // the hinted allocation took the hint
    EXPECT_EQ(word(header + EPC_H_ATTACH), 1u);
    ASSERT_EQ(epcst_take(epcpro_delete(&epcgprocxt, r[2])), 0);
    ASSERT_EQ(epcst_take(epcpro_delete(&epcgprocxt, r[1])), 0);
    EXPECT_EQ(word(header + EPC_H_HINT), 28u + 4164);
    ASSERT_EQ(epcst_take(epcpro_delete(&epcgprocxt, r[3])), 0);
    EXPECT_EQ(word(header + EPC_H_HINT), 28u + 4164);
    // A freed record is zero apart from its own offset.
    for (uint32_t i = 8; i < EPC_PRO_SIZE; ++i)
        ASSERT_EQ(r[3][i], 0) << i;
    EXPECT_EQ(word(r[3] + 4), 28u + 3 * 4164);
    // Fetching below the first record gives the first; at the end, the end marker and -1.
    uint8_t *at = nullptr;
    for (uint32_t offset : {0u, 10u}) {
        ASSERT_EQ(epcst_take(epcpro_get(&epcgprocxt, offset, &at)), 0);
        EXPECT_EQ(at, r[0]);
    }
    epcstatus *st = epcrf_record(&epcgprocxt, epcgprocxt.view_size, EPC_PRO_SIZE, &at);
    EXPECT_EQ(at, EPC_END);
    EXPECT_EQ(codes(st), std::vector<int32_t>{-1});
}

TEST_F(Registry, FullCollectionRegistryRefusesThenGrowsForEveryView)
{
    add_collection("a", 3, {});
    add_collection("a", 3, {116});
    add_collection("a", 5, {});  // an ended one does not block the name
    add_collection("b", 3, {});
    add_collection("c", 3, {});
    add_collection("d", 3, {});
    add_collection("e", 3, {20, 260, 324, 113});
    uint8_t *record = nullptr;
    uint32_t id = 0;
    const uint32_t active = 3;
    ASSERT_EQ(epcst_take(epccol_find(&epcgcolcxt, "a", &id, &active, &record)), 0);
    EXPECT_EQ(word(record + COL_STATE), 3u);
    id = 29;  // off the grid: ignored
    ASSERT_EQ(epcst_take(epccol_find(&epcgcolcxt, "d", &id, nullptr, &record)), 0);
    EXPECT_EQ(id, 28u + 5 * 1084 - 1084);

    // A second process maps the registry as it is now, then waits while this one grows it.
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        epcregcxt other = {};
        epcregcxt *context = &epcgcolcxt;
        // The child's copy of the context points at the parent's file and view: start over.
        *context = other;
        uint8_t *first = nullptr;
        int ok = epcst_take(epccol_get(context, 28, &first)) == 0 && epcgcolcxt.view_size == 5448;
        char byte = 'r';
        if (write(done[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
            _exit(3);
        uint8_t *grown = nullptr;
        ok = ok && epcst_take(epccol_get(context, 28 + 5 * 1084, &grown)) == 0 &&
             std::strcmp(reinterpret_cast<char *>(grown + COL_NAME), "e") == 0 && epcgcolcxt.view_size == 28 + 8 * 1084;
        if (write(done[1], &byte, 1) != 1)
            _exit(4);
        _exit(ok ? 0 : 1);
    }
    char byte;
    ASSERT_EQ(read(done[0], &byte, 1), 1);
    epcrf_set_word(epcgcolcxt.view + EPC_H_GROWTH, 3);
    add_collection("e", 3, {});
    EXPECT_EQ(run_command("stat -c %s " + admin("collect.dat")), std::to_string(28 + 8 * 1084) + "\n");
    ASSERT_EQ(write(go[1], "x", 1), 1);
    ASSERT_EQ(read(done[0], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Registry, LocksAreOpenFileLocksThatLslocksShows)
{
    uint8_t *record = nullptr;
    ASSERT_EQ(epcst_take(epcpro_add(&epcgprocxt, &record)), 0);
    const int32_t start = 28 + 7 * 4164;
    ASSERT_EQ(sepcfflock(epcgprocxt.file, 1, start, 4164), 0);
    const std::string line = "OFDLCK WRITE " + std::to_string(start) + " " + std::to_string(start + 4163);
    const auto shown = [&] {
        return run_command("lslocks -n -o TYPE,MODE,START,END | tr -s ' ' | sed 's/^ //'").find(line) != std::string::npos;
    };
    EXPECT_TRUE(shown());
    // Not granted again, to this handle or another open file of the registry.
    EXPECT_NE(sepcfflock(epcgprocxt.file, 1, start + 100, 1), 0);
    sepcffile *other = sepcffopen(admin("process.dat").c_str(), "rb+");
    EXPECT_NE(sepcfflock(other, 1, start, 1), 0);
    uint8_t *claimed = nullptr;
    EXPECT_EQ(codes(epcrf_claim(&epcgprocxt, uint32_t(start), EPC_PRO_SIZE, &claimed, 1)), std::vector<int32_t>{324});
    ASSERT_EQ(sepcfflock(epcgprocxt.file, 0, start, 4164), 0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(sepcfflock(other, 1, start, 1), 0);
    sepcffclose(other);
}

TEST_F(Registry, RegistrationIdChainsGrowByContainersAndShrinkAgain)
{
    const uint32_t key = 28;
    uint32_t first = 0;
    uint32_t ids[33];
    for (int i = 0; i < 33; ++i) {
        const std::string text = "id" + std::to_string(i);
        ASSERT_EQ(epcst_take(epcrid_add(&epcgridcxt, key, &first, 0, 0, 1, 2, text.c_str(), &ids[i], nullptr)), 0) << i;
    }
    uint8_t *root = epcrf_address(&epcgridcxt, first, EPC_RID_SIZE);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(word(root + RG_SLOTS), ids[0]);
    const uint32_t second = word(root + RG_NEXT);
    ASSERT_NE(second, 0u);
    uint8_t *next = epcrf_address(&epcgridcxt, second, EPC_RID_SIZE);
    EXPECT_EQ(word(next + RG_PREVIOUS), first);
    EXPECT_EQ(word(next + RG_SLOTS), ids[32]);
    EXPECT_EQ(word(next + RG_BITMAP), 1u);
    EXPECT_EQ(codes(epcrid_add(&epcgridcxt, key, &first, 0, 0, 1, 2, "id5", nullptr, nullptr)), std::vector<int32_t>{53});
    EXPECT_EQ(epcst_take(epcrid_add(&epcgridcxt, key, &first, 3, 9, 1, 2, "id5", nullptr, nullptr)), 0);
    const std::string longest(255, 'L'), too_long(256, 'L');
    EXPECT_EQ(epcst_take(epcrid_add(&epcgridcxt, key, &first, 0, 0, 1, 2, longest.c_str(), nullptr, nullptr)), 0);
    EXPECT_EQ(epcst_take(epcrid_add(&epcgridcxt, key, &first, 0, 0, 1, 2, too_long.c_str(), nullptr, nullptr)), 105);
    // Removing the second container's only id unlinks and frees it.
    uint32_t removed = 0;
    ASSERT_EQ(epcst_take(epcrid_remove(&epcgridcxt, key, &first, 1, 2, "id32", &removed)), 0);
    EXPECT_EQ(removed, ids[32]);
    // A stale first-container id still finds the chain by its key and is corrected.
    uint32_t stale = 28 + 199 * 288;
    uint8_t *container = nullptr;
    ASSERT_EQ(epcst_take(epcrid_find_root(&epcgridcxt, key, &stale, &container)), 0);
    EXPECT_EQ(stale, first);
    ASSERT_EQ(epcst_take(epcrid_remove_all(&epcgridcxt, key, &first)), 0);
    EXPECT_EQ(first, 0u);
    uint8_t *record = nullptr;
    int used = 0;
    while (epcst_take(epcrid_next(&epcgridcxt, &record)) == 0)
        used += word(record) != 0;
    EXPECT_EQ(used, 0);
    // A process's only id removed leaves its first container, until all are removed.
    ASSERT_EQ(epcst_take(epcrid_add(&epcgridcxt, key, &first, 0, 0, 1, 2, "solo", nullptr, nullptr)), 0);
    ASSERT_EQ(epcst_take(epcrid_remove(&epcgridcxt, key, &first, 1, 2, "solo", nullptr)), 0);
    root = epcrf_address(&epcgridcxt, first, EPC_RID_SIZE);
    EXPECT_EQ(word(root + RID_STATE), 1u);
    EXPECT_EQ(codes(epcrid_remove(&epcgridcxt, key, &first, 1, 2, "solo", nullptr))[0], -1);
}

TEST_F(Registry, DamagedOrAlteredRegistriesAreRefusedNotFollowed)
{
    uint32_t first = 0;
    ASSERT_EQ(epcst_take(epcrid_add(&epcgridcxt, 28, &first, 0, 0, 1, 2, "x", nullptr, nullptr)), 0);
    uint8_t *root = epcrf_address(&epcgridcxt, first, EPC_RID_SIZE);
    // A member slot off the record grid, then one past the file, then a container loop.
    const uint32_t saved = word(root + RG_SLOTS);
    for (uint32_t bad : {saved + 4, 0x7ffffff0u}) {
        epcrf_set_word(root + RG_SLOTS, bad);
        EXPECT_EQ(codes(epcrid_check_duplicate(&epcgridcxt, &root, 0, 0, 1, 2, "y")), std::vector<int32_t>{104});
    }
    epcrf_set_word(root + RG_SLOTS, saved);
    epcrf_set_word(root + RG_BITMAP, 0);
    epcrf_set_word(root + RG_NEXT, first);  // the container names itself as next
    EXPECT_EQ(codes(epcrid_check_duplicate(&epcgridcxt, &root, 0, 0, 1, 2, "y")), std::vector<int32_t>{104});
    epcst_free(epcrid_close(&epcgridcxt));
    // A header whose end offset passes the file, or lies off the grid, maps no view.
    for (uint32_t end : {28u + 201 * 288, 28u + 200 * 288 - 1}) {
        {
            std::fstream f(admin("regid.dat"), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(8);
            f.write(reinterpret_cast<const char *>(&end), 4);
        }
        uint8_t *record = nullptr;
        EXPECT_NE(epcst_take(epcrid_next(&epcgridcxt, &record)), 0) << end;
        epcst_free(epcrid_close(&epcgridcxt));
    }
    // A growth count from the file cannot make one step take gigabytes.
    epcst_free(epcpro_attach(&epcgprocxt));
    epcrf_set_word(epcgprocxt.view + EPC_H_GROWTH, 0x7fffffff);
    uint32_t restart = 0;
    EXPECT_EQ(codes(epcrf_grow(&epcgprocxt, EPC_PRO_SIZE, &restart)), std::vector<int32_t>{233});
}

TEST_F(Registry, CreatingOverLiveProcessesIsRefused)
{
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    uint8_t *record = nullptr;
    ASSERT_EQ(epcst_take(epcpro_add(&epcgprocxt, &record)), 0);
    epcrf_set_word(record + PRO_PID, uint32_t(child));
    const auto before = run_command("od -A d -t x1 " + admin("collect.dat") + " | md5sum");
    EXPECT_EQ(codes(epccol_create()), (std::vector<int32_t>{401, 117}));
    EXPECT_EQ(codes(epcpro_create()), (std::vector<int32_t>{401, 131}));
    EXPECT_EQ(codes(epcrid_create()), (std::vector<int32_t>{401, 97}));
    EXPECT_EQ(run_command("od -A d -t x1 " + admin("collect.dat") + " | md5sum"), before);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The process is gone: its record no longer holds the registry.
    EXPECT_EQ(epcst_take(epccol_create()), 0);
    EXPECT_EQ(epcst_take(epcpro_create()), 0);
}
