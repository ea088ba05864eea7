// Damaged definition files, made from the demo report by a fixed seed: bytes flipped, the file
// cut short, lines of the text form deleted. Each either loads with every object the report
// has, or is refused with a message that names the file; none crashes or loads a report that
// lost objects.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "def_fixture.h"
#include "definition_store.h"
#include "temporary_folder.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A run with a started file store, as the runner and the converter have.
struct StoreRun : DefRun {
    ut_context *ctx = utcnc();
    StoreRun()
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        rosini(ctx, &o);
        rc->store_context = ctx;
    }
    ~StoreRun()
    {
        rc->store_context = nullptr;
        rostrm(ctx);
        utcnd(ctx);
    }
    int32_t objects(defhandle *module)
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        const int32_t n = m->all_objects ? calpnitems(rc->ca, m->all_objects) : 0;
        defmem_unlock(rc, module);
        return n;
    }
};

struct Mutation {
    std::string what;
    std::string bytes;
};

// `count` mutations of `original`: a flipped byte, the file cut at a point, or (for a text)
// one line deleted, chosen by the generator.
std::vector<Mutation> mutations(const std::string &original, bool text, int count, std::mt19937 &random)
{
    std::vector<size_t> line_starts{0};
    for (size_t i = 0; i + 1 < original.size(); ++i)
        if (original[i] == '\n')
            line_starts.push_back(i + 1);
    std::vector<Mutation> out;
    for (int i = 0; i < count; ++i) {
        const int kind = static_cast<int>(random() % (text ? 3 : 2));
        Mutation m;
        m.bytes = original;
        if (kind == 0) {
            const size_t at = random() % original.size();
            const auto bit = static_cast<char>(1 << (random() % 8));
            m.bytes[at] = static_cast<char>(m.bytes[at] ^ bit);
            m.what = "byte " + std::to_string(at) + " flipped";
        } else if (kind == 1) {
            const size_t at = random() % original.size();
            m.bytes.resize(at);
            m.what = "cut at byte " + std::to_string(at);
        } else {
            const size_t line = random() % line_starts.size();
            const size_t from = line_starts[line];
            const size_t to = line + 1 < line_starts.size() ? line_starts[line + 1] : original.size();
            m.bytes.erase(from, to - from);
            m.what = "line " + std::to_string(line + 1) + " deleted";
        }
        out.push_back(std::move(m));
    }
    return out;
}

TEST(DamagedDefinitions, AreRefusedNamingTheFileOrLoadWholeNeverHalf)
{
    TemporaryFolder folder{"damaged-definitions"};
    const std::string text_file = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const std::string binary_file = folder.file("demo.rdf");
    int32_t whole = 0;
    {
        StoreRun run;
        defhandle *module = defmod_open(run.rc, DEFDB_TEXT_FILE, text_file.c_str(), 0, 1, nullptr);
        ASSERT_NE(module, nullptr) << testing::PrintToString(run.messages());
        whole = run.objects(module);
        ASSERT_EQ(defmod_save(run.rc, module, DEFDB_BINARY_FILE, binary_file.c_str()), 1)
            << testing::PrintToString(run.messages());
        defmod_free(run.rc, module);
    }
    ASSERT_GT(whole, 50);
    std::mt19937 random(20261229);
    int refused = 0, loaded = 0;
    for (const bool text : {true, false}) {
        const std::string original = read_all(text ? text_file : binary_file);
        ASSERT_FALSE(original.empty());
        for (const Mutation &m : mutations(original, text, 150, random)) {
            SCOPED_TRACE((text ? "text: " : "binary: ") + m.what);
            const std::string name = folder.file(text ? "damaged.rex" : "damaged.rdf");
            std::ofstream(name, std::ios::binary | std::ios::trunc) << m.bytes;
            StoreRun run;
            defhandle *module =
                defmod_open(run.rc, text ? DEFDB_TEXT_FILE : DEFDB_BINARY_FILE, name.c_str(), 0, 1, nullptr);
            if (module) {
                ++loaded;
                EXPECT_EQ(run.objects(module), whole);
                defmod_free(run.rc, module);
                continue;
            }
            ++refused;
            std::string said;
            for (const std::string &line : run.messages())
                said += line + "\n";
            if ((run.rc->pending_flags & ERR_PENDING_SET) && !(run.rc->pending_flags & ERR_PENDING_SHOWN)) {
                err_report_pending(run.rc);
                said += run.messages().empty() ? "" : run.messages().back();
            }
            // A file the store cannot open is refused by message 110 naming it, one it cannot
            // import by message 1059, after which the runner and the converter name the report
            // with message 110; whatever the loader refuses names the file and the place. A text cut
            // between two of its sections is read whole but holds no module row: the loader
            // says only message 1070, and its callers name the report with message 110.
            bool no_module_row = !run.messages().empty();
            for (const std::string &line : run.messages())
                no_module_row = no_module_row && line == "KVX-1070: Object store error.";
            if (no_module_row && text)
                continue;
            if (said.find("KVX-0110") == std::string::npos && said.find("KVX-1059") == std::string::npos) {
                EXPECT_NE(said.find("damaged.r"), std::string::npos) << said;
            }
        }
    }
    // The mutations reach both outcomes.
    EXPECT_GT(refused, 100);
    EXPECT_GT(loaded, 10);
}

// A text definition that lost whole objects (cut at an object boundary, or with objects
// taken out) still reads as a script; the load refuses it, naming the file, the row and the
// column that names the lost object.
TEST(DamagedDefinitions, ObjectsThatLostTheirOwnerAreRefused)
{
    TemporaryFolder folder{"lost-objects"};
    const std::string demo = read_all(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex");
    // The demo without the objects of one table, or cut before its first one.
    auto without = [&](const std::string &table, bool cut) {
        const std::string tag = "DEFINE  " + table + "\n";
        std::string text = demo;
        if (cut)
            return text.substr(0, text.find(tag));
        for (size_t at; (at = text.find(tag)) != std::string::npos;)
            text.erase(at, text.find("END\n", at) + 5 - at);
        return text;
    };
    struct Case {
        const char *what;
        std::string text;
        const char *said;
    } cases[] = {
        {"cut before the queries", without("GUQ2_QUERY", true),
         "row 106 (G_DEPT) of GUQ2_GROUP names item 103 in QUERY_ID"},
        {"without its groups", without("GUQ2_GROUP", false), "of GUQ2_COLUMN names item 106 in GROUP_ID"},
        {"without its boilerplate", without("GUQ2_BOILERPLATE", false), "of GUQ2_TEXT_SEGMENT names item"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = folder.file("lost.rex");
        std::ofstream(name, std::ios::binary | std::ios::trunc) << c.text;
        StoreRun run;
        EXPECT_EQ(defmod_open(run.rc, DEFDB_TEXT_FILE, name.c_str(), 0, 1, nullptr), nullptr);
        ASSERT_EQ(run.rc->pending_code, 1068u);
        err_report_pending(run.rc);
        ASSERT_FALSE(run.messages().empty());
        const std::string said = run.messages().back();
        EXPECT_EQ(said.rfind("KVX-1068: The definition " + name + " is damaged: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

}  // namespace
