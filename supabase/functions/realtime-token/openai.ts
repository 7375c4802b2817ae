/**
 * The realtime service's two client-secret calls: a translation session for sync mode, a realtime
 * (conversation) session for voice mode. Each secret opens one connection right after it is
 * issued, so it lives briefly.
 */

import OpenAI from "openai";
import type { ClientSecretCreateParams } from "openai/resources/realtime/client-secrets";
import type { ClientSecretCreateParams as TranslationSecretCreateParams } from "openai/resources/realtime/translations/client-secrets";
import { type Failure, failures } from "./errors.ts";
import type { TokenRequest } from "./request.ts";

/** The models the engine connects with: the translations path and the conversation path. */
export const syncModel = "gpt-realtime-translate";
export const voiceModel = "gpt-realtime-2.1-mini";

/**
 * A secret only has to open the connection the client makes at once; the session it opens goes
 * on after the secret has expired.
 */
export const secretLifetimeSeconds = 60;

/** Two tries at most: the second only after a server error or a failed connection, in time left. */
const maxAttempts = 2;
const retryDelayMs = 250;
const minRetryBudgetMs = 1000;

export type Issued = { ok: true; secret: string } | { ok: false; failure: Failure; detail: string };

export interface SecretIssuer {
  issue(request: TokenRequest): Promise<Issued>;
}

export interface IssuerOptions {
  readonly apiKey: string;
  /** The service's address up to /v1; the official one when unset. */
  readonly baseURL?: string;
  /** The whole time the calls may take, tries and pause included. */
  readonly budgetMs: number;
}

export type SessionCall =
  | { kind: "translation"; params: TranslationSecretCreateParams }
  | { kind: "realtime"; params: ClientSecretCreateParams };

const expiresAfter = { anchor: "created_at", seconds: secretLifetimeSeconds } as const;

export function sessionCall(request: TokenRequest): SessionCall {
  if (request.mode === "sync") {
    return {
      kind: "translation",
      params: {
        session: { model: syncModel, audio: { output: { language: request.targetLanguage } } },
        expires_after: expiresAfter,
      },
    };
  }
  return {
    kind: "realtime",
    params: {
      session: { type: "realtime", model: voiceModel, audio: { output: { voice: request.voice } } },
      expires_after: expiresAfter,
    },
  };
}

// Only names and identifiers from an upstream answer reach a log line, never its message: the
// message of a refused key repeats part of the key.
function safeWord(value: unknown): string {
  return typeof value === "string" && /^[A-Za-z0-9_.:\-]{1,100}$/.test(value) ? value : "-";
}

type AttemptOutcome = Issued & { retry?: boolean };

function classify(error: unknown): AttemptOutcome {
  if (error instanceof OpenAI.APIConnectionTimeoutError) {
    return { ok: false, failure: failures.upstreamTimeout, detail: "OpenAI did not answer in time" };
  }
  if (error instanceof OpenAI.APIUserAbortError) {
    return { ok: false, failure: failures.upstreamTimeout, detail: "OpenAI call abandoned" };
  }
  if (error instanceof OpenAI.APIConnectionError) {
    return { ok: false, failure: failures.upstreamError, detail: "OpenAI could not be reached", retry: true };
  }
  if (error instanceof OpenAI.APIError && typeof error.status === "number") {
    const detail = `OpenAI answered ${error.status} (type ${safeWord(error.type)}, code ${
      safeWord(error.code)
    }, request ${safeWord(error.requestID)})`;
    // The project's quota or rate, not the caller's: busy rather than Too Many Requests.
    if (error.status === 429) {
      return { ok: false, failure: failures.upstreamBusy, detail };
    }
    return { ok: false, failure: failures.upstreamError, detail, retry: error.status >= 500 };
  }
  return {
    ok: false,
    failure: failures.upstreamError,
    detail: `OpenAI call failed (${safeWord(error instanceof Error ? error.name : typeof error)})`,
  };
}

export function createOpenAIIssuer(options: IssuerOptions): SecretIssuer {
  const client = new OpenAI({
    apiKey: options.apiKey,
    baseURL: options.baseURL,
    // The tries are counted here, where each knows the time left.
    maxRetries: 0,
    timeout: options.budgetMs,
    // The library's own log could show bodies, and a body holds the secret.
    logLevel: "off",
  });

  const attempt = async (call: SessionCall, timeout: number): Promise<AttemptOutcome> => {
    const requestOptions = { timeout, maxRetries: 0 };
    try {
      const answer = call.kind === "translation"
        ? await client.realtime.translations.clientSecrets.create(call.params, requestOptions)
        : await client.realtime.clientSecrets.create(call.params, requestOptions);
      const secret: unknown = (answer as { value?: unknown }).value;
      if (typeof secret !== "string" || secret === "") {
        return { ok: false, failure: failures.upstreamError, detail: "OpenAI answered without a secret" };
      }
      return { ok: true, secret };
    } catch (error) {
      return classify(error);
    }
  };

  return {
    async issue(request) {
      const call = sessionCall(request);
      const deadline = Date.now() + options.budgetMs;
      let outcome: AttemptOutcome = { ok: false, failure: failures.internal, detail: "no attempt made" };
      for (let tries = 1; tries <= maxAttempts; tries++) {
        outcome = await attempt(call, Math.max(1, deadline - Date.now()));
        if (outcome.ok || !outcome.retry || tries === maxAttempts) {
          break;
        }
        if (deadline - Date.now() - retryDelayMs < minRetryBudgetMs) {
          break;
        }
        await new Promise((resolve) => setTimeout(resolve, retryDelayMs));
      }
      if (outcome.ok) {
        return { ok: true, secret: outcome.secret };
      }
      return { ok: false, failure: outcome.failure, detail: outcome.detail };
    },
  };
}
