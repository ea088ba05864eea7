// The environment's help and data files found by kind: the help file (12), the cue-card file
// (28) and the player's files (33, 34), through the toolkit's product file search.
//
// Entry point: sdehfget.
#include "sde.h"

#include "kolvane.h"

#include <cstdio>

namespace {

// The release the files are named after, from the most to the least particular: "zj15",
// "zj1", then "zj".
constexpr const char *kVersions[] = {"15", "1", ""};

}  // namespace

uint32_t sdehfget(ca_context *context, char *buffer, uint32_t room, int32_t kind)
{
    if (buffer && room)
        buffer[0] = '\0';
    sl_result result{};
    sl_search search{};
    bool found = false;
    if (buffer && room && slfindinit(&result, &search) == 1) {
        // The product's search-path variable is QDL_zj: the folders holding cue/, qtour/ and
        // the help files.
        search.prefix = "QDL_";
        search.product = "zj";
        for (const char *version : kVersions) {
            char name[41];
            std::snprintf(name, sizeof name, "zj%s", version);
            // each language in turn (the session's, none, then "US") within the name
            if (slfindfile(&result, &search, kind, name, 1, 0, buffer, room) > 0 &&
                (result.status == 0 || result.status == SL_FOUND_LATER)) {
                found = true;
                break;
            }
        }
        slfinddispose(&search);
    }
    if (found)
        return 0;
    if (buffer && room)
        buffer[0] = '\0';
    caxerpush(context, SDEHF_ERR_NOT_FOUND, 0, nullptr);
    return SDEHF_ERR_NOT_FOUND;
}
