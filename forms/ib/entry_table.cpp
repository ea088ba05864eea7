// The built-in entry table: one row per interface number that compiled form and menu code
// calls. The menu slice (rows 0-39) is registered as interface set 21, the forms slice
// (rows 40-302) as set 8, so number N reaches set (N - 1) / 512, index (N - 1) % 512. Rows
// never move: compiled packages bind by number.
//
// Entry points: ibm_icd_table, ibm_builtin_forwarder, ibm_find_entry, ibm_register,
// ibm_mark_plain_entries, icci.
#include "ib.h"

#include "dep.h"
#include "sulvane.h"

namespace {

// One routine per built-in code: rows naming the same code share it.
template <int Code> void forward(void *call, uint32_t arguments) { ibm_builtin_forwarder(call, arguments, Code); }
template <int Row> void menu_entry(void *call, uint32_t arguments) { ibm_menu_builtin(call, arguments, Row); }

} // namespace

#define F(code) {&forward<code>, 0}
#define M(row) {&menu_entry<row>, 0}
#define EMPTY {nullptr, 0}

const depcd_row ibm_icd_table[IBM_ROWS] = {
    M(0),
    M(1),
    M(2),
    M(3),
    M(4),
    M(5),
    M(6),
    M(7),
    M(8),
    M(9),
    M(10),
    M(11),
    M(12),
    M(13),
    M(14),
    M(15),
    M(16),
    M(17),
    M(18),
    M(19),
    M(20),
    M(21),
    M(22),
    M(23),
    M(24),
    M(25),
    M(26),
    M(27),
    M(28),
    M(29),
    M(30),
    M(31),
    M(32),
    M(33),
    M(34),
    M(35),
    M(36),
    M(37),
    M(38),
    M(39),
    F(IBFRUN_ABORT_QUERY),  // 40
    F(IBFRUN_ADD_GROUP_COLUMN),  // 41
    F(IBFRUN_ADD_GROUP_ROW),  // 42
    F(IBFRUN_ANCHOR_VIEW),  // 43
    F(IBFRUN_BELL),  // 44
    F(IBFRUN_GET_BLOCK_PROPERTY),  // 45
    F(IBFRUN_BREAK),  // 46
    F(IBFRUN_CHECKBOX_CHECKED),  // 47
    F(IBFRUN_CALL),  // 48
    F(IBFRUN_CALL_FORM),  // 49
    F(IBFRUN_CHANGE_ALERT_MESSAGE),  // 50
    F(IBFRUN_CLEAR_BLOCK),  // 51
    F(IBFRUN_CLEAR_EOL),  // 52
    F(IBFRUN_CLEAR_FORM),  // 53
    F(IBFRUN_CREATE_GROUP),  // 54
    F(IBFRUN_CREATE_GROUP_FROM_QUERY),  // 55
    F(IBFRUN_CLEAR_FIELD),  // 56
    F(IBFRUN_CLOSE_QUERY),  // 57
    F(IBFRUN_CLEAR_RECORD),  // 58
    F(IBFRUN_COMMIT_FORM),  // 59
    F(IBFRUN_CLEAR_MESSAGE),  // 60
    F(IBFRUN_CLEAR_MESSAGE),  // 61
    F(IBFRUN_COMMIT),  // 62
    F(IBFRUN_CONVERT_OTHER_VALUE),  // 63
    F(IBFRUN_CREATE_PARAMETER_LIST),  // 64
    F(IBFRUN_COPY_REGION),  // 65
    F(IBFRUN_COPY),  // 66
    F(IBFRUN_CALL_QUERY),  // 67
    F(IBFRUN_COUNT_QUERY),  // 68
    F(IBFRUN_CREATE_RECORD),  // 69
    F(IBFRUN_CHECK_RECORD_UNIQUENESS),  // 70
    F(IBFRUN_CREATE_TIMER),  // 71
    F(IBFRUN_CUT_REGION),  // 72
    F(IBFRUN_DBMS_ERROR_CODE),  // 73
    F(IBFRUN_DBMS_ERROR_TEXT),  // 74
    F(IBFRUN_MERROW_DDL),  // 75
    F(IBFRUN_DISPLAY_ERROR),  // 76
    F(IBFRUN_DEFAULT_VALUE),  // 77
    F(IBFRUN_DELETE_GROUP),  // 78
    F(IBFRUN_DELETE_GROUP_ROW),  // 79
    F(IBFRUN_DISPLAY_ITEM),  // 80
    F(IBFRUN_SHOW_KEYS),  // 81
    F(IBFRUN_DELETE_RECORD),  // 82
    F(IBFRUN_DOWN),  // 83
    F(IBFRUN_DISPLAY_PAGE),  // 84
    F(IBFRUN_DESTROY_PARAMETER_LIST),  // 85
    F(IBFRUN_DELETE_PARAMETER),  // 86
    F(IBFRUN_DELETE_TIMER),  // 87
    F(IBFRUN_DUPLICATE_FIELD),  // 88
    F(IBFRUN_DUPLICATE_RECORD),  // 89
    F(IBFRUN_ERROR_CODE),  // 90
    F(IBFRUN_ENFORCE_COLUMN_SECURITY),  // 91
    F(IBFRUN_EDIT_FIELD),  // 92
    F(IBFRUN_EDIT_FIELD_FFFF),  // 93
    F(IBFRUN_ENTER_QUERY_NN),  // 94
    F(IBFRUN_ENTER_QUERY_NNN),  // 95
    F(IBFRUN_ENTER_QUERY_N),  // 96
    F(IBFRUN_ENTER_QUERY),  // 97
    F(IBFRUN_ENTER),  // 98
    F(IBFRUN_EXECUTE_QUERY_N),  // 99
    F(IBFRUN_EXECUTE_QUERY_NN),  // 100
    F(IBFRUN_EXECUTE_QUERY_NNN),  // 101
    F(IBFRUN_ERASE),  // 102
    F(IBFRUN_ERROR_TEXT),  // 103
    F(IBFRUN_ERROR_TYPE),  // 104
    F(IBFRUN_EXIT_FORM),  // 105
    F(IBFRUN_EXECUTE_QUERY),  // 106
    F(IBFRUN_FORM_FAILURE),  // 107
    F(IBFRUN_FIND_ALERT),  // 108
    F(IBFRUN_FIND_BLOCK),  // 109
    F(IBFRUN_FIND_COLUMN_C_TO_I),  // 110
    F(IBFRUN_FIND_CANVAS),  // 111
    F(IBFRUN_FIND_EDITOR),  // 112
    F(IBFRUN_FETCH_RECORDS),  // 113
    F(IBFRUN_FIND_FORM),  // 114
    F(IBFRUN_FIND_GROUP),  // 115
    F(IBFRUN_FIND_ITEM),  // 116
    F(IBFRUN_FIND_LOV),  // 117
    F(IBFRUN_FIND_MENU_ITEM),  // 118
    F(IBFRUN_FIND_MENU),  // 119
    F(IBFRUN_GET_PARAMETER_LIST),  // 120
    F(IBFRUN_FIRST_RECORD),  // 121
    F(IBFRUN_FIND_RELATION),  // 122
    F(IBFRUN_FORM_FATAL),  // 123
    F(IBFRUN_FIND_TIMER),  // 124
    F(IBFRUN_FIND_VIEW),  // 125
    F(IBFRUN_FIND_WINDOW),  // 126
    F(IBFRUN_GET_APPLICATION_PROPERTY),  // 127
    F(IBFRUN_BLOCK_CHARACTERISTIC),  // 128
    F(IBFRUN_GET_GROUP_CHAR_CELL),  // 129
    F(IBFRUN_GET_GROUP_DATE_CELL),  // 130
    F(IBFRUN_GET_GROUP_NUMBER_CELL),  // 131
    F(IBFRUN_GET_CANVAS_PROPERTY),  // 132
    F(IBFRUN_GET_GROUP_SELECTION_COUNT),  // 133
    F(IBFRUN_GET_FORM_PROPERTY_IN),  // 134
    F(IBFRUN_GET_GROUP_ROW_COUNT),  // 135
    F(IBFRUN_GET_GROUP_SELECTION),  // 136
    F(IBFRUN_GET_ITEM_PROPERTY),  // 137
    F(IBFRUN_GO_ITEM),  // 138
    F(IBFRUN_GET_LOV_PROPERTY),  // 139
    F(IBFRUN_GET_MENU_ITEM_PROPERTY),  // 140
    F(IBFRUN_GET_MESSAGE),  // 141
    F(IBFRUN_GO_BLOCK),  // 142
    F(IBFRUN_GO_FIELD),  // 143
    F(IBFRUN_GO_RECORD),  // 144
    F(IBFRUN_GET_PARAMETER_ATTR),  // 145
    F(IBFRUN_GET_RADIO_BUTTON_PROPERTY),  // 146
    F(IBFRUN_GET_FORM_PROPERTY_CN),  // 147
    F(IBFRUN_GET_RELATION_PROPERTY),  // 148
    F(IBFRUN_GENERATE_SEQUENCE_NUMBER),  // 149
    F(IBFRUN_GET_VIEW_PROPERTY),  // 150
    F(IBFRUN_GET_WINDOW_PROPERTY),  // 151
    F(IBFRUN_HIDE_MENU),  // 152
    F(IBFRUN_HELP),  // 153
    F(IBFRUN_HIDE_PAGE),  // 154
    F(IBFRUN_HOST_CN),  // 155
    F(IBFRUN_HOST_C),  // 156
    F(IBFRUN_IMAGE_ADD),  // 157
    F(IBFRUN_IMAGE_AND),  // 158
    F(IBFRUN_IMAGE_SUBTRACT),  // 159
    F(IBFRUN_IMAGE_XOR),  // 160
    F(IBFRUN_IMAGE_ZOOM),  // 161
    F(IBFRUN_CALL_INPUT),  // 162
    F(IBFRUN_INSERT_RECORD),  // 163
    F(IBFRUN_RUN_PRODUCT),  // 164
    F(IBFRUN_DO_KEY),  // 165
    F(IBFRUN_LOGOUT),  // 166
    F(IBFRUN_LOGON),  // 167
    F(IBFRUN_LAST_RECORD),  // 168
    F(IBFRUN_LOGON_SCREEN),  // 169
    F(IBFRUN_LIST_VALUES),  // 170
    F(IBFRUN_MACRO),  // 171
    F(IBFRUN_MESSAGE_CODE),  // 172
    F(IBFRUN_BLOCK_MENU),  // 173
    F(IBFRUN_MESSAGE_CN),  // 174
    F(IBFRUN_MESSAGE_CN),  // 175
    F(IBFRUN_MESSAGE_C),  // 176
    F(IBFRUN_MESSAGE_TEXT),  // 177
    F(IBFRUN_MESSAGE_TYPE),  // 178
    F(IBFRUN_MOVE_VIEW),  // 179
    F(IBFRUN_NEW_FORM_CNNI),  // 180
    F(IBFRUN_NAME_IN),  // 181
    F(IBFRUN_NO_OPERATION),  // 182
    F(IBFRUN_NULL_COMMAND),  // 183
    F(IBFRUN_NEW_FORM_CN),  // 184
    F(IBFRUN_NEXT_BLOCK),  // 185
    F(IBFRUN_NEXT_FIELD),  // 186
    F(IBFRUN_NEXT_KEY),  // 187
    F(IBFRUN_NEXT_RECORD),  // 188
    F(IBFRUN_NEXT_SET),  // 189
    F(IBFRUN_OHOST_CN),  // 190
    F(IBFRUN_OHOST_C),  // 191
    F(IBFRUN_PAUSE),  // 192
    F(IBFRUN_POPULATE_GROUP),  // 193
    F(IBFRUN_POPULATE_GROUP_WITH_QUERY),  // 194
    F(IBFRUN_POST),  // 195
    F(IBFRUN_PRINT),  // 196
    F(IBFRUN_PASTE_REGION),  // 197
    F(IBFRUN_PASTE_REGION),  // 198
    F(IBFRUN_PREVIOUS_BLOCK),  // 199
    F(IBFRUN_PREVIOUS_FIELD),  // 200
    F(IBFRUN_PREVIOUS_RECORD),  // 201
    F(IBFRUN_CREATE_QUERIED_RECORD),  // 202
    F(IBFRUN_ROLLBACK_NR),  // 203
    F(IBFRUN_ROLLBACK_FORM),  // 204
    F(IBFRUN_ROLLBACK_RL),  // 205
    F(IBFRUN_ROLLBACK_SV),  // 206
    F(IBFRUN_REPLACE_CONTENT_CANVAS),  // 207
    F(IBFRUN_GET_RECORD_PROPERTY),  // 208
    F(IBFRUN_REDISPLAY),  // 209
    F(IBFRUN_RESET_GROUP_SELECTION),  // 210
    F(IBFRUN_READ_IMAGE_FILE),  // 211
    F(IBFRUN_REPLACE_MENU),  // 212
    EMPTY,  // 213
    F(IBFRUN_RESIZE_VIEW),  // 214
    F(IBFRUN_SHOW_ALERT),  // 215
    F(IBFRUN_SET_ALERT_PROPERTY),  // 216
    F(IBFRUN_SET_BLOCK_PROPERTY_INC),  // 217
    F(IBFRUN_SET_BLOCK_PROPERTY_INN),  // 218
    F(IBFRUN_SET_GROUP_CHAR_CELL),  // 219
    F(IBFRUN_SET_GROUP_DATE_CELL),  // 220
    F(IBFRUN_SET_GROUP_NUMBER_CELL),  // 221
    F(IBFRUN_SCROLL_CANVAS),  // 222
    F(IBFRUN_SCROLL_DOWN),  // 223
    F(IBFRUN_SET_CANVAS_PROPERTY),  // 224
    F(IBFRUN_SCROLL_UP),  // 225
    F(IBFRUN_SHOW_EDITOR_ICFF),  // 226
    F(IBFRUN_SELECT_ALL),  // 227
    F(IBFRUN_SHOW_EDITOR_IC),  // 228
    F(IBFRUN_SELECT_RECORDS),  // 229
    F(IBFRUN_SET_FORM_PROPERTY_INC),  // 230
    F(IBFRUN_SET_FORM_PROPERTY_CNN),  // 231
    F(IBFRUN_SET_INPUT_FOCUS),  // 232
    F(IBFRUN_SET_FORM_PROPERTY_INN),  // 233
    F(IBFRUN_SET_GROUP_SELECTION),  // 234
    F(IBFRUN_SHOW_MENU),  // 235
    F(IBFRUN_SET_ITEM_PROPERTY),  // 236
    F(IBFRUN_SET_LOV_PROPERTY),  // 237
    F(IBFRUN_SHOW_LOV_I),  // 238
    F(IBFRUN_SET_MENU_ITEM_PROPERTY),  // 239
    F(IBFRUN_SET_PARAMETER_ATTR),  // 240
    F(IBFRUN_SHOW_PAGE),  // 241
    F(IBFRUN_SET_RECORD_PROPERTY),  // 242
    F(IBFRUN_SET_RELATION_PROPERTY),  // 243
    F(IBFRUN_SET_TIMER),  // 244
    F(IBFRUN_FORM_SUCCESS),  // 245
    F(IBFRUN_SHOW_LOV_IFF),  // 246
    F(IBFRUN_SET_VIEW_PROPERTY),  // 247
    F(IBFRUN_SET_WINDOW_PROPERTY),  // 248
    F(IBFRUN_EXECUTE_TRIGGER),  // 249
    F(IBFRUN_UNSET_GROUP_SELECTION),  // 250
    F(IBFRUN_UP),  // 251
    F(IBFRUN_LOCK_RECORD),  // 252
    F(IBFRUN_UPDATE_RECORD),  // 253
    F(IBFRUN_USER_EXIT_CC),  // 254
    F(IBFRUN_USER_EXIT_C),  // 255
    F(IBFRUN_VALIDATE),  // 256
    F(IBFRUN_WRITE_IMAGE_FILE),  // 257
    EMPTY,  // 258
    F(IBFRUN_ADD_PARAMETER),  // 259
    F(IBFRUN_SET_RADIO_BUTTON_PROPERTY),  // 260
    F(IBFRUN_COLLECT),  // 261
    F(IBFRUN_ADD_CLASS),  // 262
    F(IBFRUN_ADD_EVENT),  // 263
    F(IBFRUN_ENABLE_CLASS),  // 264
    F(IBFRUN_DISABLE_CLASS),  // 265
    F(IBFRUN_START_EVENT),  // 266
    F(IBFRUN_END_EVENT),  // 267
    F(IBFRUN_POINT_EVENT),  // 268
    F(IBFRUN_FIRE_EVENT),  // 269
    F(IBFRUN_GET_PROPERTY),  // 270
    F(IBFRUN_GET_VALUE_PROPERTY),  // 271
    F(IBFRUN_SET_PROPERTY),  // 272
    F(IBFRUN_SET_VALUE_PROPERTY),  // 273
    F(IBFRUN_ADD_LIST_ELEMENT),  // 274
    F(IBFRUN_GET_LIST_ELEMENT_LABEL),  // 275
    F(IBFRUN_GET_LIST_ELEMENT_VALUE),  // 276
    F(IBFRUN_GET_LIST_ELEMENT_COUNT),  // 277
    F(IBFRUN_DELETE_LIST_ELEMENT),  // 278
    F(IBFRUN_POPULATE_LIST),  // 279
    F(IBFRUN_RETRIEVE_LIST),  // 280
    F(IBFRUN_CLEAR_LIST),  // 281
    F(IBFRUN_CLOSE_FORM),  // 282
    F(IBFRUN_OPEN_FORM),  // 283
    F(IBFRUN_PREVIOUS_FORM),  // 284
    F(IBFRUN_GO_FORM),  // 285
    F(IBFRUN_NEXT_FORM),  // 286
    F(IBFRUN_SET_APPLICATION_PROPERTY),  // 287
    F(IBFRUN_FIND_OLE_VERB),  // 288
    F(IBFRUN_GET_VERB_COUNT),  // 289
    F(IBFRUN_GET_VERB_NAME),  // 290
    F(IBFRUN_EXEC_VERB),  // 291
    F(IBFRUN_SERVER_ACTIVE),  // 292
    F(IBFRUN_CLOSE_SERVER),  // 293
    F(IBFRUN_SYNCHRONIZE),  // 294
    F(IBFRUN_INITIALIZE_CONTAINER),  // 295
    F(IBFRUN_INVOKE_METHOD),  // 296
    F(IBFRUN_SET_ALERT_BUTTON_PROPERTY),  // 297
    F(IBFRUN_SET_LOV_COLUMN_PROPERTY),  // 298
    F(IBFRUN_GET_GROUP_RECORD_NUMBER_ID),  // 299
    F(IBFRUN_GET_GROUP_RECORD_NUMBER_IC),  // 300
    F(IBFRUN_GET_GROUP_RECORD_NUMBER_IO),  // 301
    F(IBFRUN_SHOW_DOCUMENT),  // 302
};

#undef F
#undef M
#undef EMPTY

void ibm_builtin_forwarder(void *call, uint32_t arguments, int32_t code) { ibfrun_run_builtin(call, arguments, code); }

const depcd_row *ibm_find_entry(const ibm_registration *sets, int32_t set_count, uint32_t number)
{
    if (number == 0) return nullptr;
    const uint32_t set = (number - 1) / 512, index = (number - 1) % 512;
    for (int32_t i = 0; i < set_count; ++i)
        if (sets[i].set == int32_t(set)) {
            if (index >= uint32_t(sets[i].count)) return nullptr;
            const depcd_row *row = ibm_icd_table + sets[i].first_row + index;
            return row->function ? row : nullptr;
        }
    return nullptr;
}

const ibm_registration ibm_registrations[2] = {{IBM_MENU_SET, 0, IBM_MENU_ROWS}, {IBM_FORMS_SET, 40, IBM_FORMS_ROWS}};

uint32_t ibm_register(dep_session *session)
{
    for (const ibm_registration &r : ibm_registrations)
        if (uint32_t e = depcxregistericds(session, r.set, ibm_icd_table + r.first_row, r.count)) return e;
    ibm_mark_plain_entries(session);
    return 0;
}

void ibm_mark_plain_entries(dep_session *session)
{
    // FIND_ITEM reads its text, asks the form's lookup and writes the id back, raising at most
    // through the runtime: no message (its descriptor reports nothing and its text may be
    // null), no engine command, no code run. The mark only saves the run's registers a trip
    // through the record, so a session without it (out of memory) calls the entry as any other.
    qro_mark_plain_entry(session, &forward<108>);
}

int32_t icci(const void *host) { return host && static_cast<const ipgc *>(host)->type == IPGC_TYPE; }
