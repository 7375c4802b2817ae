/**
 * A local stand-in for the realtime service's two client-secret endpoints, on 127.0.0.1. It checks
 * each request as the service's API reference describes it (POST, the bearer key, a JSON body of
 * a nested `session` and an optional `expires_after`), answers as the service does, and can be
 * told to refuse the key (401), be rate limited (429), fail (500), never answer, or answer
 * without a secret.
 */

import { Hangs } from "./hangs.ts";

export type Behaviour = "ok" | "unauthorized" | "rate_limited" | "server_error" | "hang" | "no_secret";

export interface Received {
  readonly path: string;
  readonly authorization: string | null;
  readonly contentType: string | null;
  readonly body: unknown;
  /** What the reference does not allow in this request; empty when it is well formed. */
  readonly faults: readonly string[];
}

const translationPath = "/v1/realtime/translations/client_secrets";
const realtimePath = "/v1/realtime/client_secrets";
const voices = new Set(["alloy", "ash", "ballad", "coral", "echo", "sage", "shimmer", "verse", "marin", "cedar"]);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function onlyKeys(faults: string[], where: string, value: Record<string, unknown>, allowed: string[]): void {
  for (const key of Object.keys(value)) {
    if (!allowed.includes(key)) {
      faults.push(`${where}.${key} is not a known parameter`);
    }
  }
}

function checkExpiresAfter(faults: string[], value: unknown): void {
  if (value === undefined) {
    return;
  }
  if (!isObject(value)) {
    faults.push("expires_after must be an object");
    return;
  }
  onlyKeys(faults, "expires_after", value, ["anchor", "seconds"]);
  if (value.anchor !== undefined && value.anchor !== "created_at") {
    faults.push("expires_after.anchor must be created_at");
  }
  const seconds = value.seconds;
  if (
    seconds !== undefined &&
    (typeof seconds !== "number" || !Number.isInteger(seconds) || seconds < 10 || seconds > 7200)
  ) {
    faults.push("expires_after.seconds must be an integer from 10 to 7200");
  }
}

// Checks a session's `audio` and the keys of its `output`, and gives the output when it is an
// object, for the checks of its values.
function audioOutput(
  faults: string[],
  session: Record<string, unknown>,
  outputKeys: string[],
): Record<string, unknown> | undefined {
  const audio = session.audio;
  if (audio === undefined) {
    return undefined;
  }
  if (!isObject(audio)) {
    faults.push("session.audio must be an object");
    return undefined;
  }
  onlyKeys(faults, "session.audio", audio, ["input", "output"]);
  const output = audio.output;
  if (output === undefined) {
    return undefined;
  }
  if (!isObject(output)) {
    faults.push("session.audio.output must be an object");
    return undefined;
  }
  onlyKeys(faults, "session.audio.output", output, outputKeys);
  return output;
}

function checkTranslationSession(faults: string[], session: unknown): void {
  if (!isObject(session)) {
    faults.push("session is required and must be an object");
    return;
  }
  onlyKeys(faults, "session", session, ["model", "audio"]);
  if (typeof session.model !== "string" || session.model === "") {
    faults.push("session.model is required");
  }
  const output = audioOutput(faults, session, ["language"]);
  if (output?.language !== undefined && typeof output.language !== "string") {
    faults.push("session.audio.output.language must be a string");
  }
}

function checkRealtimeSession(faults: string[], session: unknown): void {
  if (session === undefined) {
    return;
  }
  if (!isObject(session)) {
    faults.push("session must be an object");
    return;
  }
  if (session.type !== "realtime") {
    faults.push("session.type must be realtime");
  }
  // The session's parameters in the reference.
  const known =
    "type model audio include instructions max_output_tokens output_modalities prompt tool_choice tools tracing truncation";
  onlyKeys(faults, "session", session, known.split(" "));
  if (session.model !== undefined && typeof session.model !== "string") {
    faults.push("session.model must be a string");
  }
  const output = audioOutput(faults, session, ["format", "speed", "voice"]);
  if (output?.voice !== undefined && !(typeof output.voice === "string" && voices.has(output.voice))) {
    faults.push("session.audio.output.voice must be a built-in voice");
  }
}

function errorBody(message: string, type: string, code: string | null, param: string | null = null) {
  return { error: { message, type, param, code } };
}

function answer(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: {
      "Content-Type": "application/json",
      "x-request-id": `req_${crypto.randomUUID().slice(0, 8)}`,
      ...headers,
    },
  });
}

export class OpenAIDouble {
  readonly received: Received[] = [];
  /** Every secret handed out, to look for where it must not be. */
  readonly issued: string[] = [];
  /** What the next requests get, one each; the last one stays. */
  behaviours: Behaviour[] = ["ok"];

  private readonly server: Deno.HttpServer<Deno.NetAddr>;
  private readonly hangs = new Hangs();

  constructor(readonly apiKey: string) {
    this.server = Deno.serve(
      { hostname: "127.0.0.1", port: 0, onListen: () => {} },
      (request) => this.handle(request),
    );
  }

  get baseURL(): string {
    return `http://127.0.0.1:${this.server.addr.port}/v1`;
  }

  async close(): Promise<void> {
    this.hangs.releaseAll();
    await this.server.shutdown();
  }

  private nextBehaviour(): Behaviour {
    return (this.behaviours.length > 1 ? this.behaviours.shift() : this.behaviours[0]) ?? "ok";
  }

  private async handle(request: Request): Promise<Response> {
    const path = new URL(request.url).pathname;
    const faults: string[] = [];
    const text = await request.text();
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      faults.push("the body is not JSON");
    }
    if (request.method !== "POST") {
      faults.push(`${request.method} is not POST`);
    }
    if (!(request.headers.get("content-type") ?? "").startsWith("application/json")) {
      faults.push("the body is not declared as JSON");
    }
    if (path !== translationPath && path !== realtimePath) {
      this.received.push({
        path,
        authorization: request.headers.get("authorization"),
        contentType: null,
        body,
        faults,
      });
      return answer(404, errorBody(`Invalid URL (${request.method} ${path})`, "invalid_request_error", null));
    }
    if (isObject(body)) {
      onlyKeys(faults, "body", body, ["session", "expires_after"]);
      checkExpiresAfter(faults, body.expires_after);
      if (path === translationPath) {
        checkTranslationSession(faults, body.session);
      } else {
        checkRealtimeSession(faults, body.session);
      }
    } else if (body !== undefined) {
      faults.push("the body must be an object");
    }
    const authorization = request.headers.get("authorization");
    this.received.push({ path, authorization, contentType: request.headers.get("content-type"), body, faults });

    const behaviour = this.nextBehaviour();
    if (behaviour === "hang") {
      await this.hangs.hold(request.signal);
      return answer(500, errorBody("gone", "server_error", null));
    }
    const presented = authorization?.startsWith("Bearer ") ? authorization.slice(7) : "";
    if (behaviour === "unauthorized" || presented !== this.apiKey) {
      // The service's refusal repeats the key it was shown.
      return answer(
        401,
        errorBody(
          `Incorrect API key provided: ${presented}. You can find your API key at https://platform.openai.com/account/api-keys.`,
          "invalid_request_error",
          "invalid_api_key",
        ),
      );
    }
    if (faults.length > 0) {
      return answer(400, errorBody(faults.join("; "), "invalid_request_error", "invalid_value"));
    }
    if (behaviour === "rate_limited") {
      return answer(
        429,
        errorBody(`Rate limit reached for requests (key ${presented}).`, "requests", "rate_limit_exceeded"),
        { "retry-after": "20" },
      );
    }
    if (behaviour === "server_error") {
      return answer(
        500,
        errorBody(`The server had an error while processing your request (${presented}).`, "server_error", null),
      );
    }
    const success = this.success(path, body as Record<string, unknown>);
    if (behaviour === "no_secret") {
      return answer(200, { ...success, value: "" });
    }
    return answer(200, success);
  }

  private success(path: string, body: Record<string, unknown>) {
    const value = `ek_${crypto.randomUUID().replaceAll("-", "")}`;
    this.issued.push(value);
    const now = Math.floor(Date.now() / 1000);
    const expiresAfter = isObject(body.expires_after) ? body.expires_after : {};
    const expiresAt = now + (typeof expiresAfter.seconds === "number" ? expiresAfter.seconds : 600);
    const session = body.session as Record<string, unknown> | undefined;
    const audio = isObject(session?.audio) ? session.audio : {};
    const id = `sess_${crypto.randomUUID().replaceAll("-", "").slice(0, 16)}`;
    if (path === translationPath) {
      return {
        value,
        expires_at: expiresAt,
        session: {
          id,
          type: "translation",
          model: session?.model,
          audio: { input: { noise_reduction: null, transcription: null }, output: audio.output ?? {} },
          expires_at: now + 3600,
        },
      };
    }
    return {
      value,
      expires_at: expiresAt,
      session: {
        id,
        object: "realtime.session",
        type: "realtime",
        model: session?.model ?? "gpt-realtime",
        output_modalities: ["audio"],
        audio: {
          input: { format: { type: "audio/pcm", rate: 24000 } },
          output: {
            format: { type: "audio/pcm", rate: 24000 },
            voice: "alloy",
            speed: 1,
            ...(isObject(audio.output) ? audio.output : {}),
          },
        },
        expires_at: now + 3600,
      },
    };
  }
}
