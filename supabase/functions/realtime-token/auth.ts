/**
 * Who is calling: the signed-in user whose access token is the Authorization bearer. The token is
 * a JWT signed with one of the project's asymmetric keys, checked against the project's JWKS.
 */

import { createRemoteJWKSet, errors, type FlattenedJWSInput, type JWSHeaderParameters, jwtVerify } from "jose";

export type Caller =
  | { ok: true; userId: string }
  // The token is missing, malformed, forged, expired or not a user's.
  | { ok: false; reason: "refused" }
  // The signing keys could not be had: nothing is known about the token.
  | { ok: false; reason: "unavailable" };

export interface VerifierOptions {
  /** The project's address, e.g. https://ref.supabase.co; the issuer is its /auth/v1. */
  readonly supabaseUrl: string;
  /** How long one fetch of the key set may take. */
  readonly keySetTimeoutMs: number;
}

export type Verifier = (authorization: string | null) => Promise<Caller>;

/** A fault on the way to the key set rather than in the token itself. */
class KeySetUnavailable extends Error {}

// Thrown by the key lookup for a token whose header names no key or algorithm of the set: the
// token is at fault, not the set.
const tokenFaults = [errors.JWKSNoMatchingKey, errors.JWKSMultipleMatchingKeys, errors.JOSENotSupported];

const bearer = /^Bearer +([A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+\.[A-Za-z0-9_\-]+) *$/i;

export function createVerifier(options: VerifierOptions): Verifier {
  const base = options.supabaseUrl.replace(/\/+$/, "");
  const issuer = `${base}/auth/v1`;
  // jose keeps the set for ten minutes and fetches it again at most every 30 s when a token
  // names a key it does not hold (a rotation).
  const keySet = createRemoteJWKSet(new URL(`${issuer}/.well-known/jwks.json`), {
    timeoutDuration: options.keySetTimeoutMs,
  });
  const key = async (header: JWSHeaderParameters, token: FlattenedJWSInput) => {
    try {
      return await keySet(header, token);
    } catch (error) {
      if (tokenFaults.some((fault) => error instanceof fault)) {
        throw error;
      }
      throw new KeySetUnavailable("the key set could not be fetched", { cause: error });
    }
  };

  return async (authorization) => {
    const token = authorization === null ? undefined : bearer.exec(authorization)?.[1];
    if (token === undefined) {
      return { ok: false, reason: "refused" };
    }
    try {
      const { payload } = await jwtVerify(token, key, {
        issuer,
        audience: "authenticated",
        algorithms: ["ES256", "RS256"],
        requiredClaims: ["sub", "exp"],
      });
      if (payload.role !== "authenticated" || typeof payload.sub !== "string" || payload.sub === "") {
        return { ok: false, reason: "refused" };
      }
      return { ok: true, userId: payload.sub };
    } catch (error) {
      if (error instanceof KeySetUnavailable) {
        return { ok: false, reason: "unavailable" };
      }
      return { ok: false, reason: "refused" };
    }
  };
}
