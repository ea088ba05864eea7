/*


#ROS Script Version 2.2.5.0.0 - Production
Resource object store of the Quendal report tools.
*/

DESCRIBE  TOOL_MODULE
BEGIN
  VARCHAR   PRODUCT
  VARCHAR   MODTYPE
  VARCHAR   OWNER
  VARCHAR   MODNAME
  UB4       MODID
  UB4       TCS_VER
  UB4       NEXT_ITEMID
  VARCHAR   CREATOR
  ZQNDATE   CREATE_DATE
  UB4       CREATE_VER
  VARCHAR   MODIFIER
  ZQNDATE   MOD_DATE
  UB4       MOD_VER
  VARCHAR   COPYRIGHT
  VARCHAR   REQ_ROLE
  UB4       HFK_VER
  UB4       DE_VER
  UB4       ROS_VER
END

DESCRIBE  GUQ2_LAYOUT
BEGIN
  UB4       ITEMID
  UB4       SETTINGS
  SB2       ZOOMPOWER
  UB1       UNITS
  UB1       ORIENT
  SB4       UNITS_WID
  SB4       UNITS_HGT
  SB4       CHAR_WID
  SB4       CHAR_HGT
  SB4       BODY_WID
  SB4       BODY_HGT
  SB4       PAGE_WID
  SB4       PAGE_HGT
  SB4       PRINT_WID
  SB4       PRINT_HGT
  SB4       X_PANELS
  SB4       Y_PANELS
  UB2       HEADERS
  UB2       TRAILERS
  SB4       WINDOW_X
  SB4       WINDOW_Y
  SB4       WINDOW_WD
  SB4       WINDOW_HT
  UB2       RUN_FLAGS
  TEXT      TITLE
  TEXT      HINT
  TEXT      STATUS
  UB2       MAXHEADERS
  UB2       MAXTRAILERS
  UB2       MAXBODY_ACR
  UB2       MAXBODY_DWN
  UB1       INTERN_VER
  UB2       INTERN_VER2
  UB4       APPLSTATE
  UB4       UIFLAGS
  SB4       GRIDINTC
  SB4       GRIDSNPC
  UB1       HALIGN
  UB1       VALIGN
  SB4       RRECTCNR_WD
  SB4       RRECTCNR_HT
  SB4       SPACING
  UB1       JUSTIFIC
  UB1       ARROWSTYLE
  UB4       UITAG
  UB4       NEXTLISTID
  UB4       IDROLESLIST
  UB4       BIDI_DIR
END

DESCRIBE  GUQ2_DATA_MODEL
BEGIN
  UB4       ITEMID
  UB4       SETTINGS
  SB2       ZOOMPOWER
  SB4       WINDOW_X
  SB4       WINDOW_Y
  SB4       WINDOW_WD
  SB4       WINDOW_HT
  UB2       DFLT_TYPE
  UB4       UIFLAGS
  SB4       GRIDINTC
  SB4       GRIDSNPC
  UB1       HALIGN
  UB1       VALIGN
  SB4       DECURREF_ID
END

DESCRIBE  GUQ2_PARAM_FORM
BEGIN
  UB4       ITEMID
  UB4       SETTINGS
  SB2       ZOOMPOWER
  UB1       UNITS
  SB4       UNITS_WID
  SB4       UNITS_HGT
  SB4       FORM_WID
  SB4       FORM_HGT
  SB4       CHAR_WID
  SB4       CHAR_HGT
  SB4       WINDOW_X
  SB4       WINDOW_Y
  SB4       WINDOW_WD
  SB4       WINDOW_HT
  UB4       UIFLAGS
  SB4       GRIDINTC
  SB4       GRIDSNPC
  UB1       HALIGN
  UB1       VALIGN
  SB4       RRECTCNR_WD
  SB4       RRECTCNR_HT
  SB4       SPACING
  UB1       JUSTIFIC
  UB1       ARROWSTYLE
  UB4       UITAG
  UB2       PAGE_TOT
  TEXT      DFLT_TITLE
  TEXT      DFLT_HINT
  TEXT      DFLT_STATUS
END

DESCRIBE  GUQ2_DISPLAY_TAG
BEGIN
  UB4       ITEMID
  TEXT      CM_TEXT
  TEXT      CM_FILL
  TEXT      CM_BORD
  SB4       PENWID
  UB4       ADD_FLAGS
  UB2       TEXTPAT
  UB2       TEXTFORE
  UB2       TEXTBACK
  UB2       LINEPAT
  UB2       LINEFORE
  UB2       LINEBACK
  UB2       FILLPAT
  UB2       FILLFORE
  UB2       FILLBACK
  UB2       FONTFACE
  UB2       FONTSIZE
  UB2       FONTSTYLE
  UB2       FONTWEIGHT
  UB2       CHARSET
  UB2       CHARWIDTH
  UB2       BASELINE
  UB2       KERNING
  UB2       DASHSTYLE
  UB2       CAPSTYLE
  UB2       JOINSTYLE
END

DESCRIBE  GUQ2_ELEMENT
BEGIN
  UB4       ITEMID
  TEXT      ALIAS
  TEXT      EXPR
  TEXT      DESC_EXPR
  UB2       SEL_ORDER
  UB2       DATA_TYPE
  UB4       WIDTH
  SB2       SCALE
  SB2       PRECISION
  UB4       QUERYID
  UB2       ODATA_TYPE
  UB4       RELOPLST
END

DESCRIBE  GUQ2_GROUP
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       PTAG
  UB4       QUERY_ID
  UB4       PARENT_ID
  UB1       QLF_TYPE
  UB2       QLF_ARG
  UB4       QLF_COLUMN
  UB1       GLF_TYPE
  UB2       GLF_ARG
  UB4       GLF_COLUMN
  UB1       RLF_TYPE
  UB2       RLF_ARG
  UB4       RLF_COLUMN
  UB1       CROSS_PROD
  UB4       PRODUCT_ID
  UB4       NUM_POINTS
  BINARY    NUM_POINTS:POINTS
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       DFLT_DIR
END

DESCRIBE  GUQ2_COLUMN
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       GROUP_ID
  UB2       SOURCE
  UB4       SOURCE_ID
  UB4       COMPUTE_ID
  TEXT      PROD_ORDER
  UB4       RESET_ID
  TEXT      NULL_VALUE
  TEXT      INPUT_MASK
  UB1       OPERATOR
  UB1       DATA_TYPE
  UB1       FILE_TYPE
  UB4       WIDTH
  UB2       FLAGS
  SB2       PRECISION
  SB2       SCALE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  TEXT      DFLT_LBL
  UB4       DFLT_WID
  UB4       DEREF_ID
  UB2       ODATA_TYPE
  UB4       DFLT_HGT
  UB2       PARA_TYPE
  UB1       PLOV_RTYPE
  UB4       PLOV_SLISTID
  TEXT      PLOV_SELECT
  TEXT      PLOV_COL
  UB1       REFDTYPE
END

DESCRIBE  GUQ2_LINK
BEGIN
  UB4       ITEMID
  UB4       TAG
  UB2       DISP_ORDER
  UB4       PARENT_ID
  UB4       P_COLUMN
  UB4       CHILD_ID
  UB4       C_COLUMN
  UB1       CLAUSE
  UB1       OPERATOR
  UB4       NUM_POINTS
  BINARY    NUM_POINTS:POINTS
END

DESCRIBE  GUQ2_TEXT_SEGMENT
BEGIN
  UB4       ITEMID
  TEXT      SEG_TEXT
  UB2       SEG_ORDER
  UB4       TAG
END

DESCRIBE  GUQ2_ZB_DOCUMENT
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  TEXT      PRE_CODE
  TEXT      POST_CODE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       PAGE
  TEXT      ZB_DNAME
  TEXT      ZB_QNAME
  UB2       ZB_SLOC
  UB4       GROUP_ID
END

DESCRIBE  GUQ2_ZBD_COLUMN_MAP
BEGIN
  UB4       ITEMID
  UB4       GUQ_COLID
  UB2       ZB_COLTYPE
  TEXT      ZB_COLNAME
END

DESCRIBE  GUQ2_FRAME
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  TEXT      PRE_CODE
  TEXT      POST_CODE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       PAGE
  UB4       GROUP_ID
  UB4       CONTINUED
  UB2       DIRECTION
  SB2       MIN_WIDOWS
  SB2       MIN_ORPHAN
  SB2       MAX_LINES
  SB4       BETWEEN_X
  SB4       BETWEEN_Y
  SB4       RESERVED
  UB4       BIDI_DIR
END

DESCRIBE  GUQ2_MATRIX
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB2       PAGE
  UB4       DOWN_ID
  UB4       ACROSS_ID
  UB4       GROUP_ID
END

DESCRIBE  GUQ2_FIELD
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  TEXT      PRE_CODE
  TEXT      POST_CODE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       PAGE
  UB1       PGN_FLAGS
  UB2       PGN_START
  UB2       PGN_INCR
  UB4       PGN_RESET
  UB4       SOURCE_ID
  UB4       CONTINUED
  UB1       ALIGNMENT
  UB1       TEXT_WRAP
  SB2       MIN_WIDOWS
  SB2       MIN_ORPHAN
  SB2       MAX_LINES
  TEXT      MASK
  TEXT      NULL_VALUE
  SB4       SPACING
  UB4       BIDI_DIR
END

DESCRIBE  GUQ2_ANCHOR
BEGIN
  UB4       ITEMID
  UB4       TAG
  UB2       DISP_ORDER
  UB4       HEAD_ID
  UB1       HEAD_EDGE
  UB4       HEAD_PCT
  UB4       TAIL_ID
  UB1       TAIL_EDGE
  UB4       TAIL_PCT
  UB4       NUM_POINTS
  BINARY    NUM_POINTS:POINTS
  UB2       COLLAPSE
END

DESCRIBE  GUQ2_LAYOUT_GROUP
BEGIN
  UB4       ITEMID
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  UB4       NCHILDREN
END

DESCRIBE  GUQ2_BUTTON
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  TEXT      PRE_CODE
  TEXT      POST_CODE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       PAGE
  UB1       TYPE
  UB4       SOURCE
  TEXT      SRCFILE
  UB1       ICONIC
  TEXT      LOOKSTR
  UB4       BIDI_DIR
END

DESCRIBE  TOOL_COMMENT
BEGIN
  UB4       ITEMID
  UB4       OBJECT_ID
  TLONG     CMTLFID_T
END

DESCRIBE  TOOL_QUARRO
BEGIN
  UB4       ITEMID
  TEXT      NAME
  BLONG     QROLFID_EP
  UB4       OBJECT_ID
  UB1       TYPE
  TLONG     QROLFID_ST
END

DESCRIBE  GUQ2_QUERY
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  TLONG     QUERYLFID
  TEXT      NET_LOGON
  TEXT      EXT_QUERY
  TEXT      TEMP_TABLE
  UB1       TEMP_FLAGS
  UB1       EXEC_FREQ
  UB4       MAX_ROWS
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
END

DESCRIBE  GUQ2_BOILERPLATE
BEGIN
  UB4       ITEMID
  TEXT      NAME
  UB4       TAG
  UB2       DISP_ORDER
  UB4       FORMATFLAG
  TEXT      PRE_CODE
  TEXT      POST_CODE
  SB4       X
  SB4       Y
  SB4       WD
  SB4       HT
  UB2       PAGE
  UB1       TYPE
  UB4       NUM_POINTS
  BINARY    NUM_POINTS:POINTS
  UB2       GRAPH_TYPE
  BLONG     GRAPH_LFID
  SB4       GRAPH_LEN
  UB1       CLOSE
  SB2       MIN_WIDOWS
  SB2       MIN_ORPHAN
  SB2       MAX_LINES
  UB1       TEXT_WRAP
  UB1       ALIGNMENT
  UB1       ARCFILL
  UB1       ARROWSTYLE
  SB2       ROTANGLE
  SB4       SPACING
  TEXT      LINKEDFILE
  BLONG     POINTSLFID
  BLONG     OLE_LFID
  SB4       OLE_LEN
  UB4       BIDI_DIR
END

DESCRIBE  TOOL_ACCESS
BEGIN
  TEXT      GRANTEE
END

DESCRIBE  GUQ2_LISTS
BEGIN
  UB4       LISTID
  UB4       POSITION
  UB2       TYPE
  TEXT      CTYPE
END

DESCRIBE  TOOL_LIBRARY
BEGIN
  TEXT      LIBNAME
END

DESCRIBE  GUQ2_BODY_LOCATION
BEGIN
  SB4       START_X
  SB4       START_Y
  UB2       LOC_ORDER
END

DEFINE  TOOL_MODULE
BEGIN
   PRODUCT          = 7
     <<"Dolbrin">>
   MODTYPE          = 6
     <<"REPORT">>
   OWNER            = 0
     <<"">>
   MODNAME          = 5
     <<"hello">>
   MODID            = 0
   TCS_VER          = 16777217
   NEXT_ITEMID      = 160
   CREATOR          = 0
     <<"">>
   CREATE_DATE      = <<"2026.12.30 02:04:28">>
   CREATE_VER       = 50331648
   MODIFIER         = 5
     <<"SCOTT">>
   MOD_DATE         = <<"2027.01.02 19:03:56">>
   MOD_VER          = 50331648
   COPYRIGHT        = 0
     <<"">>
   REQ_ROLE         = 0
     <<"">>
   HFK_VER          = 0
   DE_VER           = 0
   ROS_VER          = 0
END

DEFINE  GUQ2_LAYOUT
BEGIN
   ITEMID           = 101
   SETTINGS         = 129681
   ZOOMPOWER        = 0
   UNITS            = 1
   ORIENT           = 5
   UNITS_WID        = 85000
   UNITS_HGT        = 110000
   CHAR_WID         = 80
   CHAR_HGT         = 66
   BODY_WID         = 61440
   BODY_HGT         = 81920
   PAGE_WID         = 69632
   PAGE_HGT         = 90112
   PRINT_WID        = 69632
   PRINT_HGT        = 90112
   X_PANELS         = 1
   Y_PANELS         = 1
   HEADERS          = 0
   TRAILERS         = 0
   WINDOW_X         = 0
   WINDOW_Y         = 0
   WINDOW_WD        = 640
   WINDOW_HT        = 611
   RUN_FLAGS        = 0
   TITLE            = NULLP
   HINT             = NULLP
   STATUS           = NULLP
   MAXHEADERS       = 10
   MAXTRAILERS      = 10
   MAXBODY_ACR      = 10
   MAXBODY_DWN      = 10
   INTERN_VER       = 115
   INTERN_VER2      = 0
   APPLSTATE        = 0
   UIFLAGS          = 0
   GRIDINTC         = 0
   GRIDSNPC         = 0
   HALIGN           = 0
   VALIGN           = 0
   RRECTCNR_WD      = 0
   RRECTCNR_HT      = 0
   SPACING          = 0
   JUSTIFIC         = 0
   ARROWSTYLE       = 0
   UITAG            = 0
   NEXTLISTID       = 2
   IDROLESLIST      = 1
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BODY_LOCATION
BEGIN
   START_X          = 0
   START_Y          = 0
   LOC_ORDER        = 0
END

DEFINE  GUQ2_DATA_MODEL
BEGIN
   ITEMID           = 100
   SETTINGS         = 0
   ZOOMPOWER        = 0
   WINDOW_X         = 0
   WINDOW_Y         = 0
   WINDOW_WD        = 0
   WINDOW_HT        = 0
   DFLT_TYPE        = 32773
   UIFLAGS          = 1
   GRIDINTC         = 0
   GRIDSNPC         = 0
   HALIGN           = 0
   VALIGN           = 0
   DECURREF_ID      = 0
END

DEFINE  GUQ2_PARAM_FORM
BEGIN
   ITEMID           = 102
   SETTINGS         = 129681
   ZOOMPOWER        = 0
   UNITS            = 1
   UNITS_WID        = 40000
   UNITS_HGT        = 40000
   FORM_WID         = 32768
   FORM_HGT         = 32768
   CHAR_WID         = 80
   CHAR_HGT         = 24
   WINDOW_X         = 0
   WINDOW_Y         = 0
   WINDOW_WD        = 0
   WINDOW_HT        = 0
   UIFLAGS          = 1
   GRIDINTC         = 0
   GRIDSNPC         = 0
   HALIGN           = 0
   VALIGN           = 0
   RRECTCNR_WD      = 0
   RRECTCNR_HT      = 0
   SPACING          = 0
   JUSTIFIC         = 0
   ARROWSTYLE       = 0
   UITAG            = 0
   PAGE_TOT         = 1
   DFLT_TITLE       = <<"Report Parameters">>
   DFLT_HINT        = <<"Enter the values of the report's parameters.">>
   DFLT_STATUS      = NULLP
END

DEFINE  GUQ2_DISPLAY_TAG
BEGIN
   ITEMID           = 144
   CM_TEXT          = <<"Plain">>
   CM_FILL          = <<"Plain">>
   CM_BORD          = NULLP
   PENWID           = 0
   ADD_FLAGS        = 0
   TEXTPAT          = 0
   TEXTFORE         = 0
   TEXTBACK         = 0
   LINEPAT          = 0
   LINEFORE         = 0
   LINEBACK         = 0
   FILLPAT          = 0
   FILLFORE         = 0
   FILLBACK         = 0
   FONTFACE         = 0
   FONTSIZE         = 0
   FONTSTYLE        = 0
   FONTWEIGHT       = 0
   CHARSET          = 0
   CHARWIDTH        = 0
   BASELINE         = 0
   KERNING          = 0
   DASHSTYLE        = 0
   CAPSTYLE         = 0
   JOINSTYLE        = 0
END

DEFINE  GUQ2_DISPLAY_TAG
BEGIN
   ITEMID           = 130
   CM_TEXT          = <<"Plain">>
   CM_FILL          = NULLP
   CM_BORD          = NULLP
   PENWID           = 0
   ADD_FLAGS        = 0
   TEXTPAT          = 0
   TEXTFORE         = 0
   TEXTBACK         = 0
   LINEPAT          = 0
   LINEFORE         = 0
   LINEBACK         = 0
   FILLPAT          = 0
   FILLFORE         = 0
   FILLBACK         = 0
   FONTFACE         = 0
   FONTSIZE         = 0
   FONTSTYLE        = 0
   FONTWEIGHT       = 0
   CHARSET          = 0
   CHARWIDTH        = 0
   BASELINE         = 0
   KERNING          = 0
   DASHSTYLE        = 0
   CAPSTYLE         = 0
   JOINSTYLE        = 0
END

DEFINE  GUQ2_DISPLAY_TAG
BEGIN
   ITEMID           = 159
   CM_TEXT          = NULLP
   CM_FILL          = NULLP
   CM_BORD          = <<"Liberation Sans">>
   PENWID           = 0
   ADD_FLAGS        = 0
   TEXTPAT          = 0
   TEXTFORE         = 0
   TEXTBACK         = 0
   LINEPAT          = 0
   LINEFORE         = 0
   LINEBACK         = 0
   FILLPAT          = 0
   FILLFORE         = 0
   FILLBACK         = 0
   FONTFACE         = 0
   FONTSIZE         = 800
   FONTSTYLE        = 0
   FONTWEIGHT       = 4
   CHARSET          = 31
   CHARWIDTH        = 5
   BASELINE         = 0
   KERNING          = 1
   DASHSTYLE        = 0
   CAPSTYLE         = 0
   JOINSTYLE        = 0
END

DEFINE  GUQ2_DISPLAY_TAG
BEGIN
   ITEMID           = 158
   CM_TEXT          = NULLP
   CM_FILL          = NULLP
   CM_BORD          = NULLP
   PENWID           = 113
   ADD_FLAGS        = 0
   TEXTPAT          = 0
   TEXTFORE         = 0
   TEXTBACK         = 0
   LINEPAT          = 1
   LINEFORE         = 0
   LINEBACK         = 1
   FILLPAT          = 1
   FILLFORE         = 1
   FILLBACK         = 0
   FONTFACE         = 0
   FONTSIZE         = 0
   FONTSTYLE        = 0
   FONTWEIGHT       = 0
   CHARSET          = 0
   CHARWIDTH        = 0
   BASELINE         = 0
   KERNING          = 0
   DASHSTYLE        = 0
   CAPSTYLE         = 0
   JOINSTYLE        = 32
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 104
   ALIAS            = NULLP
   EXPR             = <<"dept_id">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 1
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 103
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 105
   ALIAS            = NULLP
   EXPR             = <<"name">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 2
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 103
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 110
   ALIAS            = NULLP
   EXPR             = <<"dept_id">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 1
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 109
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 111
   ALIAS            = NULLP
   EXPR             = <<"job">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 2
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 109
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 112
   ALIAS            = NULLP
   EXPR             = <<"name">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 3
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 109
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 113
   ALIAS            = NULLP
   EXPR             = <<"salary">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 4
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 109
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 114
   ALIAS            = NULLP
   EXPR             = <<"bonus">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 5
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 109
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 106
   NAME             = <<"G_DEPT">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 103
   PARENT_ID        = 0
   QLF_TYPE         = 0
   QLF_ARG          = 0
   QLF_COLUMN       = 0
   GLF_TYPE         = 0
   GLF_ARG          = 0
   GLF_COLUMN       = 0
   RLF_TYPE         = 0
   RLF_ARG          = 0
   RLF_COLUMN       = 0
   CROSS_PROD       = 0
   PRODUCT_ID       = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_DIR         = 32769
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 115
   NAME             = <<"G_JOB">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 109
   PARENT_ID        = 0
   QLF_TYPE         = 0
   QLF_ARG          = 0
   QLF_COLUMN       = 0
   GLF_TYPE         = 0
   GLF_ARG          = 0
   GLF_COLUMN       = 0
   RLF_TYPE         = 0
   RLF_ARG          = 0
   RLF_COLUMN       = 0
   CROSS_PROD       = 0
   PRODUCT_ID       = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_DIR         = 32769
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 117
   NAME             = <<"G_EMP">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 109
   PARENT_ID        = 115
   QLF_TYPE         = 0
   QLF_ARG          = 0
   QLF_COLUMN       = 0
   GLF_TYPE         = 0
   GLF_ARG          = 0
   GLF_COLUMN       = 0
   RLF_TYPE         = 0
   RLF_ARG          = 0
   RLF_COLUMN       = 0
   CROSS_PROD       = 0
   PRODUCT_ID       = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_DIR         = 32769
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 93
   NAME             = <<"DECIMAL">>
   TAG              = 0
   DISP_ORDER       = 6
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 1
   FLAGS            = 128
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 94
   NAME             = <<"THOUSANDS">>
   TAG              = 0
   DISP_ORDER       = 5
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 1
   FLAGS            = 128
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 95
   NAME             = <<"CURRENCY">>
   TAG              = 0
   DISP_ORDER       = 4
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 1024
   FLAGS            = 128
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 96
   NAME             = <<"COPIES">>
   TAG              = 0
   DISP_ORDER       = 3
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = <<"1">>
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 0
   WIDTH            = 4
   FLAGS            = 128
   PRECISION        = 4
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 97
   NAME             = <<"DESFORMAT">>
   TAG              = 0
   DISP_ORDER       = 2
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = <<"dflt">>
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 1024
   FLAGS            = 128
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 98
   NAME             = <<"DESNAME">>
   TAG              = 0
   DISP_ORDER       = 1
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 1024
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 99
   NAME             = <<"DESTYPE">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 1
   SOURCE           = 2
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = <<"Screen">>
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 0
   WIDTH            = 80
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 107
   NAME             = <<"DEPT_ID">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 106
   SOURCE           = 0
   SOURCE_ID        = 104
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 108
   NAME             = <<"DEPT_NAME">>
   TAG              = 0
   DISP_ORDER       = 1
   GROUP_ID         = 106
   SOURCE           = 0
   SOURCE_ID        = 105
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 1
   WIDTH            = 14
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 116
   NAME             = <<"JOB">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 115
   SOURCE           = 0
   SOURCE_ID        = 111
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 1
   WIDTH            = 9
   FLAGS            = 1
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 118
   NAME             = <<"EMP_DEPT_ID">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 117
   SOURCE           = 0
   SOURCE_ID        = 110
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 119
   NAME             = <<"EMP_NAME">>
   TAG              = 0
   DISP_ORDER       = 1
   GROUP_ID         = 117
   SOURCE           = 0
   SOURCE_ID        = 112
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 0
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 120
   NAME             = <<"SALARY">>
   TAG              = 0
   DISP_ORDER       = 2
   GROUP_ID         = 117
   SOURCE           = 0
   SOURCE_ID        = 113
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 11
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 121
   NAME             = <<"BONUS">>
   TAG              = 0
   DISP_ORDER       = 3
   GROUP_ID         = 117
   SOURCE           = 0
   SOURCE_ID        = 114
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 0
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 12
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 122
   NAME             = <<"CF_PAY">>
   TAG              = 0
   DISP_ORDER       = 4
   GROUP_ID         = 117
   SOURCE           = 1
   SOURCE_ID        = 0
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 22
   FLAGS            = 16
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 13
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 124
   NAME             = <<"CS_JOB_PAY">>
   TAG              = 0
   DISP_ORDER       = 1
   GROUP_ID         = 115
   SOURCE           = 1
   SOURCE_ID        = 122
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 115
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 40
   FLAGS            = 32
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 125
   NAME             = <<"CS_DEPT_PAY">>
   TAG              = 0
   DISP_ORDER       = 2
   GROUP_ID         = 106
   SOURCE           = 1
   SOURCE_ID        = 122
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 106
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 40
   FLAGS            = 32
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 126
   NAME             = <<"CS_PAGE_PAY">>
   TAG              = 0
   DISP_ORDER       = 126
   GROUP_ID         = 1
   SOURCE           = 1
   SOURCE_ID        = 122
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 2
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 40
   FLAGS            = 32
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 127
   NAME             = <<"CS_REPORT_PAY">>
   TAG              = 0
   DISP_ORDER       = 127
   GROUP_ID         = 1
   SOURCE           = 1
   SOURCE_ID        = 122
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 1
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 40
   FLAGS            = 32
   PRECISION        = 0
   SCALE            = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = NULLP
   DFLT_WID         = 0
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 0
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_LINK
BEGIN
   ITEMID           = 128
   TAG              = 0
   DISP_ORDER       = 0
   PARENT_ID        = 106
   P_COLUMN         = 107
   CHILD_ID         = 117
   C_COLUMN         = 118
   CLAUSE           = 1
   OPERATOR         = 2
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 143
   SEG_TEXT         = <<"page">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 146
   SEG_TEXT         = <<"of">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 148
   SEG_TEXT         = <<"Employee pay by department and job">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 149
   SEG_TEXT         = <<"Employee">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 150
   SEG_TEXT         = <<"Salary">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 151
   SEG_TEXT         = <<"Bonus">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 152
   SEG_TEXT         = <<"Pay">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 153
   SEG_TEXT         = <<"page total">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 154
   SEG_TEXT         = <<"job total">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 155
   SEG_TEXT         = <<"department total">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 156
   SEG_TEXT         = <<"report total">>
   SEG_ORDER        = 0
   TAG              = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 157
   SEG_TEXT         = <<"Hello">>
   SEG_ORDER        = 0
   TAG              = 159
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 129
   NAME             = <<"R_DEPT">>
   TAG              = 130
   DISP_ORDER       = 129
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 0
   Y                = 4096
   WD               = 61440
   HT               = 16384
   PAGE             = 0
   GROUP_ID         = 106
   CONTINUED        = 0
   DIRECTION        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 132
   NAME             = <<"R_JOB">>
   TAG              = 130
   DISP_ORDER       = 132
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 1638
   Y                = 7372
   WD               = 58163
   HT               = 9830
   PAGE             = 0
   GROUP_ID         = 115
   CONTINUED        = 0
   DIRECTION        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 134
   NAME             = <<"R_EMP">>
   TAG              = 130
   DISP_ORDER       = 134
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 3276
   Y                = 10649
   WD               = 55705
   HT               = 2048
   PAGE             = 0
   GROUP_ID         = 117
   CONTINUED        = 0
   DIRECTION        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 131
   NAME             = <<"F_DEPT_NAME">>
   TAG              = 130
   DISP_ORDER       = 131
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 819
   Y                = 4915
   WD               = 16384
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 108
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 133
   NAME             = <<"F_JOB">>
   TAG              = 130
   DISP_ORDER       = 133
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 2457
   Y                = 8192
   WD               = 12288
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 116
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 135
   NAME             = <<"F_EMP_NAME">>
   TAG              = 130
   DISP_ORDER       = 135
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 4096
   Y                = 10813
   WD               = 12288
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 119
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 136
   NAME             = <<"F_SALARY">>
   TAG              = 130
   DISP_ORDER       = 136
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 17203
   Y                = 10813
   WD               = 9830
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 120
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 137
   NAME             = <<"F_BONUS">>
   TAG              = 130
   DISP_ORDER       = 137
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 27852
   Y                = 10813
   WD               = 9830
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 121
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 138
   NAME             = <<"F_PAY">>
   TAG              = 130
   DISP_ORDER       = 138
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 38502
   Y                = 10813
   WD               = 9830
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 122
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 139
   NAME             = <<"F_JOB_PAY">>
   TAG              = 130
   DISP_ORDER       = 139
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 31948
   Y                = 13926
   WD               = 14745
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 124
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,999,999,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 140
   NAME             = <<"F_DEPT_PAY">>
   TAG              = 130
   DISP_ORDER       = 140
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 31948
   Y                = 18022
   WD               = 14745
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 125
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,999,999,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 141
   NAME             = <<"F_REPORT_PAY">>
   TAG              = 130
   DISP_ORDER       = 141
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 31948
   Y                = 22118
   WD               = 14745
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 127
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,999,999,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 142
   NAME             = <<"F_PAGE_PAY">>
   TAG              = 130
   DISP_ORDER       = 142
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 31948
   Y                = 86835
   WD               = 14745
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 126
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = <<"9,999,999,990.00">>
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 145
   NAME             = <<"F_PAGE_NUMBER">>
   TAG              = 130
   DISP_ORDER       = 145
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 52428
   Y                = 86835
   WD               = 4096
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 10
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 147
   NAME             = <<"F_TOTAL_PAGES">>
   TAG              = 130
   DISP_ORDER       = 147
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 60620
   Y                = 86835
   WD               = 4096
   HT               = 1638
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 12
   CONTINUED        = 0
   ALIGNMENT        = 0
   TEXT_WRAP        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  TOOL_QUARRO
BEGIN
   ITEMID           = 123
   NAME             = <<"CF_PAYFORMULA">>
   QROLFID_EP       = (BLONG) NULLP
   OBJECT_ID        = 122
   TYPE             = 4
   QROLFID_ST       = (TLONG)
<<"function CF_PAYFormula return Number is
begin
  return :salary + nvl(:bonus, 0);
end;">>
END

DEFINE  GUQ2_QUERY
BEGIN
   ITEMID           = 103
   NAME             = <<"Q_DEPT">>
   TAG              = 0
   DISP_ORDER       = 0
   QUERYLFID        = (TLONG)
<<"select dept_id, name from dept order by dept_id">>
   NET_LOGON        = NULLP
   EXT_QUERY        = NULLP
   TEMP_TABLE       = NULLP
   TEMP_FLAGS       = 0
   EXEC_FREQ        = 0
   MAX_ROWS         = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
END

DEFINE  GUQ2_QUERY
BEGIN
   ITEMID           = 109
   NAME             = <<"Q_EMP">>
   TAG              = 0
   DISP_ORDER       = 0
   QUERYLFID        = (TLONG)
<<"select dept_id, job, name, salary, bonus from emp">>
   NET_LOGON        = NULLP
   EXT_QUERY        = NULLP
   TEMP_TABLE       = NULLP
   TEMP_FLAGS       = 0
   EXEC_FREQ        = 0
   MAX_ROWS         = 0
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 143
   NAME             = <<"B_PAGE">>
   TAG              = 144
   DISP_ORDER       = 143
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 47513
   Y                = 86835
   WD               = 4915
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 146
   NAME             = <<"B_OF">>
   TAG              = 144
   DISP_ORDER       = 146
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 57344
   Y                = 86835
   WD               = 3276
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 148
   NAME             = <<"B_TITLE">>
   TAG              = 144
   DISP_ORDER       = 148
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 4915
   Y                = 3276
   WD               = 29491
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 149
   NAME             = <<"B_EMPLOYEE">>
   TAG              = 144
   DISP_ORDER       = 149
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 8192
   Y                = 6553
   WD               = 7372
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 150
   NAME             = <<"B_SALARY">>
   TAG              = 144
   DISP_ORDER       = 150
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 22937
   Y                = 6553
   WD               = 5734
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 151
   NAME             = <<"B_BONUS">>
   TAG              = 144
   DISP_ORDER       = 151
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 34406
   Y                = 6553
   WD               = 4915
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 152
   NAME             = <<"B_PAY">>
   TAG              = 144
   DISP_ORDER       = 152
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 46694
   Y                = 6553
   WD               = 3276
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 153
   NAME             = <<"B_PAGE_PAY">>
   TAG              = 144
   DISP_ORDER       = 153
   FORMATFLAG       = 32768
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 22937
   Y                = 86835
   WD               = 9011
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 154
   NAME             = <<"B_JOB_PAY">>
   TAG              = 144
   DISP_ORDER       = 154
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 23756
   Y                = 13926
   WD               = 8192
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 155
   NAME             = <<"B_DEPT_PAY">>
   TAG              = 144
   DISP_ORDER       = 155
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 18022
   Y                = 18022
   WD               = 13926
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 156
   NAME             = <<"B_REPORT_PAY">>
   TAG              = 144
   DISP_ORDER       = 156
   FORMATFLAG       = 0
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 21299
   Y                = 22118
   WD               = 10649
   HT               = 1638
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 0
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = 0
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BOILERPLATE
BEGIN
   ITEMID           = 157
   NAME             = <<"B_1">>
   TAG              = 158
   DISP_ORDER       = 0
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 5803
   Y                = 32427
   WD               = 2133
   HT               = 1109
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 16
   POINTS           = (BINARY)
<<"
000016ab 00008300 000008ab 00000455 
">>
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 0
   MAX_LINES        = -1
   TEXT_WRAP        = 1
   ALIGNMENT        = 20
   ARCFILL          = 0
   ARROWSTYLE       = 0
   ROTANGLE         = 0
   SPACING          = -1
   LINKEDFILE       = NULLP
   POINTSLFID       = (BLONG) NULLP
   OLE_LFID         = (BLONG) NULLP
   OLE_LEN          = 0
   BIDI_DIR         = 0
END

