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
    F(0),  // 40 ABORT_QUERY
    F(79),  // 41 ADD_GROUP_COLUMN
    F(87),  // 42 ADD_GROUP_ROW
    F(130),  // 43 ANCHOR_VIEW
    F(1),  // 44 BELL
    F(128),  // 45 GET_BLOCK_PROPERTY
    F(2),  // 46 BREAK
    F(105),  // 47 CHECKBOX_CHECKED
    F(100),  // 48 CALL/CALL_FORM
    F(169),  // 49 CALL_FORM
    F(155),  // 50 CHANGE_ALERT_MESSAGE
    F(110),  // 51 CLEAR_BLOCK
    F(54),  // 52 CLEAR_EOL
    F(122),  // 53 CLEAR_FORM
    F(88),  // 54 CREATE_GROUP
    F(89),  // 55 CREATE_GROUP_FROM_QUERY
    F(5),  // 56 CLEAR_FIELD
    F(94),  // 57 CLOSE_QUERY
    F(6),  // 58 CLEAR_RECORD
    F(7),  // 59 COMMIT_FORM
    F(118),  // 60 CLEAR_MESSAGE
    F(118),  // 61 CLEAR_MESSAGE
    F(8),  // 62 COMMIT
    F(157),  // 63 CONVERT_OTHER_VALUE
    F(271),  // 64 CREATE_PARAMETER_LIST
    F(58),  // 65 COPY_REGION
    F(80),  // 66 COPY
    F(61),  // 67 CALL_QUERY
    F(9),  // 68 COUNT_QUERY
    F(10),  // 69 CREATE_RECORD
    F(261),  // 70 CHECK_RECORD_UNIQUENESS
    F(276),  // 71 CREATE_TIMER
    F(59),  // 72 CUT_REGION
    F(102),  // 73 DBMS_ERROR_CODE
    F(171),  // 74 DBMS_ERROR_TEXT
    F(176),  // 75 MERROW_DDL
    F(11),  // 76 DISPLAY_ERROR
    F(81),  // 77 DEFAULT_VALUE
    F(163),  // 78 DELETE_GROUP
    F(164),  // 79 DELETE_GROUP_ROW
    F(82),  // 80 DISPLAY_ITEM
    F(12),  // 81 SHOW_KEYS
    F(13),  // 82 DELETE_RECORD
    F(14),  // 83 DOWN
    F(260),  // 84 DISPLAY_PAGE
    F(273),  // 85 DESTROY_PARAMETER_LIST
    F(3),  // 86 DELETE_PARAMETER
    F(166),  // 87 DELETE_TIMER
    F(15),  // 88 DUPLICATE_FIELD
    F(16),  // 89 DUPLICATE_RECORD
    F(200),  // 90 ERROR_CODE
    F(175),  // 91 ENFORCE_COLUMN_SECURITY
    F(51),  // 92 EDIT_FIELD
    F(230),  // 93 EDIT_FIELD
    F(120),  // 94 ENTER_QUERY
    F(134),  // 95 ENTER_QUERY
    F(112),  // 96 ENTER_QUERY
    F(17),  // 97 ENTER_QUERY
    F(18),  // 98 ENTER
    F(113),  // 99 EXECUTE_QUERY
    F(121),  // 100 EXECUTE_QUERY
    F(133),  // 101 EXECUTE_QUERY
    F(62),  // 102 ERASE
    F(190),  // 103 ERROR_TEXT
    F(191),  // 104 ERROR_TYPE
    F(123),  // 105 EXIT_FORM
    F(21),  // 106 EXECUTE_QUERY
    F(180),  // 107 FORM_FAILURE
    F(97),  // 108 FIND_ALERT
    F(99),  // 109 FIND_BLOCK
    F(98),  // 110 FIND_COLUMN
    F(104),  // 111 FIND_CANVAS
    F(117),  // 112 FIND_EDITOR
    F(75),  // 113 FETCH_RECORDS
    F(165),  // 114 FIND_FORM
    F(106),  // 115 FIND_GROUP
    F(108),  // 116 FIND_ITEM
    F(109),  // 117 FIND_LOV
    F(124),  // 118 FIND_MENU_ITEM
    F(86),  // 119 FIND_MENU
    F(126),  // 120 GET_PARAMETER_LIST
    F(22),  // 121 FIRST_RECORD
    F(141),  // 122 FIND_RELATION
    F(181),  // 123 FORM_FATAL
    F(184),  // 124 FIND_TIMER
    F(152),  // 125 FIND_VIEW
    F(127),  // 126 FIND_WINDOW
    F(220),  // 127 GET_APPLICATION_PROPERTY
    F(140),  // 128 BLOCK_CHARACTERISTIC
    F(135),  // 129 GET_GROUP_CHAR_CELL
    F(136),  // 130 GET_GROUP_DATE_CELL
    F(138),  // 131 GET_GROUP_NUMBER_CELL
    F(159),  // 132 GET_CANVAS_PROPERTY
    F(85),  // 133 GET_GROUP_SELECTION_COUNT
    F(167),  // 134 GET_FORM_PROPERTY
    F(139),  // 135 GET_GROUP_ROW_COUNT
    F(143),  // 136 GET_GROUP_SELECTION
    F(144),  // 137 GET_ITEM_PROPERTY/FIELD_CHARACTERISTIC
    F(177),  // 138 GO_ITEM
    F(90),  // 139 GET_LOV_PROPERTY
    F(145),  // 140 GET_MENU_ITEM_PROPERTY
    F(119),  // 141 GET_MESSAGE
    F(63),  // 142 GO_BLOCK
    F(64),  // 143 GO_FIELD
    F(114),  // 144 GO_RECORD
    F(172),  // 145 GET_PARAMETER_ATTR
    F(95),  // 146 GET_RADIO_BUTTON_PROPERTY
    F(142),  // 147 GET_FORM_PROPERTY/FORM_CHARACTERISTIC
    F(129),  // 148 GET_RELATION_PROPERTY
    F(262),  // 149 GENERATE_SEQUENCE_NUMBER
    F(170),  // 150 GET_VIEW_PROPERTY
    F(158),  // 151 GET_WINDOW_PROPERTY
    F(52),  // 152 HIDE_MENU
    F(23),  // 153 HELP
    F(115),  // 154 HIDE_PAGE
    F(92),  // 155 HOST
    F(65),  // 156 HOST
    F(179),  // 157 IMAGE_ADD
    F(183),  // 158 IMAGE_AND
    F(185),  // 159 IMAGE_SUBTRACT
    F(187),  // 160 IMAGE_XOR
    F(188),  // 161 IMAGE_ZOOM
    F(24),  // 162 CALL_INPUT
    F(76),  // 163 INSERT_RECORD
    F(162),  // 164 RUN_PRODUCT
    F(72),  // 165 DO_KEY
    F(20),  // 166 LOGOUT
    F(78),  // 167 LOGON
    F(26),  // 168 LAST_RECORD
    F(19),  // 169 LOGON_SCREEN
    F(84),  // 170 LIST_VALUES
    F(66),  // 171 MACRO
    F(55),  // 172 MESSAGE_CODE
    F(27),  // 173 BLOCK_MENU
    F(137),  // 174 MESSAGE
    F(137),  // 175 MESSAGE
    F(67),  // 176 MESSAGE
    F(56),  // 177 MESSAGE_TEXT
    F(57),  // 178 MESSAGE_TYPE
    F(131),  // 179 MOVE_VIEW
    F(101),  // 180 NEW_FORM
    F(151),  // 181 NAME_IN
    F(28),  // 182 NO_OPERATION
    F(29),  // 183 NULL_COMMAND
    F(93),  // 184 NEW_FORM
    F(30),  // 185 NEXT_BLOCK
    F(31),  // 186 NEXT_FIELD
    F(32),  // 187 NEXT_KEY
    F(33),  // 188 NEXT_RECORD
    F(34),  // 189 NEXT_SET
    F(96),  // 190 OHOST
    F(74),  // 191 OHOST
    F(35),  // 192 PAUSE
    F(146),  // 193 POPULATE_GROUP
    F(147),  // 194 POPULATE_GROUP_WITH_QUERY
    F(36),  // 195 POST
    F(37),  // 196 PRINT
    F(270),  // 197 PASTE_REGION
    F(270),  // 198 PASTE_REGION
    F(38),  // 199 PREVIOUS_BLOCK
    F(39),  // 200 PREVIOUS_FIELD
    F(40),  // 201 PREVIOUS_RECORD
    F(68),  // 202 CREATE_QUERIED_RECORD
    F(41),  // 203 ROLLBACK_NR
    F(42),  // 204 ROLLBACK_FORM
    F(43),  // 205 ROLLBACK_RL
    F(44),  // 206 ROLLBACK_SV
    F(213),  // 207 REPLACE_CONTENT_CANVAS
    F(4),  // 208 GET_RECORD_PROPERTY
    F(45),  // 209 REDISPLAY
    F(198),  // 210 RESET_GROUP_SELECTION
    F(195),  // 211 READ_IMAGE_FILE
    F(250),  // 212 REPLACE_MENU
    EMPTY,  // 213
    F(132),  // 214 RESIZE_VIEW
    F(148),  // 215 SHOW_ALERT
    F(189),  // 216 SET_ALERT_PROPERTY
    F(193),  // 217 SET_BLOCK_PROPERTY
    F(160),  // 218 SET_BLOCK_PROPERTY
    F(204),  // 219 SET_GROUP_CHAR_CELL
    F(205),  // 220 Set_Group_Date_Cell
    F(207),  // 221 SET_GROUP_NUMBER_CELL
    F(201),  // 222 SCROLL_CANVAS
    F(46),  // 223 SCROLL_DOWN
    F(156),  // 224 SET_CANVAS_PROPERTY
    F(47),  // 225 SCROLL_UP
    F(150),  // 226 SHOW_EDITOR
    F(202),  // 227 SELECT_ALL
    F(149),  // 228 SHOW_EDITOR
    F(25),  // 229 SELECT_RECORDS
    F(174),  // 230 SET_FORM_PROPERTY
    F(161),  // 231 SET_FORM_PROPERTY
    F(73),  // 232 SET_INPUT_FOCUS
    F(168),  // 233 SET_FORM_PROPERTY
    F(208),  // 234 SET_GROUP_SELECTION
    F(53),  // 235 SHOW_MENU
    F(153),  // 236 SET_ITEM_PROPERTY/SET_FIELD
    F(91),  // 237 SET_LOV_PROPERTY
    F(214),  // 238 SHOW_LOV
    F(210),  // 239 SET_MENU_ITEM_PROPERTY
    F(173),  // 240 SET_PARAMETER_ATTR
    F(116),  // 241 SHOW_PAGE
    F(60),  // 242 SET_RECORD_PROPERTY
    F(125),  // 243 SET_RELATION_PROPERTY
    F(212),  // 244 SET_TIMER
    F(182),  // 245 FORM_SUCCESS
    F(215),  // 246 SHOW_LOV
    F(154),  // 247 SET_VIEW_PROPERTY
    F(71),  // 248 SET_WINDOW_PROPERTY
    F(69),  // 249 EXECUTE_TRIGGER
    F(178),  // 250 UNSET_GROUP_SELECTION
    F(49),  // 251 UP
    F(50),  // 252 LOCK_RECORD
    F(77),  // 253 UPDATE_RECORD
    F(83),  // 254 USER_EXIT
    F(70),  // 255 USER_EXIT
    F(186),  // 256 VALIDATE
    F(216),  // 257 WRITE_IMAGE_FILE
    EMPTY,  // 258
    F(272),  // 259 ADD_PARAMETER
    F(107),  // 260 SET_RADIO_BUTTON_PROPERTY
    F(237),  // 261 collect
    F(238),  // 262 add_class
    F(239),  // 263 add_event
    F(240),  // 264 enable_class
    F(241),  // 265 disable_class
    F(242),  // 266 start_event
    F(243),  // 267 end_event
    F(244),  // 268 point_event
    F(196),  // 269 FIRE_EVENT
    F(194),  // 270 GET_PROPERTY
    F(199),  // 271 GET_VALUE_PROPERTY
    F(192),  // 272 SET_PROPERTY
    F(197),  // 273 SET_VALUE_PROPERTY
    F(251),  // 274 Add_List_Element
    F(252),  // 275 Get_List_Element_Label
    F(253),  // 276 Get_List_Element_Value
    F(254),  // 277 Get_List_Element_Count
    F(255),  // 278 Delete_List_Element
    F(256),  // 279 Populate_List
    F(257),  // 280 Retrieve_List
    F(258),  // 281 Clear_List
    F(267),  // 282 CLOSE_FORM
    F(266),  // 283 OPEN_FORM
    F(265),  // 284 PREVIOUS_FORM
    F(263),  // 285 GO_FORM
    F(264),  // 286 NEXT_FORM
    F(268),  // 287 SET_APPLICATION_PROPERTY
    F(231),  // 288 FIND_OLE_VERB
    F(232),  // 289 GET_VERB_COUNT
    F(233),  // 290 GET_VERB_NAME
    F(234),  // 291 EXEC_VERB
    F(235),  // 292 SERVER_ACTIVE
    F(236),  // 293 CLOSE_SERVER
    F(48),  // 294 SYNCHRONIZE
    F(245),  // 295 INITIALIZE_CONTAINER
    F(203),  // 296 INVOKE_METHOD
    F(103),  // 297 SET_ALERT_BUTTON_PROPERTY
    F(209),  // 298 SET_LOV_COLUMN_PROPERTY
    F(217),  // 299 GET_GROUP_RECORD_NUMBER
    F(218),  // 300 GET_GROUP_RECORD_NUMBER
    F(219),  // 301 GET_GROUP_RECORD_NUMBER
    F(221),  // 302 SHOW_DOCUMENT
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
