// The open string of xaoopen: the field reader, the mode pass that only asks for "Threads",
// the full parse into a resource-manager slot, and the masked copy that traces show.
//
// Entry points: xaonxtfld xaogetmod xaopopni masked_open_string.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "xa_internal.h"

namespace xa {

namespace {

// Splits an open string of "name=value" fields joined by "+" and uses it in three ways. xaonxtfld
// cuts off one field per call and returns where the next begins, or null at the end; both parsers
// loop on that pointer. The mode pass needs no slot and stops at the first Threads field, while
// the full parse stores values inside the slot and checks the string as a whole. The masked copy
// does its own splitting, so it also works on strings the parsers would refuse.
constexpr int kNameBuffer = 40;

// Field names match without regard to case, so "db=x" and "DB=x" are the same field.
bool named(const char *name, const char *canonical) { return strcasecmp(name, canonical) == 0; }

// Strings of 1 to 254 characters pass; counting stops at 256.
bool length_valid(const char *info) {
    if (info == nullptr) return false;
    int n = 0;
    while (n < 256 && info[n] != '\0') ++n;
    return n >= 1 && n < 255;
}

// Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "10" gives 10. Text
// that does not start with a number gives 0 and no error.
int32_t number(const char *text) { return static_cast<int32_t>(std::strtol(text, nullptr, 0)); }

}  // namespace

// The capacities go in as buffer sizes and come out as bytes used, terminator included: "DB=abc"
// returns 3 and 4. Callers must therefore set both again before each call.
const char *xaonxtfld(const char *at, char *name, int *name_capacity, char *value, int *value_capacity, bool *truncated) {
    *truncated = false;
    char *buffer = name;
    int capacity = *name_capacity;
    int length = 0;
    bool in_value = false;
    while (*at != '\0' && *at != '+' && length < capacity - 1) {
        if (*at == '=') {
            buffer[length] = '\0';
            if (!in_value) {
                *name_capacity = length + 1;
                in_value = true;
                buffer = value;
                capacity = *value_capacity;
            } else {
                // A later "=" starts the value afresh, limited to what came before it.
                capacity = length + 1;
            }
            // After "ab=" inside a value the capacity is 3, so for "DB=ab=cdef" the value becomes
            // "cd" and the field is reported as truncated.
            length = 0;
            ++at;
            continue;
        }
        buffer[length++] = *at++;
    }
    if (capacity > 0) buffer[length] = '\0';
    if (!in_value) {
        *name_capacity = length + 1;
        // A field without "=" gives an empty value, the same as "name=", so callers cannot tell
        // the two apart.
        if (*value_capacity > 0) value[0] = '\0';
        *value_capacity = 1;
    } else {
        *value_capacity = length + 1;
    }
    // This may point at the terminating zero. A trailing "+" therefore yields one more field with
    // an empty name, which both parsers refuse.
    if (*at == '+') return at + 1;
    if (*at == '\0') return nullptr;
    // The buffer ran out inside the field: the rest of it is skipped, up to its "+".
    *truncated = true;
    while (*at != '\0' && *at != '+') ++at;
    return *at != '\0' ? at : nullptr;
}

// Returns 1 or 0 for the mode, or XAER_INVAL. The values go to a local buffer, so nothing outlasts
// the call.
int xaogetmod(const char *info) {
    const char *invalid = "xaogetmod: XAER_INVAL; Invalid 'xa_info' string.";
    if (!length_valid(info)) {
        xaolog(nullptr, "%s", invalid);
        return XAER_INVAL;
    }
    char name[kNameBuffer];
    char value[kValueArea];
    const char *at = info;
    do {
        int name_capacity = kNameBuffer, value_capacity = kValueArea;
        bool truncated;
        at = xaonxtfld(at, name, &name_capacity, value, &value_capacity, &truncated);
        // An empty name comes from "=x", from "++" or from a "+" at either end of the string.
        if (name[0] == '\0') {
            xaolog(nullptr, "%s", invalid);
            return XAER_INVAL;
        }
        if (value[0] == '\0') {
            // Only the resource manager's own name may stand without a value.
            if (!named(name, kRmName)) {
                xaolog(nullptr, "%s", invalid);
                return XAER_INVAL;
            }
            // In a do-while loop this jumps to the test of the pointer, so a name that ends the
            // string also ends the loop.
            continue;
        }
        // Other fields, unknown ones included, are passed over here; judging them is left to
        // xaopopni.
        if (!named(name, "Threads")) continue;
        switch (value[0]) {
        case 't':
        case 'T':
            return 1;
        case 'f':
        case 'F':
            return 0;
        default:
            xaolog(nullptr, "xaogetmod: XAER_INVAL; invalid thread info.");
            return XAER_INVAL;
        }
    } while (at != nullptr);
    // Without a Threads field the mode is the same as for "Threads=f".
    return 0;
}

// Fills the slot from the string. Database, connect text, user and password point into
// slot->values, so they live only as long as the slot and would go wrong if it were copied
// bytewise to another place. An error can leave the slot partly filled; xaoopen then frees it.
int xaopopni(const char *info, Slot *slot, Shared *shared, Slot *slots) {
    const char *invalid = "xaopopni: XAER_INVAL; Invalid 'xa_info' string.";
    if (!length_valid(info)) {
        xaolog(nullptr, "%s", invalid);
        return XAER_INVAL;
    }
    // Defaults are set before the loop so that a field in the string can override them.
    slot->session_cache = 20;
    slot->failover = 0;
    bool need_name = true, need_acc = true, need_timeout = true;
    bool group_given = false, directory_given = false, cursors_given = false, flags_given = false;
    int32_t flags = 0;
    int used = 0;
    char name[kNameBuffer];
    const char *at = info;
    do {
        // Values are packed one after another into a single area, and each field is offered only
        // the space that is left.
        int name_capacity = kNameBuffer, value_capacity = kValueArea - used;
        bool truncated;
        char *value = slot->values + used;
        const char *field = at;
        at = xaonxtfld(at, name, &name_capacity, value, &value_capacity, &truncated);
        if (name[0] == '\0' || (value[0] == '\0' && !named(name, kRmName))) {
            xaolog(nullptr, "%s", invalid);
            return XAER_INVAL;
        }
        // The count includes the terminator, so "DB=abc" moves the next value on by 4 bytes.
        used += value_capacity;
        if (value[0] == '\0') {
            need_name = false;
        } else if (named(name, "DB")) {
            slot->database = value;
        } else if (named(name, "Linvar")) {
            slot->connect = value;
            // A later "=" restarts the value: what is left is the end of a URI's query, most
            // often its password, and no message may show it.
            const char *end = std::strchr(field, '+');
            // The search runs on the raw field because the stored value no longer shows the cut.
            // In "Linvar=x+DB=y" the second "=" lies beyond the "+" and does not count; in
            // "Linvar=x?a=b" it does.
            const char *equals = std::strchr(field, '=');
            const char *later = equals != nullptr ? std::strchr(equals + 1, '=') : nullptr;
            slot->connect_cut = later != nullptr && (end == nullptr || later < end);
        } else if (named(name, "LogDir")) {
            slot->trace_directory = value;
            directory_given = true;
        } else if (named(name, "ACC")) {
            if ((value[0] != 'P' && value[0] != 'p') || value[1] != '/') {
                xaolog(nullptr, "xaopopni: XAER_INVAL; invalid uid/passwd info.");
                return XAER_INVAL;
            }
            // "P//" stands for an empty user and an empty password, and text after the second
            // slash is ignored.
            if (value[2] == '/') {
                slot->user = "";
                slot->password = "";
            } else {
                // The first slash after the user splits the pair, so "P/ann/a/b" gives user "ann"
                // and password "a/b". An empty password is refused here.
                char *slash = std::strchr(value + 2, '/');
                if (slash == nullptr || slash[1] == '\0') {
                    xaolog(nullptr, "xaopopni: XAER_INVAL; missing passwd info.");
                    return XAER_INVAL;
                }
                *slash = '\0';
                slot->user = value + 2;
                slot->password = slash + 1;
            }
            need_acc = false;
        } else if (named(name, "GPwd")) {
            if ((value[0] != 'P' && value[0] != 'p') || value[1] != '/') {
                xaolog(nullptr, "xaopopni: XAER_INVAL; invalid group info.");
                return XAER_INVAL;
            }
            slot->group_password = value + 2;
            slot->group_length = static_cast<int32_t>(std::strlen(value + 2));
            group_given = true;
        } else if (named(name, "Threads")) {
            // The value is only checked, as xaogetmod has already delivered the mode to xaoopen.
            if (std::strchr("tfTF", value[0]) == nullptr) {
                xaolog(nullptr, "xaopopni: XAER_INVAL; invalid thread info.");
                return XAER_INVAL;
            }
        } else if (named(name, "SesTm")) {
            slot->session_timeout = number(value);
            need_timeout = false;
        } else if (named(name, "SesCacheSZ")) {
            slot->session_cache = number(value);
        } else if (named(name, "MaxCur")) {
            slot->cursors = number(value);
            cursors_given = true;
        } else if (named(name, "DbgFl")) {
            // Held back until the whole string has been accepted, so a refused open does not
            // change the debug flags.
            flags = number(value);
            flags_given = true;
        } else if (named(name, "OPS_FAILOVER")) {
            // Anything not starting with "T" or "t" means off, and unlike Threads no value is
            // refused.
            slot->failover = value[0] == 'T' || value[0] == 't';
        } else {
            xaolog(nullptr, "xaopopni: XAER_INVAL; Invalid 'xa_info' field %s.", name);
            return XAER_INVAL;
        }
    } while (at != nullptr);
    if (need_name || need_acc || need_timeout) {
        xaolog(nullptr, "xaopopni: XAER_INVAL; missing mandatory field.");
        return XAER_INVAL;
    }
    // Open slots must differ in database name, and at most one may have none. The comparison is
    // exact, so "Sales" and "sales" are two names although field names ignore case.
    for (int i = 0; i < kSlots; ++i) {
        const Slot &other = slots[i];
        if (&other == slot || other.login == nullptr || (other.state & kOpen) == 0) continue;
        if ((other.database == nullptr && slot->database == nullptr) ||
            (other.database != nullptr && slot->database != nullptr && std::strcmp(other.database, slot->database) == 0)) {
            xaolog(nullptr, "xaopopni: XAER_INVAL; DB name not unique.");
            return XAER_INVAL;
        }
    }
    if (!group_given) {
        // The group password is a setting of the installation; the library holds none.
        const char *setting = std::getenv("QUENDAL_XA_GROUP_PASSWORD");
        // The setting is copied into the slot because the text getenv returns may change later.
        // strncpy adds no terminator when it fills its limit, hence the line after it.
        std::strncpy(slot->group_setting, setting != nullptr ? setting : "", sizeof slot->group_setting - 1);
        slot->group_setting[sizeof slot->group_setting - 1] = '\0';
        slot->group_password = slot->group_setting;
        slot->group_length = static_cast<int32_t>(std::strlen(slot->group_setting));
    }
    if (!directory_given) slot->trace_directory = shared->trace_directory;
    // "MaxCur=0" is treated like a missing field and gives 10.
    if (!cursors_given || slot->cursors == 0) slot->cursors = 10;
    if (flags_given) xaosdf(slot->rmid, flags, shared, slots);
    return XA_OK;
}

// Passwords are hidden in a full copy first and the result is cut to size afterwards, so the cut
// cannot disturb the search for them. The size must be at least 1.
void masked_open_string(const char *info, char *out, int size) {
    std::string text;
    const char *field = info != nullptr ? info : "";
    while (true) {
        const char *end = std::strchr(field, '+');
        std::string f(field, end != nullptr ? static_cast<size_t>(end - field) : std::strlen(field));
        size_t eq = f.find('=');
        if (eq != std::string::npos) {
            std::string n = f.substr(0, eq);
            // ACC=P/user/password and GPwd=P/password: what follows the last needed "/"
            // is a password.
            size_t from = std::string::npos;
            if (named(n.c_str(), "ACC")) {
                // In "ACC=P/ann/pw" the "=" is at 3, so the search starts at 6, just past "P/". It
                // finds the slash at 9, and masking starts at 10.
                size_t slash = f.find('/', eq + 3);
                if (slash != std::string::npos) from = slash + 1;
            } else if (named(n.c_str(), "GPwd") && f.size() >= eq + 3) {
                from = eq + 3;
            }
            if (from != std::string::npos) {
                // Each character is replaced by one star, so the field keeps its length.
                for (size_t i = from; i < f.size(); ++i) f[i] = '*';
            } else {
                // Any other value may be a connect text (a link variable's URI, a libpq
                // keyword list): its passwords are shown as the database layer shows them.
                std::vector<char> shown(f.size() + 16);
                // The "x@" is put in front for this call only, and substr(2) takes it off again.
                // The returned text must keep those two characters, as substr throws when the
                // start lies past the end.
                upi_redacted_connect(("x@" + f.substr(eq + 1)).c_str(), shown.data(), static_cast<int>(shown.size()));
                f = f.substr(0, eq + 1) + std::string(shown.data()).substr(2);
            }
        }
        text += f;
        if (end == nullptr) break;
        text += '+';
        field = end + 1;
    }
    std::strncpy(out, text.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
}

}  // namespace xa
