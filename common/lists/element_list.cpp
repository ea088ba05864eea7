// Elements and element lists, and the resolution of file names against a list of directory
// elements and default extensions. Resolution never fails as such: a name that is not
// found comes back unchanged, and a step that fails leaves its own error on the stack.
#include "ca_element.h"
#include "liz.h"
#include "sosd/sca_file.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Builds, reads, changes and frees elements, and uses lists of them to turn a bare name into the
// path of an existing file. Attribute structs carry a mask whose bits say which fields to take or
// fill in. caepnresolve drives the search: it tries the name itself, hands it to caepzresolve for
// the extensions, then repeats that step under the directory elements in list order. Its length
// argument holds the capacity on entry and the text length once the search has run to its end.
// Connect strings are taken apart and rebuilt separately, without elements.
constexpr uint32_t path_room = 255;

// Copies a NUL-terminated name into the output, cut so that it and its NUL fit.
void copy_cut(const char *name, char *output, uint32_t capacity)
{
    // With no room at all not even the NUL may be written, and capacity - 1 would wrap to a huge
    // unsigned value.
    if (capacity == 0)
        return;
    size_t n = std::strlen(name);
    // One byte is kept for the NUL: a capacity of 4 turns "report" into "rep".
    if (n > capacity - 1)
        n = capacity - 1;
    std::memcpy(output, name, n);
    output[n] = '\0';
}

} // namespace

extern "C" {

ca_element *caelcreate(ca_context *c, cael_attributes *a)
{
    auto *e = static_cast<ca_element *>(c->allocate(c, sizeof(ca_element)));
    if (!e)
        return nullptr;
    std::memset(e, 0, sizeof *e);
    camr_attributes ra = {0x1, caeldestroy, 0};
    camrinit(c, &e->reference, &ra);
    uint32_t mask = a ? a->mask : 0;
    e->kind = (mask & CAEL_ATTR_KIND) ? a->kind : CAELD_DEFAULT;
    e->client_a = (mask & CAEL_ATTR_CLIENT_A) ? a->client_a : 0;
    e->client_b = (mask & CAEL_ATTR_CLIENT_B) ? a->client_b : 0;
    e->element_class = (mask & CAEL_ATTR_CLASS) ? a->element_class : CAELC_DEFAULT;
    e->length = a ? a->length : 0;
    // Nobody else holds the element yet, so a failure here can free it directly without going
    // through the reference count.
    if (cau_ntset(c, (mask & CAEL_ATTR_TEXT) ? a->text : nullptr, &e->length,
                  (mask & CAEL_ATTR_LENGTH) != 0, &e->text)) {
        c->free(c, e);
        return nullptr;
    }
    // A value is kept only for a database element; for other kinds the field stays zero from the
    // memset.
    if (e->kind == CAELD_DATABASE && (mask & CAEL_ATTR_VALUE))
        e->value = a->value;
    return e;
}

uint32_t caelget(ca_context *c, ca_element *e, cael_attributes *a)
{
    if (a->mask & CAEL_ATTR_KIND)
        a->kind = e->kind;
    if (a->mask & CAEL_ATTR_CLASS)
        a->element_class = e->element_class;
    if (a->mask & CAEL_ATTR_TEXT) {
        if (cau_ntget(c, &a->text, &a->length, (a->mask & CAEL_ATTR_LENGTH) != 0, e->text))
            return caxercode(c);
    } else if (a->mask & CAEL_ATTR_LENGTH) {
        a->length = e->length;
    }
    if (a->mask & CAEL_ATTR_VALUE)
        a->value = e->value;
    if (a->mask & CAEL_ATTR_CLIENT_A)
        a->client_a = e->client_a;
    if (a->mask & CAEL_ATTR_CLIENT_B)
        a->client_b = e->client_b;
    return 0;
}

uint32_t caelset(ca_context *c, ca_element *e, cael_attributes *a)
{
    if (a->mask & CAEL_ATTR_KIND)
        e->kind = a->kind;
    if (a->mask & CAEL_ATTR_CLASS)
        e->element_class = a->element_class;
    if (a->mask & CAEL_ATTR_CLIENT_A)
        e->client_a = a->client_a;
    if (a->mask & CAEL_ATTR_CLIENT_B)
        e->client_b = a->client_b;
    // The text comes last, so when it fails the plain fields above have already changed while the
    // stored length is still the old one.
    if (a->mask & CAEL_ATTR_TEXT) {
        uint32_t length = (a->mask & CAEL_ATTR_LENGTH) ? a->length : 0;
        if (cau_ntset(c, a->text, &length, (a->mask & CAEL_ATTR_LENGTH) != 0, &e->text))
            return caxercode(c);
        e->length = length;
    }
    return 0;
}

uint32_t caeldestroy(ca_context *c, void *object)
{
    auto *e = static_cast<ca_element *>(object);
    camr_attributes ra = {0x2, nullptr, 0};
    camrget(c, &e->reference, &ra);
    // While references remain the call only passes on to camrdref; the text and the element are
    // freed on a call that finds no count left.
    if (ra.count > 0)
        return camrdref(c, &e->reference);
    if (e->text)
        c->free(c, e->text);
    c->free(c, e);
    return 0;
}

uint32_t caelldestroy(ca_context *c, ca_list *list)
{
    for (int32_t i = 0; i < list->count; ++i)
        caeldestroy(c, reinterpret_cast<ca_element *>(list->items[i]));
    calpdestroy(c, list);
    // The results of the single destroy calls are dropped; what is returned is the context's
    // current error code.
    return caxercode(c);
}

int caepzresolve(ca_context *c, const char *name, uint32_t, char *output, uint32_t *length,
                 ca_list *extensions)
{
    // A name that already has an extension is tested only as it stands, and the extension list is
    // not consulted. *length is left alone here; caepnresolve measures the output afterwards.
    if (scabtspecified(c, name)) {
        if (!scabfexist(c, name))
            return 0;
        copy_cut(name, output, *length);
        return 1;
    }
    // scabatype takes *length as its in-out argument, so each round has to start again from the
    // full capacity. An error from it ends the search at once, with later extensions untried.
    const uint32_t capacity = *length;
    for (int32_t i = 0; extensions && i < extensions->count; ++i) {
        *length = capacity;
        if (scabatype(c, name, reinterpret_cast<const char *>(extensions->items[i]), output, length)) {
            *length = capacity;
            return 0;
        }
        // A length equal to the capacity leaves no byte for a NUL, so such a candidate is passed
        // over.
        if (*length < capacity && scabfexist(c, output))
            return 1;
    }
    *length = capacity;
    return 0;
}

uint32_t caepnresolve(ca_context *c, ca_list *elements, const char *name, char *output,
                      uint32_t *length, ca_list *extensions)
{
    uint32_t name_length = 0;
    if (lizmblen(c->langp, &c->global, name, LIZ_WHOLE, LIZ_FORM_C, &name_length))
        return 0;
    const uint32_t capacity = *length;
    bool found = false;
    // The exact name wins over one with an extension added, and both win over the directory list.
    if (scabfexist(c, name)) {
        copy_cut(name, output, capacity);
        found = true;
    } else {
        found = caepzresolve(c, name, name_length, output, length, extensions);
    }
    for (int32_t i = 0; !found && elements && i < elements->count; ++i) {
        auto *e = reinterpret_cast<ca_element *>(elements->items[i]);
        if (e->kind != CAELD_DIRECTORY)
            continue;
        char directory[path_room + 1];
        cael_attributes a{};
        a.mask = CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
        a.text = directory;
        a.length = path_room;
        if (caelget(c, e, &a))
            return 0;
        char joined[path_room + 1];
        const char *candidate = name;
        // A name with a directory of its own is not joined to the element's; the candidate stays
        // the name.
        if (!scabdspecified(c, name)) {
            uint32_t room = path_room;
            if (scabadir(c, name, directory, joined, &room))
                return 0;
            // The join gets 255 as its room in a 256-byte array, so index 255 is still inside the
            // array for the NUL.
            joined[room] = '\0';
            candidate = joined;
        }
        *length = capacity;
        found = caepzresolve(c, candidate, static_cast<uint32_t>(std::strlen(candidate)), output,
                             length, extensions);
    }
    // A miss may have left a tried candidate in the output, so the original name is written over
    // it.
    if (!found)
        copy_cut(name, output, capacity);
    *length = capacity ? static_cast<uint32_t>(strnlen(output, capacity)) : 0;
    return 0;
}

char *caelbuilddbspec(ca_context *c, const char *connect, const char *password,
                      const char *database, int include_password)
{
    std::string_view s = connect ? connect : "";
    std::string_view user = s, pw, db;
    size_t slash = s.find('/');
    // The '@' is looked for only from the slash on, so one before the slash stays in the user
    // part. For "u1/pw@db" slash is 2 and at is 5, giving a password of 5 - 2 - 1 = 2 characters.
    size_t at = s.find('@', slash == std::string_view::npos ? 0 : slash);
    if (slash != std::string_view::npos) {
        user = s.substr(0, slash);
        pw = s.substr(slash + 1, at == std::string_view::npos ? std::string_view::npos : at - slash - 1);
    } else if (at != std::string_view::npos) {
        user = s.substr(0, at);
    }
    if (at != std::string_view::npos)
        db = s.substr(at + 1);
    // A non-null argument replaces the parsed part even when it is empty, and an empty part is
    // then left out together with its separator.
    if (password)
        pw = password;
    if (database)
        db = database;
    std::string result(user);
    if (include_password && !pw.empty()) {
        result += '/';
        result += pw;
    }
    if (!db.empty()) {
        result += '@';
        result += db;
    }
    if (result.empty())
        return nullptr;
    // The caller owns the result and frees it through the context. Null stands for both an empty
    // specification and a failed allocation.
    auto *out = static_cast<char *>(c->allocate(c, result.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return out;
}

int caisequal(ca_context *, const char *a, const char *b)
{
    // Null equals nothing, not even another null.
    return a && b && std::strcmp(a, b) == 0;
}
}
