// Sign-in, rotating token refresh, sign-out, password change and the signed-in profile.
#include "sandbox.h"

namespace {

// Turns credentials or a refresh token into a pair of session tokens, ends sessions, and answers
// for the user behind an access token. The handlers keep no state of their own: users, passwords
// and sessions are reached through the Sandbox of the call. Login and refresh share one answer
// builder, so a client reads both replies alike. A handler returns at its first failed check, so
// later steps rely on the earlier ones having passed.
Json token_answer(const Sandbox::Tokens &tokens, const Json &user, long long expires_in) {
  return Json{{"access_token", tokens.access_token},
              {"refresh_token", tokens.refresh_token},
              {"token_type", "bearer"},
              {"expires_in", expires_in},
              {"password_change_required", user.value("password_change_required", false)}};
}

// A missing member and one that is not a string both give empty text: a body with "username": 42
// reads as "".
std::string string_member(const Json &body, const char *key) {
  return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

}  // namespace

static SandboxRoutes auth_routes("auth", [](Sandbox &sb) {
  sb.post("auth/login", [](Call &call) {
    auto body = call.body_object();
    if (!body || !call.require_fields(*body, {"tenant_code", "username", "password"})) return;
    auto user =
        call.sandbox.check_credentials(string_member(*body, "tenant_code"), string_member(*body, "username"),
                                       string_member(*body, "password"));
    if (!user) return call.error(401, "Invalid business code, username or password.");
    const auto tokens = call.sandbox.open_session(*user);
    // What the users list shows as "Last Login".
    call.sandbox.store().update("users", "reference", json_text(user->value("reference", Json(""))),
                                [](Json &stored) { stored["last_login"] = utc_now_text(); });
    call.reply(200, token_answer(tokens, *user, call.sandbox.access_token_lifetime_seconds()));
  });

  sb.post("auth/refresh", [](Call &call) {
    auto body = call.body_object();
    if (!body || !call.require_fields(*body, {"refresh_token"})) return;
    // The exchange comes before the user check because that check needs an access token, which
    // only the new pair supplies.
    auto tokens = call.sandbox.refresh_session(string_member(*body, "refresh_token"));
    if (!tokens) return call.error(401, "Invalid or expired refresh token.");
    // A user disabled since the sign-in gets no new tokens.
    auto who = call.sandbox.authenticate(tokens->access_token);
    if (!who) {
      // The exchange has already opened a session, so it is closed by its new refresh token before
      // the refusal.
      call.sandbox.close_session_by_refresh(tokens->refresh_token);
      return call.error(401, "Invalid or expired refresh token.");
    }
    call.reply(200, token_answer(*tokens, who->user, call.sandbox.access_token_lifetime_seconds()));
  });

  sb.post("auth/logout", [](Call &call) {
    auto body = call.body_json();
    if (!body) return;
    // Other JSON than an object is accepted and simply names no refresh token; the header may
    // still name the session.
    if (body->is_object()) {
      const std::string refresh = string_member(*body, "refresh_token");
      if (!refresh.empty()) call.sandbox.close_session_by_refresh(refresh);
    }
    const std::string header = call.header("Authorization");
    // The prefix is 7 characters, so the size test demands at least one character of token:
    // "Bearer abc" gives "abc".
    if (header.size() > 7 && (header.rfind("Bearer ", 0) == 0 || header.rfind("bearer ", 0) == 0))
      call.sandbox.close_session_by_access(header.substr(7));
    call.reply(200, Json{{"detail", "Signed out."}});
  });

  sb.post("auth/change-password", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    auto body = call.body_object();
    if (!body || !call.require_fields(*body, {"current_password", "new_password"})) return;
    const std::string current = string_member(*body, "current_password");
    const std::string next = string_member(*body, "new_password");
    if (!call.sandbox.verify_password(who->user_ref, current))
      return call.error(400, "The current password is incorrect.");
    // The current password is verified by now, so comparing the two texts is enough to tell that
    // nothing would change.
    if (next == current)
      return call.error(400, "The new password must be different from the current password.");
    if (auto problem = Sandbox::password_problem(next)) return call.error(400, *problem);
    call.sandbox.set_password(who->user_ref, next);
    // Whoever else holds a session of this user signed in with the old password.
    call.sandbox.close_sessions_of(who->user_ref, who->access_token);
    call.reply(200, Json{{"detail", "Password changed."}});
  });

  sb.get("auth/me", [](Call &call) {
    auto who = call.auth();
    if (!who) return;
    // A copy, so the members added below go into the reply only.
    Json profile = who->user;
    profile["tenant_code"] = who->tenant_code;
    if (who->tenant.contains("name")) profile["tenant_name"] = who->tenant["name"];
    // Defaults let a client read both members without testing for them.
    if (!profile.contains("permissions")) profile["permissions"] = Json::array();
    if (!profile.contains("password_change_required")) profile["password_change_required"] = false;
    call.reply(200, profile);
  });
});
