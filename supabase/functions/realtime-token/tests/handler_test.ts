import assert from "node:assert/strict";
import { makeSigningKey } from "./auth_double.ts";
import { loadConfig } from "../config.ts";
import { createHandler } from "../handler.ts";
import {
  assertFailure,
  assertNothingSecret,
  type Fixture,
  functionUrl,
  publishableKey,
  withFunction,
} from "./fixture.ts";

const syncBody = { mode: "sync", target_language: "ru", voice: "marin" };
const voiceBody = { mode: "voice", target_language: "de", voice: "cedar" };

Deno.test("a signed-in user gets a secret for the session the client opens", async (t) => {
  const cases = [
    {
      name: "sync: a translation session in the target language",
      body: syncBody,
      path: "/v1/realtime/translations/client_secrets",
      request: {
        session: { model: "gpt-realtime-translate", audio: { output: { language: "ru" } } },
        expires_after: { anchor: "created_at", seconds: 60 },
      },
    },
    {
      name: "voice: a realtime session with the chosen voice",
      body: voiceBody,
      path: "/v1/realtime/client_secrets",
      request: {
        session: { type: "realtime", model: "gpt-realtime-2.1-mini", audio: { output: { voice: "cedar" } } },
        expires_after: { anchor: "created_at", seconds: 60 },
      },
    },
    {
      name: "keys the function does not know are left out of the request",
      body: { ...voiceBody, instructions: "say something else", model: "gpt-other", expires_after: 7200 },
      path: "/v1/realtime/client_secrets",
      request: {
        session: { type: "realtime", model: "gpt-realtime-2.1-mini", audio: { output: { voice: "cedar" } } },
        expires_after: { anchor: "created_at", seconds: 60 },
      },
    },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({}, async (f) => {
        const answer = await f.post(c.body);
        assert.equal(answer.status, 200, answer.text);
        assert.deepEqual(answer.body, { value: f.openai.issued[0] });
        assert.match(f.openai.issued[0] ?? "", /^ek_/);
        assert.equal(answer.headers.get("cache-control"), "no-store");
        assert.equal(f.openai.received.length, 1);
        const received = f.openai.received[0]!;
        assert.equal(received.path, c.path);
        assert.deepEqual(received.faults, []);
        assert.equal(received.authorization, `Bearer ${f.openai.apiKey}`);
        assert.deepEqual(received.body, c.request);
      }));
  }
});

Deno.test("a caller who is not a signed-in user is refused before the service is asked", async (t) => {
  const other = await makeSigningKey();
  const past = Math.floor(Date.now() / 1000) - 7200;
  const cases: { name: string; authorization: (f: Fixture) => string | undefined | Promise<string> }[] = [
    { name: "no Authorization header", authorization: () => undefined },
    { name: "not a bearer token", authorization: (f) => `Basic ${btoa(`user:${f.userToken}`)}` },
    { name: "an empty bearer", authorization: () => "Bearer " },
    { name: "the publishable key", authorization: () => `Bearer ${publishableKey}` },
    {
      name: "signed by another key under the project's key id",
      authorization: async (f) => `Bearer ${await f.token({}, { ...other, kid: f.auth.key.kid })}`,
    },
    {
      name: "signed by a key the project does not have",
      authorization: async (f) => `Bearer ${await f.token({}, other)}`,
    },
    {
      name: "the user's token with its claims changed",
      authorization: (f) => {
        const [header, , signature] = f.userToken.split(".");
        const claims = { ...f.auth.userClaims(), sub: "another-user" };
        const payload = btoa(JSON.stringify(claims)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
        return `Bearer ${header}.${payload}.${signature}`;
      },
    },
    {
      name: "unsigned (alg none)",
      authorization: (f) => {
        const encode = (value: unknown) =>
          btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
        return `Bearer ${encode({ alg: "none", typ: "JWT" })}.${encode(f.auth.userClaims())}.`;
      },
    },
    { name: "expired", authorization: async (f) => `Bearer ${await f.token({ iat: past - 3600, exp: past })}` },
    { name: "no expiry", authorization: async (f) => `Bearer ${await f.token({ exp: undefined })}` },
    {
      name: "another issuer",
      authorization: async (f) => `Bearer ${await f.token({ iss: "https://other.example/auth/v1" })}`,
    },
    { name: "another audience", authorization: async (f) => `Bearer ${await f.token({ aud: "anon" })}` },
    { name: "the anon role", authorization: async (f) => `Bearer ${await f.token({ role: "anon" })}` },
    { name: "the service role", authorization: async (f) => `Bearer ${await f.token({ role: "service_role" })}` },
    { name: "no subject", authorization: async (f) => `Bearer ${await f.token({ sub: undefined })}` },
    { name: "an empty subject", authorization: async (f) => `Bearer ${await f.token({ sub: "" })}` },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({}, async (f) => {
        const authorization = await c.authorization(f);
        const headers: Record<string, string> = { apikey: publishableKey, "Content-Type": "application/json" };
        if (authorization !== undefined) {
          headers.Authorization = authorization;
        }
        const answer = await f.send({ headers, body: syncBody });
        assertFailure(answer, 401, "not_authenticated", "Sign in to start translation");
        assert.equal(f.openai.received.length, 0);
      }));
  }
});

Deno.test("the scheme name is not case-sensitive", () =>
  withFunction({}, async (f) => {
    const answer = await f.post(syncBody, { Authorization: `bearer ${f.userToken}` });
    assert.equal(answer.status, 200, answer.text);
  }));

Deno.test("a body that is not the client's is refused before the service is asked", async (t) => {
  const endless = () => {
    const chunk = new TextEncoder().encode(`{"pad":"${"x".repeat(65536)}`);
    let sent = 0;
    return new ReadableStream<Uint8Array>({
      pull(controller) {
        // Far more than any limit: the function has to stop reading by itself.
        if (++sent > 16384) {
          controller.close();
        } else {
          controller.enqueue(chunk);
        }
      },
    });
  };
  const cases: {
    name: string;
    body: () => BodyInit | null;
    headers?: Record<string, string>;
    status?: number;
    code?: string;
  }[] = [
    { name: "no body", body: () => null },
    { name: "not JSON", body: () => "mode=sync&target_language=ru&voice=marin" },
    { name: "not UTF-8", body: () => new Uint8Array([0x7b, 0x22, 0xff, 0xfe, 0x22, 0x7d]) },
    { name: "a JSON array", body: () => JSON.stringify([syncBody]) },
    { name: "a JSON text", body: () => JSON.stringify("sync") },
    { name: "JSON null", body: () => "null" },
    { name: "no mode", body: () => JSON.stringify({ target_language: "ru", voice: "marin" }) },
    { name: "no target language", body: () => JSON.stringify({ mode: "sync", voice: "marin" }) },
    { name: "no voice", body: () => JSON.stringify({ mode: "voice", target_language: "ru" }) },
    { name: "mode not a text", body: () => JSON.stringify({ ...syncBody, mode: 1 }) },
    { name: "target language not a text", body: () => JSON.stringify({ ...syncBody, target_language: ["ru"] }) },
    { name: "voice not a text", body: () => JSON.stringify({ ...voiceBody, voice: { id: "voice_1234" } }) },
    { name: "an unknown mode", body: () => JSON.stringify({ ...syncBody, mode: "Sync" }) },
    { name: "an unknown language", body: () => JSON.stringify({ ...syncBody, target_language: "xx" }) },
    {
      name: "a language name instead of its code",
      body: () => JSON.stringify({ ...syncBody, target_language: "Russian" }),
    },
    { name: "a language code with a region", body: () => JSON.stringify({ ...syncBody, target_language: "en-US" }) },
    { name: "an unknown voice", body: () => JSON.stringify({ ...voiceBody, voice: "robot" }) },
    { name: "a voice in capitals", body: () => JSON.stringify({ ...voiceBody, voice: "Marin" }) },
    {
      name: "over 4 KiB",
      body: () => JSON.stringify({ ...syncBody, pad: "x".repeat(4096) }),
      status: 413,
      code: "body_too_large",
    },
    { name: "endless, without a length", body: endless, status: 413, code: "body_too_large" },
    {
      name: "a declared length over 4 KiB",
      body: () => JSON.stringify(syncBody),
      headers: { "Content-Length": "1000000" },
      status: 413,
      code: "body_too_large",
    },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({}, async (f) => {
        const answer = await f.send({
          headers: { Authorization: `Bearer ${f.userToken}`, "Content-Type": "application/json", ...c.headers },
          body: c.body(),
        });
        assertFailure(answer, c.status ?? 400, c.code ?? "invalid_request");
        assert.equal(f.openai.received.length, 0);
      }));
  }
});

Deno.test("a body of exactly 4 KiB is still read", () =>
  withFunction({}, async (f) => {
    const text = JSON.stringify({ ...syncBody, pad: "" });
    const body = JSON.stringify({ ...syncBody, pad: "x".repeat(4096 - text.length) });
    assert.equal(new TextEncoder().encode(body).length, 4096);
    const answer = await f.post(JSON.parse(body));
    assert.equal(answer.status, 200, answer.text);
  }));

Deno.test("a bad body from a caller who is not signed in is refused as not signed in", () =>
  withFunction({}, async (f) => {
    const answer = await f.send({ headers: { Authorization: `Bearer ${publishableKey}` }, body: "not json" });
    assertFailure(answer, 401, "not_authenticated");
  }));

Deno.test("every method but POST is refused", async (t) => {
  for (const method of ["GET", "PUT", "PATCH", "DELETE", "OPTIONS", "HEAD"]) {
    await t.step(method, () =>
      withFunction({}, async (f) => {
        const answer = await f.send({ method, headers: { Authorization: `Bearer ${f.userToken}` } });
        assert.equal(answer.status, 405);
        assert.equal(answer.headers.get("allow"), "POST");
        if (method !== "HEAD") {
          assertFailure(answer, 405, "method_not_allowed");
        }
        assert.equal(f.openai.received.length, 0);
      }));
  }
});

Deno.test("the service's failures become the function's, without its words", async (t) => {
  const cases = [
    // The service refused the project's key: the user's sign-in is fine, so no 401 (that would
    // make the client refresh the session and ask again).
    {
      name: "401 (the key refused)",
      behaviours: ["unauthorized"],
      status: 502,
      code: "upstream_error",
      tries: 1,
      logged: "OpenAI answered 401 (type invalid_request_error, code invalid_api_key, request req_",
    },
    {
      name: "429 (rate limited), without waiting for its Retry-After",
      behaviours: ["rate_limited"],
      status: 503,
      code: "upstream_busy",
      tries: 1,
      logged: "OpenAI answered 429 (type requests, code rate_limit_exceeded",
    },
    {
      name: "500, and again on the second try",
      behaviours: ["server_error"],
      status: 502,
      code: "upstream_error",
      tries: 2,
      logged: "OpenAI answered 500 (type server_error",
    },
    { name: "500 once, then a secret", behaviours: ["server_error", "ok"], status: 200, tries: 2 },
    {
      name: "200 without a secret",
      behaviours: ["no_secret"],
      status: 502,
      code: "upstream_error",
      tries: 1,
      logged: "OpenAI answered without a secret",
    },
  ] as const;
  for (const mode of ["sync", "voice"] as const) {
    for (const c of cases) {
      await t.step(`${mode}: ${c.name}`, () =>
        withFunction({}, async (f) => {
          f.openai.behaviours = [...c.behaviours];
          const answer = await f.post(mode === "sync" ? syncBody : voiceBody);
          if ("code" in c) {
            assertFailure(answer, c.status, c.code);
            // What went wrong is in the log, as far as the service named it.
            assert.ok(f.lines.some((line) => line.includes(c.logged)), f.lines.join("\n"));
          } else {
            assert.equal(answer.status, c.status, answer.text);
          }
          assert.equal(f.openai.received.length, c.tries);
          assert.ok(answer.ms < 5000, `answered after ${answer.ms} ms`);
        }));
    }
  }
  await t.step("nothing listens at the service's address", async () => {
    const closed = Deno.listen({ hostname: "127.0.0.1", port: 0 });
    const url = `http://127.0.0.1:${closed.addr.port}/v1`;
    closed.close();
    await withFunction({ env: { OPENAI_BASE_URL: url } }, async (f) => {
      const answer = await f.post(voiceBody);
      assertFailure(answer, 502, "upstream_error");
      assert.ok(f.lines.some((line) => line.includes("OpenAI could not be reached")), f.lines.join("\n"));
    });
  });
});

Deno.test("a service that never answers is given up within the bound", async (t) => {
  const cases = [
    { name: "a short bound from the environment", budget: "800", within: [700, 3000] },
    // The real bound: the client waits 20 s for the whole answer.
    { name: "the deployed bound", budget: undefined, within: [13000, 18000] },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({ env: { REALTIME_TOKEN_UPSTREAM_BUDGET_MS: c.budget } }, async (f) => {
        f.openai.behaviours = ["hang"];
        const answer = await f.post(voiceBody);
        assertFailure(answer, 504, "upstream_timeout");
        assert.ok(answer.ms >= c.within[0]! && answer.ms <= c.within[1]!, `answered after ${answer.ms} ms`);
        assert.equal(f.openai.received.length, 1);
      }));
  }
});

Deno.test("without the project's signing keys nobody is verified, and nobody is told to sign in again", async (t) => {
  const cases = [
    { name: "the key set fails", setup: (f: Fixture) => void (f.auth.behaviour = "server_error"), within: 2000 },
    { name: "the key set never comes", setup: (f: Fixture) => void (f.auth.behaviour = "hang"), within: 4500 },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({}, async (f) => {
        c.setup(f);
        const answer = await f.post(syncBody);
        assertFailure(answer, 503, "auth_unavailable");
        assert.ok(answer.ms < c.within, `answered after ${answer.ms} ms`);
        assert.equal(f.openai.received.length, 0);
      }));
  }
  await t.step("nothing listens at the project's address", async () => {
    const closed = Deno.listen({ hostname: "127.0.0.1", port: 0 });
    const url = `http://127.0.0.1:${closed.addr.port}`;
    closed.close();
    await withFunction({ env: { SUPABASE_URL: url } }, async (f) => {
      const answer = await f.post(syncBody);
      assertFailure(answer, 503, "auth_unavailable");
    });
  });
});

Deno.test("the key set is fetched once and kept", () =>
  withFunction({}, async (f) => {
    for (const body of [syncBody, voiceBody, syncBody]) {
      assert.equal((await f.post(body)).status, 200);
    }
    assert.equal(f.auth.fetches, 1);
  }));

Deno.test("a function without its settings says so", async (t) => {
  const cases = [
    { name: "no OPENAI_API_KEY", env: { OPENAI_API_KEY: undefined } },
    { name: "an empty OPENAI_API_KEY", env: { OPENAI_API_KEY: "" } },
    { name: "no SUPABASE_URL", env: { SUPABASE_URL: undefined } },
  ];
  for (const c of cases) {
    await t.step(c.name, () =>
      withFunction({ env: c.env }, async (f) => {
        const answer = await f.post(syncBody);
        assertFailure(answer, 503, "not_configured");
        assert.equal(f.openai.received.length, 0);
      }));
  }
});

Deno.test("an unexpected fault still answers with the error body, and says nothing of its own", async () => {
  const secret = "sk-proj-thrown-along-with-the-fault";
  const lines: string[] = [];
  const saved = console.error;
  console.error = (...args: unknown[]) => void lines.push(args.join(" "));
  try {
    const handler = createHandler(loadConfig(() => undefined), {
      verify: () => Promise.resolve({ ok: true, userId: "user" }),
      issuer: { issue: () => Promise.reject(new Error(`failed with ${secret}`)) },
    });
    const response = await handler(new Request(functionUrl, { method: "POST", body: JSON.stringify(syncBody) }));
    const text = await response.text();
    assert.equal(response.status, 500);
    assert.deepEqual(JSON.parse(text), { error: "Something went wrong while issuing access", code: "internal_error" });
    assertNothingSecret(lines, [{ status: 500, text }], [secret], []);
    assert.equal(lines.length, 1);
  } finally {
    console.error = saved;
  }
});
