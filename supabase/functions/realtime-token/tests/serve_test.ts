// The function as `deno serve` runs it, over a real socket: what the program's end-to-end tests
// start in place of the edge runtime.

import assert from "node:assert/strict";
import { AuthDouble, makeSigningKey } from "./auth_double.ts";
import { assertNothingSecret, publishableKey } from "./fixture.ts";
import { OpenAIDouble } from "./openai_double.ts";

const functionDir = new URL("..", import.meta.url);

async function readAll(stream: ReadableStream<Uint8Array>, into: { text: string }, listening: (port: number) => void) {
  const decoder = new TextDecoder();
  for await (const chunk of stream) {
    into.text += decoder.decode(chunk, { stream: true });
    const port = /Listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(into.text)?.[1];
    if (port !== undefined) {
      listening(Number(port));
    }
  }
}

Deno.test("deno serve runs the function from its environment", async () => {
  const apiKey = `sk-proj-${crypto.randomUUID().replaceAll("-", "")}`;
  const auth = await AuthDouble.start();
  const openai = new OpenAIDouble(apiKey);
  const child = new Deno.Command(Deno.execPath(), {
    args: [
      "serve",
      "--cached-only",
      "--no-prompt",
      "--config",
      new URL("deno.json", functionDir).pathname,
      "--allow-net",
      "--allow-env",
      "--host",
      "127.0.0.1",
      "--port",
      "0",
      new URL("index.ts", functionDir).pathname,
    ],
    env: { SUPABASE_URL: auth.url, OPENAI_API_KEY: apiKey, OPENAI_BASE_URL: openai.baseURL, NO_COLOR: "1" },
    stdin: "null",
    stdout: "piped",
    stderr: "piped",
  }).spawn();
  const stdout = { text: "" };
  const stderr = { text: "" };
  let ready: (port: number) => void = () => {};
  const listening = new Promise<number>((resolve) => (ready = resolve));
  const reading = Promise.all([readAll(child.stdout, stdout, ready), readAll(child.stderr, stderr, ready)]);
  const answers: { status: number; text: string }[] = [];
  const tokens: string[] = [];
  try {
    const port = await Promise.race([
      listening,
      child.status.then((status) => Promise.reject(new Error(`deno serve ended (${status.code}): ${stderr.text}`))),
    ]);
    const post = async (token: string, body: unknown) => {
      tokens.push(token);
      const response = await fetch(`http://127.0.0.1:${port}/functions/v1/realtime-token`, {
        method: "POST",
        headers: { apikey: publishableKey, Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      const answer = { status: response.status, text: await response.text() };
      answers.push(answer);
      return answer;
    };

    const signedIn = await post(await auth.token(), { mode: "voice", target_language: "fr", voice: "marin" });
    assert.equal(signedIn.status, 200, signedIn.text);
    assert.deepEqual(JSON.parse(signedIn.text), { value: openai.issued[0] });
    assert.equal(openai.received[0]?.path, "/v1/realtime/client_secrets");

    const forged = await post(await auth.token({}, await makeSigningKey(auth.key.kid)), {
      mode: "sync",
      target_language: "fr",
      voice: "marin",
    });
    assert.equal(forged.status, 401);
    assert.deepEqual(JSON.parse(forged.text), { error: "Sign in to start translation", code: "not_authenticated" });

    openai.behaviours = ["unauthorized"];
    const refusedKey = await post(await auth.token(), { mode: "sync", target_language: "fr", voice: "marin" });
    assert.equal(refusedKey.status, 502);
  } finally {
    try {
      child.kill("SIGTERM");
    } catch {
      // Already ended.
    }
    await child.status;
    await reading;
    await openai.close();
    await auth.close();
  }
  // Nothing it wrote, from the start on, holds the key, a token or a secret.
  assertNothingSecret([stdout.text, stderr.text], answers, [apiKey, ...tokens], openai.issued);
  assert.match(stderr.text, /no sync secret for user .*OpenAI answered 401/);
});
