// Colours and palettes: entries with 16-bit channels, shared colours found by value through
// a 256-chain hash, freed entries recycled through a free list, the platform palette (one
// entry per entry in use) built on demand and dropped on every change, and the image layer's
// look-up table of a palette for drawing images. A palette selected into a device context is
// built and realised there again after a change; windows realise theirs when made active (in
// the foreground) and when another window changed the system's colours (in the background).
//
// Entry points: uicpc, uicoad, uicoch, uicore, uicpzBuild, uicpzSelectPalette,
// uicpzRestorePalette, uicpzPaletteHandle, uicpzColorTable, uicpzRealizeForWindow,
// uicpzRealizeAll, uicpzChangeStamp.
#include <atomic>
#include <climits>
#include <algorithm>
#include <cstring>
#include <vector>

#include "gui_internal.h"
#include "win_mdi.h"

namespace {

// Stands in an entry's kind while the slot is unused. Such a slot uses its next field as the
// free-list link, while an entry in use has it as the hash-chain link, so an entry must be on
// exactly one of the two lists. Both lists end at -1, because 0 is a valid index.
constexpr int32_t FREE = INT32_MAX;

// Taken anew by every change of any palette's colours and by every palette made or freed (a new
// palette may take a freed one's address), so that a colour looked up once is good while the
// stamp is the same.
std::atomic<uint64_t> change_stamp{1};

void changed() { change_stamp.fetch_add(1, std::memory_order_relaxed); }

// The sum is taken in int, so three 16-bit channels cannot overflow it. White gives 196605 & 255 =
// 253. Colours with equal sums share a chain, so a lookup still has to compare the channels.
int bucket(uint16_t r, uint16_t g, uint16_t b) { return (r + g + b) & 255; }

// The top value is singled out because (65535 + 1) / 256 is 256, which would wrap to 0 in a byte.
// An 8-bit value widened by 257 comes back exactly: 128 becomes 32896, and 32897 / 256 is 128
// again.
uint8_t to_8(uint16_t v) { return v == 65535 ? 255 : uint8_t((v + 1) / 256); }

// The chain is found from the colour the entry holds now, so this must run before its channels or
// its next field are overwritten.
void unchain(ui_palette *p, int32_t index)
{
    ui_palette_entry &e = p->entries[index];
    // Walking by the address of the link lets the head of the chain and an entry in its middle be
    // cut out by the same assignment.
    int32_t *link = &p->hash[bucket(e.red, e.green, e.blue)];
    while (*link != -1 && *link != index)
        link = &p->entries[*link].next;
    if (*link == index)
        *link = e.next;
}

// Puts the entry at the head of the chain for its present colour. Its old next value is lost, so
// it must already be off the free list and off any other chain.
void chain(ui_palette *p, int32_t index)
{
    ui_palette_entry &e = p->entries[index];
    int32_t &head = p->hash[bucket(e.red, e.green, e.blue)];
    e.next = head;
    head = index;
}

// The look-up table goes, and the platform palette with it, taken out of the device context
// it is selected into first. Answers that context, so that a rebuild may select it again.
win_dc *drop_built(ut_context *context, ui_palette *p)
{
    // The table is dropped even when no platform palette was built, since it can exist alone, as
    // it does after uicpfct.
    if (p->lut) {
        uzimLutDestroy(context, p->lut);
        p->lut = nullptr;
        p->lut_count = 0;
    }
    win_dc *dc = p->platform ? p->selected_into : nullptr;
    if (!p->platform)
        return nullptr;
    // GDI does not delete a palette that is still selected into a device context, so the earlier
    // one goes back first. The fields previous and selected_into are left as they are for rebuild
    // to use.
    if (dc)
        win_dc_select_palette(dc, p->previous, 1);
    win_palette_delete(p->platform);
    p->platform = nullptr;
    return dc;
}

// Rebuilding after every change: a palette selected into a device context is built again at
// once and selected and realised there again.
int rebuild(ut_context *context, ui_palette *p)
{
    changed();
    win_dc *dc = drop_built(context, p);
    // With no context to serve, nothing is built here; the next uicpzBuild does it when a platform
    // palette is wanted.
    if (!dc)
        return 0;
    // On failure the context already has its earlier palette back from drop_built, so the link to
    // it is forgotten and a later uicpzRestorePalette has nothing to undo.
    if (int status = uicpzBuild(context, p); status != 0) {
        p->selected_into = nullptr;
        p->previous = nullptr;
        return status;
    }
    // The palette this call replaces is the one drop_built put back, which p->previous already
    // holds, so the result is not needed.
    win_dc_select_palette(dc, p->platform, 1);
    win_dc_realize_palette(dc);
    return 0;
}

// Tests against capacity and not against used, so a free slot passes; callers that need an entry
// in use must also look at its kind.
bool bad_index(const ui_palette *p, int32_t index) { return !p || index < 0 || index >= p->capacity; }

// Meant for an empty free list, because free_head is overwritten. Growing from 16 to 32 links
// slots 16 to 31 in order and makes 16 the head. Hash chains hold indices and survive the move,
// but a pointer or reference to an entry does not.
int grow(ut_context *context, ui_palette *p)
{
    int32_t capacity = p->capacity + 16;
    auto *entries = static_cast<ui_palette_entry *>(
        gui::allocate(context, sizeof(ui_palette_entry) * size_t(capacity)));
    // Nothing has been touched yet, so a failed allocation leaves the palette as it was.
    if (!entries)
        return 1;
    if (p->capacity)
        std::memcpy(entries, p->entries, sizeof(ui_palette_entry) * size_t(p->capacity));
    for (int32_t i = p->capacity; i < capacity; ++i)
        entries[i] = ui_palette_entry{FREE, 0, 0, 0, 0, 0, i + 1 < capacity ? i + 1 : -1};
    gui::release(context, p->entries);
    p->entries = entries;
    p->free_head = p->capacity;
    p->capacity = capacity;
    return 0;
}

}  // namespace

extern "C" {

ui_palette *uicpc(ut_context *context, const ui_palette_request *request)
{
    auto *p = static_cast<ui_palette *>(gui::allocate(context, sizeof(ui_palette)));
    if (!p)
        return nullptr;
    std::memset(p, 0, sizeof *p);
    changed();
    p->owner = context;
    // After the zero fill every list head would name entry 0, so the free list and all the chains
    // have to be set to -1 before any colour is added.
    p->free_head = -1;
    for (int32_t &h : p->hash)
        h = -1;
    int32_t count = request && (request->mask & 0x1) ? request->count : 0;
    if (count > 0) {
        p->entries = static_cast<ui_palette_entry *>(
            gui::allocate(context, sizeof(ui_palette_entry) * size_t(count)));
        if (!p->entries) {
            gui::release(context, p);
            return nullptr;
        }
        for (int32_t i = 0; i < count; ++i)
            p->entries[i] = ui_palette_entry{FREE, 0, 0, 0, 0, 0, i + 1 < count ? i + 1 : -1};
        p->capacity = count;
        p->free_head = 0;
        // Going through uicoad lets equal colours of kind 1 share a slot: three requested colours
        // of which two are equal leave one slot free. The first failure gives up the whole
        // palette, and as no platform palette or look-up table exists yet, releasing the two
        // blocks is enough.
        for (int32_t i = 0; i < count; ++i)
            if (!request->colours || !request->colours[i] ||
                uicoad(context, p, request->colours[i], nullptr) != 0) {
                gui::release(context, p->entries);
                gui::release(context, p);
                return nullptr;
            }
    }
    return p;
}

// Makes a palette from a colour table, with one byte per entry for grey or four per entry for
// colour, of which the first three are read. Multiplying by 257 spreads 0 to 255 over the full 0
// to 65535.
ui_palette *uicpfct(ut_context *context, ui_colour_table *table)
{
    if (!table)
        return nullptr;
    ui_palette *p = uicpc(context, nullptr);
    if (!p)
        return nullptr;
    for (int32_t i = 0; i < table->count; ++i) {
        ui_colour c{};
        // No kind is given, so uicoad takes kind 1 and colours repeated in the table share an
        // entry; used can then be less than lut_count.
        c.mask = UICLA_RGB | UICLA_EXTRA;
        if (table->flags & UI_CT_COLOUR) {
            c.red = uint16_t(table->entries[4 * i] * 257);
            c.green = uint16_t(table->entries[4 * i + 1] * 257);
            c.blue = uint16_t(table->entries[4 * i + 2] * 257);
        } else {
            c.red = c.green = c.blue = uint16_t(table->entries[i] * 257);
        }
        c.extra = 0;
        if (uicoad(context, p, &c, nullptr) != 0) {
            uicpd(context, p);
            return nullptr;
        }
    }
    // This has to follow the last uicoad, because each entry added goes through rebuild, which
    // would destroy the table.
    p->lut = uictcp(context, table);
    if (!p->lut) {
        uicpd(context, p);
        return nullptr;
    }
    p->lut_count = table->count;
    return p;
}

int uicpd(ut_context *context, ui_palette *palette)
{
    ui_application *app = gui::application(context);
    if (!palette)
        return 0;
    // The application's default palette is refused, as windows without a palette of their own fall
    // back on it. A null palette counts as success.
    if (app && palette == app->default_palette)
        return 1;
    drop_built(context, palette);
    gui::release(context, palette->entries);
    gui::release(context, palette);
    changed();
    return 0;
}

int32_t uicpgs(ut_context *, ui_palette *palette) { return palette ? palette->used : 0; }

int uicpg(ut_context *context, ui_palette *palette, ui_palette_get *request)
{
    if (!palette || !request)
        return 1;
    if (request->mask & 0x1)
        return 5;
    // The handle is built on demand and stays the palette's own: the next change of its colours
    // deletes it, so it should be asked for again and not kept.
    if ((request->mask & 0x2) && (request->native.flags & 1)) {
        if (int status = uicpzBuild(context, palette); status != 0)
            return status;
        request->native.handle = palette->platform;
    }
    return 0;
}

// Finds or adds a colour. Fields missing from the mask default to kind 1, black, extra 65535 and
// tag 1. Only kind 1 is shared; the other kinds take a new slot at each call, even for an equal
// colour.
int uicoad(ut_context *context, ui_palette *p, const ui_colour *colour, int32_t *index)
{
    if (!p || !colour)
        return 1;
    int32_t kind = (colour->mask & 0x1) ? colour->kind : 1;
    uint16_t r = 0, g = 0, b = 0;
    if (colour->mask & 0x2) {
        r = colour->red;
        g = colour->green;
        b = colour->blue;
    }
    uint16_t extra = (colour->mask & 0x4) ? colour->extra : 65535;
    int32_t tag = (colour->mask & 0x10) ? colour->tag : 1;
    if (kind == 1)
        for (int32_t i = p->hash[bucket(r, g, b)]; i != -1; i = p->entries[i].next) {
            ui_palette_entry &e = p->entries[i];
            if (e.kind == 1 && e.tag == tag && e.red == r && e.green == g && e.blue == b) {
                // A shared entry keeps the lowest extra asked for: 100 lowers a stored 65535, and
                // a later 500 leaves 100. The platform palette does not hold this value, so the
                // stamp moves but nothing is rebuilt.
                if ((colour->mask & 0x4) && extra < e.extra) {
                    e.extra = extra;
                    changed();
                }
                if (index)
                    *index = i;
                return 0;
            }
        }
    // Growing moves the array, so it must come before the reference to the entry is taken.
    if (p->free_head == -1 && grow(context, p) != 0)
        return 1;
    int32_t i = p->free_head;
    ui_palette_entry &e = p->entries[i];
    // The free list moves on before the entry is overwritten, since its next field is the link to
    // the following free slot.
    p->free_head = e.next;
    e = ui_palette_entry{kind, r, g, b, extra, tag, -1};
    // Entries of every kind are chained, though lookups match only kind 1. A later change or
    // removal can then unchain any of them, and an entry turned into kind 1 by uicoch is found at
    // once.
    chain(p, i);
    ++p->used;
    rebuild(context, p);
    if (index)
        *index = i;
    return 0;
}

int uicoch(ut_context *context, ui_palette *p, const ui_colour *colour)
{
    if (!colour || !(colour->mask & 0x8) || bad_index(p, colour->index))
        return 1;
    ui_palette_entry &e = p->entries[colour->index];
    // Only kind 3 can be altered. For other entries, free slots included, the call changes nothing
    // and still answers 0. Since the kind itself may be changed below, an entry that leaves kind 3
    // is fixed from then on.
    if (e.kind != 3)
        return 0;
    if (colour->mask & 0x1)
        e.kind = colour->kind;
    if (colour->mask & 0x2) {
        // Taken out under the old colour and put back under the new one; otherwise the entry would
        // sit in a chain its colour does not lead to.
        unchain(p, colour->index);
        e.red = colour->red;
        e.green = colour->green;
        e.blue = colour->blue;
        chain(p, colour->index);
    }
    if (colour->mask & 0x4)
        e.extra = colour->extra;
    if (colour->mask & 0x10)
        e.tag = colour->tag;
    return rebuild(context, p);
}

int uicore(ut_context *context, ui_palette *p, int32_t index)
{
    if (bad_index(p, index) || p->entries[index].kind == FREE)
        return 1;
    ui_palette_entry &e = p->entries[index];
    // Entries of kind 1 may have been handed to several callers by uicoad and carry no count of
    // them, so they are not removed one by one.
    if (e.kind == 1)
        return 1;
    // Must come before next is reused for the free list. The slot goes to the front, so the index
    // freed last is the first to be given out again.
    unchain(p, index);
    e.kind = FREE;
    e.next = p->free_head;
    p->free_head = index;
    --p->used;
    return rebuild(context, p);
}

// Fills in only the fields named in the mask and leaves the rest alone. A free slot is answered
// too, with FREE as its kind.
int uicofi(ut_context *, ui_palette *p, int32_t index, ui_colour *colour)
{
    if (bad_index(p, index) || !colour)
        return 1;
    const ui_palette_entry &e = p->entries[index];
    if (colour->mask & 0x1) colour->kind = e.kind;
    if (colour->mask & 0x2) {
        colour->red = e.red;
        colour->green = e.green;
        colour->blue = e.blue;
    }
    if (colour->mask & 0x4) colour->extra = e.extra;
    if (colour->mask & 0x8) colour->index = index;
    if (colour->mask & 0x10) colour->tag = e.tag;
    return 0;
}

// Counts only entries in use, from 0: with slots 0 and 2 used and 1 free, n = 1 reads slot 2, and
// mask bit 0x8 reports that index. When there is no such entry, colour is left untouched and the
// answer is 0.
int uicofx(ut_context *context, ui_palette *p, int32_t n, ui_colour *colour)
{
    if (!p)
        return 0;
    for (int32_t i = 0, seen = 0; i < p->capacity; ++i)
        if (p->entries[i].kind != FREE && seen++ == n)
            return uicofi(context, p, i, colour);
    return 0;
}

void uicof(ut_context *, void *) {}

uint64_t uicpzChangeStamp(void) { return change_stamp.load(std::memory_order_relaxed); }

// Does nothing when the platform palette exists, so callers can ask for it each time; it is
// drop_built that makes a fresh one necessary.
int uicpzBuild(ut_context *, ui_palette *p)
{
    if (!p)
        return 1;
    if (p->platform)
        return 0;
    std::vector<win_palette_entry> entries;
    entries.reserve(size_t(p->used));
    // Free slots are skipped, so platform positions can differ from entry indices: with slots 0
    // and 2 used and 1 free, slot 2 lands at position 1.
    for (int32_t i = 0; i < p->capacity; ++i) {
        const ui_palette_entry &e = p->entries[i];
        if (e.kind != FREE)
            entries.push_back({to_8(e.red), to_8(e.green), to_8(e.blue),
                               uint8_t(e.kind == 2 ? WIN_PC_RESERVED : 0)});
    }
    p->platform = win_palette_create(WIN_PALETTE_VERSION, entries.data(), int(entries.size()));
    return p->platform ? 0 : 1;
}

// Pairs with uicpzRestorePalette. The palette remembers a single context and the single palette it
// displaced, so one selection should be restored before the next is made.
void uicpzSelectPalette(ut_context *context, ui_palette *p, win_dc *dc)
{
    if (!p || !dc || uicpzBuild(context, p) != 0)
        return;
    p->previous = win_dc_select_palette(dc, p->platform, 1);
    win_dc_realize_palette(dc);
    p->selected_into = dc;
}

void uicpzRestorePalette(ut_context *, ui_palette *p)
{
    if (!p)
        return;
    // The platform palette is only taken out of the context, not deleted, and serves the next
    // selection unless a colour changes.
    if (p->previous && p->selected_into) {
        win_dc_select_palette(p->selected_into, p->previous, 1);
        win_dc_realize_palette(p->selected_into);
    }
    p->previous = nullptr;
    p->selected_into = nullptr;
}

win_palette *uicpzPaletteHandle(ut_context *context, ui_palette *p)
{
    if (!p || uicpzBuild(context, p) != 0)
        return nullptr;
    ++p->uses;
    return p->platform;
}

void uicpzReleasePalette(ut_context *, ui_palette *p)
{
    if (p)
        --p->uses;
}

// Gives a colour reference that GDI matches by colour within the selected palette, with red in the
// low byte: red 65535, green 32896 and blue 0 give 0x020080FF. Going by colour avoids the
// difference between entry indices and platform positions. White is a plain RGB value, and a bad
// index gives palette-matched black.
uint32_t uicpzColorRef(ut_context *, ui_palette *p, int32_t index)
{
    if (bad_index(p, index))
        return 0x02000000;
    const ui_palette_entry &e = p->entries[index];
    uint32_t r = to_8(e.red), g = to_8(e.green), b = to_8(e.blue);
    if (r == 255 && g == 255 && b == 255)
        return 0x00FFFFFF;
    return 0x02000000 | b << 16 | g << 8 | r;
}

int uicpzIndexRange(ut_context *, ui_palette *p, int32_t *first, int32_t *second)
{
    // No palette is a success with -1 for both, whereas a palette with fewer than two entries in
    // use answers 1 and writes neither.
    if (!p) {
        *first = *second = -1;
        return 0;
    }
    if (p->used < 2)
        return 1;
    int32_t i = 0;
    while (i < p->capacity && p->entries[i].kind == FREE)
        ++i;
    *first = i;
    for (int32_t j = i + 1; j < p->used && j < p->capacity; ++j)
        if (p->entries[j].kind != FREE) {
            *second = j;
            break;
        }
    return 0;
}

int uicpzColorTable(ut_context *context, ui_palette *p, ui_colour_table **table, int32_t *count)
{
    *table = nullptr;
    *count = 0;
    if (!p)
        return 1;
    // The table stays the palette's own and is destroyed by its next change, so callers must not
    // keep it past that.
    if (p->lut) {
        *table = p->lut;
        *count = p->lut_count;
        return 0;
    }
    if (int status = uicpzBuild(context, p); status != 0)
        return status;
    win_palette_entry read[256];
    // Reading back from the platform palette leaves out free slots, so the table follows platform
    // positions. At most 256 entries are read, which is what the arrays hold and what a byte can
    // number.
    int32_t n = win_palette_get_entries(p->platform, 0, 256, read);
    uint8_t reds[256], greens[256], blues[256], slots[256];
    for (int32_t i = 0; i < n; ++i) {
        reds[i] = read[i].red;
        greens[i] = read[i].green;
        blues[i] = read[i].blue;
        slots[i] = uint8_t(i);
    }
    p->lut = uzimLutCreate8(context, reds, greens, blues, slots, n, n, 1);
    // Nothing is cached on failure, so the next call tries again.
    if (!p->lut)
        return 12;
    p->lut_count = n;
    *table = p->lut;
    *count = n;
    return 0;
}

}  // extern "C"

namespace {

// Every view of a window's tree, parents before their children.
template <typename F> void each_view(ui_window *window, F &&visit)
{
    std::vector<ui_view *> pending{window->top};
    while (!pending.empty()) {
        ui_view *view = pending.back();
        pending.pop_back();
        if (!view)
            continue;
        // Children are put on the stack before the visit, so the visit cannot disturb the links
        // being read here. Views still waiting on the stack must outlive it.
        for (ui_view *child = view->first_child; child; child = child->next_sibling)
            pending.push_back(child);
        visit(view);
    }
}

// A window's palette realised into every view window of its tree (or, for a window that
// redraws rather than re-colours, its views invalidated).
void realize_tree(ui_application *app, ui_window *window, ui_palette *p, int background)
{
    constexpr uint32_t kInvalidateInstead = 0x200;
    each_view(window, [&](ui_view *view) {
        if (window->flags & kInvalidateInstead) {
            uivwad(app->context, view, nullptr);
            return;
        }
        // These views have no system window of their own to take a device context from.
        if ((view->flags & VW_WINDOWLESS) || !view->system)
            return;
        win_dc *dc = win_get_dc(view->system);
        if (!dc)
            return;
        // The platform palette must have been built by the caller. It is selected here without
        // touching previous or selected_into, so a selection made by uicpzSelectPalette is not
        // disturbed.
        win_palette *previous = win_dc_select_palette(dc, p->platform, background);
        win_dc_realize_palette(dc);
        // Recolours the pixels already drawn to suit the system's present colours, which is why
        // the palette has to be realised first.
        win_dc_update_colours(dc);
        win_dc_select_palette(dc, previous, background);
        win_release_dc(view->system, dc);
    });
}

// May answer null when neither palette is set; uicpzBuild then fails, and the callers that draw
// accept a null palette.
ui_palette *window_palette(ui_application *app, ui_window *window)
{
    return window->palette ? window->palette : app->default_palette;
}

}  // namespace

extern "C" {

int32_t uicpzRealizeForWindow(ui_application *app, ui_window *window, int background)
{
    if (!app || !window || !window->system)
        return 0;
    ui_palette *p = window_palette(app, window);
    if (uicpzBuild(app->context, p) != 0)
        return 0;
    win_dc *dc = win_get_dc(window->system);
    if (!dc)
        return 0;
    win_palette *previous = win_dc_select_palette(dc, p->platform, background);
    // The first realisation, in the window's own context, only finds out whether any system
    // colours changed. If none did, no view needs recolouring and the work below is skipped.
    int changed = win_dc_realize_palette(dc);
    win_dc_select_palette(dc, previous, background);
    win_release_dc(window->system, dc);
    if (changed == 0)
        return 0;
    if (app->state & gui::AP_SINGLE_DOCUMENT)
        realize_tree(app, window, p, background);
    else
        app->state |= gui::AP_GLOBAL_REPAINT;   // the run loop repaints every window
    return changed;
}

void uicpzRealizeAll(ui_application *app)
{
    if (!app)
        return;
    // Windows realise in the background here, so none of them takes the system's colours from the
    // active one.
    for (ui_window *window = app->windows; window; window = window->next) {
        ui_palette *p = window_palette(app, window);
        if (window->system && uicpzBuild(app->context, p) == 0)
            realize_tree(app, window, p, 1);
    }
}

}  // extern "C"

namespace gui {

intptr_t palette_message(ui_window *window, uint32_t message, uintptr_t wparam)
{
    ui_application *app = window ? application(window->context) : nullptr;
    if (!app || (window->flags & WN_BEING_FREED))
        return 0;
    auto *from = reinterpret_cast<win_window *>(wparam);
    // Answering a change this window caused itself would realise the palette again and could go on
    // without end.
    if (message == WIN_PALETTECHANGED && from == window->system)
        return 0;
    // the frame of documents: the active document realises its palette first, and a change
    // one of the documents made is theirs to answer
    if (window->kind == WK_ROOT && app->mdi_client && window->system != app->mdi_client) {
        if (message == WIN_PALETTECHANGED && from && win_parent(from) == app->mdi_client)
            return 0;
        // With no active document the frame falls through and realises its own palette below.
        if (message == WIN_QUERYNEWPALETTE)
            if (auto *child = reinterpret_cast<win_window *>(win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0))) {
                intptr_t answer = win_send(child, WIN_QUERYNEWPALETTE, 0, 0);
                if (answer == 0) {
                    // the documents behind it realise in the background; when that changed
                    // colours, every other top-level window is told so
                    bool changed = false;
                    // The |= operator does not stop at the first change, so each document gets the
                    // message. The frame is named as its source, so no document takes it for its
                    // own; the frame ignores the later broadcast for the same reason.
                    for (ui_window *w = app->windows; w; w = w->next)
                        if (w->kind == WK_DOCUMENT && w->system)
                            changed |= win_send(w->system, WIN_PALETTECHANGED, uintptr_t(window->system), 0) != 0;
                    if (changed)
                        win_post_broadcast(WIN_PALETTECHANGED, uintptr_t(window->system), 0);
                }
                return answer;
            }
    }
    return uicpzRealizeForWindow(app, window, message == WIN_PALETTECHANGED ? 1 : 0);
}

intptr_t erase_window_background(ui_window *window, win_dc *dc)
{
    ui_application *app = window ? application(window->context) : nullptr;
    if (!app || !dc || !window->content)
        return 0;
    int left, top, right, bottom;
    win_dc_clip_box(dc, &left, &top, &right, &bottom);
    // Nothing of the window needs painting when the clip box is empty.
    if (right <= left || bottom <= top)
        return 0;
    ui_palette *p = window_palette(app, window);
    // Selected before the brush is made, because the brush colour is matched against the palette
    // in the context.
    uicpzSelectPalette(window->context, p, dc);
    win_pen pen;
    win_brush brush;
    // The context belongs to the caller, so its pen and brush are saved here and put back after
    // the fill.
    win_dc_get_pen(dc, &pen);
    win_dc_get_brush(dc, &brush);
    // Without a pen the rectangle is drawn as a fill with no outline.
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, uicpzColorRef(window->context, p, window->content->background));
    win_dc_rectangle(dc, left, top, right, bottom);
    win_dc_set_brush(dc, &brush);
    win_dc_set_pen(dc, pen.style, pen.width, pen.colour);
    uicpzRestorePalette(window->context, p);
    return 0;
}

void run_global_repaint(ut_context *context)
{
    ui_application *app = application(context);
    if (!app || !(app->state & AP_GLOBAL_REPAINT))
        return;
    // Cleared before the work, so a request raised while it runs is kept for the next call.
    app->state &= ~AP_GLOBAL_REPAINT;
    uicpzRealizeAll(app);
    // Recolouring is only approximate, so the views are also invalidated, to be drawn afresh with
    // the realised colours.
    for (ui_window *window = app->windows; window; window = window->next)
        each_view(window, [&](ui_view *view) { uivwad(context, view, nullptr); });
}

}  // namespace gui
