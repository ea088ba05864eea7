-- The tables and the sequence that the database formatter writes into, in the owner's own
-- schema. Run through the call interface (dwyrfmt -tables), which maps the column types for
-- SQLite and PostgreSQL; each statement ends with a semicolon on its own line's end.
create sequence vur_collection_id;
create table vur_collection (
  collection_id number (4) primary key,
  collection_name varchar2 (255),
  start_time date,
  end_time date,
  scheduled_by varchar2 (8),
  units_per_second number);
create table vur_process (
  collection_id number (4) references vur_collection (collection_id) on delete cascade,
  epid number (9),
  username varchar2 (8),
  computer_name varchar2 (32),
  os_version varchar2 (32),
  nodename varchar2 (64),
  start_time date,
  start_time_nano number,
  end_time date,
  end_time_nano number);
create table vur_facility_registration (
  collection_id number (4) references vur_collection (collection_id) on delete cascade,
  epid number (9),
  registration_time date,
  registration_time_nano number,
  fac_regid varchar2 (256),
  vendor number,
  facility_number number,
  facility_version varchar2 (11));
create table vur_facility (
  vendor number,
  facility_number number,
  facility_name varchar2 (20),
  facility_version varchar2 (11),
  class_name varchar2 (20));
create table vur_item (
  vendor number,
  facility_number number,
  facility_version varchar2 (11),
  item_number number,
  item_name varchar2 (16),
  item_header varchar2 (16),
  width number,
  item_size number,
  item_char number);
create table vur_event (
  vendor number,
  facility_number number,
  facility_version varchar2 (11),
  event_number number,
  event_name varchar2 (16),
  event_header varchar2 (16),
  event_table_name varchar2 (30));
create table vur_event_item (
  vendor number,
  facility_number number,
  facility_version varchar2 (11),
  event_number number,
  eite_type number,
  item_number number,
  item_position number);
create table vur_format_mark (
  collection_id number (4) primary key references vur_collection (collection_id) on delete cascade,
  cdf_mark number,
  dat_mark number,
  complete number);
