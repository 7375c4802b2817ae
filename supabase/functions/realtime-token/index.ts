// The realtime-token edge function: a signed-in user's short-lived client secret for one realtime
// connection, in sync (translation) or voice (conversation) mode.
//
//   POST /functions/v1/realtime-token
//   Authorization: Bearer <the user's access token>
//   {"mode": "sync" | "voice", "target_language": <code>, "voice": <voice name>}
//   -> 200 {"value": <client secret>}, or an error status with {"error": <text>, "code": <text>}
//
// Settings come from the environment on the first request: SUPABASE_URL, OPENAI_API_KEY and,
// optionally, OPENAI_BASE_URL.

import { loadConfig } from "./config.ts";
import { createHandler, type Handler } from "./handler.ts";

let handler: Handler | undefined;

export default {
  fetch(request: Request): Promise<Response> {
    handler ??= createHandler(loadConfig((name) => Deno.env.get(name)));
    return handler(request);
  },
} satisfies Deno.ServeDefaultExport;
