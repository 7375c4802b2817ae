-- Usage records: one row per finished translation session, uploaded by the desktop client with
--   POST /rest/v1/translation_sessions?on_conflict=id
--   Prefer: resolution=ignore-duplicates,return=minimal
-- which PostgREST runs as INSERT ... ON CONFLICT (id) DO NOTHING RETURNING 1.
--
-- The client keeps the history per computer, not per account, and uploads all of it after every
-- session and after every sign-in, under the id of whoever is signed in. So a body may repeat ids
-- already stored, the caller's own or another account's; both are skipped without an error and
-- the stored row stays as it was. DO NOTHING checks the existing row of a conflict against no
-- policy (only DO UPDATE does), so another account's row is skipped although the caller cannot
-- see it. Each new row, conflicting or not, is checked against the insert policy and, because
-- ON CONFLICT (id) reads the id column, against the select policy too: the caller needs SELECT
-- on id and a select policy that admits its own rows, or every upload fails.
--
-- The column types take the client's JSON as it is: "id" and "user_id" as UUID text, the dates
-- as ISO 8601 text with milliseconds and Z, "duration_seconds" as a JSON number with fraction.

create table public.translation_sessions (
    id uuid primary key,
    user_id uuid not null references auth.users (id) on delete cascade,
    started_at timestamptz not null,
    ended_at timestamptz not null,
    duration_seconds double precision not null,
    source_id text not null,
    source_name text not null,
    source_language text not null,
    target_language text not null,

    -- Only what no session can be. The duration counts active seconds, which may be far less
    -- than the span between the dates, so it is not tied to them. The source's name and both
    -- languages are free text (an application may have no name).
    constraint translation_sessions_dates_finite check (isfinite(started_at) and isfinite(ended_at)),
    -- A wall clock set back during a session could record an end before the start; the client
    -- sends such a row as ending at its start, since one refused row fails the whole upload.
    constraint translation_sessions_ends_after_start check (ended_at >= started_at),
    -- A text "NaN" or "Infinity" would pass json_to_recordset; NaN sorts above infinity in
    -- PostgreSQL, so the upper bound refuses both.
    constraint translation_sessions_duration_finite check (duration_seconds >= 0 and duration_seconds < 'Infinity'),
    constraint translation_sessions_source_id_present check (source_id <> '')
);

comment on table public.translation_sessions is
    'Finished translation sessions of each account, uploaded by the desktop client; insert-only for the account itself.';

-- The account's history, newest first.
create index translation_sessions_user_started_idx on public.translation_sessions (user_id, started_at desc);

alter table public.translation_sessions enable row level security;

-- Schema public grants everything on a new table to anon, authenticated and service_role. The
-- client needs to insert its rows (INSERT ... ON CONFLICT (id) also needs SELECT on the id
-- column, which the table-wide SELECT covers) and may read its own; it never changes or removes
-- a row, and without a session it may do nothing at all. service_role (the secret key, server
-- side only) keeps the platform's default and bypasses the policies.
revoke all on table public.translation_sessions from anon, authenticated;
grant select, insert on table public.translation_sessions to authenticated;

-- (select auth.uid()) is evaluated once per statement rather than once per row. The select policy
-- serves the upload as well as reading (see above).
create policy "translation_sessions: insert own rows"
    on public.translation_sessions
    for insert
    to authenticated
    with check (user_id = (select auth.uid()));

create policy "translation_sessions: read own rows"
    on public.translation_sessions
    for select
    to authenticated
    using (user_id = (select auth.uid()));
