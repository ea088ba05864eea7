// Writes the sample orders form module with the module writer: CUSTOMERS (the name found in any
// letter case) as master of ORDERS (five records shown), dates under 'DD-MM-YYYY' and amounts
// under '999,990.00', amount and status required, the status a pop list Open (O) and Closed
// (C), all on one canvas of the root window; step triggers WHEN-VALIDATE-ITEM on the status and
// PRE-INSERT on the orders. Usage: build_orders_form PATH [COMMAND]; with a command
// the test variant is written, whose KEY-NXTKEY trigger runs the command through HOST.
// build_orders_form --quarro PATH USERID writes the variant whose two triggers are Quarro
// code, compiled by the project's compiler against the sample database USERID names and
// stored with the module's bind table.
#include <cstdio>
#include <string>

#include "ict.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "ifzmac.h"
#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"

int main(int argc, char **argv)
{
    const bool quarro = argc == 4 && std::string(argv[1]) == "--quarro";
    const char *database = quarro ? argv[3] : nullptr;
    if (quarro) ++argv, argc = 2;
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: build_orders_form PATH [COMMAND] | --quarro PATH USERID\n");
        return 2;
    }
    const uint32_t base = form_item_desc{}.flags | IFFI_BASE_TABLE;
    // Items in form units on the one canvas; the orders' five rows stack under their first.
    auto item = [](const char *name, uint32_t datatype, uint32_t flags, uint32_t width, const char *column,
                   const char *mask, uint32_t x, uint32_t y, uint32_t display_width) {
        form_item_desc i;
        i.name = name, i.datatype = datatype, i.flags = flags, i.width = width, i.column = column, i.mask = mask;
        i.canvas = "MAIN", i.x = x, i.y = y, i.display_width = display_width, i.display_height = 22;
        i.flags |= 0x8000;  // framed
        return i;
    };
    form_desc desc;
    desc.name = "ORDERS";
    desc.validation_unit = 1;
    form_block_desc customers;
    customers.name = "CUSTOMERS";
    customers.table = "customers";
    customers.key_mode = 1;
    const form_item_desc id = item("CUSTOMER_ID", ICT_NUMBER, base | IFFI_PRIMARY_KEY, 6, "customer_id", "", 10, 10, 70);
    const form_item_desc name = item("NAME", ICT_CHAR, base | IFFI_CASE_INSENSITIVE, 30, "name", "", 90, 10, 240);
    const form_item_desc city = item("CITY", ICT_CHAR, base, 20, "city", "", 340, 10, 150);
    customers.items = {id, name, city};
    form_relation_desc detail;
    detail.name = "CUSTOMERS_ORDERS";
    detail.detail = "ORDERS";
    // Coordination without trigger code: the orders of the current customer are queried when
    // the cursor comes into ORDERS (through its DEFAULT_WHERE).
    detail.flags = IFRL_DEFERRED | IFRL_AUTOQUERY;
    customers.relations = {detail};
    form_block_desc orders;
    orders.name = "ORDERS";
    orders.table = "orders";
    orders.records_displayed = 5;
    orders.key_mode = 1;
    orders.default_where = "customer_id = :CUSTOMERS.CUSTOMER_ID";
    orders.order_by = "order_id";
    const form_item_desc order_id = item("ORDER_ID", ICT_NUMBER, base | IFFI_PRIMARY_KEY, 6, "order_id", "", 10, 60, 70);
    const form_item_desc customer = item("CUSTOMER_ID", ICT_NUMBER, base, 6, "customer_id", "", 90, 60, 70);
    const form_item_desc date = item("ORDER_DATE", ICT_DATE4, base, 10, "order_date", "DD-MM-YYYY", 170, 60, 110);
    const form_item_desc amount =
        item("AMOUNT", ICT_NUMBER, base | IFFI_REQUIRED, 10, "amount", "999,990.00", 290, 60, 110);
    // The status is a pop list of its two values.
    form_item_desc status = item("STATUS", ICT_CHAR, base | IFFI_REQUIRED, 1, "status", "", 410, 60, 90);
    status.kind = IFFI_LIST;
    status.type_flags = 0x1;
    status.elements = {{"", "Open", "O"}, {"", "Closed", "C"}};
    orders.items = {order_id, customer, date, amount, status};
    desc.blocks = {customers, orders};
    desc.windows = {{"ROOT_WINDOW", "Orders", 0x800 | 0x2000, 0, 0, 520, 200}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 520, 200, 1}};
    // Old-style step triggers: WHEN-VALIDATE-ITEM of the status refuses anything but O and C
    // with its message, PRE-INSERT takes the next order id from ORDER_IDS and moves it on.
    const uint32_t sql = IFTS_SQL | IFTS_END_ON_FAILURE;
    form_trigger_desc check{110, 0x02, "", {{sql, "select 1 from dual where :ORDERS.STATUS in ('O', 'C')",
                                              "Status must be O (open) or C (closed).", "", "", ""}}};
    form_trigger_desc next_id{82, 0x02, "", {{sql, "select next_id into :ORDERS.ORDER_ID from order_ids", "", "", "", ""},
                                             {sql, "update order_ids set next_id = next_id + 1", "", "", "", ""}}};
    desc.trigger_lists = {{"ORDERS", "STATUS", {check}}, {"ORDERS", "", {next_id}}};
    if (quarro) {
        // The same two triggers as Quarro code: the status refused with the step's message,
        // the next id taken into the item and moved on in the same transaction.
        form_code_compiler compiler;
        compiler.block = "ORDERS";
        if (!compiler.connect(database)) {
            std::fprintf(stderr, "build_orders_form: cannot log on to %s\n", database);
            return 1;
        }
        std::string errors;
        check.steps.clear();
        check.code = compiler.compile("DECLARE s VARCHAR2(1) := :ORDERS.STATUS;\n"
                                      "BEGIN IF s IS NULL OR (s <> 'O' AND s <> 'C') THEN\n"
                                      "MERROW40.MESSAGE('Status must be O (open) or C (closed).');\n"
                                      "RAISE MERROW40.FORM_TRIGGER_FAILURE; END IF; END;",
                                      &errors);
        next_id.steps.clear();
        next_id.code = compiler.compile("BEGIN SELECT next_id INTO :ORDERS.ORDER_ID FROM order_ids;\n"
                                        "UPDATE order_ids SET next_id = next_id + 1; END;",
                                        &errors);
        if (check.code.empty() || next_id.code.empty()) {
            std::fprintf(stderr, "build_orders_form: the triggers do not compile:\n%s", errors.c_str());
            return 1;
        }
        desc.trigger_lists = {{"ORDERS", "STATUS", {check}}, {"ORDERS", "", {next_id}}};
        desc.binds = compiler.binds;
    }
    if (argc == 3) {
        const int32_t key_next_key = 30;
        // The command goes into the step as one quoted literal (its quotes doubled).
        std::string literal;
        for (const char *p = argv[2]; *p; ++p) literal += *p == '\'' ? std::string("''") : std::string(1, *p);
        form_trigger_desc host{key_next_key, 0x02, "", {{0, "#host '" + literal + "'", "", "", "", ""}}};
        desc.trigger_lists.push_back({"", "", {host}});
    }
    const std::string written = module_writer().form(desc).write(argv[1]);
    if (written.empty()) {
        std::fprintf(stderr, "build_orders_form: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
