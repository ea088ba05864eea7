// Card files come from outside: any bytes are read as a card file, header, both directories
// and every entry of every kind, text converted for a UTF-8 viewer.
#include "card_file.h"
#include "fuzz_scratch.h"
#include "langsupport.h"

#include <cstdlib>
#include <fstream>

using namespace lumbrisk;

// Writes the input to a scratch file and takes it through the reading path in order: header, open,
// topic directory, image directory, then the entries the topics list. The header supplies both
// directory offsets and the charset for text conversion. The context and the language environment
// are static, so they are built on the first call and shared by later ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ut_context *context = utcnc();
    static ls_env *env = [] {
        auto *e = static_cast<ls_env *>(std::malloc(ls_env_size()));
        ls_env_init(e, "AMERICAN_AMERICA.UTF8");
        return e;
    }();
    FuzzScratch scratch;
    const std::string path = scratch.path() + "/card.ccml";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    card_header header;
    read_header(path.c_str(), &header);
    cc_file *file = file_open(path.c_str(), "rb");
    if (!file)
        return 0;
    topic_directory topics;
    image_directory images;
    read_topic_directory(context, file, header.topic_offset, &topics);
    read_image_directory(context, file, header.image_offset, &images);
    const text_sets sets{context, env, header.charset, 871};
    for (const topic_entry *e : topics.entries) {
        cc_node *nodes = nullptr;
        if (read_entry(sets, file, topics, e->name, e->kind, &nodes, nullptr) == CC_OK)
            for (const cc_node *n = nodes; n; n = n->next)
                find_attribute(n, 0x0504);
        // Runs whatever read_entry returned; nodes starts as null, so an entry that delivers no
        // list passes null here.
        free_nodes(nodes);
    }
    free_directory(context, &topics);
    free_directory(context, &images);
    file_close(file);
    return 0;
}
