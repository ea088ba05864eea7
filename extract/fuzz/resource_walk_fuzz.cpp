// Fuzz target: the resource walk over node trees built from the input (strings, names,
// lists and objects under names the tables know, to a bounded depth and size), in both
// passes, into an entry of a translation data file that is never written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extract_internal.h"
#include "win.h"

namespace {

// Turns the input bytes into a small program that builds one node tree, then runs the walk on that
// tree against a fresh data file. The first byte picks the resource's object type; after it the
// bytes come in pairs, an operation and its argument, and a string takes its bytes from what
// follows. The utility context, language environment and target set are made once and shared by
// all inputs, while the tree, the data file and the message boxes are cleared away per input.
const char *const kNames[] = {"title", "label", "type", "items", "menu", "submenu", "caption", "content",
                              "string", "value", "iconname", "mnemonic", "attrs", "message", "1", "x"};
const char *const kTypes[] = {"window", "poplist", "menu", "radiog", "tlist", "alert", "field", "gadget",
                              "toolbar", "string", "box", "default"};

struct Setup {
    nxpt::Context c{};
    Setup() {
        c.util = utcnc();
        rem_startup s{};
        remsu(c.util, &s);
        c.env = static_cast<ls_env *>(std::malloc(ls_env_size()));
        ls_env_init(c.env, "AMERICAN_AMERICA.UTF8");
        c.language = *ls_env_default_handle(c.env);
        ls_handle_from_text(".WE8ISO8859P1", 13, &c.target_set, c.env);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 4096) return 0;
    static Setup setup;
    nxpt::Context &c = setup.c;
    ls_handle utf8;
    ls_handle_from_text(".UTF8", 5, &utf8, c.env);
    rem_node *root = remncr(c.util);
    rem_node *content = remnct(c.util, root, "content");
    // The open nodes from content down to the one being filled; the bottom entry is never popped,
    // so back() always has a node to give.
    std::vector<rem_node *> stack{content};
    size_t at = 1, nodes = 0;
    while (at + 1 < size && nodes < 300) {
        const uint8_t op = data[at++], arg = data[at++];
        rem_node *top = stack.back();
        const bool list = remnty(c.util, top, nullptr) == REM_LIST;
        const char *name = list ? "@tail" : kNames[arg % 16];
        switch (op % 5) {
        case 0: {
            // arg gives both name and length: a string named "type" has arg % 16 == 2, so it is 2,
            // 10 or 18 bytes long unless the input ends first.
            size_t n = std::min<size_t>(arg % 24, size - at);
            std::string text(reinterpret_cast<const char *>(data + at), n);
            at += n;
            remnss(c.util, top, name, text.c_str(), static_cast<int32_t>(text.size()), utf8.charset);
            break;
        }
        case 1:
        case 2:
            if (stack.size() < 12) {
                rem_node *child = op % 5 == 1 ? remncl(c.util, top, name) : remnct(c.util, top, name);
                if (child != nullptr) stack.push_back(child);
            }
            break;
        case 3:
            if (stack.size() > 1) stack.pop_back();
            break;
        default:
            // A C string here, where case 0 makes one with a character set, so both ways handle()
            // reads a type can be reached.
            if (!list) remnsc(c.util, top, "type", kTypes[arg % 12]);
            break;
        }
        ++nodes;
    }
    mrv_create(&c.data, 1, "US", 0);
    mrv_create_file(c.data, "unused.po");
    mrv_entry_header header{};
    std::strcpy(header.type, "RES");
    std::strcpy(header.charset, "WE8ISO8859P1");
    mrv_add_header(c.data, &header);
    int32_t mark = 0;
    mrv_mark(c.data, &mark);
    nxpt::walk_resource(c, root, content, kTypes[data[0] % 12], 1, mark);
    mrv_close(c.data, 1);
    c.data = nullptr;
    remndy(c.util, root, nullptr);
    win_message_box_clear();
    return 0;
}
