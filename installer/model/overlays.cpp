// Overlays files: named sets of products with a description, read from an initialization file,
// edited through the yvdxo* operations and written back in their fixed form. As with product
// lists, a save refuses a file that changed on disk (1007, message 2689) and keeps the keys and
// sections it does not know.
#include "distribution_files.h"
#include "profile_text.h"

#include <memory>

using namespace pendrax_model;

namespace {

// Loads named product sets from an initialization file into a handle, edits them in memory and
// writes the whole file anew on save. Loading keeps the parsed text beside the overlays, and
// saving merges the two, so lines and sections that are not overlays survive. The edit calls
// change only the vector and mark the handle changed; the file is touched by load, which may
// create it, and by save. A handle comes from yvdxol and ends with yvdxor.
struct Overlay {
    std::string name, description;
    std::vector<std::string> products;
};

// The keys written() produces itself. A further overlay field needs its key here too, or its old
// line would be copied back beside the new one.
const std::vector<std::string> kOverlayKeys = {"Description", "Products"};

}  // namespace

// The state of one open file: the overlays as edited, and the text and section names as last
// loaded or saved. The edit calls leave original and claimed alone, because written() needs the
// difference between old and new.
struct yvdxohandle {
    std::string path;
    FileTime time;
    uint16_t changed = 0;
    std::vector<Overlay> overlays;
    ProfileText original{""};
    // Section names that belonged to overlays at the last load or save. Without them a deleted
    // overlay would look like an unknown section and be written back.
    std::vector<std::string> claimed;

    // Gives the first match, or null for a null name. The pointer goes into the vector, so it is
    // dead after an insert or a delete.
    Overlay *find(const char *name)
    {
        if (name)
            for (Overlay &overlay : overlays)
                if (same_name(overlay.name, name))
                    return &overlay;
        return nullptr;
    }
    // Belongs with each replacement of original, after overlays is complete; calling it on a
    // delete would lose the name that has to be dropped.
    void claim_current()
    {
        claimed = {"Overlays"};
        for (const Overlay &overlay : overlays)
            claimed.push_back(overlay.name);
    }
    std::string written() const;
};

namespace {

bool listed(const std::vector<std::string> &names, const std::string &name)
{
    for (const std::string &candidate : names)
        if (same_name(candidate, name))
            return true;
    return false;
}

}  // namespace

std::string yvdxohandle::written() const
{
    std::vector<std::string> names;
    for (const Overlay &overlay : overlays)
        names.push_back(overlay.name);
    // Each later line brings its own newline in front, so the text ends without one. Names keeps
    // the order of the vector.
    std::string out = "[Overlays]\nNames=" + joined(names);
    for (const std::string &line : original.other_lines("Overlays", {"Names"}))
        out += "\n" + line;
    std::vector<std::string> sections = {"Overlays"};
    for (const Overlay &overlay : overlays) {
        out += "\n\n[" + overlay.name + "]\nDescription=" + overlay.description + "\nProducts=" + joined(overlay.products);
        // Two overlays may have the same name; the unknown lines are then added under the first
        // one only.
        if (!listed(sections, overlay.name))
            for (const std::string &line : original.other_lines(overlay.name, kOverlayKeys))
                out += "\n" + line;
        sections.push_back(overlay.name);
    }
    for (const ProfileSection &section : original.sections()) {
        // Suppose A and B were loaded, B was deleted and the file also has [Extra]. B is in
        // claimed and is dropped, A is in sections and already written, and Extra is in neither
        // and is copied.
        if (listed(claimed, section.name) || listed(sections, section.name))
            continue;
        out += "\n\n[" + section.name + "]";
        for (const std::string &line : section.lines)
            out += "\n" + line;
        sections.push_back(section.name);
    }
    return out;
}

extern "C" {

yvdxohandle *yvdxol(const char *path, char **message)
{
    return guarded<yvdxohandle *>(message, nullptr, [&]() -> yvdxohandle * {
        // Held by unique_ptr so that a failed load frees it; release at the end passes it to the
        // caller.
        auto handle = std::make_unique<yvdxohandle>();
        handle->path = local_path(path);
        std::string text;
        // Only a file that is not there is made; one that is there but cannot be read keeps its bytes.
        if (!path || (!exists(handle->path) && !write_whole(handle->path, "")) || !read_whole(handle->path, &text) ||
            !file_time(handle->path, &handle->time)) {
            say(message, 2640);
            return nullptr;
        }
        handle->original = ProfileText(text);
        // Only names in the Names list become overlays. A section that is not listed there stays
        // unclaimed and is copied back on save like any unknown one.
        for (const std::string &name : list_items(handle->original.value("Overlays", "Names"))) {
            Overlay overlay;
            overlay.name = name;
            overlay.description = handle->original.value(name, "Description");
            overlay.products = list_items(handle->original.value(name, "Products"));
            handle->overlays.push_back(std::move(overlay));
        }
        handle->claim_current();
        return handle.release();
    });
}

int32_t yvdxos(yvdxohandle *handle, int32_t force, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        // The text is built only when a save may need it, so an unchanged, unforced save passes an
        // empty string.
        const std::string text = handle->changed || force ? handle->written() : std::string();
        bool wrote = false;
        if (int32_t r = save_profile(handle->path, handle->changed, force, &handle->time, text, 2683, &wrote, message))
            return r;
        // Has to return before the next line: text may be empty here, and taking it as original
        // would lose the unknown lines at the following save.
        if (!wrote)
            return 0;
        // The file now holds this text, so both records move on together. If C is inserted, saved
        // and then deleted, the next save drops [C] only because C was claimed here.
        handle->original = ProfileText(text);
        handle->claim_current();
        return 0;
    });
}

int32_t yvdxor(yvdxohandle *handle, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    // Edits not yet saved are lost, and the handle must not be used again.
    delete handle;
    return 0;
}

int32_t yvdxogl(yvdxohandle *handle, char ***names, uint16_t *count, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> list;
        for (const Overlay &overlay : handle->overlays)
            list.push_back(overlay.name);
        if (!handed_array(list, names)) {
            say(message, 2641);
            return 1008;
        }
        *count = uint16_t(list.size());
        return 0;
    });
}

int32_t yvdxoi(yvdxohandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        // Appended without looking for the same name. With two of a name, the other calls reach
        // the first until it is deleted. A null name is stored as empty text.
        handle->overlays.push_back({name ? name : "", "", {}});
        handle->changed = 1;
        return 0;
    });
}

int32_t yvdxod(yvdxohandle *handle, const char *name, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    Overlay *overlay = handle->find(name);
    if (!overlay) {
        say(message, 2682);
        return 1018;
    }
    // The distance from data() turns the pointer into an index: the third overlay gives 2. The
    // name stays in claimed, so the next save leaves its section out.
    handle->overlays.erase(handle->overlays.begin() + (overlay - handle->overlays.data()));
    handle->changed = 1;
    return 0;
}

int32_t yvdxogd(yvdxohandle *handle, const char *name, char **text, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    Overlay *overlay = handle->find(name);
    if (!overlay) {
        say(message, 2682);
        return 1018;
    }
    // An empty description counts as success and leaves *text as it was, so the caller sets it
    // beforehand.
    if (overlay->description.empty())
        return 0;
    return hand_out(overlay->description, text, message);
}

int32_t yvdxosd(yvdxohandle *handle, const char *name, const char *text, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    Overlay *overlay = handle->find(name);
    if (!overlay) {
        say(message, 2682);
        // An unknown name is 1023 here and in yvdxogm, but 1018 in yvdxod, yvdxogd and yvdxosm.
        return 1023;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        overlay->description = text ? text : "";
        handle->changed = 1;
        return 0;
    });
}

int32_t yvdxogm(yvdxohandle *handle, const char *name, char ***products, uint16_t *count, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    Overlay *overlay = handle->find(name);
    if (!overlay) {
        say(message, 2682);
        return 1023;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        // *count is written only after the array has been handed out, so a failure leaves it
        // alone.
        if (!handed_array(overlay->products, products)) {
            say(message, 2681);
            return 1008;
        }
        *count = uint16_t(overlay->products.size());
        return 0;
    });
}

int32_t yvdxosm(yvdxohandle *handle, const char *name, const char *const *products, uint16_t count, char **message)
{
    if (!handle) {
        say(message, 2678);
        return 1018;
    }
    Overlay *overlay = handle->find(name);
    if (!overlay) {
        say(message, 2682);
        return 1018;
    }
    return guarded<int32_t>(message, 1008, [&]() -> int32_t {
        std::vector<std::string> list;
        // A null products empties the set whatever count says, and a null entry becomes empty
        // text. The list is complete before it replaces the old one, so a failure while copying
        // keeps the old set.
        for (uint16_t i = 0; products && i < count; ++i)
            list.push_back(products[i] ? products[i] : "");
        overlay->products = std::move(list);
        handle->changed = 1;
        return 0;
    });
}

}  // extern "C"
