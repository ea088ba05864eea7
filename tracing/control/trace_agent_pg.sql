-- The trace agent of a PostgreSQL database, which collection control calls for every session
-- it switches: it records each request (who asked, which session, on or off, the collection
-- and the database facility's definition file) and does nothing else. Run it as the owner of
-- the database; then grant the trace-server account EXECUTE and pg_read_all_stats.
CREATE SCHEMA IF NOT EXISTS dbms_quendal_trace_agent;

CREATE TABLE IF NOT EXISTS dbms_quendal_trace_agent.requests (
    requested_at timestamp NOT NULL DEFAULT localtimestamp,
    requested_by name NOT NULL DEFAULT session_user,
    sid integer NOT NULL,
    serial integer NOT NULL,
    tracing boolean NOT NULL,
    collection varchar(256) NOT NULL,
    facility_file varchar(256) NOT NULL
);

CREATE OR REPLACE PROCEDURE dbms_quendal_trace_agent.set_quendal_trace_in_session(
    p_sid integer, p_serial integer, p_on integer, p_collection varchar, p_facility_file varchar)
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$
    INSERT INTO dbms_quendal_trace_agent.requests (sid, serial, tracing, collection, facility_file)
    VALUES (p_sid, p_serial, p_on <> 0, p_collection, coalesce(p_facility_file, ''));
$$;

REVOKE ALL ON PROCEDURE dbms_quendal_trace_agent.set_quendal_trace_in_session(integer, integer, integer, varchar, varchar)
    FROM PUBLIC;
