-- The sample database of the items form: three products with a category, a stock flag (Y or N),
-- a size (S, M, L) and a colour (R, G, B), their pictures and documents empty; the categories
-- the form's list of values offers; and the application row of the form's menu module ITEMS
-- (found in the current folder or on MERROW45_PATH). Plain SQL that sqlite3 and psql both run.
begin;
create table categories (code varchar(10) primary key, title varchar(30) not null);
create table products (product_id integer primary key, name varchar(30) not null, category varchar(10),
  in_stock char(1), size_code char(1), colour char(1), picture bytea, doc bytea, description varchar(60));
insert into categories values ('GARDEN', 'Garden and yard');
insert into categories values ('KITCHEN', 'Kitchen ware');
insert into categories values ('TOOLS', 'Hand tools');
insert into products values (1, 'Spade', 'GARDEN', 'Y', 'L', 'G', null, null, 'A steel spade with an ash shaft');
insert into products values (2, 'Whisk', 'KITCHEN', 'N', 'S', 'R', null, null, 'A balloon whisk');
insert into products values (3, 'Hammer', 'TOOLS', 'Y', 'M', 'B', null, null, 'A claw hammer');
create table BVN45_OBJECT (NAME varchar(30), OBJECTTYPE integer, MODID integer, SCOPE2 integer,
  TEXTDATA1 varchar(255), TEXTDATA2 varchar(255), TEXTDATA3 varchar(255), TEXTDATA4 varchar(255));
create table BVN45_ENABLED_ROLES (ROLE varchar(30), FLAG integer);
insert into BVN45_OBJECT values ('ITEMS', 17, 1, null, '1=1428 = 5|Items1=1434 = 9|items.mmx', null, null, null);
commit;
