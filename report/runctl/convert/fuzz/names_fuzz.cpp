// Fuzz target: the source and destination names of a conversion as the converter's command
// line gives them (lines of "kind source [destination]"), expanded into pairs, with the kind
// of each file name and the library commands the names would go into.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "conv.h"

// Feeds each input line to conv_expand_source_list as a one-source conversion, then passes every
// destination it yields to conv_kind_of_file_name and the command formatter. One run context
// serves all inputs of the process, so messages, pending flags and stacked errors are cleared
// before the entry point returns.
bool conv_library_command(char *buffer, const char *form, const char *a, const char *b);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    static run_context *rc = [] {
        run_context *r = run_context_create(3);
        if (r) r->message_list = calpcreate(r->ca, 0, nullptr);
        return r;
    }();
    if (!rc) return 0;
    std::istringstream lines(std::string(reinterpret_cast<const char *>(data), size));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2) continue;
        // The first two bytes choose the kinds, each folded into 2 to 8: '1' is 49, 49 % 7 is 0,
        // giving 2. The unsigned cast keeps high bytes from producing a negative remainder.
        const int32_t from = 2 + (unsigned char)line[0] % 7, to = 2 + (unsigned char)line[1] % 7;
        std::string rest = line.substr(2);
        // Only the first space separates the names, so later ones stay in the destination; with no
        // space, destinations stays null.
        size_t space = rest.find(' ');
        ca_list *sources = calpcreate(rc->ca, 0, nullptr), *destinations = nullptr;
        calpinsert(rc->ca, sources, -2, (uintptr_t)rmem_strdup(rc, rest.substr(0, space).c_str()));
        if (space != std::string::npos) {
            destinations = calpcreate(rc->ca, 0, nullptr);
            calpinsert(rc->ca, destinations, -2, (uintptr_t)rmem_strdup(rc, rest.substr(space + 1).c_str()));
        }
        ca_list *out_sources = nullptr, *out_destinations = nullptr;
        if (conv_expand_source_list(rc, from, sources, to, destinations, &out_sources, &out_destinations)) {
            for (int32_t i = 0; i < calpnitems(rc->ca, out_destinations); ++i) {
                const char *d = reinterpret_cast<const char *>(calpitem(rc->ca, out_destinations, i));
                conv_kind_of_file_name(rc, d);
                char command[CONV_NAME_MAX];
                conv_library_command(command, ".SAVE LIBRARY %s AS \"%s\" DB NOCONFIRM", d, d);
            }
        }
        conv_free_module_lists(rc, out_sources, out_destinations);
        conv_free_module_lists(rc, sources, destinations);
    }
    // Each message is freed before its slot is deleted, since the list holds only the address.
    while (calpnitems(rc->ca, rc->message_list) > 0) {
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
        calpdelete(rc->ca, rc->message_list, 0);
    }
    rc->pending_flags = 0;
    caxerclear(rc->ca);
    return 0;
}
