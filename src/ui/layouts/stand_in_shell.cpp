/*
 * Builds a small centred column of labels and a sign-out button, and rewrites the label texts as
 * the window reports changes. The constructor creates the widgets, then feeds in the first state
 * through the same two methods the window calls later, so the labels must exist before either
 * runs. The last status is kept, and closing kitchen tickets replays it with an emptied profile.
 */
#include "ui/layouts/stand_in_shell.h"

#include "api/api_client.h"
#include "core/guarded.h"
#include "core/operating_profile.h"
#include "ui/icons/icon_manager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QString text_of(const Json &record, const char *key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
}  // namespace

StandInShell::StandInShell(ApiClient *client, QWidget *parent) : ShellInterface(parent), client_(client) {
  setObjectName(u"standInShell"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->setSpacing(12);
  layout->addStretch(1);

  // Without a client the record is empty; the label falls back from full name to user name to the
  // bare phrase.
  const Json me = client_ ? client_->current_user() : Json::object();
  QString name = text_of(me, "full_name");
  if (name.isEmpty()) name = text_of(me, "username");
  user = new QLabel(name.isEmpty() ? u"Signed in"_s : u"Signed in as %1"_s.arg(name), this);
  user->setTextFormat(Qt::PlainText);
  user->setAlignment(Qt::AlignCenter);
  user->setStyleSheet(u"font-size: 18pt; font-weight: 700;"_s);
  layout->addWidget(user);

  mode = new QLabel(this);
  mode->setTextFormat(Qt::PlainText);
  mode->setAlignment(Qt::AlignCenter);
  layout->addWidget(mode);

  connection = new QLabel(this);
  connection->setTextFormat(Qt::PlainText);
  connection->setAlignment(Qt::AlignCenter);
  layout->addWidget(connection);

  logout = new QPushButton(IconManager::get(u"logout"_s, u"dark"_s), u"Sign Out"_s, this);
  logout->setObjectName(u"primary"_s);
  logout->setToolTip(u"Sign out"_s);
  connect(logout, &QPushButton::clicked, this, guarded([this] { Q_EMIT logout_requested(); }));
  layout->addWidget(logout, 0, Qt::AlignHCenter);
  layout->addStretch(1);

  set_connected(true);
  apply_runtime_status(client_ ? client_->runtime_status() : Json::object());
}

void StandInShell::set_connected(bool connected) {
  connected_ = connected;
  connection->setText(connected ? u"Cloud: Connected"_s : u"Cloud: Disconnected \u2014 transactions blocked"_s);
}

void StandInShell::apply_runtime_status(const Json &status) {
  // Anything but an object is stored as an empty one, so fail_closed_kot can set a member on the
  // stored status.
  status_ = status.is_object() ? status : Json::object();
  const OperatingProfile view(status_);
  mode->setText(u"%1 mode%2"_s.arg(view.is_simple() ? u"Simple"_s : u"Advanced"_s,
                                   view.kot_enabled() ? u", kitchen tickets on"_s : QString()));
}

// Replaces the profile alone; the other members of the last status survive in status_.
void StandInShell::fail_closed_kot() {
  Json copy = status_;
  copy["operating_profile"] = Json::object();
  apply_runtime_status(copy);
}
