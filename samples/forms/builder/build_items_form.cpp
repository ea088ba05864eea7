// Writes the sample items form and its menu module with the forms module writers: one block
// over the products table holding an item of every type the runtime runs (text items, one with
// a list of values, a check box, a radio group, a pop list, an image, a chart, an OLE container,
// a display item, a push button and an iconic one), on one canvas of the root window, and the
// menu module ITEMS whose bar runs the query, commits, copies, pastes and leaves. Usage: build_items_form FORM MENU.
#include <cstdio>
#include <string>

#include "ict.h"
#include "iffix.h"
#include "ifzmac.h"
#include "media_items.h"
#include "sif.h"
#include "forms/menu_module_writer.h"
#include "forms/module_writer.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: build_items_form FORM MENU\n");
        return 2;
    }
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    auto item = [](const char *name, uint32_t kind, uint32_t datatype, uint32_t flags, uint32_t width,
                   const char *column, uint32_t x, uint32_t y, uint32_t display_width, uint32_t display_height) {
        form_item_desc i;
        i.name = name, i.kind = kind, i.datatype = datatype, i.flags = flags, i.width = width, i.column = column;
        i.canvas = "MAIN", i.x = x, i.y = y, i.display_width = display_width, i.display_height = display_height;
        return i;
    };
    using element = form_item_desc::element;
    form_block_desc products;
    products.name = "PRODUCTS";
    products.table = "products";
    products.key_mode = 1;
    products.order_by = "product_id";
    form_item_desc id = item("PRODUCT_ID", IFFI_TEXT_ITEM, ICT_NUMBER, base | IFFI_PRIMARY_KEY, 6, "product_id", 10, 10,
                             60, 22);
    form_item_desc name = item("NAME", IFFI_TEXT_ITEM, ICT_CHAR, base, 30, "name", 80, 10, 200, 22);
    // The category is chosen from the categories' list of values.
    form_item_desc category = item("CATEGORY", IFFI_TEXT_ITEM, ICT_CHAR, base, 10, "category", 290, 10, 100, 22);
    for (form_item_desc *i : {&id, &name, &category}) i->flags |= 0x8000;  // framed
    form_item_desc stock = item("IN_STOCK", IFFI_CHECKBOX, ICT_CHAR, base, 1, "in_stock", 400, 10, 110, 22);
    stock.label = "In stock";
    stock.elements = {element{"", "", "Y"}, element{"", "", "N"}};
    // A check box and a radio group hold one of their values: a new product starts out of
    // stock and of medium size.
    stock.initial = "N";
    form_item_desc size = item("SIZE_CODE", IFFI_RADIO_GROUP, ICT_CHAR, base, 1, "size_code", 10, 44, 210, 22);
    // The buttons lie on the canvas where the group is.
    size.elements = {element{"SMALL", "Small", "S", 10, 44, 70, 22}, element{"MEDIUM", "Medium", "M", 80, 44, 70, 22},
                     element{"LARGE", "Large", "L", 150, 44, 70, 22}};
    size.initial = "M";
    form_item_desc colour = item("COLOUR", IFFI_LIST, ICT_CHAR, base, 1, "colour", 230, 44, 100, 22);
    colour.type_flags = 0x1;  // a pop list
    colour.elements = {{"", "Red", "R"}, {"", "Green", "G"}, {"", "Blue", "B"}};
    form_item_desc picture = item("PICTURE", IFFI_IMAGE, ICT_IMAGE, base, 1, "picture", 10, 80, 96, 72);
    // The chart is drawn by the graphics product, never a column, never entered.
    form_item_desc chart = item("CHART", IFFI_CHART_ITEM, ICT_GRAPHICS, form_item_desc{}.flags, 1, "", 116, 80, 96, 72);
    form_item_desc doc = item("DOC", IFFI_OLE_CONTAINER, ICT_OLE, base, 1, "doc", 222, 80, 96, 72);
    doc.type_flags = 0x1;  // the container offers its pop-up menu
    form_item_desc description =
        item("DESCRIPTION", IFFI_DISPLAY_ITEM, ICT_CHAR, base, 60, "description", 330, 80, 180, 22);
    description.flags |= 0x8000;
    form_item_desc upper = item("UPPER_NAME", IFFI_BUTTON, ICT_CHAR, form_item_desc{}.flags, 1, "", 330, 120, 120, 26);
    upper.label = "Upper case";
    // An iconic button shows the icon its first element names.
    form_item_desc lower = item("LOWER_NAME", IFFI_BUTTON, ICT_CHAR, form_item_desc{}.flags, 1, "", 464, 118, 37, 37);
    lower.type_flags = 0x80;
    lower.elements = {element{"note", "", ""}};
    products.items = {id, name, category, stock, size, colour, picture, chart, doc, description, upper, lower};
    form_desc desc;
    desc.name = "ITEMS";
    desc.blocks = {products};
    desc.windows = {{"ROOT_WINDOW", "Items", 0x800 | 0x2000, 0, 0, 520, 170}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 520, 170, 1}};
    form_lov_desc lov;
    lov.name = "CATEGORIES";
    lov.title = "Categories";
    lov.group = "CATEGORIES";
    lov.query = "select code, title from categories order by code";
    lov.item = "PRODUCTS.CATEGORY";
    lov.mappings = {{"CODE", 60, "Code", "PRODUCTS.CATEGORY"}, {"TITLE", 160, "Title", ""}};
    desc.lovs = {lov};
    // The button's WHEN-BUTTON-PRESSED writes the name in capitals, as the database spells them.
    const uint32_t sql = IFTS_SQL | IFTS_END_ON_FAILURE;
    form_trigger_desc pressed{90, 0x02, "", {{sql, "select upper(:PRODUCTS.NAME) into :PRODUCTS.NAME from dual", "", "",
                                              "", ""}}};
    form_trigger_desc lowered{90, 0x02, "", {{sql, "select lower(:PRODUCTS.NAME) into :PRODUCTS.NAME from dual", "", "",
                                              "", ""}}};
    desc.trigger_lists = {{"PRODUCTS", "UPPER_NAME", {pressed}}, {"PRODUCTS", "LOWER_NAME", {lowered}}};
    desc.menu_module = "items";
    desc.menu_type = 3;  // a menu bar on the root window
    const std::string written = module_writer().form(desc).write(argv[1]);
    if (written.empty()) {
        std::fprintf(stderr, "build_items_form: %s cannot be written\n", argv[1]);
        return 1;
    }
    // The menu module: a bar of engine commands (the key functions' numbers).
    menu_module_desc m;
    menu_desc bar;
    bar.name = "ITEMS";
    const auto entry = [](const char *name, const char *label, const char *function) {
        menu_entry_desc e;
        e.name = name, e.label = label, e.command = function, e.command_kind = 1;
        return e;
    };
    bar.entries = {entry("QUERY", "Query", "77"), entry("SAVE", "Save", "36"), entry("COPY", "Copy", "21"),
                   entry("PASTE", "Paste", "20"), entry("LEAVE", "Leave", "32")};
    m.menus = {bar};
    if (menu_module(m).write(argv[2], SIF_MENU).empty()) {
        std::fprintf(stderr, "build_items_form: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
