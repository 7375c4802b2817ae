/**
 * One function under test with its two stand-ins: the project's auth server and the realtime
 * service, both on 127.0.0.1, and the function configured from the environment as it is deployed.
 * Every console line and every answer it gives is kept, and at the end none may hold the service
 * key, a token the test signed, or (outside a success) a secret the service issued.
 */

import assert from "node:assert/strict";
import { loadConfig } from "../config.ts";
import { createHandler, type Handler } from "../handler.ts";
import { AuthDouble } from "./auth_double.ts";
import { OpenAIDouble } from "./openai_double.ts";

export const functionUrl = "http://127.0.0.1/functions/v1/realtime-token";
export const publishableKey = "sb_publishable_ZmFrZS1wdWJsaXNoYWJsZS1rZXktZm9yLXRlc3Rz";

export interface Answer {
  readonly status: number;
  readonly headers: Headers;
  readonly text: string;
  readonly body: unknown;
  readonly ms: number;
}

export interface Fixture {
  readonly auth: AuthDouble;
  readonly openai: OpenAIDouble;
  /** A signed-in user's access token. */
  readonly userToken: string;
  /** Signs a token as the auth double does (see AuthDouble.token) and keeps it to look for. */
  token(...args: Parameters<AuthDouble["token"]>): Promise<string>;
  /** Sends INIT to the function; a body given as an object goes as JSON. */
  send(init?: { method?: string; headers?: Record<string, string>; body?: BodyInit | object | null }): Promise<Answer>;
  /** A POST as the client makes it, with the user's token unless HEADERS say otherwise. */
  post(body: unknown, headers?: Record<string, string>): Promise<Answer>;
  readonly lines: string[];
}

export interface FixtureOptions {
  /** Changes to the function's environment; undefined removes a variable. */
  readonly env?: Record<string, string | undefined>;
}

function randomKey(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(36));
  return `sk-proj-${btoa(String.fromCharCode(...bytes)).replace(/[+/=]/g, "x")}`;
}

const consoleMethods = ["log", "info", "warn", "error", "debug", "trace"] as const;

export async function withFunction(options: FixtureOptions, run: (fixture: Fixture) => Promise<void>): Promise<void> {
  const apiKey = randomKey();
  const auth = await AuthDouble.start();
  const openai = new OpenAIDouble(apiKey);
  const lines: string[] = [];
  const answers: Answer[] = [];
  const tokens: string[] = [];
  const saved = consoleMethods.map((name) => [name, console[name]] as const);
  for (const name of consoleMethods) {
    console[name] = (...args: unknown[]) =>
      void lines.push(args.map((a) => typeof a === "string" ? a : Deno.inspect(a)).join(" "));
  }
  try {
    const env: Record<string, string | undefined> = {
      SUPABASE_URL: auth.url,
      OPENAI_API_KEY: apiKey,
      OPENAI_BASE_URL: openai.baseURL,
      ...options.env,
    };
    const handler: Handler = createHandler(loadConfig((name) => env[name]));
    const token = async (...args: Parameters<AuthDouble["token"]>) => {
      const signed = await auth.token(...args);
      tokens.push(signed);
      return signed;
    };
    const userToken = await token();
    const send: Fixture["send"] = async (init = {}) => {
      const body = init.body;
      const encoded =
        body === undefined || body === null || typeof body === "string" || body instanceof ReadableStream ||
          body instanceof Uint8Array
          ? body
          : JSON.stringify(body);
      const started = performance.now();
      const response = await handler(
        new Request(functionUrl, {
          method: init.method ?? "POST",
          headers: init.headers,
          body: encoded as BodyInit | null,
        }),
      );
      const text = await response.text();
      let parsed: unknown;
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = undefined;
      }
      const answer = {
        status: response.status,
        headers: response.headers,
        text,
        body: parsed,
        ms: performance.now() - started,
      };
      answers.push(answer);
      return answer;
    };
    const post = (body: unknown, headers: Record<string, string> = {}) =>
      send({
        body: body as object,
        headers: {
          apikey: publishableKey,
          Authorization: `Bearer ${userToken}`,
          "Content-Type": "application/json",
          ...headers,
        },
      });
    await run({ auth, openai, userToken, token, send, post, lines });

    assertNothingSecret(lines, answers, [apiKey, ...tokens], openai.issued);
  } finally {
    for (const [name, method] of saved) {
      console[name] = method as never;
    }
    await openai.close();
    await auth.close();
  }
}

/**
 * No line may hold one of SECRETS or ISSUED, and no answer one of SECRETS, nor of ISSUED unless it
 * is a success (which carries its own secret).
 */
export function assertNothingSecret(
  lines: readonly string[],
  answers: readonly { status: number; text: string }[],
  secrets: readonly string[],
  issued: readonly string[],
): void {
  const all = [...secrets, ...issued];
  // The failure shows where, with every secret blotted out.
  const blotted = (text: string) => all.reduce((t, secret) => t.replaceAll(secret, "<secret>"), text);
  for (const line of lines) {
    assert.ok(
      !all.some((secret) => line.includes(secret)),
      `a console line holds a key, token or secret: ${blotted(line)}`,
    );
  }
  for (const answer of answers) {
    const hidden = answer.status === 200 ? secrets : all;
    assert.ok(
      !hidden.some((secret) => answer.text.includes(secret)),
      `an answer holds a key, token or secret: ${blotted(answer.text)}`,
    );
  }
}

/** The failure body every refusal has: {"error": <text>, "code": <code>}. */
export function assertFailure(answer: Answer, status: number, code: string, message?: string): void {
  assert.equal(answer.status, status, `status of ${answer.text}`);
  const body = answer.body as Record<string, unknown>;
  assert.equal(typeof body?.error, "string");
  assert.notEqual(body.error, "");
  assert.equal(body.code, code);
  if (message !== undefined) {
    assert.equal(body.error, message);
  }
  assert.match(answer.headers.get("content-type") ?? "", /^application\/json/);
}
