// The PDF writer of the report output drivers: one PDF 1.1 file per run, written page by
// page. The writer state hangs in slot 17 of the formatter state while a run formats pages;
// the draw methods write into the open page through the operations below.
//
// Entry points: pdf_writer_create / pdf_writer_set_name / pdf_writer_set_file / pdf_writer_destroy (the state),
// pdf_begin_page / pdf_end_page / pdf_finish_document / pdf_get_output_size (the document),
// pdf_set_units ... pdf_arc_path (graphics state and paths), pdf_register_font /
// pdf_show_text / pdf_show_text_runs (text), pdf_register_image / pdf_place_image (images),
// pdf_add_named_dest / pdf_add_bookmark / pdf_add_link_annot (links and outlines).
// Every operation returns 0 or a 32-bit failure code (PDF_ERR_*, or the common area's code
// of a failed file operation).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ca_context.h"
#include "sosd/sca_file.h"

struct esv_lang;
struct fmt_page_context;
struct ui_font;
struct ut_context;
struct esv_global;

#define PDF_ERR_NOMEM 0x102ED601u
#define PDF_ERR_GROW 0x102ED602u
#define PDF_ERR_NAME 0x9080100Eu
#define PDF_ERR_IMAGE 0x102E4881u

// Procedure-set bits of a page's resources.
enum { PDF_PROC_PDF = 1, PDF_PROC_TEXT = 2, PDF_PROC_IMAGEB = 4, PDF_PROC_IMAGEC = 8, PDF_PROC_IMAGEI = 16 };
// Paint bits of the path operators.
enum { PDF_PAINT_FILL = 1, PDF_PAINT_STROKE = 2 };

struct pdf_box {
    int32_t x, y, width, height;  // y is the top edge once mapped to writer units
};

struct pdf_point {
    int32_t x, y;
};

struct pdf_rgb {
    uint16_t red, green, blue;  // 0 to 65535
};

// A toolkit font as the font registration asks the toolkit for it.
struct pdf_toolkit_font {
    const char *face;
    uint32_t size;    // hundredths of a point
    uint32_t style;   // 1 italic, 2 oblique, 4 underline, 8 outline, 16 shadow, 32 inverted, ...
    uint32_t weight;  // 6 to 9 are bold
};

// What the draw methods keep per text run.
struct pdf_font_ref {
    uint16_t slot;
    uint32_t size;  // writer units
};

// The TJ arrays that show a piece of text shaped. An array moves its glyphs only along the
// line, so glyphs that HarfBuzz sets above or below it (a mark over its letter) are shown in an
// array of their own at that text rise; the rise is a text state kept from one text object to
// the next, so it goes back to 0 after them.
struct pdf_shown_arrays {
    std::string ended;  // whole arrays with their TJ, each after the rise it is shown at
    std::string items;  // the items of the array being filled
    long rise = 0;      // its rise, hundredths of a point
    void clear();
    // The items appended next are shown `hundredths` of a point above the line.
    void rise_to(long hundredths);
};

// Font descriptor of a measured font, thousandths of the font size.
struct pdf_font_descriptor {
    int32_t ascent, cap_height, descent;
    uint32_t flags;
    int32_t bbox[4];
    char font_name[32];
    int16_t italic_angle;
    int32_t stem_width, average_width, maximum_width;
};

struct pdf_font_slot {
    uint32_t object_number = 0;
    uint8_t standard = 0;
    uint8_t subtype = 1;
    char name[40] = {};
    uint16_t first_char = 0, last_char = 0;
    std::vector<int32_t> widths;                       // 232 for measured fonts
    std::unique_ptr<pdf_font_descriptor> descriptor;  // none for standard fonts
    // The toolkit face it stands for: the machine's fonts like it draw what its set lacks.
    std::string face;
    uint8_t bold = 0, italic = 0;
};

// The pixels of a picture as the image layer hands them over: whole rows of bytes.
// Types: 1 grey, 2 RGB, 3 bilevel (1 bit, most significant first, 1 is white),
// 4 indexed (one byte per pixel into the colour table).
struct pdf_image_pixels {
    uint32_t width, height;
    uint8_t type;
    uint8_t bits_per_sample;  // per colour sample: 1, 4, 8 or 16
    uint8_t depth;            // bits per pixel
    const uint8_t *rows;
    size_t stride;                    // bytes per row
    const pdf_rgb *colours;          // indexed images
    uint16_t colour_count;
};

// An image record; the draw methods fill one (object number 0) and register it.
struct pdf_image_desc {
    uint32_t object_number = 0;
    uint32_t name_number = 0;
    uint8_t written = 0;
    uint8_t colour_kind = 0;  // 4 grey, 8 RGB, 16 indexed, 0 decided when written
    const pdf_image_pixels *image = nullptr;
    std::string name;         // key under which drawings share the record; may be empty
    pdf_box source{};         // pixels of the image that are written
};

struct pdf_palette {
    const pdf_image_pixels *table;
    uint8_t written;
    uint16_t entry_count;
    uint32_t object_number;
};

// Target of a link, bookmark or outline item.
enum { PDF_ACTION_GOTO = 1, PDF_ACTION_REMOTE = 2, PDF_ACTION_URI = 4, PDF_ACTION_LAUNCH = 8, PDF_ACTION_THREAD = 16 };
struct pdf_action {
    uint8_t type = 0;
    std::string destination;  // at most 66 bytes
    std::string address;
    std::string parameters;
};

struct pdf_link_annot {
    pdf_box rect;
    pdf_action action;
};

struct pdf_named_dest {
    char name[64];
    uint32_t page_object;
    int32_t x, y;
};

struct pdf_bookmark {
    std::string text;
    pdf_action action;
};

struct pdf_text_state {
    int16_t angle = 0;
    uint8_t angle_changed = 0;
    int16_t font_slot = -1;
    int16_t unicode_font = -1;  // the machine's font in use instead of a slot's, or -1
    uint32_t font_size = 0;
    uint8_t in_text = 0;
    int32_t last_x = 0, last_y = 0;
};

struct pdf_graphics_state {
    pdf_box clip{};
    pdf_rgb fill{}, stroke{};
    int32_t line_width = 1;
    uint8_t line_cap = 255, line_join = 255;
    char dash[64] = "[] 0";
    pdf_text_state text;
    uint8_t flip = 0;
    int32_t flip_height = 0;
    uint32_t units_per_inch = 72;
    // Hundredths of a point in a writer unit when they are whole (the units an inch divide
    // 7200, as 1800 do), else 0.
    uint32_t point_hundredths = 100;
    double scale = 1.0;
    uint8_t mirror = 0;  // right-to-left: x mirrored across the page
};

// One growing list with the writer's step and its 16-bit count and capacity.
template <class T> struct pdf_list {
    uint16_t capacity = 0;
    std::vector<T> items;
    uint16_t count() const { return static_cast<uint16_t>(items.size()); }
};

// Pixels read from an image of the graphics context's image table, kept for the run so that
// every drawing of the image shares one copy.
struct pdf_loaded_image {
    const void *source = nullptr;
    std::string icon;  // the named icon drawn for the pixels, for icons (no source)
    pdf_image_pixels pixels{};
    std::vector<uint8_t> rows;
    std::vector<pdf_rgb> colours;
};

struct pdf_unicode_fonts;

// Output waiting for the file: room is made at its end and written in place, so what goes
// in is copied once. Room grown is not cleared: only what is written is ever touched.
class pdf_pending_output {
public:
    // Room for `length` bytes more at the end, to be written at once.
    char *room(size_t length)
    {
        if (capacity_ - used_ < length)
            grow(used_ + length);
        char *at = bytes_.get() + used_;
        used_ += length;
        return at;
    }
    void append(const char *bytes, size_t length)
    {
        if (length)
            std::memcpy(room(length), bytes, length);
    }
    void push_back(char c) { *room(1) = c; }
    const char *data() const { return bytes_.get(); }
    size_t size() const { return used_; }
    bool empty() const { return !used_; }
    void clear() { used_ = 0; }

private:
    void grow(size_t needed)
    {
        const size_t capacity = std::max(needed, 2 * capacity_);
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (used_)
            std::memcpy(bytes.get(), bytes_.get(), used_);
        bytes_ = std::move(bytes);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0, used_ = 0;
};

struct pdf_writer {
    ca_context *memory = nullptr;
    const esv_lang *language = nullptr;
    const esv_global *charset = nullptr;
    char *output_name = nullptr;
    // The file written, when it is not the output's name (which names the document): a run
    // writes beside its destination and puts the file in its place on success, handing over
    // the file it made open, so that nothing can take its name between the making and the
    // writing.
    int file = -1;
    ca_buffered_file *output_file = nullptr;
    uint32_t object_count = 0;
    uint32_t catalog_number = 0, pages_number = 0, kids_number = 0, page_count_number = 0;
    uint32_t current_page = 0;
    uint32_t page_count = 0;
    int32_t page_width = 0, page_height = 0;
    uint32_t page_list_capacity = 0;
    std::vector<uint32_t> page_list;
    uint8_t procedure_sets = 0;
    pdf_box media_box{}, crop_box{};
    uint32_t length_number = 0, content_number = 0;
    uint32_t stream_start = 0;
    pdf_list<uint16_t> page_fonts;
    pdf_list<pdf_font_slot> font_slots;
    // The toolkit font registered last and its slot: a page's runs mostly come in one font,
    // which then needs no name built and looked up again.
    struct {
        std::string face;
        uint32_t style = 0, weight = 0;
        int32_t slot = -1;
    } last_font;
    pdf_list<uint16_t> page_images;
    pdf_list<pdf_image_desc> image_records;
    pdf_list<pdf_palette> palettes;
    pdf_list<pdf_link_annot> page_links;
    pdf_list<pdf_named_dest> named_dests;
    pdf_list<pdf_bookmark> bookmarks;
    uint32_t offset_capacity = 0;
    std::vector<uint32_t> offsets;
    pdf_graphics_state gs;
    uint8_t in_link_group = 0;
    // The page context of the run's pages, whose records hold the drawn objects' link texts;
    // none outside a report run.
    const fmt_page_context *page = nullptr;
    uint32_t final_size = 0;
    // The output goes through this buffer to the common area's file; the file's size is
    // the bytes handed to the file plus those still waiting here.
    pdf_pending_output pending;
    uint32_t written = 0;
    uint32_t failure = 0;  // first failed file operation; the writer stays failed
    std::vector<std::unique_ptr<pdf_loaded_image>> loaded_images;
    // The font references of one line's runs, reused line after line.
    std::vector<pdf_font_ref> font_ref_scratch;
    std::string shown_text;  // a run's text in the fonts' set, kept for its room
    pdf_shown_arrays shown_items;  // the same shaped
    std::u32string shown_right_to_left;  // its right-to-left letters waiting to be shaped
    // The machine's fonts that draw what the fonts' set lacks, those the page shows, and the
    // characters no font of the machine holds (each once, in the order met; shown as "?").
    std::shared_ptr<pdf_unicode_fonts> unicode;
    std::vector<int16_t> page_unicode_fonts;
    std::vector<uint32_t> missing_characters;
    // The toolkit font described last. The toolkit keeps a realised font record, unchanged,
    // until its application ends, so one record describes itself the same way for as long
    // as a writer lives; a text's runs then ask the toolkit for their font's face, size,
    // style and weight only when the font is another one.
    // Its registration is kept beside it: the slot lives as long as the writer, and the size
    // in writer units holds while the units are the ones it was registered under.
    struct {
        const ut_context *toolkit = nullptr;
        const ui_font *font = nullptr;
        std::string face;
        pdf_toolkit_font description{};
        pdf_font_ref registered{};
        uint32_t registered_units = 0;  // 0 until registered
    } described_font;
    // One line's runs as the text drawing gathers them, reused text after text.
    struct {
        std::vector<const char *> texts;
        std::vector<size_t> sizes;
        std::vector<int32_t> lengths;  // the sizes as the toolkit measures them
        std::vector<ui_font *> fonts;
        // The ascent and line spacing of the last font a run was drawn in: a realised font
        // keeps its metrics as it keeps its description (above).
        struct {
            const ut_context *toolkit = nullptr;
            const ui_font *font = nullptr;
            int16_t ascent = 0, line_spacing = 0;
        } metrics;
        // The last line's height and ascent in device units, the view's y factors, and the two
        // in layout units: a page's lines mostly share their fonts and view.
        struct {
            bool known = false;
            int32_t device_height = 0, device_ascent = 0, numerator = 0, denominator = 0;
            int16_t exponent = 0;
            int32_t height = 0, ascent = 0;
        } unscaled;
    } line_scratch;
};

// ---- State --------------------------------------------------------------------------
uint32_t pdf_writer_create(ca_context *memory, const esv_lang *language, const esv_global *charset,
                           pdf_writer **out);
uint32_t pdf_writer_set_name(pdf_writer *writer, const char *name);
// Writes the document named by pdf_writer_set_name into the open file `fd` instead: new and
// empty, open for writing, written from its start; the writer closes it.
void pdf_writer_set_file(pdf_writer *writer, int fd);
void pdf_writer_destroy(pdf_writer *writer);
void pdf_reset_graphics_state(pdf_writer *writer);

// ---- Document -----------------------------------------------------------------------
uint32_t pdf_begin_page(pdf_writer *writer, const pdf_box *media_box, const pdf_box *crop_box);
uint32_t pdf_end_page(pdf_writer *writer);
uint32_t pdf_finish_document(pdf_writer *writer);
uint32_t pdf_get_output_size(pdf_writer *writer, uint32_t *size);
uint32_t pdf_new_object(pdf_writer *writer);
uint32_t pdf_add_page_to_tree(pdf_writer *writer);
// The file size now: where the next byte goes.
uint32_t pdf_file_size(const pdf_writer *writer);
void pdf_record_offset(pdf_writer *writer, uint32_t object);
uint32_t pdf_write(pdf_writer *writer, const char *bytes, size_t length);
uint32_t pdf_puts(pdf_writer *writer, const char *text);
uint32_t pdf_printf(pdf_writer *writer, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---- Graphics state, coordinates and paths -------------------------------------------
uint32_t pdf_set_units(pdf_writer *writer, uint32_t units_per_inch, int flip, int32_t page_height);
int32_t pdf_map_x(const pdf_writer *writer, int32_t x);
int32_t pdf_map_y(const pdf_writer *writer, int32_t y);
int32_t pdf_map_length(const pdf_writer *writer, int32_t length);
void pdf_map_rect(const pdf_writer *writer, const pdf_box *rect, pdf_box *out);
void pdf_map_points(const pdf_writer *writer, const pdf_point *points, int count, pdf_point *out);
uint32_t pdf_end_text(pdf_writer *writer);
uint32_t pdf_save_state(pdf_writer *writer);
uint32_t pdf_restore_state(pdf_writer *writer);
uint32_t pdf_set_clip_rect(pdf_writer *writer, const pdf_box *rect);
uint32_t pdf_set_fill_color(pdf_writer *writer, pdf_rgb rgb);
uint32_t pdf_set_stroke_color(pdf_writer *writer, pdf_rgb rgb);
uint32_t pdf_set_line_width(pdf_writer *writer, int32_t width);
uint32_t pdf_set_line_cap(pdf_writer *writer, uint8_t cap);
uint32_t pdf_set_line_join(pdf_writer *writer, uint8_t join);
uint32_t pdf_set_dash(pdf_writer *writer, const char *pattern);
// Edge settings from a graphic object's edge style byte and its width in layout units.
uint32_t pdf_apply_edge_style(pdf_writer *writer, pdf_rgb colour, int32_t line_width, uint8_t edge_style);
int pdf_bevel_kind(int paint, int rotated, uint8_t bevel);
uint32_t pdf_open_polyline(pdf_writer *writer, const pdf_point *points, int count, int paint);
uint32_t pdf_closed_polyline(pdf_writer *writer, const pdf_point *points, int count, int paint);
uint32_t pdf_rect_path(pdf_writer *writer, const pdf_box *rect, int paint, int kind);
uint32_t pdf_round_rect_path(pdf_writer *writer, const pdf_box *rect, pdf_point radii, int paint);
uint32_t pdf_styled_line(pdf_writer *writer, pdf_point *points, int count, int paint, int style);
struct pdf_arc {
    int16_t start, end;  // degrees, counter-clockwise from the positive x axis
    int32_t x, y, width, height;
};
uint32_t pdf_arc_curves(pdf_writer *writer, const pdf_arc *arc, int move_first);
uint32_t pdf_arc_path(pdf_writer *writer, const pdf_arc *arc, int paint, int closed, int chord);

// ---- Fonts and text ------------------------------------------------------------------
uint32_t pdf_register_font(pdf_writer *writer, const pdf_toolkit_font *font, pdf_font_ref *out);
// Room for the font references of count runs, kept by the writer and grown, never shrunk;
// none when memory runs out.
pdf_font_ref *pdf_font_ref_scratch(pdf_writer *writer, size_t count);
uint32_t pdf_write_fonts(pdf_writer *writer);
uint32_t pdf_write_string(pdf_writer *writer, const char *text, size_t length);
uint32_t pdf_show_text(pdf_writer *writer, const char *text, size_t length, pdf_font_ref font, pdf_point position);
uint32_t pdf_show_text_runs(pdf_writer *writer, const char *const *texts, const size_t *lengths,
                            const pdf_font_ref *fonts, int count, pdf_point position);
void pdf_set_text_angle(pdf_writer *writer, int16_t degrees);

// ---- Images --------------------------------------------------------------------------
uint32_t pdf_register_image(pdf_writer *writer, pdf_image_desc *desc, int match_by_image);
uint32_t pdf_place_image(pdf_writer *writer, const pdf_box *rect, const pdf_image_desc *desc);
uint32_t pdf_write_images(pdf_writer *writer);
uint32_t pdf_register_palette(pdf_writer *writer, const pdf_image_pixels *table, uint16_t *index);
std::string pdf_ascii85_encode(const uint8_t *bytes, size_t size);

// ---- Links, destinations and bookmarks -------------------------------------------------
// What the formatter attaches to a drawn object (kind 20): link tag, bookmark, action and
// hyperlink, each optional. Bounds in layout units.
struct pdf_object_links {
    const char *link_tag, *bookmark, *action, *hyperlink;
};
uint32_t pdf_register_object_links(pdf_writer *writer, const pdf_object_links *links, const pdf_box *bounds);
uint32_t pdf_add_named_dest(pdf_writer *writer, const char *name, pdf_point point);
uint32_t pdf_add_bookmark(pdf_writer *writer, const char *text, const char *link_tag, pdf_point point);
uint32_t pdf_add_link_annot(pdf_writer *writer, const pdf_box *rect, const char *hyperlink, const char *action);
uint32_t pdf_write_link_annots(pdf_writer *writer);
uint32_t pdf_write_dests(pdf_writer *writer, uint32_t number);
uint32_t pdf_write_outlines(pdf_writer *writer, uint32_t number);
uint32_t pdf_write_action(pdf_writer *writer, const pdf_action *action);
