// The installation and de-installation sequence: script files found by fixed rules, one scope
// per product and registration, verification adding up the space, installation in product-number
// order, de-installation in reverse, the phase hooks around them and the outcome of each script.
//
// Invariants:
//  1. A scope is made once per product (or registration) name and lives until it is finished and
//     has no child scope; a parent is released with its last child.
//  2. The first failing product or registration ends its phase; nothing after it runs.
//  3. A missing hook before or after verification counts as a script that returned 0 (no space),
//     and a missing hook before de-installation as one that succeeded: the phases never depend
//     on a hook the distribution does not bring.
#include "sequencer_internal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drives.h"

namespace vantrel {

namespace {

// Pointers to these entries are kept across insertions into the table, which std::map allows
// because its elements don't move. The three phase flags are set just before their script runs, so
// a nested request for the same phase finds it already taken; finished is what permits
// release_scope to drop the entry.
struct ScopeState {
    yvnsspace *space = nullptr;
    bool verified = false, installed = false, deinstalled = false, finished = false;
};

// The scope table of a sequencer: names (case ignored) to scopes.
struct Scopes {
    std::map<std::string, ScopeState> by_name;
};

// The table is made on first use and held in the record as an untyped pointer. end_sequence
// deletes it and clears the pointer, after which a new call would start an empty table.
Scopes &scopes_of(yvsqrecord *sequencer)
{
    static_assert(sizeof(void *) == sizeof(Scopes *));
    if (!sequencer->scopes)
        sequencer->scopes = new Scopes;
    return *static_cast<Scopes *>(sequencer->scopes);
}

// Lowers ASCII letters only, so "Server" and "SERVER" share one entry. Lookups and insertions must
// both go through it, or a product could get two scopes.
std::string key_of(std::string name)
{
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

yvmmctx *context_of(yvsqrecord *sequencer) { return sequencer->session.context; }
yvinrecord *record_of(yvsqrecord *sequencer) { return sequencer->session.record; }

// The result is a copy, so it stays valid after the string object is released, which not_found and
// tail_failure rely on. A null pointer, the pointer value 1 and an unreadable string all give
// empty text.
std::string text(yvmmctx *context, void *string)
{
    const char *t = string && string != reinterpret_cast<void *>(1) ? yvsgrd(context, string) : nullptr;
    return t ? t : "";
}

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
// Passed to yvnsds when a scope is destroyed. The kind decides the release routine, and plain
// yvvlds is the last choice, for values that none of the tests above claims.
void destroy_value(yvmmctx *context, void *value)
{
    if (yvvlir(context, value))
        yvrdds(context, value);
    else if (yvvlip(context, value))
        yvpdds(context, value);
    else if (yvvlig(context, value))
        yvgpds(context, value);
    else if (yvvltp(value) == YVVL_VOLUMEMAP)
        yvvmds(context, value);
    else
        yvvlds(context, value);
}

bool file_exists(const std::string &path)
{
    int32_t there = 0;
    return yvsdex(path.c_str(), &there) == 0 && there;
}

// An empty side adds no separator, so a product without a location needs no special case:
// joined("D:\cd", "") is "D:\cd". A base that already ends in a separator gets no second one:
// joined("D:\", "x") is "D:\x".
std::string joined(const std::string &base, const std::string &sub)
{
    if (base.empty())
        return sub;
    if (sub.empty())
        return base;
    return base + (base.back() == '\\' || base.back() == '/' ? "" : "\\") + sub;
}

// For example, candidate("D:\cd", "win", "abc", "ins") gives "D:\cd\win\abc.ins", and an empty sub
// gives "D:\cd\abc.ins".
std::string candidate(const std::string &base, const std::string &sub, const std::string &name, const char *extension)
{
    return joined(joined(base, sub), name + "." + extension);
}

// An alternate product home, when set, takes the place of the product home for scripts, maps and
// product files alike.
std::string distribution_directory(yvsqrecord *sequencer)
{
    yvinrecord *record = record_of(sequencer);
    std::string alternate = text(context_of(sequencer), record->alternate_product_home);
    return alternate.empty() ? text(context_of(sequencer), record->product_home) : alternate;
}

std::string registry_directory(yvsqrecord *sequencer)
{
    return joined(text(context_of(sequencer), record_of(sequencer)->home), "zqninst");
}

// Empty for a value that is neither a product nor a registration. find_script calls it for the
// phase hooks too, which have no owner and build their names from "user" or the platform instead.
std::string file_name_of(yvmmctx *context, yvvl value)
{
    return yvvltp(value) == YVVL_PRODUCT ? text(context, yvpdgf(context, value))
           : yvvltp(value) == YVVL_REGISTRY ? text(context, yvrdgf(context, value))
                                            : "";
}

// A signal of the atom with the text as its STRING and the file as its source.
yvvl make_signal(yvsqrecord *sequencer, void *atom, const std::string &said, const std::string &source)
{
    yvmmctx *context = context_of(sequencer);
    void *value = yvsgmk(context, said.c_str());
    void *file = yvsgmk(context, source.c_str());
    void *signal = value && file ? yvsnmk(context, atom, value, file, 0) : nullptr;
    // Without a signal to hold them the two strings are still this function's own, so they are
    // released here and a value from yvvlmf is returned in its place.
    if (!signal) {
        yvsgds(context, value);
        yvsgds(context, file);
        return yvvlmf(context);
    }
    return signal;
}

// FILE_NOT_FOUND (or its {FAILURE} variant) for a script file that is not there.
// A distribution volume is asked for through the volume prompt; the path typed there is the
// drive the volume is read from.
int32_t ask_volume(void *user, char *drive_root, const char *volume, int32_t disk, const char *system,
                   int32_t *cancel, int32_t)
{
    int32_t status = yvumvl(static_cast<yvinsession *>(user), drive_root, volume, disk, system, cancel,
                            system && *system ? 2 : 0);
    // A prompt that failed is also reported as cancelled, so the caller sees the end of the
    // request through either result.
    if (status != 0 && cancel)
        *cancel = 1;
    return status;
}

// The first volume of a product without a location, asked for until it is in the drive: 0, or
// 8 when the user cancelled. A product that names no volume label is read where it is.
int32_t first_volume(yvsqrecord *sequencer, yvvl product)
{
    yvmmctx *context = context_of(sequencer);
    std::string label = text(context, yvpdgi(context, product));
    void *system = yvpdgx(context, product);
    std::string volume = system ? text(context, yvspfgv(context, system)) : "";
    // Both the product's label and its system's volume are needed to ask for a disk; when either
    // is missing no prompt is shown and the product counts as present.
    if (label.empty() || volume.empty())
        return 0;
    return yvsdfcv(nullptr, label.c_str(), volume.c_str(), 1, 0, ask_volume, &sequencer->session, 0);
}

yvvl not_found(yvsqrecord *sequencer, const std::string &name, const char *extension, uint32_t number, bool failure)
{
    yvmmctx *context = context_of(sequencer);
    yvsytable *atoms = record_of(sequencer)->atoms;
    void *name_string = yvsgmk(context, name.c_str());
    void *said = yvsgio(context, name_string, extension, 0, "FILE_NOT_FOUND", number, name_string,
                        sequencer->session.messages);
    // The text is copied out before the strings are released. name_string was passed to yvsgio
    // twice, so it is released after that call, not before.
    std::string said_text = text(context, said);
    yvsgds(context, said);
    yvsgds(context, name_string);
    // A text is built by hand when none came back, for example "abc.ins(0): FILE_NOT_FOUND while "
    // followed by the message of the number, so the signal still names the file.
    if (said_text.empty())
        said_text = name + "." + extension + "(0): FILE_NOT_FOUND while " + message(sequencer, number);
    // Missing map and product files and missing de-installation scripts ask for the {FAILURE}
    // atom; missing verification, installation, start-up and executed scripts ask for
    // FILE_NOT_FOUND, which a script can tell apart.
    void *atom = failure ? yvammf(context, atoms) : yvammk(context, atoms, "FILE_NOT_FOUND");
    return make_signal(sequencer, atom, said_text, name + "." + extension);
}

// A {RETURN} carrying 0, which a missing hook before a phase would give.
yvvl returned_zero(yvsqrecord *sequencer, const char *extension)
{
    yvmmctx *context = context_of(sequencer);
    // The signal's source is named after the platform, "nt.avf" for example when yvsdgos gives no
    // name.
    void *file = yvsgmk(context, (std::string(yvsdgos() ? yvsdgos() : "nt") + "." + extension).c_str());
    void *signal = yvsnmk(context, yvammr(context, record_of(sequencer)->atoms), yvvlmn(context, yvnmmk(context, 0)),
                          file, 0);
    return signal ? signal : yvvlmf(context);
}

// A start-up script in the current directory may be replaced by anyone who can write there: it
// runs only when it is this user's (or the administrator's) and no other user may write it.
bool safe_startup(const std::string &path)
{
    char local[1024];
    std::string name = path;
    // stat needs the host's own path, so the drive path is resolved first; when that fails the
    // path is tried as written. A file that can't be examined is refused.
    if (sys_drive_resolve(path.c_str(), local, sizeof local) >= 0)
        name = local;
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return false;
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return false;
    // Write permission for the group counts as well as for others: mode 0644 passes, while 0664
    // and 0666 are refused.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The script of a kind: 0 and the path, or 22 and the outcome the lookup table gives.
int32_t find_script(yvsqrecord *sequencer, uint32_t kind, yvvl owner, const char *extension, std::string &path,
                    yvvl &outcome)
{
    outcome = nullptr;
    yvmmctx *context = context_of(sequencer);
    std::string distribution = distribution_directory(sequencer), registry = registry_directory(sequencer);
    std::string installer = sequencer->installer_directory;
    // The cases below fill this list in order of preference, and the first file that exists is
    // taken, so moving an entry changes which script runs.
    std::vector<std::string> candidates;
    const char *platform = sequencer->platform_name;
    std::string location = yvvltp(owner) == YVVL_PRODUCT ? text(context, yvpdgl(context, owner)) : "";
    std::string file = file_name_of(context, owner);
    switch (kind) {
    case kVerify:
    case kInstall:
        // These two kinds look in one place, the product's location in the distribution.
        candidates = {candidate(distribution, location, file, extension)};
        break;
    case kDeinstall:
        // De-installation scripts come from the registry directory under the home, so they are
        // found without the distribution at hand.
        candidates = {candidate(registry, "", file, extension)};
        break;
    case kStartup:
        candidates = {candidate(".", "", platform, extension), candidate(registry, "", platform, extension)};
        break;
    case kBeforeVerify:
    case kAfterVerify:
        candidates = {candidate(distribution, "", "user", extension), candidate(distribution, "", platform, extension),
                      candidate(installer, "", platform, extension), candidate(registry, "", platform, extension)};
        break;
    case kAfterInstall:
        // Both "user" scripts come before any platform script, so a user script in the registry
        // directory wins over the platform's script in the distribution.
        candidates = {candidate(distribution, "", "user", extension), candidate(registry, "", "user", extension),
                      candidate(distribution, "", platform, extension), candidate(installer, "", platform, extension),
                      candidate(registry, "", platform, extension)};
        break;
    case kBeforeDeinstall:
    case kAfterDeinstall:
        candidates = {candidate(installer, "", platform, extension), candidate(registry, "", platform, extension)};
        break;
    case kShutdown:
        candidates = {candidate(distribution, "", "user", extension), candidate(distribution, "", platform, extension),
                      candidate(registry, "", platform, extension)};
        break;
    default:
        break;
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!file_exists(candidates[i]))
            continue;
        // Index 0 is the copy in the current directory. A refusal ends the search with an
        // UNSAFE_FILE signal instead of going on to the registry directory, so the user learns why
        // the script did not run.
        if (kind == kStartup && i == 0 && !safe_startup(candidates[i])) {
            outcome = make_signal(sequencer, yvammk(context, record_of(sequencer)->atoms, "UNSAFE_FILE"),
                                  std::string(platform) + "." + extension + "(0): " + message(sequencer, 3006),
                                  std::string(platform) + "." + extension);
            return 22;
        }
        path = candidates[i];
        return 0;
    }
    // The outcome depends on how much the kind matters: scripts of products, registrations and
    // start-up give a signal, three hooks give a {RETURN} of 0, and the remaining kinds give null,
    // which check_outcome takes as success.
    switch (kind) {
    case kVerify: outcome = not_found(sequencer, file, extension, 3001, false); break;
    case kInstall: outcome = not_found(sequencer, file, extension, 3002, false); break;
    case kDeinstall: outcome = not_found(sequencer, file, extension, 3003, true); break;
    case kStartup: outcome = not_found(sequencer, platform, extension, 3000, false); break;
    case kBeforeVerify:
    case kAfterVerify:
    case kBeforeDeinstall: outcome = returned_zero(sequencer, extension); break;
    default: outcome = nullptr; break;
    }
    return 22;
}

// The map or product file of a product or registration: 0 and the path, or 22 and the signal.
int32_t find_file(yvsqrecord *sequencer, yvvl owner, const char *extension, uint32_t number, std::string &path,
                  yvvl &outcome)
{
    yvmmctx *context = context_of(sequencer);
    std::string file = file_name_of(context, owner);
    // A product's file is looked for at its location in the distribution, a registration's in the
    // registry directory. path is set even when the file is missing, so callers must go by the
    // result.
    path = yvvltp(owner) == YVVL_PRODUCT
               ? candidate(distribution_directory(sequencer), text(context, yvpdgl(context, owner)), file, extension)
               : candidate(registry_directory(sequencer), "", file, extension);
    if (file_exists(path)) {
        outcome = nullptr;
        return 0;
    }
    outcome = not_found(sequencer, file, extension, number, true);
    return 22;
}

// Two extensions serve two kinds: "avf" runs before verification and before de-installation, "pin"
// after installation and after de-installation. Such a script can be told which phase it is in by
// the kind passed to yvinevp.
const char *extension_of(uint32_t kind)
{
    switch (kind) {
    case kVerify: return "vrf";
    case kInstall: return "ins";
    case kDeinstall: return "dei";
    case kStartup: return "stp";
    case kBeforeVerify:
    case kBeforeDeinstall: return "avf";
    case kAfterVerify: return "pvf";
    case kAfterInstall:
    case kAfterDeinstall: return "pin";
    case kShutdown: return "shd";
    default: return "";
    }
}

// The name has to be bound to a value of the wanted type; a name bound to something else counts as
// not defined.
bool defined_in(yvmmctx *context, yvnsspace *space, const std::string &name, uint32_t type)
{
    if (!space || name.empty())
        return false;
    return yvvltp(yvnslu(context, space, yvvrmk(context, space, name.c_str()))) == type;
}

// The scope of a product or registration, made with its parents when needed; none when it is
// not bound where it must be.
ScopeState *scope_of(yvsqrecord *sequencer, yvvl owner)
{
    yvmmctx *context = context_of(sequencer);
    yvinrecord *record = record_of(sequencer);
    bool product = yvvltp(owner) == YVVL_PRODUCT;
    yvnsspace *home = product ? record->product : registrations_of_mode(sequencer);
    std::string name = text(context, product ? yvpdgn(context, owner) : yvrdgn(context, owner));
    // The owner must be bound under its own name, products in the product namespace and
    // registrations in that of the current mode. Callers treat the null result as nothing to do.
    if (!defined_in(context, home, name, product ? YVVL_PRODUCT : YVVL_REGISTRY))
        return nullptr;
    Scopes &scopes = scopes_of(sequencer);
    auto found = scopes.by_name.find(key_of(name));
    if (found != scopes.by_name.end())
        return &found->second;
    // A scope is made under its parent's scope, which is made first if it isn't there yet. Without
    // a usable parent, or with "root" or "win32" as parent, it goes directly under the product
    // namespace, and so do registrations.
    std::string parent = text(context, product ? yvpdgp(context, owner) : yvrdgp(context, owner));
    yvnsspace *under = record->product;
    if (!parent.empty() && !yvtxsm(parent.c_str(), "root", 65535) && !yvtxsm(parent.c_str(), "win32", 65535) &&
        defined_in(context, home, parent, product ? YVVL_PRODUCT : YVVL_REGISTRY)) {
        yvvl parent_value = yvnslu(context, home, yvvrmk(context, home, parent.c_str()));
        // An owner that names itself as its parent isn't followed, since that would ask for the
        // scope being made.
        if (parent_value != owner)
            if (ScopeState *above = scope_of(sequencer, parent_value))
                under = above->space;
    }
    yvnsspace *space = yvnsmk(context, under, 57);
    if (!space)
        return nullptr;
    // The entry is added only after the namespace exists, so a failure above leaves no entry with
    // a null space behind.
    ScopeState &state = scopes.by_name[key_of(name)];
    state.space = space;
    return &state;
}

// Releases a finished scope without children, then its parents the same way: 0, or 27 when
// it stays.
int32_t release_scope(yvsqrecord *sequencer, ScopeState *state)
{
    yvmmctx *context = context_of(sequencer);
    Scopes &scopes = scopes_of(sequencer);
    // For a parent P with a child C, finishing P first leaves it in place with result 27, because
    // C's namespace still hangs under it. When C finishes, C is destroyed, and the loop then
    // climbs to P and destroys that too.
    while (state && state->finished && !yvnsgc(context, state->space)) {
        // The parent is read first, because the namespace can't be asked once it is destroyed.
        yvnsspace *parent = yvnsgp(context, state->space);
        yvnsds(context, state->space, destroy_name, destroy_value);
        // The state doesn't know its own key, so the entry is found by its address. After the
        // erase the caller's pointer is dead and must not be used again.
        for (auto it = scopes.by_name.begin(); it != scopes.by_name.end(); ++it)
            if (&it->second == state) {
                scopes.by_name.erase(it);
                break;
            }
        state = nullptr;
        // When the parent is the product namespace no entry matches, state stays null and the loop
        // ends with 0.
        for (auto &[name, other] : scopes.by_name)
            if (other.space == parent)
                state = &other;
    }
    return state ? 27 : 0;
}

// The in-control rule: FALSE without a caller or for an ancestor of the caller.
bool in_control(yvsqrecord *sequencer, yvvl owner, yvvl caller)
{
    yvmmctx *context = context_of(sequencer);
    // A caller of the other kind counts like no caller at all, since products and registrations
    // don't share a chain of parents.
    if (!caller || yvvltp(caller) != yvvltp(owner))
        return false;
    bool product = yvvltp(owner) == YVVL_PRODUCT;
    yvnsspace *home = product ? record_of(sequencer)->product : registrations_of_mode(sequencer);
    auto name_of = [&](yvvl v) { return text(context, product ? yvpdgn(context, v) : yvrdgn(context, v)); };
    std::string wanted = name_of(owner);
    if (yvtxsm(wanted.c_str(), name_of(caller).c_str(), 65535))
        return true;
    yvvl at = caller;
    // The walk goes up from the caller. With C under B under A and C calling, A is met on the way
    // and gives FALSE, while an unrelated D is not met and gives TRUE. The limit of 256 steps ends
    // the walk if the parents form a loop.
    for (int depth = 0; depth < 256; ++depth) {
        std::string parent = text(context, product ? yvpdgp(context, at) : yvrdgp(context, at));
        if (parent.empty() || yvtxsm(parent.c_str(), "root", 65535) ||
            !defined_in(context, home, parent, product ? YVVL_PRODUCT : YVVL_REGISTRY))
            return true;
        if (yvtxsm(parent.c_str(), wanted.c_str(), 65535))
            return false;
        at = yvnslu(context, home, yvvrmk(context, home, parent.c_str()));
    }
    return true;
}

void set_scope_variables(yvsqrecord *sequencer, ScopeState *state, yvvl owner, bool internally, bool control)
{
    yvmmctx *context = context_of(sequencer);
    yvinrecord *record = record_of(sequencer);
    yvnsspace *space = state->space;
    bool product = yvvltp(owner) == YVVL_PRODUCT;
    // A registration is bound as a copy made for this namespace, or as the original if the copy
    // fails; a product is bound as it is. These variables must be set before the map and the
    // script run, which evaluate in this namespace.
    void *copy = product ? nullptr : yvrdcp(context, space, owner);
    yvvl value = product ? owner : copy ? yvvlmr(context, copy) : owner;
    yvnsbn(context, space, yvvrmk(context, space, product ? "current_product" : "current_registry"), value);
    yvinsbv(context, record, space, "internally_called", internally);
    yvinsbv(context, record, space, "in_control", control);
}

bool is_signal(yvvl value) { return yvvltp(value) == YVVL_SIGNAL; }
// Every signal counts as a failure here, a {RETURN} included. Code that accepts a {RETURN} has to
// test is_return first.
bool is_failure(yvvl value) { return yvvltp(value) == YVVL_FAILURE || is_signal(value); }

// The signal test comes first because yvsnga is asked for the atom of a signal.
bool is_return(yvsqrecord *sequencer, yvvl value)
{
    return is_signal(value) &&
           yvamir(context_of(sequencer), record_of(sequencer)->atoms, yvsnga(context_of(sequencer), value));
}

// A signal's own value: the copies of plain values and volume maps that `return` and `signal`
// make; lists and the model's objects stay with the namespaces that hold them.
void destroy_carried(yvmmctx *context, void *value)
{
    switch (yvvltp(value)) {
    case YVVL_VOLUMEMAP: yvvmds(context, value); break;
    case YVVL_NUMBER:
    case YVVL_STRING: yvvlds(context, value); break;
    default: break;
    }
}

void destroy_signal(yvsqrecord *sequencer, yvvl signal)
{
    yvsnds(context_of(sequencer), signal, destroy_carried);
}

// A {FAILURE} signal "TAIL 'FILE.EXT' TEXT" naming the script of the product.
yvvl tail_failure(yvsqrecord *sequencer, yvvl owner, const char *extension, const char *said)
{
    yvmmctx *context = context_of(sequencer);
    void *file = yvsgmk(context, file_name_of(context, owner).c_str());
    void *made = yvsgsct(context, file, extension, said);
    // The text is copied into made_text before made is released, and make_signal then builds its
    // own string from it.
    std::string made_text = text(context, made);
    yvsgds(context, made);
    yvsgds(context, file);
    return make_signal(sequencer, yvammf(context, record_of(sequencer)->atoms), made_text,
                       file_name_of(context, owner) + "." + extension);
}

// A {RETURN} of a verification (or a hook before or after it) as a volume map: the returned map
// copied, a NUMBER as bytes on the home's volume; anything else stays for the caller to judge.
yvvl returned_space(yvsqrecord *sequencer, yvvl returned, bool &converted)
{
    yvmmctx *context = context_of(sequencer);
    converted = true;
    if (yvvltp(returned) == YVVL_VOLUMEMAP) {
        // The map inside the signal is released with the signal, so the caller, who destroys the
        // signal next, needs a copy of its own.
        void *copy = yvvmcp(context, yvvlgd(context, returned));
        return copy ? yvvlmm(context, copy) : yvvlmf(context);
    }
    if (yvvltp(returned) == YVVL_NUMBER) {
        void *map = yvvmmk(context);
        // The NUMBER also belongs to the signal, so a copy is handed to yvvmad and released right
        // after. If nothing could be added the new map is released as well.
        void *bytes = yvnmcp(context, yvvlgd(context, returned));
        void *added = map ? yvvmad(context, record_of(sequencer)->home, bytes, map) : nullptr;
        yvnmds(context, bytes);
        if (!added && map)
            yvvmds(context, map);
        return added ? yvvlmm(context, added) : yvvlmf(context);
    }
    // converted tells an unsuitable value from a failed conversion. verify_product turns an
    // unsuitable value into "didn't return a number"; run_phase_script passes the signal on.
    converted = false;
    return nullptr;
}

// An empty volume map rather than null, because run_install adds the results up and accepts
// nothing but maps.
yvvl zero_space(yvsqrecord *sequencer)
{
    void *map = yvvmmk(context_of(sequencer));
    return map ? yvvlmm(context_of(sequencer), map) : yvvlmf(context_of(sequencer));
}

void *numeric_of(yvsqrecord *sequencer, yvvl value)
{
    yvmmctx *context = context_of(sequencer);
    return yvvltp(value) == YVVL_PRODUCT ? yvpdid(context, value) : yvrdgid(context, value);
}

// A value without a number counts as 0, so it comes first in ascending order and last in
// descending order.
uint32_t number_of(yvsqrecord *sequencer, yvvl value)
{
    void *number = numeric_of(sequencer, value);
    const uint32_t *read = number ? yvnmrd(context_of(sequencer), number) : nullptr;
    return read ? *read : 0;
}

// The values of the names in the namespace, in the order of their numbers (stable).
std::vector<yvvl> ordered(yvsqrecord *sequencer, yvnsspace *space, const char *names, bool ascending)
{
    yvmmctx *context = context_of(sequencer);
    std::vector<yvvl> values;
    char **array = nullptr;
    uint16_t count = 0;
    // When the names can't be split the result is empty, and the run goes through its phases with
    // no product or registration of its own.
    if (!space || !names || !yvtxsa(names, ',', &count, &array, 1) || !array)
        return values;
    for (uint16_t i = 0; i < count; ++i) {
        yvvl value = yvnslu(context, space, yvvrmk(context, space, array[i]));
        yvvl moving = value;
        size_t at = values.size();
        // An insertion sort: the new value moves left past larger numbers when ascending, smaller
        // ones when descending. Numbers 30, 10, 20 give 10, 20, 30 for installation and 30, 20, 10
        // for de-installation. The strict comparison keeps values with equal numbers in the order
        // they were named.
        while (at > 0 && (ascending ? number_of(sequencer, values[at - 1]) > number_of(sequencer, moving)
                                    : number_of(sequencer, values[at - 1]) < number_of(sequencer, moving)))
            --at;
        values.insert(values.begin() + long(at), moving);
    }
    yvtxfsa(array, count);
    return values;
}

void heading(yvsqrecord *sequencer, uint32_t number)
{
    yvumsph(&sequencer->session, message(sequencer, number).c_str());
}

// The variables of a run, in the order the scripts may read them.
void set_run_variables(yvsqrecord *sequencer, const std::vector<yvvl> &values, bool install, int32_t mode,
                       bool any)
{
    yvmmctx *context = context_of(sequencer);
    yvinrecord *record = record_of(sequencer);
    yvnsspace *global = record->global;
    // Any mode other than 2 counts as a command-line run.
    bool command_line = mode != 2;
    // Without names just "bootstrap" is set: TRUE for a command-line run, and otherwise TRUE for
    // an installation if the product w32install is bound.
    if (!any) {
        bool flag = command_line;
        if (install && !flag)
            flag = defined_in(context, record->product, "w32install", YVVL_PRODUCT);
        yvinsbv(context, record, global, "bootstrap", flag);
        return;
    }
    if (command_line)
        yvinsav(context, record, global, "bootstrap_action", install ? "install" : "deinstall");
    auto list_in = [&](yvnsspace *space, const char *name, bool filled) {
        if (!space)
            return;
        void *first = yvlsmk(context);
        yvvl list = yvvlml(context, first);
        yvnsao(context, space, list);
        if (filled)
            for (yvvl value : values)
                if (value) {
                    yvnsao(context, space, value);
                    yvnsao(context, space, yvvlml(context, yvlsad(context, value, first)));
                }
        yvnsbn(context, space, yvvrmk(context, space, name), list);
    };
    // Both lists are bound in either direction, the one that doesn't concern the run as an empty
    // list, so a script can read either name.
    if (install) {
        list_in(registrations_of_mode(sequencer), "selected_registries", false);
        list_in(record->product, "selected_products", true);
    } else {
        list_in(record->product, "selected_products", false);
        list_in(registrations_of_mode(sequencer), "selected_registries", true);
    }
    yvinsav(context, record, global, "user_action", install ? "install" : "deinstall");
    yvinsbv(context, record, global, "bootstrap", command_line);
}

void end_scopes(yvsqrecord *sequencer)
{
    yvmmctx *context = context_of(sequencer);
    Scopes &scopes = scopes_of(sequencer);
    // Children first: a scope is destroyed only after every scope made under it.
    while (!scopes.by_name.empty()) {
        bool released = false;
        // The search starts again after each release: the erase ends the use of this iterator, and
        // a parent passed over earlier may have no child left now. The finished flag isn't looked
        // at, so scopes that were verified but not installed go too.
        for (auto it = scopes.by_name.begin(); it != scopes.by_name.end(); ++it) {
            if (yvnsgc(context, it->second.space))
                continue;
            yvnsds(context, it->second.space, destroy_name, destroy_value);
            scopes.by_name.erase(it);
            released = true;
            break;
        }
        // A full pass without a release means that the remaining scopes have children that can't
        // be released from this table; stopping here prevents an endless loop.
        if (!released)
            break;
    }
}

// The free space of every volume of the total, shown when short: 0, or 29.
int32_t check_space(yvsqrecord *sequencer, void *total)
{
    yvmmctx *context = context_of(sequencer);
    uint32_t count = yvvmce(context, total);
    // The list is limited to 65535 bytes at four bytes an entry: 16383 volumes need 65532 and
    // pass, 16384 need 65536 and are refused. The product is formed in 64 bits so that a large
    // count can't wrap.
    if (uint64_t(count) * 4 > 65535)
        return 29;
    // A total without volumes needs no space, so there is nothing to compare.
    if (count == 0)
        return 0;
    std::vector<char *> volumes(count), shortfalls(count);
    uint32_t listed = 0, short_flag = 0;
    int32_t status = yvvmcs(context, total, volumes.data(), shortfalls.data(), &listed, &short_flag,
                            sequencer->megabyte_letter, sequencer->kilobyte_letter);
    std::vector<char> said(4096);
    // The text is made while the volume and shortfall strings still exist; they are released just
    // below, before either result is judged, so that each way out has released them. The count is
    // cut to the size of the arrays.
    yvusfs(&sequencer->session, volumes.data(), shortfalls.data(), std::min(listed, count), said.data(),
           uint32_t(said.size()));
    for (uint32_t i = 0; i < listed && i < count; ++i) {
        yvsdfm(volumes[i]);
        yvsdfm(shortfalls[i]);
    }
    if (status != 0)
        return 29;
    if (short_flag) {
        // The same text, heading and shortfalls together, is both shown to the user and recorded
        // as the error.
        std::string text = message(sequencer, 5147) + "\n" + said.data();
        yvumer(&sequencer->session, text.c_str());
        record_error(sequencer, text, "");
        return 29;
    }
    return 0;
}

}  // namespace

// Releases signals and volume maps; other outcomes are left alone. Call it after check_outcome,
// which still reads the signal's text.
void release_outcome(yvsqrecord *sequencer, yvvl outcome)
{
    if (is_signal(outcome))
        destroy_signal(sequencer, outcome);
    else if (yvvltp(outcome) == YVVL_VOLUMEMAP)
        yvvmds(context_of(sequencer), outcome);
}

int32_t check_outcome(yvsqrecord *sequencer, yvvl outcome)
{
    // Null, a volume map and any other value that is neither a failure nor a signal count as
    // success. The outcome isn't released here; that stays with the caller.
    if (!is_failure(outcome))
        return 0;
    yvmmctx *context = context_of(sequencer);
    std::string said;
    if (is_signal(outcome)) {
        yvvl value = yvsngv(context, outcome);
        if (yvvltp(value) == YVVL_STRING)
            said = text(context, yvvlgd(context, value));
    }
    // Only a signal that carries a STRING has something to show. In the other cases nothing is
    // displayed and message 5145 is recorded instead.
    if (!said.empty())
        yvumer(&sequencer->session, said.c_str());
    record_error(sequencer, said.empty() ? message(sequencer, 5145) : said, "");
    return 29;
}

int32_t check_startup(yvsqrecord *sequencer, yvvl outcome)
{
    yvmmctx *context = context_of(sequencer);
    if (yvvltp(outcome) == YVVL_VOID)
        return 0;
    // A start-up script may end without a value or by a signal other than {RETURN}; a plain value
    // or a {RETURN} is an error here.
    if (!is_signal(outcome) || is_return(sequencer, outcome)) {
        record_error(sequencer, 5144, 5143);
        return 1;
    }
    // This atom isn't an error: the result is 0, and the request is carried by result_code being
    // -1, so a caller has to look at both.
    if (yvamis(context, record_of(sequencer)->atoms, yvsnga(context, outcome))) {
        sequencer->result_code = -1;
        return 0;
    }
    yvvl value = yvsngv(context, outcome);
    if (yvvltp(value) == YVVL_STRING) {
        std::string said = text(context, yvvlgd(context, value));
        yvumer(&sequencer->session, said.c_str());
        record_error(sequencer, message(sequencer, 5144), said);
    } else {
        record_error(sequencer, 5144, 5145);
    }
    return 1;
}

yvvl run_phase_script(yvsqrecord *sequencer, uint32_t kind)
{
    yvinrecord *record = record_of(sequencer);
    std::string path;
    yvvl outcome = nullptr;
    const char *extension = extension_of(kind);
    if (find_script(sequencer, kind, nullptr, extension, path, outcome) != 0) {
        // The choice for a hook the distribution does not bring: a script that returned 0.
        if (kind == kBeforeVerify || kind == kAfterVerify) {
            // The {RETURN} of 0 made by find_script is given up for an empty map, the form in
            // which run_install adds space up.
            release_outcome(sequencer, outcome);
            return zero_space(sequencer);
        }
        if (kind == kBeforeDeinstall) {
            release_outcome(sequencer, outcome);
            return nullptr;
        }
        return outcome;
    }
    // The start-up script runs in the global namespace, the other phases in the product namespace.
    yvnsspace *space = kind == kStartup ? record->global : record->product;
    outcome = yvinevp(&sequencer->session, space, path.c_str(), nullptr, 1, kind, 10, nullptr);
    // A returned map or NUMBER becomes a volume map of its own before the signal is destroyed. A
    // {RETURN} of another type falls through and is handed back as the signal, which run_install
    // counts as a failure.
    if ((kind == kBeforeVerify || kind == kAfterVerify) && is_return(sequencer, outcome)) {
        bool converted = false;
        yvvl space_value = returned_space(sequencer, yvsngv(context_of(sequencer), outcome), converted);
        if (converted) {
            destroy_signal(sequencer, outcome);
            return space_value;
        }
    } else if ((kind == kBeforeVerify || kind == kAfterVerify) && !is_failure(outcome)) {
        // A hook around verification may end without returning anything; it then adds no space.
        return zero_space(sequencer);
    }
    // A {RETURN} would count as a failure in check_outcome, so before de-installation it is turned
    // into null, the plain success.
    if (kind == kBeforeDeinstall && is_return(sequencer, outcome)) {
        destroy_signal(sequencer, outcome);
        return nullptr;
    }
    return outcome;
}

yvvl verify_product(yvsqrecord *sequencer, yvvl product, yvvl caller, uint32_t flags, int32_t internally)
{
    yvmmctx *context = context_of(sequencer);
    ScopeState *state = yvvltp(product) == YVVL_PRODUCT ? scope_of(sequencer, product) : nullptr;
    // A product that is not bound, or is already verified, gives an empty map. A product reached
    // twice, by the run and by another script, therefore adds its space once.
    if (!state || state->verified)
        return zero_space(sequencer);
    set_scope_variables(sequencer, state, product, internally != 0, in_control(sequencer, product, caller));
    std::string path;
    yvvl outcome = nullptr;
    // The map is evaluated first because the verification script runs in the same namespace and
    // can use what the map binds there. A missing map ends the verification with its {FAILURE}
    // signal.
    if (find_file(sequencer, product, "map", 3005, path, outcome) == 0) {
        yvinevd(&sequencer->session, state->space, path.c_str(), product, 1);
        if (find_script(sequencer, kVerify, product, "vrf", path, outcome) == 0) {
            // Set before the script runs, so a script that leads back to its own product gets an
            // empty map instead of running again.
            state->verified = true;
            outcome = yvinevp(&sequencer->session, state->space, path.c_str(), product, flags, kVerify, 0, caller);
            if (is_return(sequencer, outcome)) {
                bool converted = false;
                yvvl map = returned_space(sequencer, yvsngv(context, outcome), converted);
                destroy_signal(sequencer, outcome);
                // The script has to return a map or a NUMBER. Unlike in the hooks, another value
                // or no {RETURN} at all is made a failure that names the product's "vrf" file.
                outcome = converted ? map : tail_failure(sequencer, product, "vrf", "didn't return a number");
            } else if (!is_failure(outcome)) {
                outcome = tail_failure(sequencer, product, "vrf", "didn't return");
            }
        }
    }
    // Only a failed verification finishes the scope. After a success it has to stay, because
    // install_product looks it up and runs in it.
    if (is_failure(outcome)) {
        state->finished = true;
        release_scope(sequencer, state);
    }
    return outcome;
}

yvvl install_product(yvsqrecord *sequencer, yvvl product, uint32_t flags)
{
    yvmmctx *context = context_of(sequencer);
    if (yvvltp(product) != YVVL_PRODUCT)
        return nullptr;
    Scopes &scopes = scopes_of(sequencer);
    auto found = scopes.by_name.find(key_of(text(context, yvpdgn(context, product))));
    // No scope is made here, so verify_product must have run first. A product without a scope, or
    // one already installed, gives null and counts as success.
    if (found == scopes.by_name.end() || found->second.installed)
        return nullptr;
    ScopeState *state = &found->second;
    std::string path;
    yvvl outcome = nullptr;
    if (text(context, yvpdgl(context, product)).empty()) {
        // A product without a location is read again from its distribution's product file.
        yvvl refresh = yvnslu(context, state->space, yvvrmk(context, state->space, "refresh_map_file"));
        // A variable refresh_map_file that is FALSE skips both the volume prompt and the
        // rereading; an unbound one or one of another type doesn't.
        bool refresh_off = yvvltp(refresh) == YVVL_BOOLEAN && !yvblit(context, uintptr_t(yvvlgd(context, refresh)));
        if (!refresh_off && first_volume(sequencer, product) != 0) {
            std::string said = message(sequencer, 5001);
            // A refused volume becomes a "cancel" signal. It is set as the outcome, so the
            // installation script below doesn't run.
            outcome = make_signal(sequencer, yvammk(context, record_of(sequencer)->atoms, "cancel"),
                                  said.empty() ? "cancel" : said, file_name_of(context, product) + ".prd");
        } else if (!refresh_off) {
            int32_t line = 0;
            if (find_file(sequencer, product, "prd", 2201, path, outcome) != 0 ||
                yvindp(&sequencer->session, state->space, path.c_str(), &line) != 1) {
                // When the product file was missing, find_file has already made the signal. When
                // it was there but yvindp did not accept it, outcome is still null and the signal
                // is made here.
                if (!outcome)
                    outcome = not_found(sequencer, file_name_of(context, product), "prd", 2201, true);
            } else {
                release_outcome(sequencer, outcome);
                outcome = nullptr;
                // The map is evaluated again so that its variables follow the reread product file.
                // If it is missing, outcome is set and the installation script doesn't run.
                if (find_file(sequencer, product, "map", 3005, path, outcome) == 0)
                    yvinevd(&sequencer->session, state->space, path.c_str(), product, 1);
                yvnsbn(context, state->space, yvvrmk(context, state->space, "current_product"), product);
            }
        }
    }
    // Any outcome set while rereading the product stops here; a product that has a location comes
    // straight to this test.
    if (!outcome && find_script(sequencer, kInstall, product, "ins", path, outcome) == 0) {
        state->installed = true;
        outcome = yvinevp(&sequencer->session, state->space, path.c_str(), product, flags, kInstall, 0, nullptr);
        // An installation script isn't expected to return: a {RETURN} becomes a failure with the
        // text "returned".
        if (is_return(sequencer, outcome)) {
            destroy_signal(sequencer, outcome);
            outcome = tail_failure(sequencer, product, "ins", "returned");
        }
    }
    // The scope is finished whatever the outcome, but it stays while a child scope exists. state
    // must not be used after release_scope.
    state->finished = true;
    release_scope(sequencer, state);
    return outcome;
}

yvvl deinstall_registration(yvsqrecord *sequencer, yvvl registration, yvvl caller, uint32_t flags,
                            int32_t internally)
{
    yvmmctx *context = context_of(sequencer);
    if (!context || context->state == 1)
        return yvvlmf(context);
    if (yvvltp(registration) != YVVL_REGISTRY)
        return nullptr;
    // Unlike install_product this makes the scope itself, since no earlier phase does it for
    // registrations. An unknown registration, or one already de-installed, counts as success.
    ScopeState *state = scope_of(sequencer, registration);
    if (!state || state->deinstalled)
        return nullptr;
    set_scope_variables(sequencer, state, registration, internally != 0, in_control(sequencer, registration, caller));
    std::string path;
    yvvl outcome = nullptr;
    if (find_file(sequencer, registration, "map", 3005, path, outcome) == 0) {
        yvinevd(&sequencer->session, state->space, path.c_str(), nullptr, 1);
        if (find_script(sequencer, kDeinstall, registration, "dei", path, outcome) == 0) {
            state->deinstalled = true;
            // caller is passed on to the script; it is null when run_deinstall starts the
            // registration and otherwise names the value that asked for it, which also decides
            // in_control above.
            outcome = yvinevp(&sequencer->session, state->space, path.c_str(), registration, flags, kDeinstall, 10,
                              caller);
            if (is_return(sequencer, outcome)) {
                destroy_signal(sequencer, outcome);
                outcome = tail_failure(sequencer, registration, "dei", "returned");
            }
        }
    }
    // Finished on failure as well. The namespace goes at once if it has no children, and a
    // finished parent follows with its last child.
    state->finished = true;
    release_scope(sequencer, state);
    return outcome;
}

yvvl execute_script(yvsqrecord *sequencer, yvnsspace *space, yvvl product, const char *given, uint32_t flags,
                    uint32_t caller_kind, void *extra)
{
    yvmmctx *context = context_of(sequencer);
    std::string path = given ? given : "";
    for (char &c : path)
        if (c == '/')
            c = '\\';
    std::vector<std::string> candidates;
    // A drive letter with a colon or a leading backslash makes the path absolute, and then it is
    // tried as it stands. Slashes were turned round before, so "/x" counts as absolute too.
    bool absolute = (path.size() > 1 && path[1] == ':') || (!path.empty() && path[0] == '\\');
    if (absolute) {
        candidates = {path};
    } else {
        std::string distribution = joined(distribution_directory(sequencer),
                                          yvvltp(product) == YVVL_PRODUCT ? text(context, yvpdgl(context, product)) : "");
        std::string registry = registry_directory(sequencer), installer = sequencer->installer_directory;
        // A relative path is looked for where the calling script's own kind is found. "sub/a.ins"
        // called from an installation script is tried as "sub\a.ins" under the product's location
        // in the distribution.
        switch (caller_kind) {
        case kVerify:
        case kInstall: candidates = {joined(distribution, path)}; break;
        case kDeinstall: candidates = {joined(registry, path)}; break;
        case kStartup:
        case kShutdown: candidates = {joined(".", path), joined(registry, path)}; break;
        case kBeforeVerify:
        case kAfterVerify:
        case kAfterInstall:
            candidates = {joined(distribution_directory(sequencer), path), joined(installer, path), joined(registry, path)};
            break;
        case kBeforeDeinstall:
        case kAfterDeinstall: candidates = {joined(installer, path), joined(registry, path)}; break;
        default: candidates = {path}; break;
        }
    }
    // The first file that exists runs with the kind kExecute, and the caller's kind goes along as
    // a separate argument.
    for (const std::string &found : candidates)
        if (file_exists(found))
            return yvinevp(&sequencer->session, space, found.c_str(), product, flags, kExecute, caller_kind, extra);
    char drive[260], directory[260], name[260], extension[260];
    // The split serves just the message for a missing file. The cut to 259 characters keeps each
    // part within its 260-byte buffer.
    yvsdup(path.substr(0, 259).c_str(), drive, directory, name, extension);
    return not_found(sequencer, name, extension, 3004, false);
}

yvvl evaluate_text(yvsqrecord *sequencer, const char *said)
{
    // The text is run as a script file of its own in the evaluation namespace.
    char folder[] = "/tmp/vantrel-evaluate.XXXXXX";
    if (!mkdtemp(folder))
        return yvvlmf(context_of(sequencer));
    std::string path = std::string(folder) + "/text.evs";
    if (std::FILE *file = std::fopen(path.c_str(), "w")) {
        std::fputs(said ? said : "", file);
        std::fclose(file);
    }
    yvvl outcome = yvinevp(&sequencer->session, record_of(sequencer)->session_space, path.c_str(), nullptr, 1, kText,
                           10, nullptr);
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(folder);
    return outcome;
}

int32_t run_install(yvsqrecord *sequencer, const char *names, int32_t mode)
{
    yvinsession *session = &sequencer->session;
    yvmmctx *context = context_of(sequencer);
    yvinrecord *record = record_of(sequencer);
    std::vector<yvvl> products = ordered(sequencer, record->product, names, true);
    set_run_variables(sequencer, products, true, mode, names && *names);
    yvumpr(session, 0, nullptr, nullptr);
    if (sequencer->logging)
        yvlglp(context, record);
    int32_t status = 0;
    // Verification phase.
    heading(sequencer, 5146);
    yvvl total = run_phase_script(sequencer, kBeforeVerify);
    // The sum needs a volume map to start from. Another result is checked so that its text is
    // shown and recorded, and the status is then set to 29 even if the value was no failure.
    status = yvvltp(total) == YVVL_VOLUMEMAP ? 0 : check_outcome(sequencer, total);
    if (yvvltp(total) != YVVL_VOLUMEMAP)
        status = 29;
    // Takes over more in both cases. A map is merged into a new total and both old maps are
    // released; anything else is reported, released and answered with false, which ends the phase.
    auto add = [&](yvvl more) {
        if (yvvltp(more) != YVVL_VOLUMEMAP) {
            check_outcome(sequencer, more);
            release_outcome(sequencer, more);
            return false;
        }
        void *sum = yvvmpl(context, total, more);
        yvvmds(context, total);
        yvvmds(context, more);
        // If the sum fails, total becomes null, so the release at the end doesn't touch the map
        // that was just released.
        total = sum ? yvvlmm(context, sum) : nullptr;
        return sum != nullptr;
    };
    for (size_t i = 0; status == 0 && i < products.size(); ++i)
        if (!add(verify_product(sequencer, products[i], nullptr, 1, 0)))
            status = 29;
    // The status is tested first, so the hook after verification doesn't run once a product has
    // failed.
    if (status == 0 && !add(run_phase_script(sequencer, kAfterVerify)))
        status = 29;
    if (status == 0)
        status = check_space(sequencer, total);
    // Installation phase.
    if (status == 0) {
        yvumprf(session);
        session->progress_done = 0;
        uint32_t bytes = 0;
        // The progress total is the first 32-bit word behind the summed map. A 0 is raised to 1,
        // so that progress isn't measured against a total of zero.
        std::memcpy(&bytes, yvvlgd(context, total), sizeof bytes);
        session->progress_total = int32_t(bytes ? bytes : 1);
        sequencer->progress_total = session->progress_total;
        heading(sequencer, 5148);
        for (size_t i = 0; status == 0 && i < products.size(); ++i) {
            yvvl outcome = install_product(sequencer, products[i], 1);
            // Checked before it is released, since the text comes out of the signal. The status
            // also ends the loop, so products after a failed one aren't installed.
            status = check_outcome(sequencer, outcome);
            release_outcome(sequencer, outcome);
        }
        if (status == 0) {
            yvvl outcome = run_phase_script(sequencer, kAfterInstall);
            status = check_outcome(sequencer, outcome);
            release_outcome(sequencer, outcome);
        }
    } else if (yvvltp(total) != YVVL_VOLUMEMAP) {
        // A first hook that gave a signal leaves it in total, and it is released here; a total
        // that is a map is released below on success and failure alike.
        release_outcome(sequencer, total);
        total = nullptr;
    }
    if (yvvltp(total) == YVVL_VOLUMEMAP)
        yvvmds(context, total);
    // After a failure the products that were verified but not installed still have their scopes,
    // and this call releases them.
    end_scopes(sequencer);
    yvpsrs(context, record);
    yvumprr(session);
    return status;
}

int32_t run_deinstall(yvsqrecord *sequencer, const char *names, int32_t mode)
{
    yvinsession *session = &sequencer->session;
    yvmmctx *context = context_of(sequencer);
    yvinrecord *record = record_of(sequencer);
    std::vector<yvvl> registrations = ordered(sequencer, registrations_of_mode(sequencer), names, false);
    set_run_variables(sequencer, registrations, false, mode, names && *names);
    yvumpr(session, 1, nullptr, nullptr);
    heading(sequencer, 5149);
    if (sequencer->logging)
        yvlglp(context, record);
    session->progress_done = 0;
    uint32_t size = 0;
    // The progress total is the sum of the recorded sizes: 1000 and 500 give 1500. Values that
    // aren't registrations, or have no size, add nothing.
    for (yvvl registration : registrations)
        if (void *bytes = yvvltp(registration) == YVVL_REGISTRY ? yvrdgz(context, registration) : nullptr)
            if (const uint32_t *read = yvnmrd(context, bytes))
                size += *read;
    session->progress_total = int32_t(size);
    sequencer->progress_total = session->progress_total;
    // The hook's status guards the loop below: if it fails, no registration is touched and the
    // hook after de-installation is passed over as well.
    yvvl outcome = run_phase_script(sequencer, kBeforeDeinstall);
    int32_t status = check_outcome(sequencer, outcome);
    release_outcome(sequencer, outcome);
    for (size_t i = 0; status == 0 && i < registrations.size(); ++i) {
        outcome = deinstall_registration(sequencer, registrations[i], nullptr, 1, 0);
        status = check_outcome(sequencer, outcome);
        release_outcome(sequencer, outcome);
    }
    if (status == 0) {
        outcome = run_phase_script(sequencer, kAfterDeinstall);
        status = check_outcome(sequencer, outcome);
        release_outcome(sequencer, outcome);
    }
    if (sequencer->logging)
        yvlglp(context, record);
    // Reached after a failure too, so scopes, progress and the other run state are cleared on the
    // same path as after a success.
    end_scopes(sequencer);
    yvpsrs(context, record);
    yvumprr(session);
    return status;
}

void end_sequence(yvsqrecord *sequencer)
{
    if (!sequencer->scopes)
        return;
    // The scopes are ended through the table, so this has to come before the delete. With the
    // pointer cleared, a second call returns at once.
    end_scopes(sequencer);
    delete static_cast<Scopes *>(sequencer->scopes);
    sequencer->scopes = nullptr;
}

}  // namespace vantrel
