/** Reading and checking the caller's body: {"mode", "target_language", "voice"}, all texts. */

import { type Failure, failures } from "./errors.ts";

export type Mode = "sync" | "voice";

/** The target-language codes the engine sends (its language-name table). */
export const targetLanguages: ReadonlySet<string> = new Set(
  ["ru", "en", "es", "de", "fr", "it", "pt", "zh", "ja", "ko", "uk", "tr", "ar", "hi"],
);

/** The realtime service's built-in voices. */
export const voices: ReadonlySet<string> = new Set([
  "alloy",
  "ash",
  "ballad",
  "coral",
  "echo",
  "sage",
  "shimmer",
  "verse",
  "marin",
  "cedar",
]);

/** The largest body accepted; the client's is under 100 bytes. */
export const maxBodyBytes = 4096;

export interface TokenRequest {
  readonly mode: Mode;
  readonly targetLanguage: string;
  readonly voice: string;
}

export type Parsed<T> = { ok: true; value: T } | { ok: false; failure: Failure };

/**
 * Reads at most `limit` bytes of the body. Content-Length is only a hint: a body that goes past
 * the limit while streaming is refused too, and the rest is not read.
 */
export async function readCapped(request: Request, limit: number = maxBodyBytes): Promise<Parsed<Uint8Array>> {
  const declared = request.headers.get("content-length");
  if (declared !== null && /^\d+$/.test(declared.trim()) && Number(declared.trim()) > limit) {
    await request.body?.cancel().catch(() => {});
    return { ok: false, failure: failures.bodyTooLarge };
  }
  if (request.body === null) {
    return { ok: true, value: new Uint8Array() };
  }
  const reader = request.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) {
      break;
    }
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => {});
      return { ok: false, failure: failures.bodyTooLarge };
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return { ok: true, value: bytes };
}

/**
 * Checks the decoded body. Keys other than the three are ignored: a newer client may send more,
 * and nothing but the three checked values goes on to the realtime service.
 */
export function parseTokenRequest(bytes: Uint8Array): Parsed<TokenRequest> {
  let body: unknown;
  try {
    body = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    return { ok: false, failure: failures.notJson };
  }
  if (typeof body !== "object" || body === null || Array.isArray(body)) {
    return { ok: false, failure: failures.notObject };
  }
  const fields = body as Record<string, unknown>;
  const { mode, target_language: targetLanguage, voice } = fields;
  if (mode !== "sync" && mode !== "voice") {
    return { ok: false, failure: failures.badMode };
  }
  if (typeof targetLanguage !== "string" || !targetLanguages.has(targetLanguage)) {
    return { ok: false, failure: failures.badTargetLanguage };
  }
  if (typeof voice !== "string" || !voices.has(voice)) {
    return { ok: false, failure: failures.badVoice };
  }
  return { ok: true, value: { mode, targetLanguage, voice } };
}
