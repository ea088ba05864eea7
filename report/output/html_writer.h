// The HTML writer of the report output drivers: every page of a bitmap-mode run becomes one
// table of a document; objects are placed as cells of a page grid (columns of 1/100 inch,
// rows of 1/9 inch) while the page is drawn and written at the page end. Bookmarks add a
// bookmark list and a frame set; a form mode wraps the document in an HTML form.
//
// Entry points: html_writer_create / html_writer_set_name / html_writer_destroy (the state),
// html_begin_page / html_end_page / html_finish_document / html_get_output_size (the
// document), html_map_rect / html_add_cell / html_add_link_area (placing objects),
// html_write_text (text with entities).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "ca_context.h"
#include "graphics_classes.h"
#include "icon_pictures.h"
#include "sosd/sca_file.h"

struct run_context;
struct fmt_page_context;

#define HTML_ERR_NOMEM 0x102ED601u
#define HTML_ERR_GROW 0x102ED602u
#define HTML_ERR_NAME 0x9080100Eu

// Cell kinds.
enum {
    HTML_FILLER = 0, HTML_IMAGE = 1, HTML_LINE = 2, HTML_TEXT = 3, HTML_FIELD = 4, HTML_BUTTON = 5, HTML_SYMBOL = 6,
    HTML_DRAWING = 7, HTML_SELECT = 8, HTML_RADIO = 9, HTML_CHECK_BOX = 10, HTML_TEXT_INPUT = 11, HTML_PASSWORD = 12,
    HTML_TEXT_HINT = 13, HTML_TEXT_AREA = 14,
};
// Cell marks besides the kind.
enum { HTML_FIRST_ROW = 0x10, HTML_LAST_ROW = 0x20, HTML_MIDDLE_ROW = 0x40 };

// A toolkit font as the text tags read it.
struct html_font {
    uint32_t size = 1200;  // hundredths of a point
    uint32_t style = 0;    // bits: 1 italic, 2 oblique, 4 underline, 64 strike-through
    uint32_t weight = 4;   // 6 to 9 bold
    bool fixed_pitch = false;
    bool known = true;     // false: the toolkit could not tell size, style and weight
};

struct html_run {
    std::string text;
    html_font font;
};

struct html_colour {
    uint16_t red = 0, green = 0, blue = 0;
    bool known = false;
};

// The link attributes the formatter attaches to an object (its record of kind 20).
using html_links = fmt_object_links;

// The form input record of an input cell's object.
struct html_form_input {
    uint8_t type = 0;  // 8 list, 11 text, 13 text with a hint list
    std::string name;
    std::vector<std::string> values;
    int32_t selected = -1;
    std::string default_value;
};

// A picture written beside the document as "<base path><index>.gif": the part of an image
// of the image layer, scaled to the size the page shows it at.
struct html_picture {
    void *source = nullptr;       // ui_image_source of the image
    std::string name;             // the image's id text or the icon's key; pictures with one share a file
    std::string icon;             // the toolkit icon drawn over the look's background, or none
    out_icon_look look;
    int32_t x = 0, y = 0, width = 0, height = 0;  // source rectangle, image pixels
    int32_t shown_width = 0, shown_height = 0;    // pixels in the document
    vg_object *drawing = nullptr;  // a drawing, drawn by the graphics system; never shared
};

// What a cell shows, as the draw methods hand an object over. Bounds are layout units.
struct html_object {
    int32_t x = 0, y = 0, width = 0, height = 0;
    const html_links *links = nullptr;  // none unless the object carries link attributes
    std::vector<std::vector<html_run>> lines;  // text, field and button: lines of runs
    bool single_run = false;                   // a field laid out as one run
    html_colour colour;
    int justification = 0;  // text: 0 left, 1 centre, 2 right; field: the field's value
    bool right_to_left = false;
    int32_t line_width = 0;  // lines: layout units
    uint8_t bevel_style = 0;
    const html_form_input *input = nullptr;
    int32_t picture = -1;  // image cells: index into the writer's pictures
};

struct html_cell {
    uint8_t marks = 0;
    uint16_t left = 0, extent = 0;
    const html_object *object = nullptr;
    const std::string *anchor = nullptr;
    const std::string *hyperlink = nullptr;
    uint16_t span = 0;
};

struct html_row {
    uint16_t capacity = 0;
    std::vector<html_cell> cells;
};

struct html_link_area {
    const html_object *object;
    int32_t left, top, width, rows;
};

struct html_bookmark {
    std::string text, anchor;
};

struct html_escape {
    uint8_t kind = 0;  // 1 HTML text, 2 a file name
    std::string value;
};

struct html_options {
    uint8_t form_mode = 0;
    const char *comment = nullptr;
    const char *form_action = nullptr;
    const char *submit_label = nullptr;
    const char *reset_label = nullptr;
    uint8_t button_position = 0;
};

struct html_page_info {
    uint32_t words[2];
    int32_t width;     // grid columns
    int32_t last_row;  // grid rows - 1
};

struct html_box {
    int32_t x, y, width, height;
};

struct html_writer {
    ca_context *memory = nullptr;
    run_context *rc = nullptr;  // messages, the search path and the output-file callback
    std::string output_name, base_path, base_name, extension;
    bool named = false;
    ca_buffered_file *output_file = nullptr;
    // What html_puts wrote and the file has not yet taken: a page is thousands of pieces, and
    // each handed to the file on its own cost more than making it (html_flush_pending).
    std::string pending;
    uint32_t page_words[2] = {};
    int32_t page_width = 0, last_row = -1;
    std::vector<html_row> rows;
    uint8_t text_marks = 0;
    std::vector<html_link_area> link_areas;
    uint16_t bookmark_counter = 0;
    std::vector<html_bookmark> bookmarks;
    uint8_t form_mode = 0;
    std::string comment;
    std::string form_action, submit_label, reset_label;
    bool has_action = false, has_submit = false, has_reset = false;
    uint8_t button_position = 0;
    uint32_t output_total = 0;
    uint16_t page_direction = 1024;  // 2048 right to left
    bool right_to_left_layout = false;
    // The report's escapes and the current page's own.
    html_escape before_report, after_report, before_page, after_page;
    html_escape page_before, page_after;
    // Generated names live as long as the run, so cells may refer to them.
    std::vector<std::unique_ptr<std::string>> names;
    // What the draw methods made of the page's objects; the grid refers to them.
    std::vector<std::unique_ptr<html_object>> page_objects;
    uint32_t dropped = 0;  // objects of the page that the overlap rules left out
    std::vector<html_picture> pictures;
    size_t first_unwritten_picture = 0;
    void *toolkit = nullptr;  // ut_context of the image layer, for picture files
    // The page context of the run's pages: the records its groups are attached to (a drawing's
    // group becomes one picture), and where a drawing is drawn for its picture.
    fmt_page_context *page = nullptr;
    uint32_t status = 0;
};

uint32_t html_writer_create(ca_context *memory, run_context *rc, const html_options *options, html_writer **out);
void html_writer_destroy(html_writer *writer);
uint32_t html_writer_set_name(html_writer *writer, const char *name);
uint32_t html_begin_page(html_writer *writer, const html_page_info *info);
uint32_t html_end_page(html_writer *writer);
uint32_t html_finish_document(html_writer *writer);
uint32_t html_get_output_size(html_writer *writer, uint32_t *size);

void html_map_rect(const html_writer *writer, const html_box *rect, html_box *out);
struct vg_point;
// Points in layout units to grid columns and rows; in a right-to-left layout x counts from
// the page's right edge.
void html_map_points(const html_writer *writer, const vg_point *points, int32_t count, vg_point *out);
uint32_t html_add_cell(html_writer *writer, html_box grid, const html_object *object, int kind);
int32_t html_object_last_row(const html_writer *writer, const html_object *object, int32_t row);
uint32_t html_add_link_area(html_writer *writer, const html_object *object);

// Writing into the open document.
uint32_t html_puts(html_writer *writer, const std::string &text);
// Hands the file what html_puts keeps for it; the writer's status. Called before anything
// else writes to, sizes or closes the output file.
uint32_t html_flush_pending(html_writer *writer);
uint32_t html_write_text(html_writer *writer, const char *text, size_t length);
uint32_t html_write_escape(html_writer *writer, const html_escape &escape);
uint32_t html_write_creator_comment(html_writer *writer, ca_buffered_file *file);
// Cell contents, anchors and form inputs, used by the page end.
uint32_t html_write_cell_content(html_writer *writer, const html_cell &cell);
uint32_t html_write_cell_dir(html_writer *writer, const html_cell &cell);
uint32_t html_write_cell_align(html_writer *writer, const html_cell &cell);
uint32_t html_write_form_start(html_writer *writer);
uint32_t html_write_form_end(html_writer *writer);
void html_resolve_link_areas(html_writer *writer);
uint32_t html_write_bookmark_frames(html_writer *writer);
// Tells the run of a file finished beside the document: the run's output total becomes the
// writer's, and the run's output-file callback gets the name; its non-zero answer is returned.
uint32_t html_announce_file(html_writer *writer, const std::string &name);
// The index of the picture that matches the description (same id text, or the same source
// when matching by source), added when none does.
uint32_t html_find_or_add_picture(html_writer *writer, const html_picture &picture, bool match_by_source, int32_t *index);
// Writes the pictures added since the last page end to their GIF files.
uint32_t html_write_pictures(html_writer *writer);
// An anchor name or link as it goes into an attribute: blanks made "_", markup escaped.
std::string html_make_anchor_name(const std::string &text);
// A link the document may carry: none for script addresses.
bool html_link_allowed(const std::string &link);
