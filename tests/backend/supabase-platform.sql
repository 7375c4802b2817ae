-- What a hosted Supabase database holds before a project's own migrations run, as far as this
-- project's tables, policies and grants rely on it: the API roles, a minimal auth schema with the
-- claim helpers, and the default privileges on schema public. Written from Supabase's documented
-- setup for the database test run (scripts/test-database.sh); the real platform brings far more.
-- Run once, as a superuser, on an empty database.

\set ON_ERROR_STOP on

-- The platform's own superuser (migrations run as postgres, which is a superuser here too).
create role supabase_admin superuser createdb createrole replication bypassrls;

-- The roles a request runs as. PostgREST logs in as authenticator and switches to the role named
-- by the caller's JWT: anon without a session, authenticated with one, service_role for the
-- secret key (which bypasses row level security).
create role anon nologin noinherit;
create role authenticated nologin noinherit;
create role service_role nologin noinherit bypassrls;
create role authenticator login noinherit;
grant anon, authenticated, service_role to authenticator;

-- Extensions live in their own schema, usable by the API roles.
create schema if not exists extensions;
grant usage on schema extensions to postgres, anon, authenticated, service_role;

-- The auth schema: the users table (only the columns anything here touches) and the helpers that
-- read the request's JWT claims, as Supabase defines them.
create schema auth authorization supabase_admin;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
    instance_id uuid,
    id uuid not null primary key,
    aud varchar(255),
    role varchar(255),
    email varchar(255),
    encrypted_password varchar(255),
    email_confirmed_at timestamptz,
    raw_app_meta_data jsonb,
    raw_user_meta_data jsonb,
    created_at timestamptz,
    updated_at timestamptz
);

create function auth.uid() returns uuid
    language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.jwt.claim.sub', true), ''),
        (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
    )::uuid
$$;

create function auth.role() returns text
    language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.jwt.claim.role', true), ''),
        (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
    )::text
$$;

create function auth.jwt() returns jsonb
    language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.jwt.claim', true), ''),
        nullif(current_setting('request.jwt.claims', true), '')
    )::jsonb
$$;

-- Schema public: the API roles may use it, and every table, function and sequence created in it
-- is granted to all of them unless a migration says otherwise. That is why each table's migration
-- revokes what its roles must not have.
grant usage on schema public to postgres, anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to postgres, anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to postgres, anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to postgres, anon, authenticated, service_role;

-- Sessions find pgTAP (installed into extensions by the tests) without qualifying its names.
alter role postgres set search_path = "$user", public, extensions;
alter role supabase_admin set search_path = "$user", public, extensions;
