// Storages and streams over compound files: sharing and access refusals, transacted commit
// and revert, direct writes at the last release, and streams that seek from the end.
#include "win_storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Gives each test its own new folder and a path in it where no file exists yet. The helpers open a
// stream, use it and release it before they return, so the same stream can be opened exclusively
// again.
class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/winstg-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/file.stg";
    }
    void TearDown() override
    {
        // Checked after the test body, so a storage object left unreleased fails the test that
        // left it.
        EXPECT_EQ(win_storage_live(), 0);
        std::remove(path.c_str());
        // rmdir removes only an empty folder, so the file has to go first.
        rmdir(folder.c_str());
    }
    static std::string read_stream(IStorage *root, const char *name)
    {
        IStream *s = nullptr;
        if (root->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &s) != S_OK) return "<none>";
        char buffer[64] = {};
        uint32_t n = 0;
        s->Read(buffer, sizeof buffer, &n);
        s->Release();
        return std::string(buffer, n);
    }
    // A failed ASSERT here returns from this helper only; the calling test is marked failed but
    // carries on.
    static void write_stream(IStorage *root, const char *name, const std::string &text)
    {
        IStream *s = nullptr;
        ASSERT_EQ(root->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), S_OK);
        ASSERT_EQ(s->Write(text.data(), uint32_t(text.size()), nullptr), S_OK);
        s->Release();
    }
    std::string folder, path;
};

TEST_F(Storage, ExclusiveRefusesASecondOpenAndDenyNoneSharesReaders)
{
    IStorage *first = nullptr, *second = nullptr;
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &first), S_OK);
    // The newcomer denies nothing and only reads, yet the exclusive mode of the first open is
    // enough to refuse it.
    EXPECT_EQ(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &second), STG_E_SHAREVIOLATION);
    first->Release();
    IStorage *a = nullptr, *b = nullptr;
    ASSERT_EQ(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &a), S_OK);
    ASSERT_EQ(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &b), S_OK);
    IStream *s = nullptr;
    // The storage was opened with STGM_READ, so it refuses to create whatever mode the new stream
    // asks for.
    EXPECT_EQ(a->CreateStream("x", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &s), STG_E_ACCESSDENIED);
    IStorage *writer = nullptr;
    // Denying writers does not clash with the two open readers, as they only read and deny nothing
    // themselves.
    EXPECT_EQ(win_stg_open_storage(path.c_str(), STGM_READWRITE | STGM_SHARE_DENY_WRITE, &writer), S_OK);
    if (writer) writer->Release();
    a->Release();
    b->Release();
}

TEST_F(Storage, TransactedChangesReachTheFileOnlyOnCommitAndRevertDropsThem)
{
    IStorage *root = nullptr;
    const uint32_t mode = STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | mode, &root), S_OK);
    write_stream(root, "kept", "one");
    ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
    write_stream(root, "dropped", "two");
    // Revert goes back to the last commit, not to the empty document, so "kept" survives.
    ASSERT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(read_stream(root, "kept"), "one");
    EXPECT_EQ(read_stream(root, "dropped"), "<none>");
    write_stream(root, "lost", "three");
    // Releasing a transacted root without a commit drops the pending stream; the reopening below
    // checks this from the file.
    root->Release();
    ASSERT_EQ(win_stg_open_storage(path.c_str(), mode, &root), S_OK);
    EXPECT_EQ(read_stream(root, "kept"), "one");
    EXPECT_EQ(read_stream(root, "lost"), "<none>");
    root->Release();
}

TEST_F(Storage, DirectDocumentsWriteWhenTheirLastObjectGoes)
{
    IStorage *root = nullptr, *child = nullptr;
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root), S_OK);
    ASSERT_EQ(root->CreateStorage("inner", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &child), S_OK);
    // The root goes first, while the child is still in use. The child must keep the document
    // alive, and its own release, the last one, writes the file.
    root->Release();
    write_stream(child, "deep", "0123456789abcdef");
    child->Release();
    ASSERT_EQ(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &root), S_OK);
    ASSERT_EQ(root->OpenStorage("inner", STGM_READ | STGM_SHARE_EXCLUSIVE, &child), S_OK);
    IStream *s = nullptr;
    ASSERT_EQ(child->OpenStream("deep", STGM_READ | STGM_SHARE_EXCLUSIVE, &s), S_OK);
    uint64_t at = 0;
    // The stream has 16 bytes, so 10 back from the end is position 6. The read below asks for 16
    // bytes and gets the 10 that are left.
    ASSERT_EQ(s->Seek(-10, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at, 6u);
    char rest[16] = {};
    uint32_t n = 0;
    s->Read(rest, sizeof rest, &n);
    EXPECT_EQ(std::string(rest, n), "6789abcdef");
    s->Release();
    child->Release();
    root->Release();
}

TEST_F(Storage, OpeningWhatIsNotThereOrCreatingOverWithoutLeave)
{
    IStorage *root = nullptr;
    EXPECT_EQ(win_stg_open_storage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &root), STG_E_FILENOTFOUND);
    EXPECT_EQ(win_stg_open_storage("", STGM_READ | STGM_SHARE_EXCLUSIVE, &root), E_FAIL);
    ASSERT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root), S_OK);
    root->Release();
    // Without STGM_CREATE an existing file is not replaced. The file made just above has to be
    // there for this refusal.
    EXPECT_EQ(win_stg_create_docfile(path.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root),
              STG_E_FILEALREADYEXISTS);
}

} // namespace

namespace {

// A compound file held in memory: made empty, filled, its bytes taken out, opened again from
// them and read by python3-olefile; bytes that are no compound file are refused.
TEST_F(Storage, AMemoryDocumentGivesItsBytesAndOpensFromThem)
{
    IStorage *root = nullptr;
    // Null bytes with size 0 ask for a new, empty document instead of opening one.
    ASSERT_EQ(win_stg_open_memory(nullptr, 0, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root), S_OK);
    IStorage *inner = nullptr;
    ASSERT_EQ(root->CreateStorage("Inner", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &inner), S_OK);
    write_stream(inner, "Leaf", "deep");
    inner->Release();
    write_stream(root, "Top", "shallow");
    void *bytes = nullptr;
    size_t size = 0;
    // The image is a buffer of its own: it is used after the root is released, and the caller
    // hands it back with free.
    ASSERT_EQ(win_stg_image(root, &bytes, &size), S_OK);
    root->Release();
    ASSERT_GT(size, 512u);
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes, 1, size, f), size);
    std::fclose(f);
    const std::string command = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                "print(sorted(o.listdir()), o.openstream('Inner/Leaf').read().decode())\" " + path;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, p);
    // A zero status also shows that python3 ran and olefile could read the file; a failed import
    // or parse would end in another status.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(std::string(line, got), "[['Inner', 'Leaf'], ['Top']] deep\n");
    IStorage *again = nullptr;
    ASSERT_EQ(win_stg_open_memory(bytes, size, STGM_READ | STGM_SHARE_EXCLUSIVE, &again), S_OK);
    // The bytes are freed while the storage opened from them is in use, so the read that follows
    // holds only if the storage does not lean on the caller's buffer.
    std::free(bytes);
    EXPECT_EQ(read_stream(again, "Top"), "shallow");
    again->Release();
    // The rest of the array is zeros. At 600 bytes it is longer than a 512-byte header, so the
    // content is refused and not the length.
    const char junk[600] = "not a compound file";
    EXPECT_EQ(win_stg_open_memory(junk, sizeof junk, STGM_READ | STGM_SHARE_EXCLUSIVE, &again), STG_E_INVALIDHEADER);
    // The pointer still held the storage released above, so this shows that a failed open sets it
    // to null.
    EXPECT_EQ(again, nullptr);
}

} // namespace
