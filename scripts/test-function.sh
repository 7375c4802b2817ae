#!/usr/bin/env bash
# Checks the format, lints, type-checks and tests the realtime-token edge function
# (supabase/functions/realtime-token) with the pinned Deno of tests/backend, from the packages
# scripts/install-deps.sh put in its cache (DENO_DIR, tests/backend/.deno unless set): nothing is
# downloaded. The tests start their stand-ins of the project's auth server and of the realtime
# service on 127.0.0.1.
# Extra arguments go to deno test, e.g. scripts/test-function.sh --filter body.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deno=$root/tests/backend/node_modules/.bin/deno
export DENO_DIR=${DENO_DIR:-$root/tests/backend/.deno}
export DENO_NO_UPDATE_CHECK=1 NO_COLOR=1
if [ ! -x "$deno" ]; then
  echo "test-function: no Deno at $deno (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
cd "$root/supabase/functions/realtime-token"
"$deno" fmt --check --config deno.json
"$deno" lint --config deno.json
"$deno" check --cached-only --frozen --config deno.json index.ts tests/
exec "$deno" test --cached-only --frozen --config deno.json --no-prompt \
  --allow-net=127.0.0.1 --allow-env --allow-read --allow-run tests/ "$@"
