// Live units of a module's program-unit objects: the definition model's hooks that give an
// attached object its unit in the run's session (from its stored code or its source inside the
// generated wrapper), encode the unit back into the object's stored code, and destroy it; the
// session observer that keeps objects in step with units made and destroyed in a namespace;
// the units as the program-unit dialogs list them.
//
// Entry points: qrounit_create_from_object, qrounit_encode_to_object, qrounit_destroy,
// qrounit_object_hooks, qrounit_get_name, qrounit_get_header_text, qrounit_adopt_new_units,
// qrounit_sync_objects, qrounit_is_library_unit, qrounit_is_shown_in_dialogs,
// qrounit_build_unit_lists, qrounit_free_unit_lists, qrounit_add_typed_parameter.
#include "bridge.h"

#include "definition.h"
#include "definition_store.h"
#include "libraries.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// A formula's return type by its column's data type (messages of the type names).
std::string column_type_name(run_context *rc, uint8_t data_type)
{
    // The position in the table is the data type, and the message numbers do not rise in step with
    // it: type 1 reads 10452 and type 2 reads 10451, so the entries must keep this order. A type
    // of 10 or more has no entry and gives an empty name.
    static const uint32_t kTypeNames[] = {10450, 10452, 10451, 10453, 10456, 10454, 10458, 10459, 10457, 10455};
    char text[32] = "";
    if (data_type < sizeof kTypeNames / sizeof kTypeNames[0])
        msg_get_text(rc, kTypeNames[data_type], text, sizeof text);
    return text;
}

// Returned when an operation has failed but caxercode gives 0, so that the caller does not take
// the failure for success.
constexpr uint32_t kNoMemoryCode = 0x102ED601u;

uint32_t failed(run_context *rc, uint32_t code)
{
    // The first error wins: one that is already pending stays, and the new code is then just
    // handed back to the caller.
    if (!(rc->pending_flags & ERR_PENDING_SET))
        err_set_pending(rc, ERR_KIND_COMMON, code);
    return code;
}

// A unit's header, body and tail as they stand in the environment, and whether it is
// read-only (a library-style unit).
struct unit_texts {
    // Joined in this order the three parts make the unit's full source.
    std::string head, body, tail;
    bool read_only = false;
};
uint32_t read_texts(run_context *rc, dep_progunit *unit, unit_texts *out)
{
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x1 | 0x100 | 0x400;
    r.mask2 = 0x400;
    // On failure nothing has been written to the result, and the code returned is nonzero even
    // when the context holds none.
    if (deppuget(rc->ca, unit, &r))
        return caxercode(rc->ca) ? caxercode(rc->ca) : kNoMemoryCode;
    // The texts come with a length and may be null. A null one becomes an empty string, since a
    // std::string must not be built from a null pointer.
    out->head.assign(r.head_text ? r.head_text : "", r.head_text ? r.head_length : 0);
    out->body.assign(r.main_text ? r.main_text : "", r.main_text ? r.main_length : 0);
    out->tail.assign(r.tail_text ? r.tail_text : "", r.tail_text ? r.tail_length : 0);
    out->read_only = r.host_flag != 0;
    // The three texts are this function's to free once they are copied, so this has to stay below
    // the assignments.
    for (char *t : {r.head_text, r.main_text, r.tail_text})
        depcxtfree(rc->ca, 0, t);
    return 0;
}

// The object's live unit while it is one of this session's.
dep_progunit *live_unit(run_context *rc, defhandle *object)
{
    // The object's live word is a plain number that could outlast its unit. It is therefore looked
    // up in object_units by value, without being followed, before anyone uses it as a unit.
    qro_bridge *b = rc->bridge;
    auto *u = b ? static_cast<defobj_text *>(defmem_lock(rc, object)) : nullptr;
    if (!u)
        return nullptr;
    auto *unit = reinterpret_cast<dep_progunit *>(u->live);
    // Read while the lock is held, because u is not to be used after the unlock.
    const bool attached = !(u->h.state & DEFS_DETACHED);
    defmem_unlock(rc, object);
    return unit && attached && b->object_units.count(unit) ? unit : nullptr;
}

// The name and formula type of a unit's owner (a formula's is its column's data type).
void owner_of(run_context *rc, defhandle *module, uint32_t owner_id, std::string *owner, std::string *type_name)
{
    // An owner id of 0, or one that no object has, leaves both strings as the caller passed them,
    // which is empty for the callers here.
    if (defhandle *o = owner_id ? defobj_find_by_id(rc, module, owner_id) : nullptr) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, o));
        defhandle *name = h->name;
        // The cast holds for a column alone. Another kind of owner counts as data type 0, so its
        // type name is the text of message 10450.
        const uint8_t data_type = h->kind == DEFK_COLUMN ? reinterpret_cast<defobj_column *>(h)->data_type : 0;
        defmem_unlock(rc, o);
        *owner = defmem_text(rc, name);
        *type_name = column_type_name(rc, data_type);
    }
}

// The unit of an object without usable stored code: its source inside the wrapper its kind
// and owner call for.
dep_progunit *unit_from_source(run_context *rc, defhandle *module, uint32_t owner_id, int32_t kind,
                               const std::string &body)
{
    // Null means that either the wrapper or the unit could not be made; the caller takes the error
    // code from the context.
    qro_bridge *b = rc->bridge;
    std::string owner, type_name;
    owner_of(rc, module, owner_id, &owner, &type_name);
    qrounit_wrapper w;
    if (qrounit_build_wrapper(rc, kind, owner.c_str(), type_name.c_str(), body.c_str(), &w))
        return nullptr;
    // The body stays apart from its wrapper, so that an edit of the body keeps the wrapper and
    // a save finds the body alone again.
    std::string text = body;
    // The request holds plain char pointers, hence the writable copy of the const body. That copy
    // and the wrapper w must both live until deppucreate has returned.
    deppu_request r{};
    r.mask1 = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800;
    r.main_text = text.data();
    r.main_length = static_cast<uint32_t>(text.size());
    r.head_text = w.header.data();
    r.head_length = static_cast<uint32_t>(w.header.size());
    r.tail_text = w.tail.data();
    r.tail_length = static_cast<uint32_t>(w.tail.size());
    // The unit goes into the namespace of the module being loaded. Without a current one the
    // request names no namespace.
    if (dep_namespace *ns = b->current_namespace) {
        r.mask2 = 0x800000;
        r.target_namespace = ns;
    }
    return deppucreate(rc->ca, b->session, &r);
}

// The unit's own property list (made when it has none), or null.
ca_list *unit_properties(run_context *rc, dep_progunit *unit)
{
    // The list is the unit's own: tag_unit writes into it, object_of reads from it, and neither
    // frees it.
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x80;
    return deppuget(rc->ca, unit, &r) ? nullptr : r.properties;
}

// Tags a unit with the program-unit object that holds its source.
uint32_t tag_unit(run_context *rc, dep_progunit *unit, defhandle *object)
{
    // This is the way back from unit to object; the object's live word is the way forward. Code
    // that ties a unit to an object has to set both, as adopt_unit and qrounit_create_from_object
    // do.
    ca_list *p = unit_properties(rc, unit);
    if (!p || dexprset(rc->ca, p, QRO_KEY_UNIT_OBJECT, reinterpret_cast<uintptr_t>(object), nullptr))
        return caxercode(rc->ca);
    return 0;
}

// The object that tag_unit recorded for the unit. A unit without a tag and a failed lookup both
// give null.
defhandle *object_of(run_context *rc, dep_progunit *unit)
{
    ca_list *p = unit_properties(rc, unit);
    uintptr_t value = 0;
    int32_t found = 0;
    if (!p || dexprget(rc->ca, p, QRO_KEY_UNIT_OBJECT, &value, &found) || !found)
        return nullptr;
    return reinterpret_cast<defhandle *>(value);
}

// The module whose namespace holds the unit (a namespace's host word names its module).
defhandle *module_of(run_context *rc, dep_progunit *unit)
{
    qro_bridge *b = rc->bridge;
    // A copy, so that adding the default namespace at its end does not change the bridge's own
    // list.
    std::vector<dep_namespace *> spaces = b->namespaces;
    if (b->default_namespace)
        spaces.push_back(b->default_namespace);
    // Each namespace is asked for its units and searched in turn, which makes this a costly call;
    // the observer and detach_object rule out what they can before they come here. A namespace
    // that cannot be read ends the search with null.
    for (dep_namespace *ns : spaces) {
        depns_request q{};
        q.mask = 0x20 | 0x100;
        if (depnsget(rc->ca, ns, &q))
            return nullptr;
        for (int32_t i = 0; q.units && i < calpnitems(rc->ca, q.units); ++i)
            if (reinterpret_cast<dep_progunit *>(calpitem(rc->ca, q.units, i)) == unit)
                return reinterpret_cast<defhandle *>(q.host_word);
    }
    return nullptr;
}

// The name handle is taken out under the lock, and its text is read after the object is unlocked.
std::string object_name(run_context *rc, defhandle *h)
{
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
    defhandle *name = o->name;
    defmem_unlock(rc, h);
    return defmem_text(rc, name);
}

// A new unit of an adopting module becomes its program-unit object of kind 0, in the module's
// unit list by name.
uint32_t adopt_unit(run_context *rc, defhandle *module, dep_progunit *unit)
{
    qro_bridge *b = rc->bridge;
    // Leave to adopt is good for one unit and is used up before anything is checked, so a unit
    // that is turned down or fails spends it too. A package specification renews it at the end:
    // specification in, leave renewed, body in, leave gone.
    b->adopting_modules.erase(module);
    deppu_request r{};
    r.mask1 = 0x2000000 | 0x10000;
    if (deppuget(rc->ca, unit, &r))
        return caxercode(rc->ca);
    // A unit with this field set gets no object; qrounit_is_shown_in_dialogs keeps such units out
    // of the lists as well.
    if (r.original)
        return 0;
    const std::string name = qrounit_get_name(rc, unit);
    defhandle *object = nullptr;
    defobj_create(rc, module, DEFK_PROGRAM_UNIT, &object);
    defhandle *text = object ? defmem_strdup(rc, name.c_str()) : nullptr;
    if (!text)
        return caxercode(rc->ca) ? caxercode(rc->ca) : kNoMemoryCode;
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    u->h.name = text;
    // Kind 0 is what qrounit_build_unit_lists looks for when it fills the list of the module's own
    // units.
    u->type = 0;
    u->live = reinterpret_cast<uintptr_t>(unit);
    defmem_unlock(rc, object);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    ca_list *units = m->units;
    defmem_unlock(rc, module);
    int32_t place = 0;
    // Steps past every name that sorts before or equal to the new one, which relies on the list
    // being in order already. In a list of a, c, c a new b stops at place 1, and a new c goes to
    // place 3, behind its equals.
    while (place < calpnitems(rc->ca, units) &&
           defobj_compare_texts(rc, object_name(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, units, place))).c_str(),
                                name.c_str()) <= 0)
        ++place;
    if (calpinsert(rc->ca, units, place, reinterpret_cast<uintptr_t>(object)))
        return caxercode(rc->ca);
    // From here on live_unit, qrounit_encode_to_object and qrounit_destroy accept the unit as an
    // object's.
    b->object_units.insert(unit);
    if (uint32_t e = tag_unit(rc, unit, object))
        return e;
    // A package's body follows its specification: it becomes an object too.
    if (r.kind == DEP_KIND_PACKAGE_SPEC)
        b->adopting_modules.insert(module);
    return 0;
}

// A unit destroyed other than through its object: the object stays in the module, detached,
// out of its unit list and without its source.
void detach_object(run_context *rc, dep_progunit *unit)
{
    qro_bridge *b = rc->bridge;
    // Most units that go were never an object's (the session's end forgets them all first):
    // the set answers that before the unit's properties and every namespace are searched.
    auto live = b->object_units.find(unit);
    if (live == b->object_units.end())
        return;
    defhandle *object = object_of(rc, unit);
    if (!object)
        return;
    // Once it is out of the set, a later qrounit_destroy with the same live word does nothing, so
    // the unit is not destroyed a second time.
    b->object_units.erase(live);
    // This finds the module while a namespace still lists the unit. When none does, the object is
    // still detached below but stays in its module's list.
    defhandle *module = module_of(rc, unit);
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    // The source is freed and its handle cleared together, so that no later store compares with or
    // frees the old text. The stored code in image is left alone.
    if (u->text)
        defmem_free(rc, u->text);
    u->text = nullptr;
    u->live = 0;
    u->h.state |= DEFS_DETACHED;
    defmem_unlock(rc, object);
    if (auto *m = module ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr) {
        // Takes the object out of the list by its handle; the object itself is not freed.
        calpfdelete(rc->ca, m->units, reinterpret_cast<uintptr_t>(object));
        defmem_unlock(rc, module);
    }
}

uint32_t from_object(run_context *rc, defhandle *module, defhandle *object)
{
    return qrounit_create_from_object(rc, module, object);
}
uint32_t to_object(run_context *rc, defhandle *object) { return qrounit_encode_to_object(rc, object); }

// Libraries attach into the namespace of the module being loaded, which is the current one.
uint32_t attach_library(run_context *rc, const char *found, int32_t in_database, uintptr_t *handle, ca_list *units,
                        uint8_t date[7])
{
    qro_bridge *b = rc->bridge;
    return qrolib_language_attach(rc, b->session, b->current_namespace ? b->current_namespace : b->default_namespace,
                                  found, in_database, handle, units, date);
}
int32_t holds_library(run_context *rc, uintptr_t handle) { return qrolib_language_holds(rc, rc->bridge->session, handle); }
dep_session *language_session(run_context *rc) { return rc->bridge->session; }

uint32_t source_to_object(run_context *rc, defhandle *object) { return qrounit_store_source_text(rc, object); }
uint32_t compile_units(run_context *rc) { return qrounit_compile_report(rc); }
// Unlike the hooks for encoding and for storing source text, which return the bare code, this one
// also makes the error pending.
uint32_t source_in_object(run_context *rc, defhandle *object, defhandle *module)
{
    if (uint32_t e = qrounit_store_source_in_object(rc, object, module))
        return failed(rc, e);
    return 0;
}

// The entries match the members of qrolib_environment by position, so a member added or moved
// there needs the same change here. The fourth is left null.
const qrolib_environment kObjectUnits = {attach_library,   holds_library,             qrolib_language_detach, nullptr,
                                         from_object,      to_object,                 qrounit_destroy,        language_session,
                                         source_to_object, compile_units,             source_in_object};

} // namespace

const qrolib_environment *qrounit_object_hooks() { return &kObjectUnits; }

// The origin assumed for code that this program wrote itself; qrounit_create_from_object replaces
// the version word when the module carries one.
qrounit_code_origin qrounit_own_code_origin(uint32_t definition_version, int32_t module_type)
{
    return {DEFDB_PROGRAM_VERSION, definition_version, module_type};
}

uint32_t qrounit_create_from_object(run_context *rc, defhandle *module, defhandle *object)
{
    // Stored code is tried first and the source second. Without a bridge, a session or a module
    // there is nothing to attach to, and the call succeeds without making a unit.
    qro_bridge *b = rc->bridge;
    auto *m = b && b->session ? static_cast<defobj_module *>(defmem_lock(rc, module)) : nullptr;
    if (!m)
        return 0;
    // A module made in memory is this system's own, as current as it gets.
    qrounit_code_origin origin = qrounit_own_code_origin(m->definition_version ? m->definition_version : 0xFFu,
                                                         m->module_type);
    // A version recorded in the module goes before this program's own. With mod_ver 0 and
    // definition_version 0 the origin stays at DEFDB_PROGRAM_VERSION, 0xFF and the module's type.
    if (m->mod_ver)
        origin.version_word = m->mod_ver;
    defmem_unlock(rc, module);
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    if (!u)
        return 0;
    // The caller attaches the object: its detached bit may still be set.
    const bool attached = !u->live;
    std::vector<uint8_t> code;
    // The code is copied out, so that neither the image nor the object stays locked while the unit
    // is made from it.
    if (attached && u->image && u->image_len) {
        const auto *bytes = static_cast<const uint8_t *>(defmem_lock(rc, u->image));
        code.assign(bytes, bytes + u->image_len);
        defmem_unlock(rc, u->image);
    }
    defhandle *text = u->text;
    const uint32_t owner_id = u->object_id;
    const int32_t kind = u->type;
    defmem_unlock(rc, object);
    // The object already has a unit, which is kept; calling this twice for one object makes no
    // second unit.
    if (!attached)
        return 0;
    dep_progunit *unit = nullptr;
    bool rebuilt = false;
    // Three ways out: an error ends the call, a unit is used as it is, and no unit without an
    // error falls through to the source, as does an object that has no stored code.
    if (!code.empty())
        if (uint32_t e = qrounit_unit_for_session(rc, code.data(), code.size(), origin, &unit, &rebuilt))
            return failed(rc, e);
    if (!unit && !(unit = unit_from_source(rc, module, owner_id, kind, defmem_text(rc, text))))
        return failed(rc, caxercode(rc->ca));
    // The unit enters the set and the object before it is tagged. Should tagging fail, the object
    // still holds a unit that qrounit_destroy will accept.
    b->object_units.insert(unit);
    // Locked afresh, because the earlier pointer ended with its unlock before the unit was made.
    u = static_cast<defobj_text *>(defmem_lock(rc, object));
    u->live = reinterpret_cast<uintptr_t>(unit);
    defmem_unlock(rc, object);
    if (uint32_t e = tag_unit(rc, unit, object))
        return failed(rc, e);
    return 0;
}

uint32_t qrounit_encode_to_object(run_context *rc, defhandle *object)
{
    qro_bridge *b = rc->bridge;
    auto *u = b ? static_cast<defobj_text *>(defmem_lock(rc, object)) : nullptr;
    if (!u)
        return 0;
    auto *unit = reinterpret_cast<dep_progunit *>(u->live);
    defmem_unlock(rc, object);
    // An object without a unit of this run keeps the stored code it has, and that counts as
    // success.
    if (!unit || !b->object_units.count(unit))
        return 0;
    // The type is that of the run's current module, not one looked up from the object; without a
    // current module it is 1.
    int32_t module_type = 1;
    if (auto *m = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr) {
        module_type = m->module_type;
        defmem_unlock(rc, rc->current_module);
    }
    std::vector<uint8_t> code;
    // A unit that cannot be encoded returns here, before the object's old code is touched.
    if (uint32_t e = qrounit_encode_unit(rc, unit, module_type, &code))
        return e;
    // One byte more than the code, for a closing zero that the recorded length leaves out: 200
    // bytes of code take 201, the zero stands at index 200 and image_len is 200.
    defhandle *image = defmem_alloc(rc, code.size() + 1);
    if (!image)
        return caxercode(rc->ca);
    auto *bytes = static_cast<uint8_t *>(defmem_lock(rc, image));
    std::memcpy(bytes, code.data(), code.size());
    bytes[code.size()] = 0;
    defmem_unlock(rc, image);
    u = static_cast<defobj_text *>(defmem_lock(rc, object));
    // The old image goes only now that the new one is complete, so a failed allocation above
    // leaves the object with its former code.
    if (u->image)
        defmem_free(rc, u->image);
    u->image = image;
    u->image_len = static_cast<uint32_t>(code.size());
    defmem_unlock(rc, object);
    return 0;
}

uint32_t qrounit_store_source_text(run_context *rc, defhandle *object)
{
    // An object without a live unit keeps the text it has.
    dep_progunit *unit = live_unit(rc, object);
    if (!unit)
        return 0;
    unit_texts t;
    if (uint32_t e = read_texts(rc, unit, &t))
        return e;
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    // A read-only unit turns its object into a library unit, and that new kind, not the old one,
    // decides below what is stored.
    const uint8_t kind = t.read_only ? static_cast<uint8_t>(DEFPU_LIBRARY_UNIT) : u->type;
    // A wrapper can be generated again, so kinds that take one store the body alone. With head H,
    // body B and tail T such a kind stores B, another kind HBT.
    const std::string source = qrounit_takes_wrapper(kind) ? t.body : t.head + t.body + t.tail;
    // No text and an empty source count as the same. If the kind has not changed either, the
    // object is left without the changed mark.
    const bool same = u->text ? defmem_text(rc, u->text) == source : source.empty();
    if (same && kind == u->type) {
        defmem_unlock(rc, object);
        return 0;
    }
    if (!same) {
        // The copy is made before the old text is freed; if it fails, the object still has its
        // source, and the lock is released on the way out.
        defhandle *text = defmem_strdup(rc, source.c_str());
        if (!text) {
            defmem_unlock(rc, object);
            return caxercode(rc->ca) ? caxercode(rc->ca) : kNoMemoryCode;
        }
        if (u->text)
            defmem_free(rc, u->text);
        u->text = text;
    }
    u->type = kind;
    u->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, object);
    return 0;
}

uint32_t qrounit_store_source_in_object(run_context *rc, defhandle *object, defhandle *module)
{
    // Brings the unit's wrapper up to date with its owner first, then the object's name up to date
    // with the unit.
    dep_progunit *unit = live_unit(rc, object);
    if (!unit)
        return 0;
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    const int32_t kind = u->type;
    const uint32_t owner_id = u->object_id;
    defmem_unlock(rc, object);
    unit_texts t;
    if (uint32_t e = read_texts(rc, unit, &t))
        return e;
    // A unit whose body is empty keeps the wrapper it has.
    if (qrounit_takes_wrapper(kind) && !t.body.empty()) {
        std::string owner, type_name;
        owner_of(rc, module, owner_id, &owner, &type_name);
        qrounit_wrapper w;
        if (uint32_t e = qrounit_build_wrapper(rc, kind, owner.c_str(), type_name.c_str(), t.body.c_str(), &w, unit))
            return e;
        // The wrapper made from the owner's present name and type is compared with the one in the
        // unit, so a unit whose wrapper still fits is neither set again nor marked as changed.
        if (w.header != t.head || w.tail != t.tail) {
            deppu_request r{};
            r.mask1 = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800;
            // The body goes back as it was read, beside the new header and tail.
            r.main_text = t.body.data();
            r.main_length = static_cast<uint32_t>(t.body.size());
            r.head_text = w.header.data();
            r.head_length = static_cast<uint32_t>(w.header.size());
            r.tail_text = w.tail.data();
            r.tail_length = static_cast<uint32_t>(w.tail.size());
            if (deppuset(rc->ca, unit, &r))
                return caxercode(rc->ca) ? caxercode(rc->ca) : kNoMemoryCode;
            static_cast<defobj_text *>(defmem_lock(rc, object))->h.state |= DEFS_CHANGED;
            defmem_unlock(rc, object);
        }
    }
    // Read after the wrapper may have been replaced, so that a name the new header brings reaches
    // the object.
    const std::string name = qrounit_get_name(rc, unit);
    // Case is ignored because qrounit_get_name answers in lower case: an object named Calc keeps
    // its spelling for a unit calc. An empty name means it could not be read, and the object's
    // name stays.
    if (name.empty() || strcasecmp(name.c_str(), object_name(rc, object).c_str()) == 0)
        return 0;
    defhandle *text = defmem_strdup(rc, name.c_str());
    if (!text)
        return caxercode(rc->ca) ? caxercode(rc->ca) : kNoMemoryCode;
    u = static_cast<defobj_text *>(defmem_lock(rc, object));
    if (u->h.name)
        defmem_free(rc, u->h.name);
    u->h.name = text;
    u->h.state |= DEFS_CHANGED;
    defmem_unlock(rc, object);
    return 0;
}

// Fits the unit's return type to its owner, compiles it and has its signature checked. Failures
// along the way give 0 and are not made pending here; otherwise the answer is that of
// qrounit_check_signature.
int32_t qrounit_add_typed_parameter(run_context *rc, dep_progunit *unit, defhandle *owner, const uint8_t *data_type,
                                    int32_t)
{
    if (!unit)
        return 0;
    // The type the unit answers with: a column's (the one its dialog is about to give it, when
    // told), boolean for every other owner.
    std::string owner_name, type_name = "boolean";
    int32_t owner_kind = 0;
    if (auto *h = owner ? static_cast<defobj_header *>(defmem_lock(rc, owner)) : nullptr) {
        owner_name = defmem_text(rc, h->name);
        owner_kind = h->kind;
        if (h->kind == DEFK_COLUMN)
            type_name = column_type_name(rc, data_type ? *data_type : reinterpret_cast<defobj_column *>(h)->data_type);
        defmem_unlock(rc, owner);
    }
    unit_texts t;
    // A read-only unit is refused before anything in it is changed.
    if (read_texts(rc, unit, &t) || t.read_only)
        return 0;
    // A guess from the owner, for a unit that carries no object; the type of a tagged object
    // replaces it.
    int32_t kind = owner_kind == DEFK_COLUMN ? DEFPU_COLUMN_FORMULA : DEFPU_FORMAT_TRIGGER;
    defhandle *object = object_of(rc, unit);
    if (object) {
        kind = static_cast<defobj_text *>(defmem_lock(rc, object))->type;
        defmem_unlock(rc, object);
    }
    std::string head = t.head, body = t.body, tail = t.tail;
    // A unit without a separate head has its header, if any, inside the body, so the other branch
    // edits the body text instead.
    if (qrounit_takes_wrapper(kind) && !t.head.empty()) {
        // A body in its generated wrapper: the wrapper made again for the type.
        qrounit_wrapper w;
        if (qrounit_build_wrapper(rc, kind, owner_name.c_str(), type_name.c_str(), t.body.c_str(), &w, unit))
            return 0;
        head = w.header;
        tail = w.tail;
    } else {
        // A unit of the user's own: its header's return type, written in when missing.
        if (!qrounit_retype_header(rc, &body, type_name.c_str()))
            return 0;
    }
    // Texts that already fit are not set again, and the object is then not marked as changed.
    if (head != t.head || body != t.body || tail != t.tail) {
        deppu_request r{};
        r.mask1 = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800;
        r.main_text = body.data();
        r.main_length = static_cast<uint32_t>(body.size());
        r.head_text = head.data();
        r.head_length = static_cast<uint32_t>(head.size());
        r.tail_text = tail.data();
        r.tail_length = static_cast<uint32_t>(tail.size());
        if (deppuset(rc->ca, unit, &r))
            return 0;
        if (object) {
            static_cast<defobj_text *>(defmem_lock(rc, object))->h.state |= DEFS_CHANGED;
            defmem_unlock(rc, object);
        }
    }
    // Compiled even when no text was changed, since the signature is checked on the compiled unit.
    if (deppucompile(rc->ca, unit) != 0)
        return 0;
    std::string refused;
    return qrounit_check_signature(rc, unit, 0, type_name.c_str(), &refused, 1);
}

void qrounit_destroy(run_context *rc, uintptr_t live)
{
    auto *unit = reinterpret_cast<dep_progunit *>(live);
    qro_bridge *b = rc->bridge;
    // Erasing comes first and does two jobs: a unit that is not an object's is left alone, and
    // when the observer hears of the destruction, detach_object no longer finds the unit and
    // leaves the object's source and place in the module as they are.
    if (b && b->session && b->object_units.erase(unit))
        deppudestroy(rc->ca, unit);
}

std::string qrounit_get_name(run_context *rc, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x4000;
    if (deppuget(rc->ca, unit, &r))
        return std::string();
    // The name is counted, not taken to end in a zero, and cut at 30 characters: a length of 34
    // gives the first 30.
    std::string name(r.name ? r.name : "", r.name ? std::min<uint32_t>(r.name_length, 30) : 0);
    depcxtfree(rc->ca, 0, r.name);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string qrounit_get_header_text(run_context *rc, dep_progunit *unit)
{
    deppu_request r{};
    r.mask1 = 0x100;
    if (deppuget(rc->ca, unit, &r))
        return std::string();
    std::string header = r.head_text && r.head_length ? std::string(r.head_text, r.head_length) : "";
    depcxtfree(rc->ca, 0, r.head_text);
    // A unit without a header text is known by its name, so a dialog entry is blank only when the
    // name cannot be read either.
    return header.empty() ? qrounit_get_name(rc, unit) : header;
}

void qrounit_adopt_new_units(run_context *rc, defhandle *module, bool on)
{
    // Has to be switched on before the unit is created, because the observer looks at the set when
    // it hears of the new unit. It lasts for one unit, as adopt_unit takes the module out again.
    if (qro_bridge *b = qro_bridge_of(rc)) {
        if (on)
            b->adopting_modules.insert(module);
        else
            b->adopting_modules.erase(module);
    }
}

uint32_t qrounit_sync_objects(ca_context *, uintptr_t, uint32_t events, uintptr_t subject, uintptr_t client)
{
    // The client word is the run's context and the subject is the unit the event is about.
    auto *rc = reinterpret_cast<run_context *>(client);
    qro_bridge *b = rc->bridge;
    auto *unit = reinterpret_cast<dep_progunit *>(subject);
    if (!b || !b->session)
        return 0;
    uint32_t e = 0;
    // Events are bits, so one call may carry both kinds. With no module adopting, the search
    // through the namespaces is skipped.
    if (events & 1) {
        defhandle *module = b->adopting_modules.empty() ? nullptr : module_of(rc, unit);
        if (module && b->adopting_modules.count(module))
            e = adopt_unit(rc, module, unit);
    }
    if (events & 16)
        detach_object(rc, unit);
    if (e) {
        // Noted before failed() sets the flag itself. An error that was pending earlier is left
        // for its owner to report; one raised by the adoption is reported at once, because the
        // observer itself returns 0 in every case.
        const bool shown = rc->pending_flags & ERR_PENDING_SET;
        failed(rc, e);
        if (!shown)
            err_report_pending(rc);
    }
    return 0;
}

dep_library *qrounit_is_library_unit(run_context *rc, dep_progunit *unit, dep_library *library)
{
    // A unit decoded from an attached library carries the library as its host word.
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x2000000;
    if (deppuget(rc->ca, unit, &r))
        return nullptr;
    // Null both for a unit with no library behind it and for one that comes from the library
    // passed in. With a null library, as the unit lists pass, a unit from whichever library is
    // reported.
    auto *origin = reinterpret_cast<dep_library *>(r.host_user_data);
    return origin && origin != library ? origin : nullptr;
}

bool qrounit_is_shown_in_dialogs(run_context *rc, dep_progunit *unit, dep_library *library, int check_errors)
{
    deppu_request r{};
    r.mask1 = 0x2000000;
    // A unit that cannot be read is hidden like one that is excluded.
    if (deppuget(rc->ca, unit, &r) || r.original || qrounit_is_library_unit(rc, unit, library))
        return false;
    // When asked to check, a unit with even one message is hidden; otherwise its messages are not
    // looked at.
    ca_list *messages = check_errors ? deppumessages(unit) : nullptr;
    return !messages || calpnitems(rc->ca, messages) == 0;
}

uint32_t qrounit_build_unit_lists(run_context *rc, defhandle *module, dep_namespace *ns)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b)
        return kNoMemoryCode;
    depns_request q{};
    q.mask = 0x20;
    if (depnsget(rc->ca, ns, &q))
        return caxercode(rc->ca);
    qrounit_unit_lists lists;
    auto insert = [rc](std::vector<qrounit_unit_lists::entry> &list, const qrounit_unit_lists::entry &e) {
        // The upper bound puts an entry behind those of equal text, so units with the same header
        // stay in the order of the namespace.
        auto at = std::upper_bound(list.begin(), list.end(), e, [rc](const auto &a, const auto &b) {
            return defobj_compare_texts(rc, a.text.c_str(), b.text.c_str()) < 0;
        });
        list.insert(at, e);
    };
    for (int32_t i = 0; q.units && i < calpnitems(rc->ca, q.units); ++i) {
        auto *unit = reinterpret_cast<dep_progunit *>(calpitem(rc->ca, q.units, i));
        if (!qrounit_is_shown_in_dialogs(rc, unit, nullptr, 1))
            continue;
        const qrounit_unit_lists::entry e{qrounit_get_header_text(rc, unit), unit};
        insert(lists.all, e);
        defhandle *object = object_of(rc, unit);
        auto *u = object ? static_cast<defobj_text *>(defmem_lock(rc, object)) : nullptr;
        // A unit without an object, or with one of another kind, appears in the full list alone.
        const bool own = u && u->type == 0;
        if (u)
            defmem_unlock(rc, object);
        if (own)
            insert(lists.own, e);
    }
    // Replaces the module's former lists whole. The entries hold bare unit pointers, and the
    // observer does not update them, so the lists have to be built again after units come or go.
    b->unit_lists[module] = std::move(lists);
    return 0;
}

void qrounit_free_unit_lists(run_context *rc, defhandle *module)
{
    // Drops the lists but not the units they point to; a module that has no lists is no error.
    if (qro_bridge *b = rc->bridge)
        b->unit_lists.erase(module);
}
