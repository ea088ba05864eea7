// Links, named destinations and bookmarks of the PDF writer. A link tag becomes a named
// destination, a bookmark an outline item going to one, a hyperlink a link annotation over
// the object. Destinations and bookmarks are written at the end of the document, annotations
// after their page object.
//
// Report text never makes a launch action: an action text from report data that started a
// program on the reader's machine would let the data run commands there. Action texts are
// therefore not written; an object's hyperlink still makes its link.
#include "pdf_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double pt(const pdf_writer *w, int32_t v)
{
    return v * w->gs.scale;
}

template <class T> bool make_room(pdf_list<T> &list, uint16_t step)
{
    if (list.count() < list.capacity)
        return true;
    // Keeps every index below 65535, the value outline nodes use to say that they have no
    // bookmark. With a step of 20, growth ends at a capacity of 65520.
    if (list.capacity > 65535 - step)
        return false;
    try {
        list.items.reserve(size_t(list.capacity) + step);
    } catch (const std::bad_alloc &) {
        return false;
    }
    list.capacity = static_cast<uint16_t>(list.capacity + step);
    return true;
}

// Definitions of destinations and references to them both pass through here, so the same tag
// yields the same name on both sides. Leading blanks go and each unwanted byte becomes one
// underscore: "  Sales (Q1)/a" turns into "Sales__Q1__a".
std::string destination_name(const pdf_writer *w, const char *text, size_t limit)
{
    std::string out;
    size_t length = std::strlen(text);
    size_t start = 0;
    while (start < length && text[start] == ' ')
        ++start;
    pdf_scan_chars(w, text + start, length - start, [&](size_t at, size_t bytes) {
        char c = text[start + at];
        // Only single-byte characters are compared with the punctuation, since the second byte of
        // a wider one can have the same value as a backslash or bracket.
        if (bytes == 1 && std::strchr("%\\()[]{}<> ", c))
            out += '_';
        else
            out.append(text + start + at, bytes);
    });
    // PDF names cannot hold these bytes as they are; a '#' would start an escape.
    for (char &c : out)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '#' || static_cast<unsigned char>(c) >= 127)
            c = '_';
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

pdf_action make_target(const pdf_writer *w, const char *hyperlink)
{
    pdf_action a;
    if (hyperlink && hyperlink[0] == '#') {
        a.type = PDF_ACTION_GOTO;
        a.destination = destination_name(w, hyperlink + 1, 63);
    } else if (hyperlink && *hyperlink) {
        a.type = PDF_ACTION_URI;
        // The address keeps the whole hyperlink, and the part after # is noted as a destination as
        // well: "report.pdf#Sales 1" gives the destination "Sales_1".
        if (const char *hash = std::strchr(hyperlink, '#'))
            a.destination = destination_name(w, hash + 1, 63);
        a.address = hyperlink;
    }
    return a;
}

// Outline tree node; index 0 is the root.
struct node {
    // The links are indexes into the tree's vector. 0 stands for none in first, last, prev and
    // next, because the root is never a child or sibling. descendants counts the whole subtree,
    // and key orders a node among its siblings.
    uint16_t parent = 0, first = 0, last = 0, prev = 0, next = 0, descendants = 0, key = 0;
    uint32_t title_offset = 0;
    // 65535 marks a level that was made only to hold deeper ones and has no bookmark yet.
    uint16_t bookmark = 65535;
};

struct outline_tree {
    std::vector<node> nodes{node{}};

    // Puts the node in front of `before`, or behind the parent's last child when that is 0. The
    // caller picks the place, so keeping siblings ordered by key is its job.
    uint16_t add(uint16_t parent, uint16_t before, uint16_t key, uint16_t bookmark, uint32_t title)
    {
        node n;
        n.parent = parent;
        n.key = key;
        n.bookmark = bookmark;
        n.title_offset = title;
        uint16_t index = static_cast<uint16_t>(nodes.size());
        nodes.push_back(n);
        // Taken only after push_back, which may move the nodes and would leave an earlier
        // reference dangling.
        node &p = nodes[parent];
        if (before == 0) {
            nodes[index].prev = p.last;
            if (p.last)
                nodes[p.last].next = index;
            else
                p.first = index;
            p.last = index;
        } else {
            uint16_t prev = nodes[before].prev;
            nodes[index].prev = prev;
            nodes[index].next = before;
            nodes[before].prev = index;
            if (prev)
                nodes[prev].next = index;
            else
                p.first = index;
        }
        // Each ancestor up to the root counts the new node: one put under 1.1 raises 1.1, 1 and
        // the root by one.
        for (uint16_t a = parent;; a = nodes[a].parent) {
            ++nodes[a].descendants;
            if (a == 0)
                break;
        }
        return index;
    }
};

// Siblings are kept in ascending key order, which lets the searches below stop at the first larger
// key.
outline_tree pdf_build_outline_tree(const pdf_writer *w)
{
    outline_tree tree;
    const auto &bookmarks = w->bookmarks.items;
    for (uint16_t b = 0; b < bookmarks.size(); ++b) {
        const std::string &text = bookmarks[b].text;
        size_t hash = text.find('#');
        // A path is digits and dots right up to the first #. "1.2#Costs" has one and "#Costs" an
        // empty one, while "C# notes" is a plain title.
        bool has_path = hash != std::string::npos && text.find_first_not_of("0123456789.") == hash;
        if (!has_path) {
            bool duplicate = false;
            for (uint16_t c = tree.nodes[0].first; c; c = tree.nodes[c].next)
                duplicate = duplicate || (tree.nodes[c].bookmark != 65535 && bookmarks[tree.nodes[c].bookmark].text == text);
            // Plain titles go to the end of the top level. One that finds the level empty gets key
            // 0, others 65535, so numbered entries slot in between: Cover, 2#B, Index, 1#A end up
            // as Cover, A, B, Index.
            if (!duplicate)
                tree.add(0, 0, tree.nodes[0].first ? 65535 : 0, b, 0);
            continue;
        }
        std::vector<uint16_t> path;
        for (size_t at = 0; at < hash;) {
            size_t dot = text.find('.', at);
            // A dot after the # belongs to the title. Empty parts are skipped, so "1..2#" reads as
            // 1, 2.
            if (dot == std::string::npos || dot > hash)
                dot = hash;
            if (dot > at)
                path.push_back(static_cast<uint16_t>(std::strtoul(text.substr(at, dot - at).c_str(), nullptr, 10)));
            at = dot + 1;
        }
        uint32_t title = static_cast<uint32_t>(hash + 1);
        if (path.empty())
            path.push_back(0);
        uint16_t parent = 0;
        // Walks down all levels but the last and makes the missing ones: "2.1#X" with no 2 present
        // creates a node 2 without a bookmark to hold it.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            uint16_t key = path[i], found = 0, before = 0;
            for (uint16_t c = tree.nodes[parent].first; c; c = tree.nodes[c].next) {
                if (tree.nodes[c].key == key) {
                    found = c;
                    break;
                }
                if (tree.nodes[c].key > key) {
                    before = c;
                    break;
                }
            }
            parent = found ? found : tree.add(parent, before, key, 65535, 0);
        }
        uint16_t key = path.back();
        bool placed = false;
        for (uint16_t c = tree.nodes[parent].first; c && !placed; c = tree.nodes[c].next) {
            node &n = tree.nodes[c];
            // A level made earlier for its children takes this bookmark and keeps them, as when
            // "1#B" follows "1.1#A".
            if (n.key == key && n.bookmark == 65535) {
                n.bookmark = b;
                n.title_offset = title;
                placed = true;
            } else if (n.key == key && bookmarks[n.bookmark].text == text) {
                // The same text under the same key is dropped; a different one is placed behind
                // its equals.
                placed = true;
            } else if (n.key > key) {
                // add may move the nodes and leave n dangling, so the loop goes on by index and n
                // is not used again.
                tree.add(parent, c, key, b, title);
                placed = true;
            }
        }
        if (!placed)
            tree.add(parent, 0, key, b, title);
    }
    return tree;
}

} // namespace

uint32_t pdf_add_named_dest(pdf_writer *w, const char *name, pdf_point point)
{
    if (!make_room(w->named_dests, 20))
        return PDF_ERR_NOMEM;
    pdf_named_dest d{};
    std::snprintf(d.name, sizeof d.name, "%s", destination_name(w, name, 63).c_str());
    // The destination belongs to the page that is current at this call, so it has to be registered
    // while that page is being built.
    d.page_object = w->current_page;
    d.x = point.x;
    d.y = point.y;
    w->named_dests.items.push_back(d);
    return 0;
}

uint32_t pdf_add_bookmark(pdf_writer *w, const char *text, const char *link_tag, pdf_point point)
{
    std::string target;
    if (link_tag && *link_tag) {
        // The bookmark shares the tag's destination, which is not created here;
        // pdf_register_object_links registers it first.
        target = std::string("#") + link_tag;
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "bm%ld", long(pdf_file_size(w)));
        // The name comes from the file size, and the blank makes the output grow so that the next
        // bookmark cannot get the same one: after bm5000 comes at least bm5001.
        uint32_t status = pdf_puts(w, " ") ?: pdf_add_named_dest(w, name, point);
        if (status)
            return status;
        target = std::string("#") + name;
    }
    if (!make_room(w->bookmarks, 20))
        return PDF_ERR_NOMEM;
    w->bookmarks.items.push_back({text, make_target(w, target.c_str())});
    return 0;
}

uint32_t pdf_add_link_annot(pdf_writer *w, const pdf_box *rect, const char *hyperlink, const char *)
{
    // An object with an action text but no hyperlink ends here, without an annotation and without
    // an error.
    if (!hyperlink || !*hyperlink)
        return 0;
    if (!make_room(w->page_links, 20))
        return PDF_ERR_NOMEM;
    w->page_links.items.push_back({*rect, make_target(w, hyperlink)});
    return 0;
}

uint32_t pdf_register_object_links(pdf_writer *w, const pdf_object_links *links, const pdf_box *bounds)
{
    if (w->in_link_group || !links)
        return 0;
    auto given = [](const char *t) { return t && *t; };
    pdf_point top_left{};
    if (given(links->link_tag) || given(links->bookmark))
        top_left = {pdf_map_x(w, bounds->x), pdf_map_y(w, bounds->y)};
    uint32_t status = 0;
    if (given(links->link_tag))
        status = pdf_add_named_dest(w, links->link_tag, top_left);
    if (!status && given(links->bookmark))
        status = pdf_add_bookmark(w, links->bookmark, links->link_tag, top_left);
    if (!status && (given(links->hyperlink) || given(links->action))) {
        pdf_box mapped;
        pdf_map_rect(w, bounds, &mapped);
        status = pdf_add_link_annot(w, &mapped, links->hyperlink, links->action);
    }
    return status ? 0xDFFF06A5u : 0;
}

uint32_t pdf_write_action(pdf_writer *w, const pdf_action *a)
{
    switch (a->type) {
    case PDF_ACTION_GOTO:
        pdf_puts(w, "/S /GoTo ");
        return a->destination.empty() ? 0 : pdf_printf(w, "/D /%s", a->destination.c_str());
    case PDF_ACTION_URI:
        pdf_puts(w, "/S /URI");
        if (!a->destination.empty())
            pdf_printf(w, " /D /%s", a->destination.c_str());
        if (!a->address.empty()) {
            // A URI is ASCII: the bytes of a character beyond it go as %XX escapes.
            std::string address;
            // A percent sign passes unchanged, so an address already escaped is not escaped twice.
            // "a b" becomes "a%20b".
            for (unsigned char c : a->address) {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", unsigned(c));
                address += c < 0x80 && c > 0x20 ? std::string(1, char(c)) : std::string(escape);
            }
            pdf_puts(w, " /URI ");
            return pdf_write_string(w, address.data(), address.size());
        }
        return 0;
    default:
        return 0;
    }
}

uint32_t pdf_write_link_annots(pdf_writer *w)
{
    for (const pdf_link_annot &link : w->page_links.items) {
        uint32_t n = pdf_new_object(w);
        pdf_record_offset(w, n);
        const pdf_box &r = link.rect;
        // /Rect runs from the lower left to the upper right corner. y is the top edge, so at scale
        // 1 y = 100 with a height of 40 gives 60 and 100.
        pdf_printf(w, "%ld 0 obj\n<<\n/Type /Annot\n/Subtype /Link\n/Rect [%.2f %.2f %.2f %.2f]\n/Border [0 0 0]\n/A <<",
                   long(n), pt(w, r.x), pt(w, r.y - r.height), pt(w, r.x + r.width), pt(w, r.y));
        uint32_t status = pdf_write_action(w, &link.action) ?: pdf_puts(w, ">>\n>>\nendobj\n");
        if (status)
            return status;
    }
    return 0;
}

uint32_t pdf_write_dests(pdf_writer *w, uint32_t number)
{
    pdf_record_offset(w, number);
    pdf_printf(w, "%ld 0 obj\n<<\n", long(number));
    // The zoom of 0 in /XYZ leaves the reader's zoom as it is. The left edge is written as 0, and
    // the stored x is not used.
    for (const pdf_named_dest &d : w->named_dests.items)
        pdf_printf(w, "/%s [%ld 0 R /XYZ 0 %.2f 0]\n", d.name, long(d.page_object), pt(w, d.y));
    return pdf_puts(w, ">>\nendobj\n");
}

// Items refer to each other as o + node index before they exist, so o must be the last object
// number given out; node k then gets o + k. At least one bookmark is needed, since without one
// /First would name object o itself.
uint32_t pdf_write_outlines(pdf_writer *w, uint32_t o)
{
    outline_tree tree = pdf_build_outline_tree(w);
    const node &root = tree.nodes[0];
    pdf_record_offset(w, o);
    pdf_printf(w, "%ld 0 obj\n<<\n/Count %d\n/First %d 0 R\n/Last %d 0 R\n>>\nendobj\n", long(o), int(root.descendants),
               int(o + root.first), int(o + root.last));
    for (uint16_t k = 1; k < tree.nodes.size(); ++k) {
        uint32_t number = pdf_new_object(w);
        pdf_record_offset(w, number);
        const node &n = tree.nodes[k];
        uint16_t holder = k;
        // A level without its own bookmark borrows title and action by following first children
        // until one has a bookmark: with only "2.1#X", node 2 is shown as X too. The search ends
        // because such a level is made only when a node goes below it.
        while (tree.nodes[holder].bookmark == 65535 && tree.nodes[holder].first)
            holder = tree.nodes[holder].first;
        const pdf_bookmark &b = w->bookmarks.items[tree.nodes[holder].bookmark];
        const node &h = tree.nodes[holder];
        pdf_printf(w, "%ld 0 obj\n<<\n/Title ", long(number));
        pdf_write_string(w, b.text.data() + h.title_offset, b.text.size() - h.title_offset);
        pdf_puts(w, "\n/A <<");
        pdf_write_action(w, &b.action);
        pdf_printf(w, ">>\n/Parent %ld 0 R\n", long(o + n.parent));
        if (n.prev)
            pdf_printf(w, "/Prev %ld 0 R\n", long(o + n.prev));
        if (n.next)
            pdf_printf(w, "/Next %ld 0 R\n", long(o + n.next));
        if (n.descendants) {
            if (n.first)
                pdf_printf(w, "/First %ld 0 R\n", long(o + n.first));
            if (n.last)
                pdf_printf(w, "/Last %ld 0 R\n", long(o + n.last));
            pdf_printf(w, "/Count %d\n", int(n.descendants));
        }
        uint32_t status = pdf_puts(w, ">>\nendobj\n");
        if (status)
            return status;
    }
    return 0;
}
