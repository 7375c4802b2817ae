/** The function's request path: method, caller, body, then the realtime service. */

import { createVerifier, type Verifier } from "./auth.ts";
import type { Config } from "./config.ts";
import { failureResponse, failures, json } from "./errors.ts";
import { createOpenAIIssuer, type SecretIssuer } from "./openai.ts";
import { parseTokenRequest, readCapped } from "./request.ts";

export type Handler = (request: Request) => Promise<Response>;

export interface Parts {
  readonly verify?: Verifier;
  readonly issuer?: SecretIssuer;
}

/** Every line the function writes; none holds a token, a key or a secret. */
function note(line: string): void {
  console.error(`realtime-token: ${line}`);
}

export function createHandler(config: Config, parts: Parts = {}): Handler {
  const verify = parts.verify ??
    (config.supabaseUrl === undefined
      ? undefined
      : createVerifier({ supabaseUrl: config.supabaseUrl, keySetTimeoutMs: config.keySetTimeoutMs }));
  const issuer = parts.issuer ??
    (config.openaiApiKey === undefined ? undefined : createOpenAIIssuer({
      apiKey: config.openaiApiKey,
      baseURL: config.openaiBaseUrl,
      budgetMs: config.upstreamBudgetMs,
    }));

  return async (request) => {
    try {
      if (request.method !== "POST") {
        await request.body?.cancel().catch(() => {});
        return failureResponse(failures.methodNotAllowed, { Allow: "POST" });
      }
      if (verify === undefined) {
        note("SUPABASE_URL is not set");
        return failureResponse(failures.notConfigured);
      }
      const caller = await verify(request.headers.get("authorization"));
      if (!caller.ok) {
        await request.body?.cancel().catch(() => {});
        if (caller.reason === "unavailable") {
          note("the project's signing keys could not be fetched");
          return failureResponse(failures.authUnavailable);
        }
        return failureResponse(failures.notAuthenticated);
      }
      const bytes = await readCapped(request);
      if (!bytes.ok) {
        return failureResponse(bytes.failure);
      }
      const body = parseTokenRequest(bytes.value);
      if (!body.ok) {
        return failureResponse(body.failure);
      }
      if (issuer === undefined) {
        note("OPENAI_API_KEY is not set");
        return failureResponse(failures.notConfigured);
      }
      const issued = await issuer.issue(body.value);
      if (!issued.ok) {
        note(`no ${body.value.mode} secret for user ${caller.userId}: ${issued.detail}`);
        return failureResponse(issued.failure);
      }
      return json(200, { value: issued.secret });
    } catch (error) {
      note(`unexpected failure (${error instanceof Error ? error.name : typeof error})`);
      return failureResponse(failures.internal);
    }
  };
}
