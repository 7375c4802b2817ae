-- Reading, changing and removing usage rows through the API roles, as PostgREST runs GET, PATCH
-- and DELETE on /rest/v1/translation_sessions: each in its request's role with its JWT claims.
-- Only reading one's own rows is allowed; every change goes through the account's removal.
begin;
create extension if not exists pgtap with schema extensions;
select plan(17);

\set alice '''a1a1a1a1-0000-4000-8000-00000000000a'''
\set bob '''b0b0b0b0-0000-4000-8000-00000000000b'''

insert into auth.users (id, email, aud, role)
values (:alice, 'alice@example.com', 'authenticated', 'authenticated'),
       (:bob, 'bob@example.com', 'authenticated', 'authenticated');

insert into public.translation_sessions
    (id, user_id, started_at, ended_at, duration_seconds, source_id, source_name, source_language, target_language)
values
    ('00000000-0000-4000-8000-0000000000a1', :alice, '2025-03-01T09:00:00.000Z', '2025-03-01T09:30:00.000Z', 1700.5,
        'mic', 'MICROPHONE', 'Auto', 'Russian'),
    ('00000000-0000-4000-8000-0000000000a2', :alice, '2025-03-02T09:00:00.000Z', '2025-03-02T09:10:00.000Z', 540.25,
        'system', 'SYSTEM AUDIO', 'English', 'German'),
    ('00000000-0000-4000-8000-0000000000b1', :bob, '2025-03-03T18:00:00.000Z', '2025-03-03T18:45:00.000Z', 2600,
        'app:4242', 'ТЕКСТОВЫЙ РЕДАКТОР', 'Russian', 'English');

create temp table before_requests as select * from public.translation_sessions;

-- ---- Reading ------------------------------------------------------------------------------------

set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select results_eq(
    $$select id::text from "public"."translation_sessions" order by started_at desc$$,
    $$values ('00000000-0000-4000-8000-0000000000a2'), ('00000000-0000-4000-8000-0000000000a1')$$,
    'a user reads her own rows, newest first');
select is_empty(
    $$select 1 from "public"."translation_sessions" where id = '00000000-0000-4000-8000-0000000000b1'$$,
    'and not another user''s, even by its id');

set local request.jwt.claims = '{"sub": "b0b0b0b0-0000-4000-8000-00000000000b", "role": "authenticated"}';
select results_eq(
    $$select id::text, source_name from "public"."translation_sessions"$$,
    $$values ('00000000-0000-4000-8000-0000000000b1', 'ТЕКСТОВЫЙ РЕДАКТОР')$$,
    'the other user reads only his');

set local request.jwt.claims = '{"role": "authenticated"}';
select is_empty($$select 1 from "public"."translation_sessions"$$, 'a token without a subject reads nothing');

set local role anon;
set local request.jwt.claims = '{"role": "anon"}';
select throws_ok($$select 1 from "public"."translation_sessions"$$, '42501',
    'permission denied for table translation_sessions', 'without a session nothing is read');

-- ---- Changing and removing ----------------------------------------------------------------------

-- Every change a request could ask for, refused for the signed-in owner, the other user and a
-- caller without a session alike: none of the API roles has the privilege.
create temp table changes (statement text, description text);
insert into changes values
    ($$update "public"."translation_sessions" set "duration_seconds" = 99999
       where "public"."translation_sessions"."id" = '00000000-0000-4000-8000-0000000000a1' returning 1$$,
     'changing a row (PATCH)'),
    ($$update "public"."translation_sessions" set "user_id" = 'b0b0b0b0-0000-4000-8000-00000000000b' returning 1$$,
     'moving rows to another account'),
    ($$delete from "public"."translation_sessions"
       where "public"."translation_sessions"."id" = '00000000-0000-4000-8000-0000000000a1' returning 1$$,
     'removing a row (DELETE)'),
    ($$delete from "public"."translation_sessions" returning 1$$, 'removing every row'),
    ($$truncate "public"."translation_sessions"$$, 'emptying the table');
grant select on changes to anon, authenticated;

set local role authenticated;
set local request.jwt.claims = '{"sub": "a1a1a1a1-0000-4000-8000-00000000000a", "role": "authenticated"}';
select throws_ok(statement, '42501', 'permission denied for table translation_sessions',
    description || ' is refused to the owner')
from changes;
set local role anon;
set local request.jwt.claims = '{"role": "anon"}';
select throws_ok(statement, '42501', 'permission denied for table translation_sessions',
    description || ' is refused without a session')
from changes;
reset role;

select set_eq('select * from public.translation_sessions', 'select * from before_requests',
    'every row is as it was');

-- ---- The account's removal ----------------------------------------------------------------------

delete from auth.users where id = :alice;
select results_eq(
    $$select id::text from public.translation_sessions$$,
    $$values ('00000000-0000-4000-8000-0000000000b1')$$,
    'removing an account removes its rows and only those');

select * from finish();
rollback;
