/* The Quarro grammar: the terminals with their token codes and display names, then the rules
   in their fixed numbering (the comment after each rule), from which make_tables.py builds
   the parser driver's compressed tables. Rule numbers are what the reduction actions switch on. */
%token
  ASSIGN 259 ":="
'.' '(' ')' ',' '*' '@' '%' '&' '|' '=' '-' '+' ':' ';' '<' '/' '>'
  BAD 277 "BAD_"
  BAD_STRING 278 "BAD_STRING_"
  K_ABORT 279 "abort"
  K_ALL 280 "all"
  K_ARRAY 281 "array"
  K_AT 282 "at"
  K_BEGIN 283 "begin"
  K_BODY 284 "body"
  K_CASE 285 "case"
  K_CONSTANT 286 "constant"
  K_DECLARE 287 "declare"
  K_DIGITS 288 "digits"
  K_DO 289 "do"
  K_ELSE 290 "else"
  K_ELSIF 291 "elsif"
  K_END 292 "end"
  K_EXCEPTION 293 "exception"
  K_EXIT 294 "exit"
  K_FOR 295 "for"
  K_FUNCTION 296 "function"
  K_GENERIC 297 "generic"
  K_GOTO 298 "goto"
  K_IF 299 "if"
  K_IN 300 "in"
  K_IS 301 "is"
  K_LIMITED 302 "limited"
  K_LOOP 303 "loop"
  K_MOD 304 "mod"
  K_NEW 305 "new"
  K_NOT 306 "not"
  K_NULL 307 "null"
  K_OF 308 "of"
  K_OTHERS 309 "others"
  K_OUT 310 "out"
  K_PACKAGE 311 "package"
  K_PRAGMA 312 "pragma"
  K_PRIVATE 313 "private"
  K_PROCEDURE 314 "procedure"
  K_RAISE 315 "raise"
  K_RANGE 316 "range"
  K_RECORD 317 "record"
  K_REM 318 "rem"
  K_RENAMES 319 "renames"
  K_RETURN 320 "return"
  K_SELECT 321 "select"
  K_SEPARATE 322 "separate"
  K_SUBTYPE 323 "subtype"
  K_TASK 324 "task"
  K_THEN 325 "then"
  K_TYPE 326 "type"
  K_UPDATE 327 "update"
  K_USE 328 "use"
  K_WHEN 329 "when"
  K_WHILE 330 "while"
  K_WITH 331 "with"
  K_XOR 332 "xor"
  IDENTIFIER 333 "<an identifier>"
  QUOTED_IDENTIFIER 334 "<a double-quoted string>"
  BIND_VARIABLE 335 "<a bind variable>"
  NUMBER 336 "<a number>"
  STRING 337 "<a single-quoted SQL string>"
  ARROW 338 "=>"
  DOTS 339 ".."
  POWER 340 "an exponent (**)"
  NOT_EQUAL 341 "<> or != or ~="
  GREATER_EQUAL 342 ">="
  LESS_EQUAL 343 "<="
  LABEL_OPEN 344 "<<"
  LABEL_CLOSE 345 ">>"
  BOX 346 "<>"
  K_ABS 347 "abs"
  K_ACCEPT 348 "accept"
  K_ACCESS 349 "access"
  K_DELAY 350 "delay"
  K_DELTA 351 "delta"
  K_ENTRY 352 "entry"
  K_REVERSE 353 "reverse"
  K_TERMINATE 354 "terminate"
  K_AND 355 "and"
  K_OR 356 "or"
  K_CHAR_BASE 357 "char_base"
  K_CURSOR 358 "cursor"
  K_DATABASE 359 "database"
  K_DEFAULT 360 "default"
  K_LIKE 361 "like"
  K_NUMBER_BASE 362 "number_base"
  K_DECIMAL 363 "decimal"
  K_FORM 364 "form"
  K_DATE_BASE 365 "date_base"
  K_ESCAPE 366 "escape"
  K_TABLE 367 "table"
  K_SCHEMA 368 "schema"
  K_STATEMENT 369 "statement"
  K_INTERFACE 370 "interface"
  K_ALTER 371 "alter"
  K_ANY 372 "any"
  K_AS 373 "as"
  K_ASC 374 "asc"
  K_AUTHORIZATION 375 "authorization"
  K_AVG 376 "avg"
  K_BETWEEN 377 "between"
  K_BY 378 "by"
  K_CHECK 379 "check"
  K_CLOSE 380 "close"
  K_CLUSTER 381 "cluster"
  K_CLUSTERS 382 "clusters"
  K_COBOL_ 383 "COBOL_"
  K_COLAUTH 384 "colauth"
  K_COLUMNS 385 "columns"
  K_COMPRESS 386 "compress"
  K_COUNT 387 "count"
  K_CRASH 388 "crash"
  K_CREATE 389 "create"
  K_CURRENT 390 "current"
  K_DBA 391 "dba"
  K_DEFINITION 392 "definition"
  K_DELETE 393 "delete"
  K_DESC 394 "desc"
  K_DISTINCT 395 "distinct"
  K_DROP 396 "drop"
  K_EXISTS 397 "exists"
  K_FETCH 398 "fetch"
  K_FROM 399 "from"
  K_LOCK 400 "lock"
  K_MODE 401 "mode"
  K_NOWAIT 402 "nowait"
  K_SHARE 403 "share"
  K_EXCLUSIVE 404 "exclusive"
  K_GRANT 405 "grant"
  K_GROUP 406 "group"
  K_HAVING 407 "having"
  K_IDENTIFIED 408 "identified"
  K_INDEX 409 "index"
  K_INDEXES 410 "indexes"
  K_INTO 411 "into"
  K_INSERT 412 "insert"
  K_INTERSECT 413 "intersect"
  K_MAX 414 "max"
  K_MIN 415 "min"
  K_MINUS 416 "minus"
  K_NOCOMPRESS 417 "nocompress"
  K_ON 418 "on"
  K_OPEN 419 "open"
  K_OPTION 420 "option"
  K_ORDER 421 "order"
  K_PARTITION 422 "partition"
  K_PCTFREE 423 "pctfree"
  K_PRIOR 424 "prior"
  K_PUBLIC 425 "public"
  K_RELEASE 426 "release"
  K_RESOURCE 427 "resource"
  K_REVOKE 428 "revoke"
  K_ROLLBACK 429 "rollback"
  K_ROW 430 "row"
  K_RUN 431 "run"
  K_SET 432 "set"
  K_SAVEPOINT 433 "savepoint"
  K_SIZE 434 "size"
  K_SOME 435 "some"
  K_SPACE 436 "space"
  K_SQL 437 "sql"
  K_START 438 "start"
  K_STDDEV 439 "stddev"
  K_SUM 440 "sum"
  K_TO 441 "to"
  K_TABLES 442 "tables"
  K_TABAUTH 443 "tabauth"
  K_UNION 444 "union"
  K_UNIQUE 445 "unique"
  K_VALUES 446 "values"
  K_VARIANCE 447 "variance"
  K_VIEW 448 "view"
  K_VIEWS 449 "views"
  K_WHERE 450 "where"
  K_CONNECT 451 "connect"
  K_STAR 452 "star"
  IS_NULL 453 "is null"
  IS_NOT 454 "is not"
  CONCAT 455 "||"
  K_INDICATOR 456 "indicator"
  K_TRANSACTION 457 "transaction"
  K_READ 458 "read"
  K_ONLY 459 "only"
  K_WORK 460 "work"
  K_COMMIT 461 "commit"
;
%start compilation
%%
identifier: IDENTIFIER; /* 1 */
identifier: QUOTED_IDENTIFIER; /* 2 */
identifier: keyword_as_name; /* 3 */
keyword_as_name: kw_transaction; /* 4 */
keyword_as_name: kw_read; /* 5 */
keyword_as_name: kw_only; /* 6 */
keyword_as_name: kw_work; /* 7 */
keyword_as_name: kw_commit; /* 8 */
kw_transaction: K_TRANSACTION; /* 9 */
kw_read: K_READ; /* 10 */
kw_only: K_ONLY; /* 11 */
kw_work: K_WORK; /* 12 */
kw_commit: K_COMMIT; /* 13 */
pragma: K_PRAGMA identifier opt_pragma_arguments ';'; /* 14 */
pragma_argument: expression; /* 15 */
pragma_argument: identifier ARROW expression; /* 16 */
declaration: object_declaration; /* 17 */
declaration: type_declaration; /* 18 */
declaration: subtype_declaration; /* 19 */
declaration: subprogram_declaration; /* 20 */
declaration: package_declaration; /* 21 */
declaration: exception_declaration; /* 22 */
declaration: renaming_declaration; /* 23 */
declaration: number_declaration; /* 24 */
declaration: cursor_declaration; /* 25 */
declaration: form_declaration; /* 26 */
object_declaration: identifier_list object_definition; /* 27 */
object_definition: subtype_indication opt_default; /* 28 */
object_definition: K_CONSTANT subtype_indication opt_default; /* 29 */
object_definition: table_type_definition; /* 30 */
identifier_list: identifier; /* 31 */
number_declaration: identifier_list K_CONSTANT ASSIGN expression; /* 32 */
type_declaration: full_type_declaration; /* 33 */
type_declaration: incomplete_type_declaration; /* 34 */
type_declaration: private_type_declaration; /* 35 */
full_type_declaration: K_TYPE identifier K_IS type_definition; /* 36 */
type_definition: integer_type_definition; /* 37 */
type_definition: enumeration_type_definition; /* 38 */
type_definition: real_type_definition; /* 39 */
type_definition: array_type_definition; /* 40 */
type_definition: record_type_definition; /* 41 */
type_definition: character_type_definition; /* 42 */
type_definition: table_type_definition; /* 43 */
type_definition: date_type_definition; /* 44 */
subtype_declaration: K_SUBTYPE identifier K_IS subtype_indication; /* 45 */
subtype_indication: type_mark opt_constraint opt_not_null; /* 46 */
type_mark: expanded_name; /* 47 */
type_mark: expanded_name '%' attribute_designator; /* 48 */
constraint: range_constraint; /* 49 */
constraint: aggregate; /* 50 */
range_constraint: K_RANGE range; /* 51 */
range: name; /* 52 */
range: range_expression; /* 53 */
enumeration_type_definition: '(' enumeration_literal_specification enumeration_literal_list ')'; /* 54 */
enumeration_literal_specification: enumeration_literal; /* 55 */
enumeration_literal: identifier; /* 56 */
enumeration_literal: STRING; /* 57 */
character_type_definition: K_CHAR_BASE '(' simple_expression ')'; /* 58 */
character_type_definition: K_CHAR_BASE; /* 59 */
integer_type_definition: range_constraint; /* 60 */
real_type_definition: K_NUMBER_BASE '(' simple_expression opt_scale ')'; /* 61 */
real_type_definition: K_NUMBER_BASE; /* 62 */
real_type_definition: K_DECIMAL '(' simple_expression opt_scale ')'; /* 63 */
date_type_definition: K_DATE_BASE; /* 64 */
array_type_definition: unconstrained_array_definition; /* 65 */
array_type_definition: constrained_array_definition; /* 66 */
unconstrained_array_definition: K_ARRAY '(' index_subtype_definition index_subtype_list ')' K_OF subtype_indication; /* 67 */
constrained_array_definition: K_ARRAY index_constraint K_OF subtype_indication; /* 68 */
index_subtype_definition: name K_RANGE BOX; /* 69 */
index_constraint: '(' discrete_range discrete_range_list ')'; /* 70 */
discrete_range: range; /* 71 */
discrete_range: named_range_constraint; /* 72 */
open_record_scope: %empty; /* 73 */
record_type_definition: K_RECORD open_record_scope component_list; /* 74 */
component_subtype_definition: subtype_indication; /* 75 */
component_list: '(' pragmas component_declarations component_declaration pragmas ')'; /* 76 */
component_declaration: identifier_list component_subtype_definition opt_default; /* 77 */
choice: simple_expression; /* 78 */
choice: named_range_constraint; /* 79 */
choice: range_expression; /* 80 */
choice: K_OTHERS; /* 81 */
incomplete_type_declaration: K_TYPE identifier; /* 82 */
declaration_list: basic_items; /* 83 */
declaration_list: basic_items body_or_stub later_items; /* 84 */
basic_declarative_item: declaration ';'; /* 85 */
basic_declarative_item: use_clause; /* 86 */
basic_declarative_item: cursor_body; /* 87 */
later_declarative_item: body_or_stub; /* 88 */
later_declarative_item: subprogram_declaration ';'; /* 89 */
later_declarative_item: package_declaration ';'; /* 90 */
later_declarative_item: use_clause; /* 91 */
body_or_stub: proper_body; /* 92 */
body_or_stub: body_stub; /* 93 */
proper_body: subprogram_body; /* 94 */
proper_body: package_body; /* 95 */
proper_body: form_body; /* 96 */
name: simple_name; /* 97 */
name: bind_variable; /* 98 */
name: STRING; /* 99 */
name: indexed_component; /* 100 */
name: selected_component; /* 101 */
name: attribute; /* 102 */
name: prefix '(' '+' ')'; /* 103 */
simple_name: identifier; /* 104 */
bind_name: BIND_VARIABLE; /* 105 */
bind_variable: bind_name; /* 106 */
bind_variable: bind_name K_INDICATOR IDENTIFIER; /* 107 */
prefix_dot: prefix '.'; /* 108 */
prefix: name; /* 109 */
indexed_component: prefix aggregate; /* 110 */
indexed_component: K_MOD aggregate; /* 111 */
selected_component: prefix_dot selector; /* 112 */
selector: simple_name; /* 113 */
selector: STRING; /* 114 */
selector: K_ALL; /* 115 */
attribute: prefix '%' attribute_designator; /* 116 */
attribute: K_SQL '%' attribute_designator; /* 117 */
attribute_designator: simple_name; /* 118 */
attribute_designator: K_TYPE; /* 119 */
aggregate: '(' component_association component_association_list ')'; /* 120 */
component_association: expression; /* 121 */
component_association: choice choice_list ARROW expression; /* 122 */
component_association: range_expression; /* 123 */
component_association: named_range_constraint; /* 124 */
expression: and_expression or_tail; /* 125 */
and_expression: relation and_tail; /* 126 */
or_tail: %empty; /* 127 */
or_tail: K_OR and_expression or_tail; /* 128 */
and_tail: %empty; /* 129 */
and_tail: K_AND relation and_tail; /* 130 */
relation: relational_expression; /* 131 */
relation: K_NOT relational_expression; /* 132 */
relational_expression: primary_boolean; /* 133 */
primary_boolean: simple_expression opt_comparison; /* 134 */
primary_boolean: membership_expression; /* 135 */
primary_boolean: comparison_predicate; /* 136 */
primary_boolean: between_predicate; /* 137 */
primary_boolean: in_predicate; /* 138 */
primary_boolean: like_predicate; /* 139 */
primary_boolean: null_predicate; /* 140 */
primary_boolean: exists_predicate; /* 141 */
simple_expression: adding_operation; /* 142 */
term: multiplying_operation; /* 143 */
factor: primary opt_exponent; /* 144 */
factor: unary_op factor; /* 145 */
primary: NUMBER; /* 146 */
primary: K_NULL; /* 147 */
primary: qualified_expression; /* 148 */
primary: name; /* 149 */
primary: aggregate; /* 150 */
primary: set_function_specification; /* 151 */
comparison_predicate: simple_expression relational_op subquery; /* 152 */
relational_op: '='; /* 153 */
relational_op: NOT_EQUAL; /* 154 */
relational_op: BOX; /* 155 */
relational_op: '<'; /* 156 */
relational_op: LESS_EQUAL; /* 157 */
relational_op: '>'; /* 158 */
relational_op: GREATER_EQUAL; /* 159 */
relational_op: '=' K_ANY; /* 160 */
relational_op: NOT_EQUAL K_ANY; /* 161 */
relational_op: '<' K_ANY; /* 162 */
relational_op: LESS_EQUAL K_ANY; /* 163 */
relational_op: '>' K_ANY; /* 164 */
relational_op: GREATER_EQUAL K_ANY; /* 165 */
relational_op: '=' K_ALL; /* 166 */
relational_op: NOT_EQUAL K_ALL; /* 167 */
relational_op: '<' K_ALL; /* 168 */
relational_op: LESS_EQUAL K_ALL; /* 169 */
relational_op: '>' K_ALL; /* 170 */
relational_op: GREATER_EQUAL K_ALL; /* 171 */
relational_op: '=' K_SOME; /* 172 */
relational_op: NOT_EQUAL K_SOME; /* 173 */
relational_op: '<' K_SOME; /* 174 */
relational_op: LESS_EQUAL K_SOME; /* 175 */
relational_op: '>' K_SOME; /* 176 */
relational_op: GREATER_EQUAL K_SOME; /* 177 */
adding_op: '+'; /* 178 */
adding_op: '-'; /* 179 */
adding_op: '&'; /* 180 */
adding_op: CONCAT; /* 181 */
unary_op: '+'; /* 182 */
unary_op: '-'; /* 183 */
unary_op: K_PRIOR; /* 184 */
multiplying_op: '*'; /* 185 */
multiplying_op: '/'; /* 186 */
multiplying_op: K_MOD; /* 187 */
multiplying_op: K_REM; /* 188 */
qualified_expression: aggregate_expression; /* 189 */
statements: pragmas labeled_statement statement_list; /* 190 */
labeled_statement: opt_labels simple_statement; /* 191 */
labeled_statement: opt_labels compound_statement; /* 192 */
labeled_statement: opt_labels sql_statement ';'; /* 193 */
simple_statement: null_statement; /* 194 */
simple_statement: assignment_statement; /* 195 */
simple_statement: exit_statement; /* 196 */
simple_statement: return_statement; /* 197 */
simple_statement: goto_statement; /* 198 */
simple_statement: raise_statement; /* 199 */
simple_statement: name ';'; /* 200 */
compound_statement: if_statement; /* 201 */
compound_statement: loop_statement; /* 202 */
compound_statement: block_statement; /* 203 */
label: LABEL_OPEN simple_name LABEL_CLOSE; /* 204 */
null_statement: K_NULL ';'; /* 205 */
assignment_statement: name ASSIGN expression ';'; /* 206 */
if_statement: K_IF condition K_THEN statements elsif_parts else_part K_END K_IF ';'; /* 207 */
condition: expression; /* 208 */
open_block_scope: %empty; /* 209 */
loop_statement: open_block_scope opt_iteration_scheme K_LOOP statements K_END K_LOOP opt_simple_name ';'; /* 210 */
iteration_scheme: K_WHILE condition; /* 211 */
iteration_scheme: K_FOR loop_parameter_specification; /* 212 */
loop_parameter_specification: identifier K_IN discrete_range; /* 213 */
loop_parameter_specification: identifier K_IN K_REVERSE discrete_range; /* 214 */
loop_parameter_specification: identifier K_IN '(' cursor_specification ')'; /* 215 */
block_statement: open_block_scope opt_declare_part K_BEGIN statements opt_exception_part K_END opt_simple_name ';'; /* 216 */
exit_statement: K_EXIT opt_expanded_name opt_when_condition ';'; /* 217 */
return_statement: K_RETURN opt_expression ';'; /* 218 */
goto_statement: K_GOTO expanded_name ';'; /* 219 */
subprogram_declaration: subprogram_specification; /* 220 */
open_procedure_scope: %empty; /* 221 */
subprogram_specification: K_PROCEDURE identifier open_procedure_scope opt_formal_part opt_interface_clause; /* 222 */
open_function_scope: %empty; /* 223 */
subprogram_specification: K_FUNCTION designator open_function_scope opt_formal_part K_RETURN type_mark; /* 224 */
opt_interface_clause: K_WITH K_INTERFACE interface_procedure; /* 225 */
opt_interface_clause: %empty; /* 226 */
open_interface_scope: %empty; /* 227 */
interface_procedure: K_PROCEDURE identifier open_interface_scope interface_formal_part; /* 228 */
interface_formal_part: '(' interface_parameter interface_parameter_list ')'; /* 229 */
interface_parameter: identifier type_mark opt_indicator; /* 230 */
opt_indicator: K_INDICATOR identifier; /* 231 */
opt_indicator: %empty; /* 232 */
interface_parameter_list: interface_parameter_list ',' interface_parameter; /* 233 */
interface_parameter_list: %empty; /* 234 */
designator: identifier; /* 235 */
designator: operator_symbol; /* 236 */
operator_symbol: STRING; /* 237 */
formal_part: '(' parameter_specification parameter_specification_list ')'; /* 238 */
parameter_specification: identifier_list mode type_mark opt_default; /* 239 */
mode: opt_in; /* 240 */
mode: K_IN K_OUT; /* 241 */
mode: K_OUT; /* 242 */
subprogram_body: subprogram_specification K_IS declare_part K_BEGIN statements opt_exception_part K_END opt_designator ';'; /* 243 */
package_declaration: package_specification; /* 244 */
open_package_scope: %empty; /* 245 */
package_specification: K_PACKAGE identifier K_IS open_package_scope basic_items opt_private_part K_END opt_simple_name; /* 246 */
open_package_body_scope: %empty; /* 247 */
package_body: K_PACKAGE K_BODY simple_name K_IS open_package_body_scope declare_part opt_begin_part K_END opt_simple_name ';'; /* 248 */
private_type_declaration: K_TYPE identifier K_IS opt_limited K_PRIVATE; /* 249 */
use_clause: K_USE expanded_name expanded_name_list ';'; /* 250 */
renaming_declaration: identifier_list type_mark K_RENAMES name; /* 251 */
renaming_declaration: identifier_list K_EXCEPTION K_RENAMES linked_name; /* 252 */
renaming_declaration: K_PACKAGE identifier K_RENAMES linked_name; /* 253 */
renaming_declaration: subprogram_specification K_RENAMES name; /* 254 */
compilation: compilation_unit; /* 255 */
compilation_unit: pragmas context_clause library_unit; /* 256 */
compilation_unit: pragmas context_clause secondary_unit; /* 257 */
library_unit: subprogram_declaration ';'; /* 258 */
library_unit: package_declaration ';'; /* 259 */
library_unit: subprogram_body; /* 260 */
library_unit: K_TABLE identifier_list table_type_definition ';'; /* 261 */
library_unit: form_declaration ';'; /* 262 */
library_unit: labeled_statement; /* 263 */
library_unit: opt_labels open_block_scope K_DECLARE basic_items; /* 264 */
secondary_unit: library_unit_body; /* 265 */
secondary_unit: subunit; /* 266 */
library_unit_body: package_subprogram_or_form_body; /* 267 */
context_clause: context_items; /* 268 */
with_clause: K_WITH expanded_name expanded_name_list ';'; /* 269 */
body_stub: subprogram_specification K_IS K_SEPARATE ';'; /* 270 */
body_stub: K_PACKAGE K_BODY simple_name K_IS K_SEPARATE ';'; /* 271 */
subunit: K_SEPARATE '(' expanded_name ')' proper_body; /* 272 */
exception_declaration: identifier_list K_EXCEPTION; /* 273 */
exception_handler: K_WHEN exception_choice exception_choice_list K_THEN statements; /* 274 */
exception_choice: expanded_name; /* 275 */
exception_choice: K_OTHERS; /* 276 */
raise_statement: K_RAISE opt_expanded_name ';'; /* 277 */
open_cursor_scope: %empty; /* 278 */
cursor_declaration: K_CURSOR opt_type identifier open_cursor_scope opt_formal_part opt_return_clause; /* 279 */
opt_return_clause: %empty; /* 280 */
opt_return_clause: K_RETURN type_mark; /* 281 */
cursor_body: cursor_declaration K_IS cursor_specification ';'; /* 282 */
cursor_specification: query_expression opt_order_by opt_for_update; /* 283 */
open_statement: K_OPEN name; /* 284 */
fetch_statement: K_FETCH expanded_name K_INTO into_list; /* 285 */
close_statement: K_CLOSE expanded_name; /* 286 */
open_table_scope: %empty; /* 287 */
table_type_definition: K_TABLE open_table_scope component_list; /* 288 */
sql_statement: close_statement; /* 289 */
sql_statement: fetch_statement; /* 290 */
sql_statement: open_statement; /* 291 */
sql_statement: kw_commit kw_work; /* 292 */
sql_statement: K_SET kw_transaction kw_read kw_only; /* 293 */
sql_statement: K_ROLLBACK opt_work opt_release; /* 294 */
sql_statement: K_ROLLBACK opt_work K_TO opt_savepoint identifier; /* 295 */
sql_statement: K_SAVEPOINT identifier; /* 296 */
sql_statement: positioned_delete; /* 297 */
sql_statement: searched_delete; /* 298 */
sql_statement: insert_statement; /* 299 */
sql_statement: select_statement; /* 300 */
sql_statement: positioned_update; /* 301 */
sql_statement: searched_update; /* 302 */
sql_statement: lock_table_statement; /* 303 */
set_function_specification: set_function_name '(' '*' ')'; /* 304 */
set_function_specification: set_function_name '(' opt_all_distinct simple_expression ')'; /* 305 */
set_function_name: K_AVG; /* 306 */
set_function_name: K_MAX; /* 307 */
set_function_name: K_MIN; /* 308 */
set_function_name: K_SUM; /* 309 */
set_function_name: K_COUNT; /* 310 */
set_function_name: K_STDDEV; /* 311 */
set_function_name: K_VARIANCE; /* 312 */
opt_all_distinct: %empty; /* 313 */
opt_all_distinct: all_distinct; /* 314 */
all_distinct: K_ALL; /* 315 */
all_distinct: K_DISTINCT; /* 316 */
between_predicate: simple_expression between_operator simple_expression K_AND simple_expression; /* 317 */
in_predicate: simple_expression in_operator subquery; /* 318 */
in_predicate: simple_expression in_operator aggregate; /* 319 */
escape_clause: %empty; /* 320 */
escape_clause: K_ESCAPE simple_expression; /* 321 */
like_predicate: simple_expression like_operator simple_expression escape_clause; /* 322 */
null_predicate: simple_expression IS_NOT K_NULL; /* 323 */
null_predicate: simple_expression IS_NULL; /* 324 */
exists_predicate: K_EXISTS subquery; /* 325 */
search_condition: expression; /* 326 */
table_expression: from_clause table_expression_clauses; /* 327 */
table_expression_clause: where_clause; /* 328 */
table_expression_clause: connect_by_clause; /* 329 */
table_expression_clause: group_by_clause; /* 330 */
table_expression_clause: having_clause; /* 331 */
table_expression_clauses: %empty; /* 332 */
table_expression_clauses: table_expression_clauses table_expression_clause; /* 333 */
from_clause: K_FROM table_reference table_reference_list; /* 334 */
table_reference: linked_name; /* 335 */
table_reference: linked_name identifier; /* 336 */
table_reference_list: %empty; /* 337 */
table_reference_list: table_reference_list ',' table_reference; /* 338 */
where_clause: K_WHERE search_condition; /* 339 */
group_by_clause: K_GROUP K_BY simple_expression simple_expression_list; /* 340 */
having_clause: K_HAVING search_condition; /* 341 */
subquery: '(' query_expression ')'; /* 342 */
query_expression: query_term set_operations; /* 343 */
query_term: query_specification; /* 344 */
query_term: '(' query_expression ')'; /* 345 */
set_operations: %empty; /* 346 */
set_operations: set_operator query_term set_operations; /* 347 */
union_op: K_UNION; /* 348 */
union_op: K_UNION K_ALL; /* 349 */
set_operator: union_op; /* 350 */
set_operator: K_INTERSECT; /* 351 */
set_operator: K_MINUS; /* 352 */
query_specification: K_SELECT opt_all_distinct select_list table_expression; /* 353 */
select_list: select_item select_item_list; /* 354 */
select_list: '*'; /* 355 */
select_expression: simple_expression; /* 356 */
select_expression: prefix_dot '*'; /* 357 */
select_item: select_expression; /* 358 */
select_item: select_expression identifier; /* 359 */
select_item_list: %empty; /* 360 */
select_item_list: select_item_list ',' select_item; /* 361 */
connect_by_clause: K_CONNECT K_BY search_condition; /* 362 */
connect_by_clause: K_CONNECT K_BY search_condition K_START K_WITH search_condition; /* 363 */
lock_table_statement: K_LOCK K_TABLE table_reference table_reference_list K_IN lock_mode K_MODE opt_nowait; /* 364 */
lock_mode: K_ROW K_SHARE; /* 365 */
lock_mode: K_ROW K_EXCLUSIVE; /* 366 */
lock_mode: K_SHARE K_UPDATE; /* 367 */
lock_mode: K_SHARE; /* 368 */
lock_mode: K_SHARE K_ROW K_EXCLUSIVE; /* 369 */
lock_mode: K_EXCLUSIVE; /* 370 */
opt_nowait: %empty; /* 371 */
opt_nowait: K_NOWAIT; /* 372 */
positioned_delete: K_DELETE opt_from table_reference K_WHERE K_CURRENT K_OF name; /* 373 */
searched_delete: K_DELETE opt_from table_reference opt_where_clause; /* 374 */
insert_statement: K_INSERT K_INTO linked_name insert_column_list K_VALUES aggregate; /* 375 */
insert_statement: K_INSERT K_INTO linked_name insert_column_list query_expression; /* 376 */
insert_statement: K_INSERT K_INTO linked_name query_expression; /* 377 */
insert_statement: K_INSERT K_INTO linked_name K_VALUES aggregate; /* 378 */
insert_column_list: '(' column_name_list ')'; /* 379 */
column_name_list: column_name; /* 380 */
column_name_list: column_name_list ',' column_name; /* 381 */
column_identifier: identifier; /* 382 */
column_selector: column_identifier; /* 383 */
column_name: column_identifier; /* 384 */
column_name: column_prefix column_selector; /* 385 */
column_prefix: column_name '.'; /* 386 */
select_statement: K_SELECT opt_all_distinct select_list into_clause table_expression set_operations opt_order_by opt_for_update; /* 387 */
into_list: name_list; /* 388 */
into_clause: K_INTO into_list; /* 389 */
opt_order_by: %empty; /* 390 */
opt_order_by: K_ORDER K_BY sort_specification_list; /* 391 */
sort_specification: simple_expression; /* 392 */
sort_specification: simple_expression K_ASC; /* 393 */
sort_specification: simple_expression K_DESC; /* 394 */
sort_specification_list: sort_specification; /* 395 */
sort_specification_list: sort_specification_list ',' sort_specification; /* 396 */
opt_for_update: %empty; /* 397 */
opt_for_update: K_FOR K_UPDATE K_OF select_list opt_nowait; /* 398 */
positioned_update: K_UPDATE table_reference K_SET set_clause_list K_WHERE K_CURRENT K_OF name; /* 399 */
set_clause: name '=' simple_expression; /* 400 */
set_clause: name '=' subquery; /* 401 */
set_clause: aggregate '=' subquery; /* 402 */
set_clause_list: set_clause; /* 403 */
set_clause_list: set_clause_list ',' set_clause; /* 404 */
searched_update: K_UPDATE table_reference K_SET set_clause_list opt_where_clause; /* 405 */
open_form_scope: %empty; /* 406 */
form_declaration: K_FORM identifier open_form_scope opt_formal_part K_IS basic_items opt_private_part K_END opt_simple_name; /* 407 */
open_form_body_scope: %empty; /* 408 */
form_body: K_FORM K_BODY simple_name open_form_body_scope opt_formal_part K_IS declare_part opt_begin_part K_END opt_simple_name ';'; /* 409 */
package_subprogram_or_form_body: form_body; /* 410 */
package_subprogram_or_form_body: package_or_subprogram_body; /* 411 */
simple_expression_list: %empty; /* 412 */
simple_expression_list: simple_expression_list ',' simple_expression; /* 413 */
opt_where_clause: %empty; /* 414 */
opt_where_clause: K_WHERE search_condition; /* 415 */
name_list: name; /* 416 */
name_list: name_list ',' name; /* 417 */
opt_scale: %empty; /* 418 */
opt_scale: ',' simple_expression; /* 419 */
opt_not_null: %empty; /* 420 */
opt_not_null: K_NULL; /* 421 */
opt_not_null: K_NOT K_NULL; /* 422 */
component_declarations: %empty; /* 423 */
component_declarations: component_declarations component_declaration pragmas ',' pragmas; /* 424 */
opt_work: %empty; /* 425 */
opt_work: kw_work; /* 426 */
opt_release: %empty; /* 427 */
opt_release: K_RELEASE; /* 428 */
opt_savepoint: %empty; /* 429 */
opt_savepoint: K_SAVEPOINT; /* 430 */
opt_from: %empty; /* 431 */
opt_from: K_FROM; /* 432 */
pragmas: %empty; /* 433 */
pragmas: pragmas pragma; /* 434 */
opt_pragma_arguments: %empty; /* 435 */
opt_pragma_arguments: '(' pragma_arguments ')'; /* 436 */
pragma_arguments: pragma_argument; /* 437 */
pragma_arguments: pragma_arguments ',' pragma_argument; /* 438 */
opt_default: %empty; /* 439 */
opt_default: ASSIGN expression; /* 440 */
opt_default: K_DEFAULT expression; /* 441 */
opt_constraint: %empty; /* 442 */
opt_constraint: constraint; /* 443 */
linked_name: expanded_name; /* 444 */
linked_name: expanded_name '@' identifier; /* 445 */
expanded_name: identifier; /* 446 */
expanded_name: expanded_name '.' identifier; /* 447 */
named_range_constraint: name range_constraint opt_not_null; /* 448 */
range_expression: simple_expression DOTS simple_expression; /* 449 */
enumeration_literal_list: %empty; /* 450 */
enumeration_literal_list: enumeration_literal_list ',' enumeration_literal_specification; /* 451 */
index_subtype_list: %empty; /* 452 */
index_subtype_list: index_subtype_list ',' index_subtype_definition; /* 453 */
discrete_range_list: %empty; /* 454 */
discrete_range_list: discrete_range_list ',' discrete_range; /* 455 */
choice_list: %empty; /* 456 */
choice_list: choice_list '|' choice; /* 457 */
basic_items: pragmas; /* 458 */
basic_items: basic_items basic_declarative_item pragmas; /* 459 */
later_items: pragmas; /* 460 */
later_items: later_items later_declarative_item pragmas; /* 461 */
component_association_list: %empty; /* 462 */
component_association_list: component_association_list ',' component_association; /* 463 */
opt_comparison: %empty; /* 464 */
opt_comparison: relational_op simple_expression; /* 465 */
membership_expression: simple_expression in_operator range; /* 466 */
opt_not: %empty; /* 467 */
opt_not: K_NOT; /* 468 */
in_operator: opt_not K_IN; /* 469 */
between_operator: opt_not K_BETWEEN; /* 470 */
like_operator: opt_not K_LIKE; /* 471 */
adding_operation: term; /* 472 */
adding_operation: adding_operation adding_op term; /* 473 */
multiplying_operation: factor; /* 474 */
multiplying_operation: multiplying_operation multiplying_op factor; /* 475 */
opt_exponent: %empty; /* 476 */
opt_exponent: POWER primary; /* 477 */
aggregate_expression: prefix '%' aggregate; /* 478 */
statement_list: pragmas; /* 479 */
statement_list: statement_list labeled_statement pragmas; /* 480 */
opt_labels: %empty; /* 481 */
opt_labels: opt_labels label; /* 482 */
elsif_parts: %empty; /* 483 */
elsif_parts: elsif_parts K_ELSIF condition K_THEN statements; /* 484 */
else_part: %empty; /* 485 */
else_part: K_ELSE statements; /* 486 */
opt_simple_name: %empty; /* 487 */
opt_simple_name: simple_name; /* 488 */
opt_iteration_scheme: %empty; /* 489 */
opt_iteration_scheme: iteration_scheme; /* 490 */
opt_declare_part: %empty; /* 491 */
opt_declare_part: K_DECLARE declaration_list; /* 492 */
opt_exception_part: %empty; /* 493 */
opt_exception_part: K_EXCEPTION pragmas exception_handlers; /* 494 */
exception_handlers: exception_handler; /* 495 */
exception_handlers: exception_handlers exception_handler; /* 496 */
opt_expanded_name: %empty; /* 497 */
opt_expanded_name: expanded_name; /* 498 */
opt_when_condition: %empty; /* 499 */
opt_when_condition: K_WHEN condition; /* 500 */
opt_expression: %empty; /* 501 */
opt_expression: expression; /* 502 */
opt_formal_part: %empty; /* 503 */
opt_formal_part: formal_part; /* 504 */
parameter_specification_list: %empty; /* 505 */
parameter_specification_list: parameter_specification_list ',' parameter_specification; /* 506 */
opt_in: %empty; /* 507 */
opt_in: K_IN; /* 508 */
declare_part: declaration_list; /* 509 */
opt_designator: %empty; /* 510 */
opt_designator: designator; /* 511 */
opt_private_part: %empty; /* 512 */
opt_private_part: K_PRIVATE basic_items; /* 513 */
opt_begin_part: %empty; /* 514 */
opt_begin_part: K_BEGIN statements opt_exception_part; /* 515 */
opt_limited: %empty; /* 516 */
opt_limited: K_LIMITED; /* 517 */
expanded_name_list: %empty; /* 518 */
expanded_name_list: expanded_name_list ',' expanded_name; /* 519 */
opt_type: %empty; /* 520 */
opt_type: K_TYPE; /* 521 */
package_or_subprogram_body: package_body; /* 522 */
context_items: %empty; /* 523 */
context_items: context_items with_clause use_clauses; /* 524 */
use_clauses: pragmas; /* 525 */
use_clauses: use_clauses use_clause pragmas; /* 526 */
exception_choice_list: %empty; /* 527 */
exception_choice_list: exception_choice_list K_OR exception_choice; /* 528 */
