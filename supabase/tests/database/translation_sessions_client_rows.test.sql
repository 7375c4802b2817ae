-- The rows the desktop client really sends: the psql variable client_rows holds the body of its
-- usage upload, as the usage-rows program (tests/tools/usage-rows) captured it from the real
-- account manager; scripts/test-database.sh passes it with pg_prove --set. Stored with the
-- statement PostgREST runs, they must come back value for value. Without the variable (as under
-- `supabase test db`) the tests are skipped.
begin;
create extension if not exists pgtap with schema extensions;
select plan(7);

\if :{?client_rows}

create temp table client_body as select :'client_rows'::jsonb as body;

-- The accounts the body names exist, as after their sign-up.
insert into auth.users (id, email, aud, role)
select distinct (row ->> 'user_id')::uuid, 'client-' || (row ->> 'user_id') || '@example.com', 'authenticated',
    'authenticated'
from client_body, jsonb_array_elements(body) as row;

\ir helpers/postgrest_upload.psql

-- What PostgREST maps onto the columns: the keys of the body's rows, which must all be columns
-- (an unknown key is an error there) and must cover every column (all are required).
select is(
    (select array_agg(distinct key order by key) from client_body, jsonb_array_elements(body) as row,
         jsonb_object_keys(row) as key),
    (select array_agg(attname::text order by attname::text) from pg_attribute
     where attrelid = 'public.translation_sessions'::regclass and attnum > 0 and not attisdropped),
    'the client''s rows carry exactly the table''s columns');
select is_empty(
    $$select 1 from client_body, jsonb_array_elements(body) as row
      where jsonb_typeof(row -> 'duration_seconds') <> 'number'
         or not (row ->> 'started_at' ~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$')
         or not (row ->> 'ended_at' ~ '^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$')$$,
    'its durations are JSON numbers and its dates UTC with milliseconds and Z');

-- The request of the account the body belongs to.
select set_config('request.jwt.claims',
    jsonb_build_object('sub', body -> 0 ->> 'user_id', 'role', 'authenticated')::text, true) as claims
from client_body \gset
set local role authenticated;
select lives_ok(format('execute upload(%L)', :'client_rows'), 'the client''s upload is stored');
select lives_ok(format('execute upload(%L)', :'client_rows'), 'and the same upload again is accepted');
reset role;

-- Each stored row, written back the way the client writes it, is the row it sent.
select set_eq(
    $$select jsonb_build_object(
          'id', id, 'user_id', user_id,
          'started_at', to_char(started_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
          'ended_at', to_char(ended_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
          'duration_seconds', duration_seconds, 'source_id', source_id, 'source_name', source_name,
          'source_language', source_language, 'target_language', target_language)
      from public.translation_sessions$$,
    $$select row from client_body, jsonb_array_elements(body) as row$$,
    'every row comes back value for value: ids, dates to the millisecond, durations, names');
select is(
    (select count(*)::int from public.translation_sessions),
    (select jsonb_array_length(body) from client_body),
    'each row once, the repeated upload adding none');
select ok(
    (select bool_and((row ->> 'duration_seconds')::float8 = s.duration_seconds)
     from client_body, jsonb_array_elements(body) as row
     join public.translation_sessions s on s.id = (row ->> 'id')::uuid),
    'the fractional durations are stored to the last bit');

\else

select skip('no client rows: run scripts/test-database.sh with the usage-rows program to feed them in', 7);

\endif

select * from finish();
rollback;
