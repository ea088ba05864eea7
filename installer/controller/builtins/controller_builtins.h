// The built-in families of the controller itself: control and evaluation, strings, lists, file
// groups, products, registrations, files and directories. Each family hands its entries to the
// table by name; the table gives them their argument types.
#pragma once

#include "builtin_support.h"

#include <map>
#include <string>

namespace vantrel {

using Entries = std::map<std::string, yvfn_entry>;

void controller_entries(Entries &entries);
void control_entries(Entries &entries);
void string_entries(Entries &entries);
void list_entries(Entries &entries);
void group_entries(Entries &entries);
void product_entries(Entries &entries);
void registration_entries(Entries &entries);
void file_entries(Entries &entries);

// NOT_AVAILABLE naming the built-in, for a family this installer does not carry.
yvvl not_available(const Call &call, void *name);

// The outcome of a nested script as the calling built-in returns it: a {RETURN} value copied
// into the calling namespace, a "TAIL " failure given the call's position, others unchanged.
yvvl nested_outcome(const Call &call, yvvl outcome);

// The wildcard expansion of files and directories: 0 or a back-end code; the matches are put
// in front of the list (anchored in the namespace).
int32_t expand_wildcards(yvmmctx *context, yvnsspace *space, void *list, const std::string &path, int32_t directories);

// The overwrite mode of the scope: 1 always (or unset), 2 update, 3 never, 0 other.
int32_t overwrite_mode(const Call &call);
// Whether user_action of the global namespace is the atom.
bool user_action(const Call &call, const char *atom);

}  // namespace vantrel
