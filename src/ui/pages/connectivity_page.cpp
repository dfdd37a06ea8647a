/*
 * Lays out the page shown when the server cannot be reached: a picture, a headline, status lines
 * and a column of buttons. The constructor fills the labels with starting texts, and
 * update_failure and set_server later rewrite them in place. The buttons do no work themselves;
 * each click is passed on as one of the page's signals, for the owner of the page to act on.
 */
#include "ui/pages/connectivity_page.h"

#include "config/branding.h"
#include "core/guarded.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/filled_button.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Plain text is forced because these labels also show a failure message and a server address,
// which Qt could otherwise take for rich text when they contain tags.
QLabel *centred_label(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}
}  // namespace

ConnectivityPage::ConnectivityPage(const QString &server_address, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(120, 60, 120, 60);
  layout->setSpacing(14);
  // This stretch and the equal one after the buttons share the spare height, which keeps the
  // content vertically centred.
  layout->addStretch(1);

  auto *mark = new QPushButton(this);
  mark->setFlat(true);
  mark->setIcon(IconManager::get(u"cloud_disconnected"_s));
  mark->setIconSize(QSize(96, 96));
  mark->setFixedSize(110, 110);
  // Keeps the Tab key from stopping on a button that does nothing.
  mark->setFocusPolicy(Qt::NoFocus);
  // The application style sheet frames every push button; this one is only a picture.
  mark->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
  layout->addWidget(mark, 0, Qt::AlignHCenter);

  title = centred_label(u"No Internet Connection"_s, this);
  // Sizes through the style sheet: the application's font rules would override setFont.
  title->setStyleSheet(u"font-size: 24pt; font-weight: 700;"_s);
  layout->addWidget(title);

  auto *explanation = centred_label(
      u"%1 needs a live server connection. Sales and transactional activity are blocked; nothing will be "
      u"queued "
      "locally."_s.arg(PRODUCT_NAME),
      this);
  explanation->setWordWrap(true);
  explanation->setStyleSheet(u"font-size: 12pt;"_s);
  layout->addWidget(explanation);

  status = centred_label(u"Connection status: disconnected"_s, this);
  status->setWordWrap(true);
  layout->addWidget(status);
  last_success = centred_label(u"Last successful connection: not available"_s, this);
  layout->addWidget(last_success);
  // Created empty and filled by set_server, so the wording of the line is kept in one place.
  server = centred_label(QString(), this);
  layout->addWidget(server);
  set_server(server_address);

  // One row per button: the member that receives the pointer, its texts, the signal to emit and an
  // optional style name.
  struct Action {
    QPushButton **button;
    const char16_t *text;
    const char16_t *icon;
    void (ConnectivityPage::*signal)();
    const char16_t *object_name;
  };
  // The order here is the order on the page, from top to bottom.
  const Action actions[] = {
      {&retry_button, u"Retry", u"refresh", &ConnectivityPage::retry_requested, u"primary"},
      {&network_button, u"Network Settings", u"network", &ConnectivityPage::network_settings_requested,
       nullptr},
      {&server_button, u"Server Settings", u"server", &ConnectivityPage::server_settings_requested, nullptr},
      {&support_button, u"Support", u"help", &ConnectivityPage::support_requested, nullptr},
      {&exit_button, u"Exit Application", u"exit", &ConnectivityPage::exit_requested, u"danger"},
  };
  for (const Action &a : actions) {
    auto *button =
        new QPushButton(IconManager::get(QString::fromUtf16(a.icon)), QString::fromUtf16(a.text), this);
    // A null name leaves an ordinary button; here Retry and Exit Application are the filled ones.
    if (a.object_name) make_filled_button(button, QString::fromUtf16(a.object_name));
    // Copied because the table is local to the constructor, while the click handler runs long
    // after it has gone.
    const auto signal = a.signal;
    connect(button, &QPushButton::clicked, this, guarded([this, signal] { Q_EMIT(this->*signal)(); }));
    layout->addWidget(button);
    *a.button = button;
  }
  layout->addStretch(1);
}

// Changes the headline, status and last success; the server line stays as set_server left it. An
// absent time and an empty one both read as not available.
void ConnectivityPage::update_failure(const ConnectionResult &result, const std::optional<QString> &last) {
  const QString kind = connection_kind_value(result.kind);
  // A failed name lookup counts as having no network, so dns_failure gives the headline No
  // Internet Connection, while a kind outside these two names the server as unavailable.
  const bool no_network = kind == u"no_network"_s || kind == u"dns_failure"_s;
  title->setText(no_network ? u"No Internet Connection"_s : u"%1 Server Unavailable"_s.arg(PRODUCT_NAME));
  status->setText(u"Connection status: %1"_s.arg(result.message));
  last_success->setText(last && !last->isEmpty() ? u"Last successful connection: %1"_s.arg(*last)
                                                 : u"Last successful connection: not available"_s);
}

void ConnectivityPage::set_server(const QString &address) { server->setText(u"Server: %1"_s.arg(address)); }
