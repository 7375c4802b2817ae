-- The usage upload as PostgREST runs it for
--   POST /rest/v1/translation_sessions?on_conflict=id
--   Prefer: resolution=ignore-duplicates,return=minimal
-- one transaction per request: the role and the JWT claims set locally, then the statement below
-- with the JSON body as its parameter. What was stored is checked afterwards as the superuser.
begin;
create extension if not exists pgtap with schema extensions;
select plan(30);

\set alice '''a1a1a1a1-0000-4000-8000-00000000000a'''
\set bob '''b0b0b0b0-0000-4000-8000-00000000000b'''

insert into auth.users (id, email, aud, role)
values (:alice, 'alice@example.com', 'authenticated', 'authenticated'),
       (:bob, 'bob@example.com', 'authenticated', 'authenticated');

-- PostgREST's statement for this request, as `upload(json)`.
\ir helpers/postgrest_upload.psql

-- One row as the client sends it, for @owner, with @changes laid over it.
create function pg_temp.session_row(id text, owner text, changes jsonb default '{}') returns jsonb
    language sql immutable
as $$
    select jsonb_build_object(
        'id', id, 'user_id', owner,
        'started_at', '2025-03-01T09:15:42.120Z', 'ended_at', '2025-03-01T09:47:03.985Z',
        'duration_seconds', 1831.625, 'source_id', 'mic', 'source_name', 'MICROPHONE',
        'source_language', 'Auto', 'target_language', 'Russian') || changes
$$;

-- The stored rows, as the superuser sees them, for comparing before and after.
create function pg_temp.stored(owner uuid) returns setof public.translation_sessions
    language sql stable
as $$
    select * from public.translation_sessions where user_id = owner order by id
$$;

-- ---- Alice uploads her history ------------------------------------------------------------------

set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000001', :alice),
        pg_temp.session_row('00000000-0000-4000-8000-000000000002', :alice,
            '{"source_id": "app:4242", "source_name": "", "duration_seconds": 0.1}'))),
    'a signed-in user uploads her own rows');
reset role;
select results_eq(
    $$select id::text, source_id, source_name, duration_seconds from pg_temp.stored('a1a1a1a1-0000-4000-8000-00000000000a')$$,
    $$values ('00000000-0000-4000-8000-000000000001', 'mic', 'MICROPHONE', 1831.625::float8),
             ('00000000-0000-4000-8000-000000000002', 'app:4242', '', 0.1::float8)$$,
    'both rows are stored as sent, an application without a name too');

create temp table alice_before as select * from pg_temp.stored(:alice);

-- The next upload repeats the history (one row changed on the way) and adds a session.
set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000003', :alice, '{"source_id": "system"}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000001', :alice, '{"duration_seconds": 5}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000002', :alice))),
    'an upload that repeats her stored rows succeeds');
reset role;
select set_eq(
    $$select * from pg_temp.stored('a1a1a1a1-0000-4000-8000-00000000000a')
      where id <> '00000000-0000-4000-8000-000000000003'$$,
    $$select * from alice_before$$,
    'her stored rows are kept as they were, not overwritten by the repeated ids');
select is((select source_id from public.translation_sessions where id = '00000000-0000-4000-8000-000000000003'),
    'system', 'the new row of that upload is stored');

-- A body that holds one new id twice stores it once, as first given.
set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000005', :alice, '{"target_language": "French"}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000005', :alice, '{"target_language": "Italian"}'))),
    'an upload holding one id twice succeeds');
reset role;
select results_eq(
    $$select target_language from public.translation_sessions where id = '00000000-0000-4000-8000-000000000005'$$,
    $$values ('French')$$,
    'and keeps the first of the two');
delete from public.translation_sessions where id = '00000000-0000-4000-8000-000000000005';

-- ---- Bob signs in on the same computer: the whole local history goes up again, as his -------------

set local role authenticated;
set local request.jwt.claims = '{"sub": "b0b0b0b0-0000-4000-8000-00000000000b", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000004', :bob, '{"target_language": "German"}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000003', :bob, '{"source_id": "system"}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000001', :bob),
        pg_temp.session_row('00000000-0000-4000-8000-000000000002', :bob))),
    'an upload repeating another account''s ids succeeds');
select is_empty(
    $$select 1 from public.translation_sessions where user_id <> 'b0b0b0b0-0000-4000-8000-00000000000b'$$,
    'and tells the new user nothing about the other account''s rows');
reset role;
select set_eq(
    $$select * from pg_temp.stored('a1a1a1a1-0000-4000-8000-00000000000a')$$,
    $$select * from alice_before
      union all select * from public.translation_sessions where id = '00000000-0000-4000-8000-000000000003'$$,
    'the first owner''s rows stay hers, unchanged');
select results_eq(
    $$select id::text, target_language from pg_temp.stored('b0b0b0b0-0000-4000-8000-00000000000b')$$,
    $$values ('00000000-0000-4000-8000-000000000004', 'German')$$,
    'the new user''s new row is stored, and only that one');

-- ---- What is refused -----------------------------------------------------------------------------

create temp table before_refusals as select * from public.translation_sessions;

set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select throws_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000010', :alice),
        pg_temp.session_row('00000000-0000-4000-8000-000000000011', :bob))),
    '42501', 'new row violates row-level security policy for table "translation_sessions"',
    'a row for another user is refused, and the whole body with it');
-- A session whose token names no user.
set local request.jwt.claims = '{"role": "authenticated"}';
select throws_ok(
    format('execute upload(%L)', jsonb_build_array(pg_temp.session_row('00000000-0000-4000-8000-000000000012', :alice))),
    '42501', 'new row violates row-level security policy for table "translation_sessions"',
    'a token without a subject uploads nothing');

set local role anon;
set local request.jwt.claims = '{"role": "anon"}';
select throws_ok(
    format('execute upload(%L)', jsonb_build_array(pg_temp.session_row('00000000-0000-4000-8000-000000000013', :alice))),
    '42501', 'permission denied for table translation_sessions',
    'without a session nothing is uploaded');

-- Rows no session can produce; each alone in its body, uploaded by its owner.
set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select throws_ok(
    format('execute upload(%L)',
        jsonb_build_array(pg_temp.session_row('00000000-0000-4000-8000-000000000020', :alice, cases.changes))),
    cases.code, cases.message, cases.description)
from (values
    ('{"ended_at": "2025-03-01T09:15:42.119Z"}'::jsonb, '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_ends_after_start"',
        'a session that ends before it starts is refused'),
    ('{"duration_seconds": -0.001}', '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_duration_finite"',
        'a negative duration is refused'),
    ('{"duration_seconds": "NaN"}', '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_duration_finite"',
        'a duration of NaN (sent as text) is refused'),
    ('{"duration_seconds": "Infinity"}', '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_duration_finite"',
        'an infinite duration is refused'),
    ('{"source_id": ""}', '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_source_id_present"',
        'an empty source id is refused'),
    ('{"started_at": "-infinity"}', '23514',
        'new row for relation "translation_sessions" violates check constraint "translation_sessions_dates_finite"',
        'an endless date is refused'),
    ('{"source_name": null}', '23502',
        'null value in column "source_name" of relation "translation_sessions" violates not-null constraint',
        'a missing source name is refused'),
    ('{"duration_seconds": "1.5 s"}', '22P02',
        'invalid input syntax for type double precision: "1.5 s"',
        'a duration that is no number is refused')
) as cases(changes, code, message, description);

reset role;
select set_eq('select * from public.translation_sessions', 'select * from before_refusals',
    'nothing of a refused body was stored');

-- What a session may legitimately be: no time at all, or active far less than its span.
set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)',
        jsonb_build_array(pg_temp.session_row(cases.id, :alice, cases.changes))),
    cases.description)
from (values
    ('00000000-0000-4000-8000-000000000030', '{"ended_at": "2025-03-01T09:15:42.120Z", "duration_seconds": 0}'::jsonb,
        'a session that ends as it starts, with no active time, is stored'),
    ('00000000-0000-4000-8000-000000000031', '{"duration_seconds": 3.25, "source_language": "", "target_language": ""}',
        'a short active time in a long span, and empty language names, are stored')
) as cases(id, changes, description);
reset role;
select is((select count(*)::int from public.translation_sessions where id in
        ('00000000-0000-4000-8000-000000000030', '00000000-0000-4000-8000-000000000031')), 2,
    'both of those rows are there');

-- ---- Dates and durations come back exactly as sent -----------------------------------------------

-- The server's own time zone plays no part: the dates carry theirs.
set local timezone = 'Asia/Kathmandu';
set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select lives_ok(
    format('execute upload(%L)', jsonb_build_array(
        pg_temp.session_row('00000000-0000-4000-8000-000000000040', :alice,
            '{"started_at": "2025-12-31T23:59:59.999Z", "ended_at": "2026-01-01T00:00:00.001Z",
              "duration_seconds": 0.002}'),
        pg_temp.session_row('00000000-0000-4000-8000-000000000041', :alice,
            '{"started_at": "2024-02-29T12:00:00.000Z", "ended_at": "2024-02-29T13:30:00.500Z",
              "duration_seconds": 5400.123456789}'))),
    'an upload over a new year and a leap day is stored');
reset role;
select results_eq(
    $$select to_char(started_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
             to_char(ended_at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
             duration_seconds
      from public.translation_sessions
      where id in ('00000000-0000-4000-8000-000000000040', '00000000-0000-4000-8000-000000000041')
      order by id$$,
    $$values ('2025-12-31T23:59:59.999Z', '2026-01-01T00:00:00.001Z', 0.002::float8),
             ('2024-02-29T12:00:00.000Z', '2024-02-29T13:30:00.500Z', 5400.123456789::float8)$$,
    'each date comes back to the millisecond in UTC, each duration to the last bit');
select is((select ended_at - started_at from public.translation_sessions
           where id = '00000000-0000-4000-8000-000000000040'), interval '0.002 seconds',
    'and the instants are the ones sent, not shifted by a zone');
select is((select to_jsonb(duration_seconds) from public.translation_sessions
           where id = '00000000-0000-4000-8000-000000000041'), '5400.123456789'::jsonb,
    'a duration read back through JSON is the number that was sent');

select * from finish();
rollback;
