/** The function's settings, all from the environment. */

export interface Config {
  /** The project's address; without it no caller can be verified. */
  readonly supabaseUrl?: string;
  /** The realtime service's key; without it no secret can be issued. */
  readonly openaiApiKey?: string;
  /** Another address for the realtime service (up to /v1), e.g. a local stand-in. */
  readonly openaiBaseUrl?: string;
  /** How long one fetch of the project's signing keys may take. */
  readonly keySetTimeoutMs: number;
  /** How long the realtime service may take for a secret, tries included. */
  readonly upstreamBudgetMs: number;
}

// The client gives up after 20 s: the keys (3 s) and the service (14 s) leave 3 s for the rest.
export const defaultKeySetTimeoutMs = 3000;
export const defaultUpstreamBudgetMs = 14000;

export type Env = (name: string) => string | undefined;

function text(env: Env, name: string): string | undefined {
  const value = env(name)?.trim();
  return value === undefined || value === "" ? undefined : value;
}

// A shorter bound for the tests, never a longer one.
function bound(env: Env, name: string, fallback: number): number {
  const value = text(env, name);
  if (value === undefined || !/^\d+$/.test(value)) {
    return fallback;
  }
  return Math.min(Math.max(Number(value), 1), fallback);
}

export function loadConfig(env: Env): Config {
  return {
    supabaseUrl: text(env, "SUPABASE_URL"),
    openaiApiKey: text(env, "OPENAI_API_KEY"),
    openaiBaseUrl: text(env, "OPENAI_BASE_URL"),
    keySetTimeoutMs: defaultKeySetTimeoutMs,
    upstreamBudgetMs: bound(env, "REALTIME_TOKEN_UPSTREAM_BUDGET_MS", defaultUpstreamBudgetMs),
  };
}
