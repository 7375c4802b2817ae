import assert from "node:assert/strict";
import { defaultUpstreamBudgetMs, loadConfig } from "../config.ts";

Deno.test("the service's time bound can be shortened from the environment, never lengthened", () => {
  const cases: [string | undefined, number][] = [
    [undefined, defaultUpstreamBudgetMs],
    ["", defaultUpstreamBudgetMs],
    ["800", 800],
    ["0", 1],
    [String(defaultUpstreamBudgetMs + 1), defaultUpstreamBudgetMs],
    ["600000", defaultUpstreamBudgetMs],
    ["-5", defaultUpstreamBudgetMs],
    ["1e3", defaultUpstreamBudgetMs],
  ];
  for (const [value, expected] of cases) {
    const config = loadConfig((name) => name === "REALTIME_TOKEN_UPSTREAM_BUDGET_MS" ? value : undefined);
    assert.equal(config.upstreamBudgetMs, expected, `for ${value}`);
  }
  // With the key set's bound and the rest of the work, the client's 20 s are enough.
  assert.ok(defaultUpstreamBudgetMs + loadConfig(() => undefined).keySetTimeoutMs <= 17000);
});

Deno.test("blank settings count as unset", () => {
  const config = loadConfig((name) => ({ SUPABASE_URL: "  ", OPENAI_API_KEY: "", OPENAI_BASE_URL: " " })[name]);
  assert.equal(config.supabaseUrl, undefined);
  assert.equal(config.openaiApiKey, undefined);
  assert.equal(config.openaiBaseUrl, undefined);
});
