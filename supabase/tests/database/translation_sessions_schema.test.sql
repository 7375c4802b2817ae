-- The usage table's shape, row security, policies and privileges: what the API roles are allowed
-- is fixed here, so that a later migration that widens it fails a test.
begin;
create extension if not exists pgtap with schema extensions;
select plan(32);

select has_table('public', 'translation_sessions', 'the usage table exists');
select columns_are('public', 'translation_sessions',
    array['id', 'user_id', 'started_at', 'ended_at', 'duration_seconds', 'source_id', 'source_name',
          'source_language', 'target_language'],
    'it has exactly the nine columns the client sends');

-- Each column takes its JSON value as the client writes it and may not be left out.
select col_type_is('public', 'translation_sessions', cases.name, cases.type, cases.name || ' is ' || cases.type)
from (values
    ('id', 'uuid'),
    ('user_id', 'uuid'),
    ('started_at', 'timestamp with time zone'),
    ('ended_at', 'timestamp with time zone'),
    ('duration_seconds', 'double precision'),
    ('source_id', 'text'),
    ('source_name', 'text'),
    ('source_language', 'text'),
    ('target_language', 'text')
) as cases(name, type);
select is(
    (select array_agg(attname::text order by attnum) from pg_attribute
     where attrelid = 'public.translation_sessions'::regclass and attnum > 0 and not attisdropped
       and not attnotnull),
    null, 'no column is nullable');
select is(
    (select array_agg(attname::text order by attnum) from pg_attribute
     where attrelid = 'public.translation_sessions'::regclass and attnum > 0 and not attisdropped and atthasdef),
    null, 'no column has a default: every value comes from the client');

select col_is_pk('public', 'translation_sessions', 'id', 'the record''s id is the key');
select fk_ok('public', 'translation_sessions', 'user_id', 'auth', 'users', 'id', 'each row belongs to an account');
select is(
    (select confdeltype from pg_constraint
     where conrelid = 'public.translation_sessions'::regclass and contype = 'f'),
    'c', 'removing the account removes its rows');
select is(
    (select pg_get_indexdef(indexrelid) from pg_index
     where indrelid = 'public.translation_sessions'::regclass and not indisprimary),
    'CREATE INDEX translation_sessions_user_started_idx ON public.translation_sessions '
        'USING btree (user_id, started_at DESC)',
    'an account''s history is indexed newest first');

-- Row security is on, and not merely for some: the owner (the migrations' role) is the only one
-- it does not bind, and no API role is the owner.
select ok((select relrowsecurity from pg_class where oid = 'public.translation_sessions'::regclass),
    'row level security is enabled');
select isnt_empty(
    $$select 1 from pg_roles r, pg_class c
      where c.oid = 'public.translation_sessions'::regclass and r.oid = c.relowner
        and r.rolname not in ('anon', 'authenticated', 'service_role', 'authenticator')$$,
    'the table is owned by no API role');

select policies_are('public', 'translation_sessions',
    array['translation_sessions: insert own rows', 'translation_sessions: read own rows'],
    'two policies, none for update or delete');
select policy_cmd_is('public', 'translation_sessions', 'translation_sessions: insert own rows', 'insert',
    'one policy is for inserting');
select policy_cmd_is('public', 'translation_sessions', 'translation_sessions: read own rows', 'select',
    'the other for reading');
select policy_roles_are('public', 'translation_sessions', cases.policy, array['authenticated'],
    cases.policy || ' applies to signed-in users only')
from (values ('translation_sessions: insert own rows'), ('translation_sessions: read own rows')) as cases(policy);
select is(
    (select array_agg(coalesce(pg_get_expr(polqual, polrelid), '') || '|' || coalesce(pg_get_expr(polwithcheck, polrelid), '')
                      order by polname)
     from pg_policy where polrelid = 'public.translation_sessions'::regclass),
    array['|(user_id = ( SELECT auth.uid() AS uid))', '(user_id = ( SELECT auth.uid() AS uid))|'],
    'both admit exactly the rows of the signed-in user');
select ok(
    (select bool_and(polpermissive) from pg_policy where polrelid = 'public.translation_sessions'::regclass),
    'both are permissive: no other policy widens them');

-- Privileges: without a session nothing; signed in, reading and inserting (INSERT ... ON
-- CONFLICT (id) needs SELECT on id besides INSERT); the secret key keeps the platform's default.
select table_privs_are('public', 'translation_sessions', 'anon', array[]::text[], 'anon has no privilege on it');
select table_privs_are('public', 'translation_sessions', 'authenticated', array['SELECT', 'INSERT'],
    'authenticated may only read and insert');
select is_empty(
    $$select privilege
      from unnest(array['SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE', 'REFERENCES', 'TRIGGER']) as privilege
      where not has_table_privilege('service_role', 'public.translation_sessions', privilege)$$,
    'service_role keeps all of them');
select is_empty(
    $$select 1 from information_schema.column_privileges
      where table_schema = 'public' and table_name = 'translation_sessions'
        and grantee in ('anon', 'authenticated', 'PUBLIC')
        and privilege_type not in ('SELECT', 'INSERT')$$,
    'no column privilege adds an update for the API roles');
select is_empty(
    $$select 1 from information_schema.role_table_grants
      where table_schema = 'public' and table_name = 'translation_sessions' and grantee = 'PUBLIC'$$,
    'nothing is granted to PUBLIC');

-- Seen from a request: row security applies to the API roles.
set local role authenticated;
select ok(row_security_active('public.translation_sessions'), 'row security is active for authenticated');
reset role;

select * from finish();
rollback;
