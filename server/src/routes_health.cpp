// GET health: answered without a session, so a client can tell a reachable server from a signed-in one.
#include "sandbox.h"

static SandboxRoutes health_routes("health", [](Sandbox &sb) {
  sb.get("health", [](Call &call) { call.reply(200, Json{{"status", "ok"}}); });
});
