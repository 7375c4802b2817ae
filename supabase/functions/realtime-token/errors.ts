/**
 * The function's answers. Every failure is a JSON object {"error": <text>, "code": <text>}; the
 * texts are fixed here and never carry a token, a key, a client secret or an upstream message.
 */

export interface Failure {
  readonly status: number;
  readonly code: string;
  readonly message: string;
}

function failure(status: number, code: string, message: string): Failure {
  return { status, code, message };
}

export const failures = {
  // The client's own words for a start without a usable sign-in; a 401 makes it refresh its
  // session and ask once more.
  notAuthenticated: failure(401, "not_authenticated", "Sign in to start translation"),
  methodNotAllowed: failure(405, "method_not_allowed", "Only POST is accepted"),
  bodyTooLarge: failure(413, "body_too_large", "The request body is too large"),
  notJson: failure(400, "invalid_request", "The request body is not JSON"),
  notObject: failure(400, "invalid_request", "The request body must be a JSON object"),
  badMode: failure(400, "invalid_request", 'mode must be "sync" or "voice"'),
  badTargetLanguage: failure(400, "invalid_request", "target_language is not a supported language code"),
  badVoice: failure(400, "invalid_request", "voice is not a supported voice"),
  notConfigured: failure(503, "not_configured", "The translation service is not configured"),
  authUnavailable: failure(503, "auth_unavailable", "The sign-in could not be checked right now"),
  upstreamError: failure(502, "upstream_error", "The translation service could not issue access"),
  upstreamBusy: failure(503, "upstream_busy", "The translation service is busy; try again shortly"),
  upstreamTimeout: failure(504, "upstream_timeout", "The translation service did not answer in time"),
  internal: failure(500, "internal_error", "Something went wrong while issuing access"),
} as const;

// Nothing an answer holds may be kept by a cache on the way: the success carries a secret.
const baseHeaders = {
  "Content-Type": "application/json; charset=utf-8",
  "Cache-Control": "no-store",
};

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { ...baseHeaders, ...headers } });
}

export function failureResponse(f: Failure, headers: Record<string, string> = {}): Response {
  return json(f.status, { error: f.message, code: f.code }, headers);
}
