/* The second-generation Quarro grammar: the terminals with their token codes (the scanner's
   token kinds) and display names, then the rules, from which make_tables.py builds the parse
   tables of the second-generation parser. Only the grammar, no actions. */
%token
  T_IDENTIFIER 1 "identifier"
  T_QUOTED_IDENTIFIER 2 "quoted identifier"
  T_INTEGER 3 "integer"
  T_REAL 4 "number"
  T_STRING 5 "string"
  T_BIND 6 "bind variable"
  T_PLUS 8 "+"
  T_MINUS 9 "-"
  T_STAR 10 "*"
  T_SLASH 11 "/"
  T_POWER 12 "**"
  T_CONCAT 13 "||"
  T_EQ 14 "="
  T_NE 15 "<>"
  T_LT 16 "<"
  T_LE 17 "<="
  T_GT 18 ">"
  T_GE 19 ">="
  T_ASSIGN 20 ":="
  T_ARROW 21 "=>"
  T_RANGE 22 ".."
  T_DOT 23 "."
  T_COMMA 24 ","
  T_SEMICOLON 25 ";"
  T_COLON 26 ":"
  T_LPAREN 27 "("
  T_RPAREN 28 ")"
  T_PERCENT 29 "%"
  T_AT 30 "@"
  T_LABEL_OPEN 31 "<<"
  T_LABEL_CLOSE 32 ">>"
  T_AMPERSAND 33 "&"
  T_LBRACE 34 "{"
  T_RBRACE 35 "}"
  K_ALL 64 "all"
  K_AND 65 "and"
  K_ANY 66 "any"
  K_AS 67 "as"
  K_ASC 68 "asc"
  K_BEGIN 69 "begin"
  K_BETWEEN 70 "between"
  K_BODY 71 "body"
  K_BY 72 "by"
  K_CASE 73 "case"
  K_CLOSE 74 "close"
  K_COMMIT 75 "commit"
  K_CONNECT 76 "connect"
  K_CONSTANT 77 "constant"
  K_CREATE 78 "create"
  K_CURRENT 79 "current"
  K_CURSOR 80 "cursor"
  K_DECLARE 81 "declare"
  K_DEFAULT 82 "default"
  K_DELETE 83 "delete"
  K_DESC 84 "desc"
  K_DISTINCT 85 "distinct"
  K_DROP 86 "drop"
  K_ELSE 87 "else"
  K_ELSIF 88 "elsif"
  K_END 89 "end"
  K_EXCEPTION 90 "exception"
  K_EXISTS 91 "exists"
  K_EXIT 92 "exit"
  K_FETCH 93 "fetch"
  K_FOR 94 "for"
  K_FROM 95 "from"
  K_FUNCTION 96 "function"
  K_GOTO 97 "goto"
  K_GROUP 98 "group"
  K_HAVING 99 "having"
  K_IF 100 "if"
  K_IN 101 "in"
  K_INDEX 102 "index"
  K_INSERT 103 "insert"
  K_INTERSECT 104 "intersect"
  K_INTO 105 "into"
  K_IS 106 "is"
  K_LIKE 107 "like"
  K_LOCK 108 "lock"
  K_LOOP 109 "loop"
  K_MINUS 110 "minus"
  K_MOD 111 "mod"
  K_NOT 112 "not"
  K_NULL 113 "null"
  K_OF 114 "of"
  K_ON 115 "on"
  K_OPEN 116 "open"
  K_OR 117 "or"
  K_ORDER 118 "order"
  K_OTHERS 119 "others"
  K_OUT 120 "out"
  K_PACKAGE 121 "package"
  K_PRAGMA 122 "pragma"
  K_PRIOR 123 "prior"
  K_PROCEDURE 124 "procedure"
  K_RAISE 125 "raise"
  K_RANGE 126 "range"
  K_RECORD 127 "record"
  K_REF 128 "ref"
  K_REPLACE 129 "replace"
  K_RETURN 130 "return"
  K_REVERSE 131 "reverse"
  K_ROLLBACK 132 "rollback"
  K_ROWTYPE 133 "rowtype"
  K_SAVEPOINT 134 "savepoint"
  K_SELECT 135 "select"
  K_SEQUENCE 136 "sequence"
  K_SET 137 "set"
  K_START 138 "start"
  K_SUBTYPE 139 "subtype"
  K_SYNONYM 140 "synonym"
  K_TABLE 141 "table"
  K_THEN 142 "then"
  K_TYPE 143 "type"
  K_UNION 144 "union"
  K_UPDATE 145 "update"
  K_VALUES 146 "values"
  K_VIEW 147 "view"
  K_WHEN 148 "when"
  K_WHERE 149 "where"
  K_WHILE 150 "while"
  K_WITH 151 "with"
  K_WORK 152 "work"
  K_ESCAPE 153 "escape"
  K_TO 154 "to"
  K_TRANSACTION 155 "transaction"
  K_READ 156 "read"
  K_ONLY 157 "only"
  K_WRITE 158 "write"
  K_NOWAIT 159 "nowait"
  K_SOME 160 "some"
  K_RAW 161 "raw"
  K_RELEASE 162 "release"
;
%start compilation
%%
compilation: unit
  ;
unit: block opt_semicolon
  | create_unit opt_semicolon
  | subprogram_body opt_semicolon
  | package_spec opt_semicolon
  | package_body opt_semicolon
  | dml_statement opt_semicolon
  ;
opt_semicolon: %empty
  | T_SEMICOLON
  ;
create_unit: K_CREATE opt_or_replace subprogram_body
  | K_CREATE opt_or_replace package_spec
  | K_CREATE opt_or_replace package_body
  | K_CREATE K_TABLE name T_LPAREN columns T_RPAREN
  | K_CREATE opt_or_replace K_VIEW name opt_identifier_list K_AS query
  | K_CREATE K_SEQUENCE name
  | K_CREATE opt_or_replace K_SYNONYM name K_FOR name
  ;
package_spec: K_PACKAGE name is_or_as declarations K_END opt_name
  ;
package_body: K_PACKAGE K_BODY name is_or_as declarations opt_initialization K_END opt_name
  ;
opt_initialization: %empty
  | K_BEGIN statements handlers
  ;
columns: column
  | columns T_COMMA column
  ;
column: identifier type_mark opt_not_null
  ;
opt_identifier_list: %empty
  | T_LPAREN identifiers T_RPAREN
  ;
identifiers: identifier
  | identifiers T_COMMA identifier
  ;
opt_or_replace: %empty
  | K_OR K_REPLACE
  ;
subprogram_body: subprogram_spec is_or_as declarations K_BEGIN statements handlers K_END opt_name
  ;
subprogram_spec: K_PROCEDURE name opt_parameters
  | K_FUNCTION name opt_parameters K_RETURN type_mark
  ;
is_or_as: K_IS
  | K_AS
  ;
opt_parameters: %empty
  | T_LPAREN parameters T_RPAREN
  ;
parameters: parameter
  | parameters T_COMMA parameter
  ;
parameter: identifier mode type_mark opt_default
  ;
mode: %empty
  | K_IN
  | K_OUT
  | K_IN K_OUT
  ;
opt_default: %empty
  | T_ASSIGN expression
  | K_DEFAULT expression
  ;
block: opt_label K_DECLARE declarations K_BEGIN statements handlers K_END opt_name
  | opt_label K_BEGIN statements handlers K_END opt_name
  ;
opt_label: %empty
  | labels
  ;
labels: label
  | labels label
  ;
label: T_LABEL_OPEN identifier T_LABEL_CLOSE
  ;
opt_name: %empty
  | identifier
  ;
declarations: %empty
  | declarations declaration
  ;
declaration: identifier opt_constant type_mark opt_not_null opt_default T_SEMICOLON
  | identifier opt_constant type_mark K_RANGE simple_expression T_RANGE simple_expression opt_not_null opt_default T_SEMICOLON
  | identifier K_EXCEPTION T_SEMICOLON
  | K_TYPE identifier K_IS type_definition T_SEMICOLON
  | K_SUBTYPE identifier K_IS type_mark opt_not_null T_SEMICOLON
  | K_SUBTYPE identifier K_IS type_mark K_RANGE simple_expression T_RANGE simple_expression opt_not_null T_SEMICOLON
  | K_CURSOR identifier opt_parameters K_IS query T_SEMICOLON
  | K_CURSOR identifier opt_parameters K_RETURN type_mark K_IS query T_SEMICOLON
  | K_CURSOR identifier opt_parameters K_RETURN type_mark T_SEMICOLON
  | K_PRAGMA identifier opt_arguments T_SEMICOLON
  | subprogram_spec T_SEMICOLON
  | subprogram_body T_SEMICOLON
  ;
opt_constant: %empty
  | K_CONSTANT
  ;
opt_not_null: %empty
  | K_NULL
  | K_NOT K_NULL
  ;
opt_return: %empty
  | K_RETURN type_mark
  ;
type_definition: K_TABLE K_OF type_mark opt_not_null K_INDEX K_BY type_mark
  | K_RECORD T_LPAREN fields T_RPAREN
  | K_REF K_CURSOR opt_return
  | T_LPAREN identifiers T_RPAREN
  | K_RANGE simple_expression T_RANGE simple_expression
  | type_mark
  ;
fields: field
  | fields T_COMMA field
  ;
field: identifier type_mark opt_not_null opt_default
  ;
type_mark: name opt_constraint
  | name K_RAW
  | name T_PERCENT K_TYPE
  | name T_PERCENT K_ROWTYPE
  ;
opt_constraint: %empty
  | T_LPAREN T_INTEGER T_RPAREN
  | T_LPAREN T_INTEGER T_COMMA T_INTEGER T_RPAREN
  | T_LPAREN T_INTEGER T_COMMA T_MINUS T_INTEGER T_RPAREN
  ;
name: identifier
  | name T_DOT identifier
  | name T_AT identifier
  ;
identifier: T_IDENTIFIER
  | T_QUOTED_IDENTIFIER
  ;
handlers: %empty
  | K_EXCEPTION handler_list
  ;
handler_list: handler
  | handler_list handler
  ;
handler: K_WHEN choices K_THEN statements
  ;
choices: choice
  | choices K_OR choice
  ;
choice: name
  | K_OTHERS
  ;
statements: statement
  | statements statement
  ;
statement: labels unlabelled_statement
  | unlabelled_statement
  ;
unlabelled_statement: K_NULL T_SEMICOLON
  | target T_ASSIGN expression T_SEMICOLON
  | target T_SEMICOLON
  | K_IF expression K_THEN statements elsifs opt_else K_END K_IF T_SEMICOLON
  | loop_head K_LOOP statements K_END K_LOOP opt_name T_SEMICOLON
  | K_EXIT opt_name opt_when T_SEMICOLON
  | K_RETURN opt_expression T_SEMICOLON
  | K_RAISE opt_raised T_SEMICOLON
  | K_GOTO identifier T_SEMICOLON
  | K_OPEN name opt_arguments T_SEMICOLON
  | K_OPEN name K_FOR query T_SEMICOLON
  | K_OPEN T_BIND K_FOR query T_SEMICOLON
  | K_FETCH name K_INTO targets T_SEMICOLON
  | K_FETCH T_BIND K_INTO targets T_SEMICOLON
  | K_CLOSE name T_SEMICOLON
  | K_CLOSE T_BIND T_SEMICOLON
  | K_CASE opt_expression case_alternatives opt_else K_END K_CASE T_SEMICOLON
  | K_PRAGMA identifier opt_arguments T_SEMICOLON
  | sql_statement T_SEMICOLON
  | K_DECLARE declarations K_BEGIN statements handlers K_END opt_name T_SEMICOLON
  | K_BEGIN statements handlers K_END opt_name T_SEMICOLON
  ;
opt_raised: %empty
  | name
  ;
case_alternatives: case_alternative
  | case_alternatives case_alternative
  ;
case_alternative: K_WHEN expression K_THEN statements
  ;
opt_work: %empty
  | K_WORK
  ;
targets: target
  | targets T_COMMA target
  ;
target: name_expression
  | T_BIND
  | T_BIND T_LPAREN expression T_RPAREN
  ;
elsifs: %empty
  | elsifs K_ELSIF expression K_THEN statements
  ;
opt_else: %empty
  | K_ELSE statements
  ;
loop_head: %empty
  | K_WHILE expression
  | K_FOR identifier K_IN simple_expression T_RANGE simple_expression
  | K_FOR identifier K_IN K_REVERSE simple_expression T_RANGE simple_expression
  | K_FOR identifier K_IN name_expression
  | K_FOR identifier K_IN T_LPAREN query_expression T_RPAREN
  | K_FOR identifier K_IN T_LPAREN query_expression order_clause opt_for_update T_RPAREN
  | K_FOR identifier K_IN T_LPAREN query_expression for_update T_RPAREN
  ;
opt_when: %empty
  | K_WHEN expression
  ;
opt_expression: %empty
  | expression
  ;
sql_statement: dml_statement
  | K_LOCK K_TABLE from_items K_IN lock_words
  | K_COMMIT opt_work
  | K_ROLLBACK opt_work
  | K_ROLLBACK opt_work K_RELEASE
  | K_ROLLBACK opt_work K_TO identifier
  | K_ROLLBACK opt_work K_TO K_SAVEPOINT identifier
  | K_SAVEPOINT identifier
  | K_SET K_TRANSACTION K_READ K_ONLY
  | K_SET K_TRANSACTION K_READ K_WRITE
  ;
dml_statement: query
  | K_INSERT K_INTO name K_VALUES T_LPAREN select_items T_RPAREN
  | K_INSERT K_INTO name T_LPAREN column_names T_RPAREN K_VALUES T_LPAREN select_items T_RPAREN
  | K_INSERT K_INTO name query
  | K_INSERT K_INTO name T_LPAREN column_names T_RPAREN query
  | K_INSERT K_INTO name T_LPAREN query_expression T_RPAREN
  | K_UPDATE name K_SET set_clauses opt_where
  | K_DELETE opt_from name opt_where
  ;
column_names: column_name
  | column_names T_COMMA column_name
  ;
column_name: identifier
  | column_name T_DOT identifier
  ;
opt_from: %empty
  | K_FROM
  ;
set_clauses: set_clause
  | set_clauses T_COMMA set_clause
  ;
set_clause: name T_EQ expression
  | T_LPAREN identifiers T_RPAREN T_EQ T_LPAREN query_expression T_RPAREN
  ;
lock_words: identifier
  | lock_words identifier
  | lock_words K_UPDATE
  ;
query: query_expression opt_order opt_for_update
  ;
query_expression: select_core
  | query_expression set_operator select_core
  | query_expression set_operator T_LPAREN query_expression T_RPAREN
  | T_LPAREN query_expression T_RPAREN set_operator select_core
  | T_LPAREN query_expression T_RPAREN set_operator T_LPAREN query_expression T_RPAREN
  ;
set_operator: K_UNION
  | K_UNION K_ALL
  | K_INTERSECT
  | K_MINUS
  ;
select_core: K_SELECT opt_distinct select_list opt_into K_FROM from_items table_clauses
  ;
table_clauses: %empty
  | where_clause table_clauses_w
  | connect_clause table_clauses_c
  | group_by_clause table_clauses_g
  | having_clause table_clauses_h
  ;
table_clauses_w: %empty
  | connect_clause table_clauses_wc
  | group_by_clause table_clauses_wg
  | having_clause table_clauses_wh
  ;
table_clauses_c: %empty
  | where_clause table_clauses_wc
  | group_by_clause table_clauses_cg
  | having_clause table_clauses_ch
  ;
table_clauses_g: %empty
  | where_clause table_clauses_wg
  | connect_clause table_clauses_cg
  | having_clause table_clauses_gh
  ;
table_clauses_h: %empty
  | where_clause table_clauses_wh
  | connect_clause table_clauses_ch
  | group_by_clause table_clauses_gh
  ;
table_clauses_wc: %empty
  | group_by_clause table_clauses_wcg
  | having_clause table_clauses_wch
  ;
table_clauses_wg: %empty
  | connect_clause table_clauses_wcg
  | having_clause table_clauses_wgh
  ;
table_clauses_wh: %empty
  | connect_clause table_clauses_wch
  | group_by_clause table_clauses_wgh
  ;
table_clauses_cg: %empty
  | where_clause table_clauses_wcg
  | having_clause table_clauses_cgh
  ;
table_clauses_ch: %empty
  | where_clause table_clauses_wch
  | group_by_clause table_clauses_cgh
  ;
table_clauses_gh: %empty
  | where_clause table_clauses_wgh
  | connect_clause table_clauses_cgh
  ;
table_clauses_wcg: %empty
  | having_clause
  ;
table_clauses_wch: %empty
  | group_by_clause
  ;
table_clauses_wgh: %empty
  | connect_clause
  ;
table_clauses_cgh: %empty
  | where_clause
  ;
group_by_clause: K_GROUP K_BY select_items
  ;
having_clause: K_HAVING expression
  ;
connect_clause: K_CONNECT K_BY expression
  | K_CONNECT K_BY expression K_START K_WITH expression
  ;
opt_distinct: %empty
  | K_DISTINCT
  | K_ALL
  ;
from_items: from_item
  | from_items T_COMMA from_item
  ;
from_item: name
  | name identifier
  ;
opt_order: %empty
  | order_clause
  ;
order_clause: K_ORDER K_BY order_items
  ;
order_items: order_item
  | order_items T_COMMA order_item
  ;
order_item: expression
  | expression K_ASC
  | expression K_DESC
  ;
opt_for_update: %empty
  | for_update
  ;
for_update: K_FOR K_UPDATE
  | K_FOR K_UPDATE K_NOWAIT
  | K_FOR K_UPDATE K_OF select_items
  | K_FOR K_UPDATE K_OF select_items K_NOWAIT
  ;
select_list: T_STAR
  | selected_items
  ;
selected_items: selected_item
  | selected_items T_COMMA selected_item
  ;
selected_item: expression
  | expression identifier
  | expression K_AS identifier
  | name_expression T_DOT T_STAR
  ;
select_items: expression
  | select_items T_COMMA expression
  ;
opt_into: %empty
  | K_INTO targets
  ;
opt_where: %empty
  | where_clause
  ;
where_clause: K_WHERE expression
  | K_WHERE K_CURRENT K_OF name
  ;
opt_arguments: %empty
  | T_LPAREN arguments T_RPAREN
  ;
arguments: argument
  | arguments T_COMMA argument
  ;
argument: expression
  | T_STAR
  | identifier T_ARROW expression
  ;
expression: conjunction
  | expression K_OR conjunction
  ;
conjunction: negation
  | conjunction K_AND negation
  ;
negation: relation
  | K_NOT negation
  ;
relation: simple_expression
  | simple_expression relational_operator simple_expression
  | simple_expression relational_operator K_ANY T_LPAREN query_expression T_RPAREN
  | simple_expression relational_operator K_ALL T_LPAREN query_expression T_RPAREN
  | simple_expression relational_operator K_SOME T_LPAREN query_expression T_RPAREN
  | simple_expression relational_operator K_ANY T_LPAREN select_items T_RPAREN
  | simple_expression relational_operator K_ALL T_LPAREN select_items T_RPAREN
  | simple_expression relational_operator K_SOME T_LPAREN select_items T_RPAREN
  | simple_expression K_IS K_NULL
  | simple_expression K_IS K_NOT K_NULL
  | simple_expression K_LIKE simple_expression
  | simple_expression K_LIKE simple_expression K_ESCAPE simple_expression
  | simple_expression K_NOT K_LIKE simple_expression
  | simple_expression K_NOT K_LIKE simple_expression K_ESCAPE simple_expression
  | simple_expression K_BETWEEN simple_expression K_AND simple_expression
  | simple_expression K_NOT K_BETWEEN simple_expression K_AND simple_expression
  | simple_expression K_IN T_LPAREN expression T_RPAREN
  | simple_expression K_IN T_LPAREN select_items T_COMMA expression T_RPAREN
  | simple_expression K_IN T_LPAREN query_expression T_RPAREN
  | simple_expression K_IN simple_expression T_RANGE simple_expression
  | simple_expression K_IN identifier
  | simple_expression K_NOT K_IN identifier
  | simple_expression K_NOT K_IN T_LPAREN expression T_RPAREN
  | simple_expression K_NOT K_IN T_LPAREN select_items T_COMMA expression T_RPAREN
  | simple_expression K_NOT K_IN T_LPAREN query_expression T_RPAREN
  | simple_expression K_NOT K_IN simple_expression T_RANGE simple_expression
  | K_EXISTS T_LPAREN query_expression T_RPAREN
  ;
relational_operator: T_EQ
  | T_NE
  | T_LT
  | T_LE
  | T_GT
  | T_GE
  ;
simple_expression: term
  | simple_expression T_PLUS term
  | simple_expression T_MINUS term
  | simple_expression T_CONCAT term
  ;
term: factor
  | term T_STAR factor
  | term T_SLASH factor
  | term K_MOD factor
  ;
factor: primary
  | primary T_POWER primary
  | T_PLUS factor
  | T_MINUS factor
  | K_PRIOR factor
  ;
primary: T_INTEGER
  | T_REAL
  | T_STRING
  | K_NULL
  | T_BIND
  | name_expression
  | T_LPAREN expression T_RPAREN
  | T_LPAREN query_expression T_RPAREN
  | K_MOD T_LPAREN expression T_COMMA expression T_RPAREN
  | name_expression T_LPAREN K_DISTINCT expression T_RPAREN
  | name_expression T_LPAREN K_ALL expression T_RPAREN
  ;
name_expression: identifier
  | T_STRING T_DOT identifier
  | name_expression T_DOT identifier
  | name_expression T_LPAREN arguments T_RPAREN
  | name_expression T_LPAREN T_PLUS T_RPAREN
  | name_expression T_PERCENT identifier
  | name_expression T_AT identifier
  ;
