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
   MODNAME          = 6
     <<"matrix">>
   MODID            = 0
   TCS_VER          = 16777217
   NEXT_ITEMID      = 145
   CREATOR          = 0
     <<"">>
   CREATE_DATE      = <<"2027.01.01 05:22:39">>
   CREATE_VER       = 50331648
   MODIFIER         = 0
     <<"">>
   MOD_DATE         = <<"2027.01.01 05:22:39">>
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
   WINDOW_WD        = 0
   WINDOW_HT        = 0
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
   NEXTLISTID       = 2
   IDROLESLIST      = 1
   BIDI_DIR         = 0
END

DEFINE  GUQ2_BODY_LOCATION
BEGIN
   START_X          = 0
   START_Y          = 4096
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
   ITEMID           = 117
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
   ITEMID           = 118
   CM_TEXT          = <<"Plain">>
   CM_FILL          = NULLP
   CM_BORD          = NULLP
   PENWID           = 0
   ADD_FLAGS        = 0
   TEXTPAT          = 0
   TEXTFORE         = 0
   TEXTBACK         = 0
   LINEPAT          = 1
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

DEFINE  GUQ2_ELEMENT
BEGIN
   ITEMID           = 108
   ALIAS            = NULLP
   EXPR             = <<"YR">>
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
   ITEMID           = 110
   ALIAS            = NULLP
   EXPR             = <<"DEPT">>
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
   ITEMID           = 112
   ALIAS            = NULLP
   EXPR             = <<"AMOUNT">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 3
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
   ITEMID           = 142
   ALIAS            = NULLP
   EXPR             = <<"REGION">>
   DESC_EXPR        = NULLP
   SEL_ORDER        = 4
   DATA_TYPE        = 0
   WIDTH            = 0
   SCALE            = 0
   PRECISION        = 0
   QUERYID          = 103
   ODATA_TYPE       = 0
   RELOPLST         = 0
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 140
   NAME             = <<"G_REGION">>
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
   ITEMID           = 104
   NAME             = <<"G_MATRIX">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 0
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
   CROSS_PROD       = 1
   PRODUCT_ID       = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_DIR         = 32784
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 105
   NAME             = <<"G_YEAR">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 103
   PARENT_ID        = 140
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
   PRODUCT_ID       = 104
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_DIR         = 32772
END

DEFINE  GUQ2_GROUP
BEGIN
   ITEMID           = 106
   NAME             = <<"G_DEPT">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 103
   PARENT_ID        = 105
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
   PRODUCT_ID       = 104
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
   ITEMID           = 107
   NAME             = <<"G_CELL">>
   TAG              = 0
   DISP_ORDER       = 0
   PTAG             = 0
   QUERY_ID         = 103
   PARENT_ID        = 106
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
   DFLT_DIR         = 1
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 141
   NAME             = <<"REGION">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 140
   SOURCE           = 0
   SOURCE_ID        = 142
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 4
   FLAGS            = 33
   PRECISION        = 7
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"Region">>
   DFLT_WID         = 60000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 109
   NAME             = <<"YR">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 105
   SOURCE           = 0
   SOURCE_ID        = 108
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 4
   FLAGS            = 33
   PRECISION        = 7
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"Year">>
   DFLT_WID         = 60000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 111
   NAME             = <<"DEPT">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 106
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
   WIDTH            = 4
   FLAGS            = 33
   PRECISION        = 7
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"Dept">>
   DFLT_WID         = 60000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 113
   NAME             = <<"AMOUNT">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 107
   SOURCE           = 0
   SOURCE_ID        = 112
   COMPUTE_ID       = 0
   PROD_ORDER       = NULLP
   RESET_ID         = 0
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 0
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 32
   PRECISION        = 7
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"Amount">>
   DFLT_WID         = 100000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 114
   NAME             = <<"CS_CELL">>
   TAG              = 0
   DISP_ORDER       = 0
   GROUP_ID         = 104
   SOURCE           = 1
   SOURCE_ID        = 113
   COMPUTE_ID       = 0
   PROD_ORDER       = <<"105 106">>
   RESET_ID         = 104
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 32
   PRECISION        = 9
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"Sum">>
   DFLT_WID         = 100000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_COLUMN
BEGIN
   ITEMID           = 115
   NAME             = <<"CS_DEPT">>
   TAG              = 0
   DISP_ORDER       = 1
   GROUP_ID         = 104
   SOURCE           = 1
   SOURCE_ID        = 113
   COMPUTE_ID       = 0
   PROD_ORDER       = <<"106">>
   RESET_ID         = 104
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 32
   PRECISION        = 9
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"">>
   DFLT_WID         = 100000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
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
   NAME             = <<"CS_YEAR">>
   TAG              = 0
   DISP_ORDER       = 2
   GROUP_ID         = 104
   SOURCE           = 1
   SOURCE_ID        = 113
   COMPUTE_ID       = 0
   PROD_ORDER       = <<"105">>
   RESET_ID         = 104
   NULL_VALUE       = NULLP
   INPUT_MASK       = NULLP
   OPERATOR         = 1
   DATA_TYPE        = 1
   FILE_TYPE        = 1
   WIDTH            = 10
   FLAGS            = 32
   PRECISION        = 9
   SCALE            = 2
   X                = 0
   Y                = 0
   WD               = 0
   HT               = 0
   DFLT_LBL         = <<"">>
   DFLT_WID         = 100000
   DEREF_ID         = 0
   ODATA_TYPE       = 0
   DFLT_HGT         = 10000
   PARA_TYPE        = 0
   PLOV_RTYPE       = 0
   PLOV_SLISTID     = 0
   PLOV_SELECT      = NULLP
   PLOV_COL         = NULLP
   REFDTYPE         = 0
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 128
   SEG_TEXT         = <<"Dept">>
   SEG_ORDER        = 0
   TAG              = 117
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 134
   SEG_TEXT         = <<"Year">>
   SEG_ORDER        = 0
   TAG              = 117
END

DEFINE  GUQ2_TEXT_SEGMENT
BEGIN
   ITEMID           = 136
   SEG_TEXT         = <<"Sum">>
   SEG_ORDER        = 0
   TAG              = 117
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 143
   NAME             = <<"R_REGION">>
   TAG              = 117
   DISP_ORDER       = 0
   FORMATFLAG       = 268435460
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 0
   Y                = 0
   WD               = 25800
   HT               = 12500
   PAGE             = 0
   GROUP_ID         = 140
   CONTINUED        = 0
   DIRECTION        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 119
   NAME             = <<"M_MATRIX_GRPFR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435471
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 409
   Y                = 341
   WD               = 24975
   HT               = 9894
   PAGE             = 0
   GROUP_ID         = 104
   CONTINUED        = 0
   DIRECTION        = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 125
   NAME             = <<"M_DEPT_HDR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 1024
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 818
   Y                = 3070
   WD               = 5732
   HT               = 2389
   PAGE             = 0
   GROUP_ID         = 106
   CONTINUED        = 0
   DIRECTION        = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 126
   NAME             = <<"R_DEPT">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435460
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 818
   Y                = 5800
   WD               = 24157
   HT               = 2047
   PAGE             = 0
   GROUP_ID         = 106
   CONTINUED        = 0
   DIRECTION        = 1
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 131
   NAME             = <<"M_YEAR_HDR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 1024
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 2456
   Y                = 682
   WD               = 4094
   HT               = 2047
   PAGE             = 0
   GROUP_ID         = 105
   CONTINUED        = 0
   DIRECTION        = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FRAME
BEGIN
   ITEMID           = 132
   NAME             = <<"R_YEAR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435457
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 6959
   Y                = 682
   WD               = 9008
   HT               = 9212
   PAGE             = 0
   GROUP_ID         = 105
   CONTINUED        = 0
   DIRECTION        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   BETWEEN_X        = 0
   BETWEEN_Y        = 0
   RESERVED         = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_MATRIX
BEGIN
   ITEMID           = 139
   NAME             = <<"X_MATRIX">>
   TAG              = 117
   DISP_ORDER       = 1
   PAGE             = 0
   DOWN_ID          = 126
   ACROSS_ID        = 132
   GROUP_ID         = 104
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 144
   NAME             = <<"F_REGION">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 818
   Y                = 10600
   WD               = 4914
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 141
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 121
   NAME             = <<"F_CS_CELL">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 7368
   Y                = 6141
   WD               = 8190
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 114
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 122
   NAME             = <<"F_CS_DEPT">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 16376
   Y                = 6141
   WD               = 8190
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 115
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 123
   NAME             = <<"F_CS_YEAR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 7368
   Y                = 8188
   WD               = 8190
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 116
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 127
   NAME             = <<"F_DEPT">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 536871936
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 1227
   Y                = 6141
   WD               = 4914
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 111
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_FIELD
BEGIN
   ITEMID           = 133
   NAME             = <<"F_YR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 9006
   Y                = 1023
   WD               = 4914
   HT               = 1365
   PAGE             = 0
   PGN_FLAGS        = 7
   PGN_START        = 1
   PGN_INCR         = 1
   PGN_RESET        = 1
   SOURCE_ID        = 109
   CONTINUED        = 0
   ALIGNMENT        = 36
   TEXT_WRAP        = 4
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   MASK             = NULLP
   NULL_VALUE       = NULLP
   SPACING          = 0
   BIDI_DIR         = 0
END

DEFINE  GUQ2_QUERY
BEGIN
   ITEMID           = 103
   NAME             = <<"Q_SALES">>
   TAG              = 0
   DISP_ORDER       = 0
   QUERYLFID        = (TLONG)
<<"select YR, DEPT, AMOUNT, REGION from sales order by region, item">>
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
   ITEMID           = 128
   NAME             = <<"B_DEPT">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 1227
   Y                = 3411
   WD               = 4914
   HT               = 1365
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   TEXT_WRAP        = 4
   ALIGNMENT        = 36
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
   ITEMID           = 134
   NAME             = <<"B_YR">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 2865
   Y                = 1023
   WD               = 3276
   HT               = 1365
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   TEXT_WRAP        = 4
   ALIGNMENT        = 4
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
   ITEMID           = 135
   NAME             = <<"B_DEPT1">>
   TAG              = 118
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 1227
   Y                = 5117
   WD               = 4914
   HT               = 0
   PAGE             = 0
   TYPE             = 2
   NUM_POINTS       = 16
   POINTS           = (BINARY)
<<"
000004cb 000013fd 000017fc 000013fd 
">>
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
   ITEMID           = 136
   NAME             = <<"B_CS_CELL">>
   TAG              = 117
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 7368
   Y                = 3411
   WD               = 8190
   HT               = 1365
   PAGE             = 0
   TYPE             = 0
   NUM_POINTS       = 0
   POINTS           = (BINARY) NULLP
   GRAPH_TYPE       = 0
   GRAPH_LFID       = (BLONG) NULLP
   GRAPH_LEN        = 0
   CLOSE            = 0
   MIN_WIDOWS       = 1
   MIN_ORPHAN       = 1
   MAX_LINES        = -1
   TEXT_WRAP        = 4
   ALIGNMENT        = 36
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
   ITEMID           = 137
   NAME             = <<"B_CS_CELL1">>
   TAG              = 118
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 7368
   Y                = 5117
   WD               = 8190
   HT               = 0
   PAGE             = 0
   TYPE             = 2
   NUM_POINTS       = 16
   POINTS           = (BINARY)
<<"
00001cc8 000013fd 00003cc5 000013fd 
">>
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
   ITEMID           = 138
   NAME             = <<"B_CS_YEAR">>
   TAG              = 118
   DISP_ORDER       = 1
   FORMATFLAG       = 268435456
   PRE_CODE         = NULLP
   POST_CODE        = NULLP
   X                = 7368
   Y                = 7847
   WD               = 8190
   HT               = 0
   PAGE             = 0
   TYPE             = 2
   NUM_POINTS       = 16
   POINTS           = (BINARY)
<<"
00001cc8 00001ea7 00003cc6 00001ea7 
">>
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

