#pragma once
// What each posting did, kept out of the posted record: the stock rows it moved, the account it moved
// and by how much, the session cash it added. A cancel, reverse or void undoes what was kept here, so
// it gives back exactly what was posted whatever the record says by then. Never served by a route.
#include "sandbox.h"

#include <string>

namespace journal {

// Makes the journal's array; call before taking pointers into the store.
void prepare(Json &doc);
// Keeps `what` as the `effect` ("stock", "cash", "session") of posting the record `reference`.
void keep(Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect,
          Json what);
// What the posting kept under `effect`, taken out of the journal; null when nothing was kept.
Json take(Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect);
// What was kept, left in place; null when nothing was.
Json kept(const Json &doc, const AuthContext &who, const std::string &reference, const std::string &effect);

}  // namespace journal
