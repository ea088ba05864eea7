-- The tables of the drawing store in a database schema: module header rows and grants shared
-- with the other products, the drawing, colour, font and image item tables, the long-field
-- tables (TOSLFDESC holds the drawings of modules stored at graphics version 20006), the
-- string table, the module-id sequence and the sequence of new long-field ids. Run through the database call interface, which
-- takes these types and the sequence on SQLite and PostgreSQL alike.
create table TOOL_MODULE
  ( PRODUCT     varchar2(30) not null,
    MODTYPE     varchar2(30) not null,
    OWNER       varchar2(30) not null,
    MODNAME     varchar2(255) not null,
    MODID       number(10) not null,
    TCS_VER     number(10),
    NEXT_ITEMID number(10),
    CREATOR     varchar2(30),
    CREATE_DATE date,
    CREATE_VER  number(10),
    MODIFIER    varchar2(30),
    MOD_DATE    date,
    MOD_VER     number(10),
    COPYRIGHT   varchar2(255),
    REQ_ROLE    varchar2(30),
    HFK_VER     number(10),
    DE_VER      number(10),
    ROS_VER     number(10)
  );
create unique index ITOOL_MODULE on TOOL_MODULE(PRODUCT, OWNER, MODNAME, MODTYPE);
create table TOOL_ACCESS
  ( PRODUCT varchar2(30) not null,
    OWNER   varchar2(30) not null,
    MODID   number(10) not null,
    GRANTEE varchar2(30) not null
  );
create index ITOOL_ACCESS on TOOL_ACCESS(PRODUCT, OWNER, MODID);
create table VG_DRAWING
  ( OWNER  varchar2(30) not null,
    MODID  number(10) not null,
    ITEMID number(10) not null,
    LONGID number(10)
  );
create index IVG_DRAWING on VG_DRAWING(OWNER, MODID, ITEMID);
create table VG_COLOR
  ( OWNER       varchar2(30) not null,
    MODID       number(10) not null,
    ITEMID      number(10) not null,
    CELLID      number(10) not null,
    NAME_SET    number(5),
    NAME_LENGTH number(5),
    COLOR_NAME  raw(256),
    RED         number(5),
    GREEN       number(5),
    BLUE        number(5)
  );
create index IVG_COLOR on VG_COLOR(OWNER, MODID, ITEMID);
create table VG_FONT
  ( OWNER     varchar2(30) not null,
    MODID     number(10) not null,
    ITEMID    number(10) not null,
    FONTID    number(10) not null,
    COUNT     number(10),
    NAME_SET  number(5),
    NAME_LEN  number(5),
    NAME      raw(256),
    FONT_SIZE number(5),
    STYLE     number(5),
    WEIGHT    number(5),
    WIDTH     number(5),
    IMAGETEXT number(3),
    KERNING   number(3),
    CHAR_SET  number(5)
  );
create index IVG_FONT on VG_FONT(OWNER, MODID, ITEMID);
create table VG_IMAGE
  ( OWNER   varchar2(30) not null,
    MODID   number(10) not null,
    ITEMID  number(10) not null,
    IMAGEID number(10) not null,
    COUNT   number(10),
    LONGID  number(10)
  );
create index IVG_IMAGE on VG_IMAGE(OWNER, MODID, ITEMID);
create table ROSLFDESC
  ( owner    varchar(30),
    modid    decimal(10),
    id       decimal(10) not null,
    lpageid  decimal(10) not null,
    lflen    decimal(10),
    n        decimal(10),
    datalen  decimal(10) not null,
    data     long raw,
    constraint ROSLFDESC_pk primary key(id, lpageid)
  );
create index IROSLFDESC on ROSLFDESC(MODID, ID, LPAGEID);
create table TOSLFDESC
  ( owner    varchar(30),
    modid    decimal(10),
    id       decimal(10) not null,
    lpageid  decimal(10) not null,
    lflen    decimal(10),
    n        decimal(10),
    datalen  decimal(10) not null,
    data     long raw,
    constraint TOSLFDESC_pk primary key(id, lpageid)
  );
create index ITOSLFDESC on TOSLFDESC(MODID, ID, LPAGEID);
create table ROSSTRINGS
  ( owner     varchar(30) not null,
    modid     decimal(10) not null,
    groupid   decimal(10) not null,
    stringid  decimal(10) not null,
    lfid      decimal(10) not null,
    len       decimal(10) not null,
    cs        decimal(10) not null,
    str       long raw
  );
create sequence tool_modid maxvalue 2147483647;
create sequence ROSLFDESC_ID maxvalue 2147483647;
