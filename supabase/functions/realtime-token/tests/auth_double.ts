/**
 * A local stand-in for the project's auth server as far as the function sees it: the JWKS at
 * /auth/v1/.well-known/jwks.json on 127.0.0.1, and access tokens signed with its ES256 key the way
 * the auth server signs them. It can be told to fail (500) or never answer.
 */

import { exportJWK, generateKeyPair, type JWTPayload, SignJWT } from "jose";
import { Hangs } from "./hangs.ts";

export type KeySetBehaviour = "ok" | "server_error" | "hang";

export interface SigningKey {
  readonly kid: string;
  readonly privateKey: CryptoKey;
  readonly publicJwk: Record<string, unknown>;
}

export async function makeSigningKey(kid: string = crypto.randomUUID()): Promise<SigningKey> {
  const { privateKey, publicKey } = await generateKeyPair("ES256", { extractable: true });
  const jwk = await exportJWK(publicKey);
  return { kid, privateKey, publicJwk: { ...jwk, kid, alg: "ES256", use: "sig", key_ops: ["verify"] } };
}

export class AuthDouble {
  behaviour: KeySetBehaviour = "ok";
  fetches = 0;

  private readonly server: Deno.HttpServer<Deno.NetAddr>;
  private readonly hangs = new Hangs();

  private constructor(readonly key: SigningKey) {
    this.server = Deno.serve({ hostname: "127.0.0.1", port: 0, onListen: () => {} }, (request) => this.handle(request));
  }

  static async start(): Promise<AuthDouble> {
    return new AuthDouble(await makeSigningKey());
  }

  /** The project's address, as SUPABASE_URL holds it. */
  get url(): string {
    return `http://127.0.0.1:${this.server.addr.port}`;
  }

  get issuer(): string {
    return `${this.url}/auth/v1`;
  }

  /** The claims of a signed-in user's access token. */
  userClaims(): JWTPayload {
    const now = Math.floor(Date.now() / 1000);
    return {
      iss: this.issuer,
      aud: "authenticated",
      role: "authenticated",
      sub: "3f1c2a6e-8d4b-4b7e-9a51-2c6f0e9d7a10",
      email: "listener@example.test",
      session_id: "9b0e7c1d-2f3a-4c5b-8d6e-7f8091a2b3c4",
      aal: "aal1",
      is_anonymous: false,
      iat: now,
      exp: now + 3600,
    };
  }

  /** A token over CLAIMS (a user's, changed by CHANGES; undefined drops a claim), signed by KEY. */
  async token(changes: Record<string, unknown> = {}, key: SigningKey = this.key): Promise<string> {
    const claims: Record<string, unknown> = { ...this.userClaims(), ...changes };
    for (const [name, value] of Object.entries(claims)) {
      if (value === undefined) {
        delete claims[name];
      }
    }
    return await new SignJWT(claims).setProtectedHeader({ alg: "ES256", kid: key.kid, typ: "JWT" }).sign(
      key.privateKey,
    );
  }

  async close(): Promise<void> {
    this.hangs.releaseAll();
    await this.server.shutdown();
  }

  private async handle(request: Request): Promise<Response> {
    if (new URL(request.url).pathname !== "/auth/v1/.well-known/jwks.json") {
      return new Response("not found", { status: 404 });
    }
    this.fetches++;
    if (this.behaviour === "hang") {
      await this.hangs.hold(request.signal);
    }
    if (this.behaviour !== "ok") {
      return new Response(JSON.stringify({ message: "boom" }), { status: 500 });
    }
    return new Response(JSON.stringify({ keys: [this.key.publicJwk] }), {
      headers: { "Content-Type": "application/json", "Cache-Control": "public, max-age=600" },
    });
  }
}
