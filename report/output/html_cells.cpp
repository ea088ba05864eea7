// What the HTML page end writes into the cells: text with font, colour and style tags,
// rules, buttons and form inputs; the anchors and links around a cell's content; the
// bookmark list with its frame set.
//
// Everything that comes from report data is written with entities: texts, anchor names,
// links and the values of form inputs, so that no datum can end an attribute or open a tag.
// Links to script addresses are not written at all: a report's data must not put code behind
// a link of the document.
#include "html_writer.h"

#include "hasquel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Cell output goes through html_write_cell_content, which opens a cell's anchors, writes its
// content by kind and closes the link if one was opened. html_resolve_link_areas has to run before
// that, since it puts the anchors and links of areas into the cells. Both paths collect bookmarks
// in the writer, and html_write_bookmark_frames later turns them into a tree, a list file and a
// frame set. The bits of text_marks record which tags are open, so the closing calls need no font
// or colour. Status 0 is success, and chains of "?:" stop at the first error, leaving the later
// calls unevaluated.
enum { MARK_BOLD = 0x01, MARK_ITALIC = 0x02, MARK_UNDERLINE = 0x04, MARK_STRIKE = 0x08, MARK_FIXED = 0x10,
       MARK_SIZE = 0x20, MARK_COLOUR = 0x80 };

// Apply this once to a text: a second pass would turn "&lt;" into "&amp;lt;". An apostrophe passes
// unchanged, so an attribute around the result needs double quotes.
std::string entities(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Unknown colours and black write no tag and set no mark, so close_colour then writes nothing
// either. Components run from 0 to 65535 and are scaled to a byte, rounding down: 32768 * 255 /
// 65535 gives 127, written as 7f.
uint32_t html_open_color(html_writer *w, const html_colour &c)
{
    if (!c.known || (c.red == 0 && c.green == 0 && c.blue == 0))
        return 0;
    char tag[32];
    std::snprintf(tag, sizeof tag, "<font color=#%.2x%.2x%.2x>", unsigned(c.red * 255u / 65535u),
                  unsigned(c.green * 255u / 65535u), unsigned(c.blue * 255u / 65535u));
    w->text_marks |= MARK_COLOUR;
    return html_puts(w, tag);
}

// Tags open in the order size, italic, underline, strike-through, bold, fixed pitch and
// close in the reverse order, so a font with several styles nests properly.
uint32_t html_open_font(html_writer *w, const html_font &f)
{
    std::string tags;
    if (f.known) {
        uint32_t s = f.size;
        // Each bound belongs to the next step up: 999 gives 2, 1000 gives 3 and 1300 gives 4. Step
        // 3 is the browser's default size, so it needs no tag and sets no mark.
        char digit = s < 800 ? '1' : s < 1000 ? '2' : s < 1300 ? '3' : s < 1600 ? '4' : s < 2100 ? '5' : s < 3000 ? '6' : '7';
        if (digit != '3') {
            tags += std::string("<font size=") + digit + ">";
            w->text_marks |= MARK_SIZE;
        }
        // Either of the two low style bits gives italics; the tag is written once even when both
        // are set.
        if (f.style & 3) {
            tags += "<i>";
            w->text_marks |= MARK_ITALIC;
        }
        if (f.style & 4) {
            tags += "<u>";
            w->text_marks |= MARK_UNDERLINE;
        }
        if (f.style & 64) {
            tags += "<strike>";
            w->text_marks |= MARK_STRIKE;
        }
        if (f.weight >= 6 && f.weight <= 9) {
            tags += "<b>";
            w->text_marks |= MARK_BOLD;
        }
    }
    if (f.fixed_pitch) {
        tags += "<tt>";
        w->text_marks |= MARK_FIXED;
    }
    return html_puts(w, tags);
}

// Goes by the marks, not by a font, so it closes exactly what html_open_font opened for the last
// run. The colour mark survives, because the colour tag encloses all the runs and is closed later
// by close_colour.
uint32_t html_close_font(html_writer *w)
{
    std::string tags;
    uint8_t m = w->text_marks;
    if (m & MARK_FIXED)
        tags += "</tt>";
    if (m & MARK_BOLD)
        tags += "</b>";
    if (m & MARK_STRIKE)
        tags += "</strike>";
    if (m & MARK_UNDERLINE)
        tags += "</u>";
    if (m & MARK_ITALIC)
        tags += "</i>";
    if (m & MARK_SIZE)
        tags += "</font>";
    w->text_marks = static_cast<uint8_t>(m & MARK_COLOUR);
    return html_puts(w, tags);
}

uint32_t close_colour(html_writer *w)
{
    // The mark is read before all marks are cleared, otherwise the closing tag would be lost.
    bool open = w->text_marks & MARK_COLOUR;
    w->text_marks = 0;
    return open ? html_puts(w, "</font>") : 0;
}

// Each run's tags are closed before the next run opens its own, so marks never mix between runs.
// After a failed write the remaining runs are passed over.
uint32_t write_runs(html_writer *w, const std::vector<html_run> &runs)
{
    uint32_t status = 0;
    for (const html_run &r : runs)
        status = status ?: html_open_font(w, r.font) ?: html_write_text(w, r.text.data(), r.text.size()) ?: html_close_font(w);
    return status;
}

// Lines of a text object or a field: each line after the first begins with "<br>", so the
// lines of a multi-line text stay lines in the browser.
uint32_t write_lines(html_writer *w, const html_object &o, const html_colour &colour)
{
    uint32_t status = html_open_color(w, colour);
    bool first = true;
    for (const std::vector<html_run> &line : o.lines) {
        // An empty line gives no "<br>" and does not count as the first line: the lines "a",
        // empty, "b" come out as a<br>b.
        if (line.empty())
            continue;
        if (!first)
            status = status ?: html_puts(w, "<br>");
        first = false;
        status = status ?: write_runs(w, line);
    }
    return status ?: close_colour(w);
}

// The object's own hyperlink goes before the one that html_resolve_link_areas put on the cell. The
// result is null when there is neither.
const std::string *link_of(const html_cell &cell)
{
    if (cell.object && cell.object->links && !cell.object->links->hyperlink.empty())
        return &cell.object->links->hyperlink;
    return cell.hyperlink;
}

// Running out of memory becomes a status here, so that callers can chain this call like a write.
uint32_t html_add_bookmark(html_writer *w, const std::string &text, const std::string &anchor)
{
    try {
        w->bookmarks.push_back({text, anchor});
    } catch (const std::bad_alloc &) {
        return HTML_ERR_NOMEM;
    }
    return 0;
}

// With the base name "rep" and the counter at 3 this gives "rep_bm3". Each name is a separate heap
// string, so the reference stays valid when the vector grows; html_resolve_link_areas stores its
// address in a cell.
const std::string &generated_name(html_writer *w)
{
    char number[16];
    std::snprintf(number, sizeof number, "_bm%d", int(w->bookmark_counter++));
    w->names.push_back(std::make_unique<std::string>(w->base_name + number));
    return *w->names.back();
}

uint32_t name_anchor(html_writer *w, const std::string &name)
{
    return html_puts(w, "<a name=\"" + html_make_anchor_name(name) + "\">");
}

// Sets *opened when a link was written, and the caller must then write "</a>" after the content. A
// refused or absent link leaves it false, as does a failed write.
uint32_t html_write_anchors(html_writer *w, const html_cell &cell, bool *opened)
{
    *opened = false;
    const html_links *l = cell.object ? cell.object->links : nullptr;
    uint32_t status = 0;
    if (l && !l->link_tag.empty())
        status = name_anchor(w, l->link_tag);
    if (!status && cell.anchor)
        status = name_anchor(w, *cell.anchor);
    if (!status && l && !l->bookmark.empty()) {
        // A bookmark needs an anchor to point at: the object's link tag if it has one, else the
        // anchor already on the cell, else a generated name.
        const std::string *anchor = !l->link_tag.empty() ? &l->link_tag : cell.anchor;
        const std::string &name = anchor ? *anchor : generated_name(w);
        status = html_add_bookmark(w, l->bookmark, name) ?: name_anchor(w, name);
    }
    const std::string *link = link_of(cell);
    if (!status && link && html_link_allowed(*link)) {
        std::string name = html_make_anchor_name(*link);
        // A link that starts with "#" stays within the document's own frame. Other links go to the
        // parent, so the target replaces the frame set instead of loading beside the bookmark
        // list.
        status = html_puts(w, "<a href=\"" + name + "\"" + (name[0] == '#' ? "" : " target=_parent") + ">");
        *opened = status == 0;
    }
    return status;
}

// Bookmark tree, by the rules of the PDF writer's outline.
struct node {
    uint16_t parent = 0, first = 0, last = 0, prev = 0, next = 0, key = 0;
    // Offset of the visible title in the bookmark's text, past the number path and its "#".
    uint32_t title = 0;
    // Index into the bookmark list; 65535 marks a node made only to hold children whose parent
    // number has had no bookmark so far.
    uint16_t bookmark = 65535;
};

struct bookmark_tree {
    std::vector<node> nodes{node{}};
    // Links a new node in front of the sibling `before`, or as the last child when `before` is 0.
    // Keys are not compared here: the caller picks the place that keeps siblings in key order.
    uint16_t add(uint16_t parent, uint16_t before, uint16_t key, uint16_t bookmark, uint32_t title)
    {
        node n;
        n.parent = parent, n.key = key, n.bookmark = bookmark, n.title = title;
        uint16_t index = static_cast<uint16_t>(nodes.size());
        nodes.push_back(n);
        // Taken after the push_back, which may move the nodes and would leave an earlier reference
        // dangling.
        node &p = nodes[parent];
        if (!before) {
            nodes[index].prev = p.last;
            (p.last ? nodes[p.last].next : p.first) = index;
            p.last = index;
        } else {
            // The parent's last child stays as it is, since the new node always has `before` after
            // it.
            uint16_t prev = nodes[before].prev;
            nodes[index].prev = prev;
            nodes[index].next = before;
            nodes[before].prev = index;
            (prev ? nodes[prev].next : p.first) = index;
        }
        return index;
    }
};

// The number at `level` (from 0) of a bookmark's number path ("1.2#B") and the offset of
// its title, just past the "#"; false when the path has fewer numbers.
bool html_bookmark_level(const std::string &text, size_t level, uint16_t *number, uint32_t *title)
{
    // The text must contain a "#"; html_build_bookmark_tree checks that first. The title offset is
    // set even when the result is false.
    const size_t hash = text.find('#');
    *title = uint32_t(hash + 1);
    size_t found = 0;
    for (size_t at = 0; at < hash;) {
        const size_t dot = std::min(text.find('.', at), hash);
        // Empty parts between dots are skipped and not counted. For "1.2#B" the hash is at 3:
        // level 0 reads 1 from offset 0, level 1 reads 2 from offset 2, and level 2 finds nothing;
        // the title starts at 4.
        if (dot > at && found++ == level) {
            *number = static_cast<uint16_t>(std::strtoul(text.substr(at, dot - at).c_str(), nullptr, 10));
            return true;
        }
        at = dot + 1;
    }
    return false;
}

// Sorts the bookmarks into a tree by their number paths, whatever order they were added in.
// Siblings are kept in rising key order, and the searches below rely on that to stop at the first
// larger key.
bookmark_tree html_build_bookmark_tree(const std::vector<html_bookmark> &marks)
{
    bookmark_tree t;
    for (uint16_t b = 0; b < marks.size(); ++b) {
        const std::string &text = marks[b].text;
        size_t hash = text.find('#');
        // True when there is no "#" or when something other than digits and dots stands before it.
        // Such a text is a title as a whole, so its title offset is 0.
        if (hash == std::string::npos || text.find_first_not_of("0123456789.") != hash) {
            bool duplicate = false;
            for (uint16_t c = t.nodes[0].first; c; c = t.nodes[c].next)
                duplicate = duplicate || (t.nodes[c].bookmark != 65535 && marks[t.nodes[c].bookmark].text == text);
            // The first entry of the tree gets key 0 and stays ahead of numbered ones; later
            // unnumbered entries get 65535 and stay behind. "Intro", "Notes", "1#A" thus come out
            // as Intro, A, Notes.
            if (!duplicate)
                t.add(0, 0, t.nodes[0].first ? 65535 : 0, b, 0);
            continue;
        }
        std::vector<uint16_t> path;
        uint16_t number = 0;
        uint32_t title = 0;
        while (html_bookmark_level(text, path.size(), &number, &title))
            path.push_back(number);
        // A text such as "#B" has no number and is filed under key 0. The failed level call has
        // still set its title offset, here to 1.
        if (path.empty())
            path.push_back(0);
        uint16_t parent = 0;
        // Walks down all numbers but the last. For "1.2#B" with no entry 1 yet, a node with key 1
        // and no bookmark is made, and B goes below it.
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            uint16_t found = 0, before = 0;
            for (uint16_t c = t.nodes[parent].first; c; c = t.nodes[c].next) {
                if (t.nodes[c].key == path[i]) {
                    found = c;
                    break;
                }
                if (t.nodes[c].key > path[i]) {
                    before = c;
                    break;
                }
            }
            parent = found ? found : t.add(parent, before, path[i], 65535, 0);
        }
        uint16_t key = path.back();
        bool placed = false;
        for (uint16_t c = t.nodes[parent].first; c && !placed; c = t.nodes[c].next) {
            node &n = t.nodes[c];
            // Fills a node that was made earlier as a parent: when "1#A" comes after "1.2#B", A
            // takes over node 1 and B stays its child. This test has to come first, because the
            // next one uses n.bookmark as an index.
            if (n.key == key && n.bookmark == 65535) {
                n.bookmark = b;
                n.title = title;
                placed = true;
            } else if (n.key == key && marks[n.bookmark].text == text) {
                placed = true;
            } else if (n.key > key) {
                // The insertion may move the nodes, so `n` must not be used after it; the loop
                // reads the tree afresh and then ends.
                t.add(parent, c, key, b, title);
                placed = true;
            }
        }
        if (!placed)
            t.add(parent, 0, key, b, title);
    }
    return t;
}

// Writes the children of node `n` as one list and calls itself for nested lists. The links lead to
// the "d." file, the name html_write_bookmark_frames gives the document.
void html_write_bookmark_list(const html_writer *w, const bookmark_tree &t, uint16_t n, std::string &out)
{
    out += "<ul>\n";
    for (uint16_t c = t.nodes[n].first; c; c = t.nodes[c].next) {
        // A node without a bookmark borrows the title and target of its first descendant that has
        // one. With "1.2#B" alone, B is shown at level one and again below it. The walk ends at a
        // bookmark because the tree builder makes such nodes only on the way to a real entry.
        uint16_t holder = c;
        while (t.nodes[holder].bookmark == 65535 && t.nodes[holder].first)
            holder = t.nodes[holder].first;
        const html_bookmark &b = w->bookmarks[t.nodes[holder].bookmark];
        out += "<li><a href=\"" + html_make_anchor_name(w->base_name + "d." + w->extension) + "#" +
               html_make_anchor_name(b.anchor) + "\">" + entities(b.text.substr(t.nodes[holder].title)) + "</a></li>\n";
        if (t.nodes[c].first)
            html_write_bookmark_list(w, t, c, out);
    }
    out += "</ul>\n";
}

// Writes the head, the creator comment and the body, in that order. `size` may be null; otherwise
// it is filled in only when the writes succeeded.
uint32_t write_file(html_writer *w, const std::string &name, const std::string &head, const std::string &body,
                    uint32_t *size)
{
    scab_attributes attributes{};
    attributes.kind = SCAB_KIND_OPEN;
    attributes.mode = SCAB_MODE_CREATE | SCAB_MODE_WRITE | SCAB_MODE_TRUNCATE;
    ca_buffered_file *file = scabcreate(w->memory, name.c_str(), &attributes);
    if (!file)
        return HTML_ERR_NAME;
    uint32_t status = scabwrite(w->memory, file, head.data(), 1, head.size(), nullptr);
    status = status ?: html_write_creator_comment(w, file);
    status = status ?: scabwrite(w->memory, file, body.data(), 1, body.size(), nullptr);
    scabflush(w->memory, file);
    if (!status && size)
        status = scabfsize(w->memory, file, size);
    // The file is closed after a failed write too, and the earlier error takes precedence over
    // that of the close.
    uint32_t closed = scabclose(w->memory, file);
    return status ?: closed;
}

} // namespace

// Drops leading blanks and turns the others into "_": " a b" becomes "a_b", and a text of blanks
// becomes empty. Anchor names and the links to them must both pass through here, or they would no
// longer match.
std::string html_make_anchor_name(const std::string &text)
{
    size_t start = text.find_first_not_of(' ');
    std::string name = start == std::string::npos ? std::string() : text.substr(start);
    std::replace(name.begin(), name.end(), ' ', '_');
    return entities(name);
}

bool html_link_allowed(const std::string &link)
{
    // Browsers skip blanks and control characters inside a scheme, so they are skipped here
    // before the scheme is compared.
    std::string scheme;
    for (char c : link) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= ' ')
            continue;
        if (c == ':')
            break;
        // One of these before any colon means the link has no scheme, so a later colon is
        // harmless, as in "page?x=a:b".
        if (c == '/' || c == '#' || c == '?')
            return true;
        // The comparison is in lower case with blanks left out, so "Java Script:x" is compared as
        // "javascript" and refused. The unsigned value is needed because tolower is undefined for
        // negative characters.
        scheme += static_cast<char>(std::tolower(u));
    }
    return scheme != "javascript" && scheme != "vbscript" && scheme != "data";
}

uint32_t html_write_text(html_writer *w, const char *text, size_t length)
{
    return html_puts(w, entities(std::string(text, length)));
}

// Writes an attribute into a cell tag that is still open, and only where the object's direction
// differs from the page's.
uint32_t html_write_cell_dir(html_writer *w, const html_cell &c)
{
    if (!c.object)
        return 0;
    bool page_rtl = w->page_direction == 2048;
    if (c.object->right_to_left && !page_rtl)
        return html_puts(w, " dir=rtl");
    if (!c.object->right_to_left && page_rtl)
        return html_puts(w, " dir=ltr");
    return 0;
}

uint32_t html_write_cell_align(html_writer *w, const html_cell &c)
{
    if (!c.object)
        return 0;
    int j = c.object->justification;
    bool rtl = w->right_to_left_layout;
    // Text objects number their justification 0 left, 1 centre, 2 right, and a right-to-left
    // layout mirrors it: 0 becomes 2 and 2 becomes 0. Other kinds use the separate values of the
    // switch below.
    if ((c.marks & 15) == HTML_TEXT) {
        if (rtl && (j == 0 || j == 2))
            j = 2 - j;
        return j == 1 ? html_puts(w, " align=center") : j == 2 ? html_puts(w, " align=right") : 0;
    }
    switch (j) {
    case 2: return html_puts(w, " align=center");
    case 4: return html_puts(w, " align=right");
    // 16 is the side where reading starts and 32 the side where it ends, so which of them is
    // written as right depends on the layout. No attribute leaves the cell at the browser's
    // default.
    case 16: return rtl ? html_puts(w, " align=right") : 0;
    case 32: return rtl ? 0 : html_puts(w, " align=right");
    default: return 0;
    }
}

namespace {

// The img tag of a picture of the document; nothing for none.
uint32_t write_picture(html_writer *w, int32_t index)
{
    if (index < 0 || size_t(index) >= w->pictures.size())
        return 0;
    const html_picture &pic = w->pictures[size_t(index)];
    char tag[96];
    std::snprintf(tag, sizeof tag, "%d.gif width=%d height=%d border=0>", int(index), int(pic.shown_width),
                  int(pic.shown_height));
    return html_puts(w, "<img src=" + html_make_anchor_name(w->base_name) + tag);
}

uint32_t html_close_anchor(html_writer *w, bool opened)
{
    return opened ? html_puts(w, "</a>") : 0;
}

// Form inputs: each writes nothing unless the object carries an input record of its type.
uint32_t html_write_select(html_writer *w, const html_object &o)
{
    const html_form_input *in = o.input;
    if (!in || in->type != 8 || in->values.empty())
        return 0;
    int32_t rows = 0;
    vgunsc(o.height, 9, 8192, 0, &rows);
    // A third of the converted height, but at least one visible row: 10 gives 3, and 2 gives 1.
    int32_t size = rows / 3 > 0 ? rows / 3 : 1;
    std::string out = "<SELECT name=\"" + entities(in->name) + "\" size=" + std::to_string(size) + ">";
    for (size_t i = 0; i < in->values.size(); ++i)
        out += std::string(" <OPTION") + (int32_t(i) == in->selected ? " selected" : "") + " value=\"" +
               entities(in->values[i]) + "\"> " + entities(in->values[i]);
    return html_puts(w, out + " </SELECT>");
}

uint32_t html_write_radio(html_writer *w, const html_object &o)
{
    const html_form_input *in = o.input;
    if (!in || in->type != 8)
        return 0;
    std::string out;
    // All buttons carry the same name, which makes the browser treat them as one group with a
    // single choice.
    for (size_t i = 0; i < in->values.size(); ++i)
        out += "<INPUT type=RADIO name=\"" + entities(in->name) + "\"" + (int32_t(i) == in->selected ? " checked" : "") +
               " value=\"" + entities(in->values[i]) + "\"> " + entities(in->values[i]) + "<BR> ";
    return html_puts(w, out);
}

std::string text_input(const html_form_input &in)
{
    std::string out = "<INPUT type=TEXT name=\"" + entities(in.name) + "\"";
    if (!in.default_value.empty())
        out += " value=\"" + entities(in.default_value) + "\"";
    return out + ">";
}

uint32_t html_write_text_input(html_writer *w, const html_object &o)
{
    return o.input && o.input->type == 11 ? html_puts(w, text_input(*o.input)) : 0;
}

uint32_t html_write_text_input_hint(html_writer *w, const html_object &o)
{
    const html_form_input *in = o.input;
    if (!in || in->type != 13)
        return 0;
    std::string out = text_input(*in);
    // The values are shown behind the input as a hint, as in "(A, B)"; they are not choices the
    // browser enforces.
    if (!in->values.empty()) {
        out += " <BR><font size=\"-1\"> (";
        for (size_t i = 0; i < in->values.size(); ++i)
            out += (i ? ", " : "") + entities(in->values[i]);
        out += ") <font size=\"+1\"><BR>";
    }
    return html_puts(w, out);
}

} // namespace

uint32_t html_write_cell_content(html_writer *w, const html_cell &cell)
{
    // The low four bits of the marks hold the cell's kind; the bits above are flags such as
    // HTML_FIRST_ROW.
    int kind = cell.marks & 15;
    if (kind == HTML_FILLER || !cell.object)
        return 0;
    const html_object &o = *cell.object;
    bool opened = false;
    uint32_t status = 0;
    if (kind == HTML_BUTTON) {
        char head[128];
        std::snprintf(head, sizeof head, "<table border=2 cellspacing=0 cellpadding=0><tr><td");
        status = html_puts(w, head);
        // The extent counts the further columns the cell covers, so an extent of 3 gives a colspan
        // of 4.
        if (cell.extent > 0) {
            std::snprintf(head, sizeof head, " colspan=%d width=%d", int(cell.extent + 1), int(cell.extent + 1));
            status = status ?: html_puts(w, head);
        }
        status = status ?: html_puts(w, " align=center valign=middle>") ?: html_write_anchors(w, cell, &opened);
        if (o.picture == -1)
            status = status ?: write_lines(w, o, o.colour);
        else
            status = status ?: write_picture(w, o.picture);
        return status ?: html_close_anchor(w, opened) ?: html_puts(w, "</table>");
    }
    status = html_write_anchors(w, cell, &opened);
    if (status)
        return status;
    switch (kind) {
    case HTML_IMAGE:
    case HTML_SYMBOL:
    case HTML_DRAWING:
        status = write_picture(w, o.picture);
        break;
    case HTML_LINE: {
        int32_t width = 0;
        vgunsc(o.line_width, 100, 8192, 0, &width);
        char tag[48];
        // A rule is at least 1 thick, so a thin line does not vanish in the conversion.
        std::snprintf(tag, sizeof tag, "<hr size=%d%s>", int(width < 1 ? 1 : width), o.bevel_style ? "" : " noshade");
        status = html_puts(w, tag);
        break;
    }
    case HTML_TEXT:
        status = write_lines(w, o, o.colour);
        break;
    case HTML_FIELD:
        // A single-run field writes just the first run of its first line; the tests for emptiness
        // protect the two index accesses.
        if (o.single_run && !o.lines.empty() && !o.lines[0].empty()) {
            status = html_open_color(w, o.colour) ?: write_runs(w, {o.lines[0][0]}) ?: close_colour(w);
        } else {
            status = write_lines(w, o, o.colour);
        }
        break;
    case HTML_SELECT: status = html_write_select(w, o); break;
    case HTML_RADIO: status = html_write_radio(w, o); break;
    case HTML_TEXT_INPUT: status = html_write_text_input(w, o); break;
    case HTML_TEXT_HINT: status = html_write_text_input_hint(w, o); break;
    case HTML_CHECK_BOX: status = html_puts(w, "input check box"); break;
    case HTML_PASSWORD: status = html_puts(w, "input password"); break;
    case HTML_TEXT_AREA: status = html_puts(w, "text area"); break;
    default: break;
    }
    return status ?: html_close_anchor(w, opened);
}

// Cells receive pointers to the link strings, not copies, so the areas' objects must live until
// the cells are written. Where areas overlap, the later one's hyperlink wins.
void html_resolve_link_areas(html_writer *w)
{
    for (const html_link_area &a : w->link_areas) {
        const html_links *l = a.object->links;
        if (!l->link_tag.empty() || !l->bookmark.empty()) {
            html_cell *target = nullptr;
            // An area's anchor goes on the first cell of the nearest row, from the area's top
            // downwards, whose first cell begins there. Without such a row neither anchor nor
            // bookmark is made.
            for (int32_t r = a.top; r <= w->last_row && !target; ++r)
                if (r >= 0 && !w->rows[size_t(r)].cells.empty() && (w->rows[size_t(r)].cells[0].marks & HTML_FIRST_ROW))
                    target = &w->rows[size_t(r)].cells[0];
            if (target) {
                if (!l->bookmark.empty() && !l->link_tag.empty()) {
                    html_add_bookmark(w, l->bookmark, l->link_tag);
                    target->anchor = &l->link_tag;
                } else if (!l->bookmark.empty()) {
                    const std::string &name = generated_name(w);
                    html_add_bookmark(w, l->bookmark, name);
                    target->anchor = &name;
                } else {
                    target->anchor = &l->link_tag;
                }
            }
        }
        // A cell takes the link only if it begins in one of these rows and lies within the area's
        // width. For left 2 and width 5, a cell at 3 with extent 4 ends at 7 and is taken; with
        // extent 5 it is not.
        if (!l->hyperlink.empty())
            for (int32_t r = std::max(a.top, 0); r <= a.top + a.rows && r <= w->last_row; ++r)
                for (html_cell &c : w->rows[size_t(r)].cells)
                    if ((c.marks & HTML_FIRST_ROW) && c.left >= a.left && c.left + c.extent <= a.left + a.width)
                        c.hyperlink = &l->hyperlink;
    }
}

// For the name "rep" and extension "htm" the list becomes repb.htm and the document repd.htm,
// while the frame set takes the output's own name. All bookmarks must have been collected by now.
uint32_t html_write_bookmark_frames(html_writer *w)
{
    const std::string &B = w->base_path, &N = w->base_name, &E = w->extension;
    std::string list;
    html_write_bookmark_list(w, html_build_bookmark_tree(w->bookmarks), 0, list);
    uint32_t status = write_file(w, B + "b." + E, "<html>\n",
                                 "<base target=\"" + entities(N) + "d." + entities(E) +
                                     "\">\n<body bgcolor=\"#ffffff\">\n" + list + "</body>\n</html>",
                                 nullptr);
    status = status ?: html_announce_file(w, B + "b." + E);
    if (status)
        return status;
    // The rename has to come before the frame set is written: that opens the same name with
    // truncation and would wipe the document.
    status = scabrename(w->memory, w->output_name.c_str(), (B + "d." + E).c_str());
    status = status ?: html_announce_file(w, B + "d." + E);
    if (status)
        return status;
    std::string n = entities(N), e = entities(E);
    // The second frame's name must equal the base target written into the list file, or the list's
    // links would open outside that frame.
    std::string body = "<frameset cols=\"20%, 80%\">\n  <frame src=\"" + n + "b." + e +
                       "\" marginwidth=1 marginheight=1>\n  <frame src=\"" + n + "d." + e +
                       "\" marginwidth=1 marginheight=1 name=\"" + n + "d." + e + "\">\n</frameset>\n" +
                       "<!-- Dependent files: " + n + "b." + e + " " + n + "d." + e + " -->\n</html>";
    uint32_t size = 0;
    status = write_file(w, w->output_name, "<html>\n", body, &size);
    w->output_total += size;
    return status;
}

// Position 0 puts the buttons at the top with a rule below them, position 1 at the bottom with a
// rule above. html_write_form_start and html_write_form_end each call this for their own position,
// so any other value gives no buttons.
uint32_t html_write_form_buttons(html_writer *w)
{
    std::string out;
    if (w->button_position == 1)
        out += "\n<P><HR>";
    out += "\n<table border=0 cellspacing=0 cellpadding=0><p> <tr><td><input type=submit";
    if (w->has_submit)
        out += " value=\"" + entities(w->submit_label) + "\"";
    out += "><td width=15><td><input type=reset";
    if (w->has_reset)
        out += " value=\"" + entities(w->reset_label) + "\"";
    out += "></table>\n";
    if (w->button_position == 0)
        out += "<P><HR><P>\n";
    return html_puts(w, out);
}

uint32_t html_write_form_start(html_writer *w)
{
    std::string out = "<form method=post";
    // Without an action attribute, as when the address is refused, the browser posts the form to
    // the page's own address.
    if (w->has_action && html_link_allowed(w->form_action))
        out += " action=\"" + entities(w->form_action) + "\"";
    out += "><center>\n";
    uint32_t status = html_puts(w, out);
    return status ?: w->button_position == 0 ? html_write_form_buttons(w) : 0;
}

uint32_t html_write_form_end(html_writer *w)
{
    uint32_t status = w->button_position == 1 ? html_write_form_buttons(w) : 0;
    return status ?: html_puts(w, "</center>\n</form>\n");
}
