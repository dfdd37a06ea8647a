/*
 * Builds the support page and runs its two actions, showing a diagnostics text and checking for a
 * newer client. The diagnostics are put together from the stored settings at each request and need
 * no client. The update check runs on a worker, which hands back a plain string list, and the page
 * turns that list into a message. update_check_done is emitted once a started check has reported,
 * whether it succeeded or failed.
 */
#include "ui/pages/settings/help_support_page.h"

#include "api/api_client.h"
#include "config/app_settings.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "services/update_service.h"
#include "ui/icons/icon_manager.h"
#include "ui/pages/settings/settings_heading.h"
#include "ui/widgets/plain_message.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HelpSupportPage::HelpSupportPage(ApiClient *api_client, QWidget *parent)
    : QWidget(parent), client_(api_client) {
  setObjectName(u"helpSupportPage"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 12, 18, 12);
  layout->setSpacing(10);
  add_settings_heading(layout, u"Help and Support"_s,
                       u"Get assistance with "_s + PRODUCT_NAME +
                           u", with connecting to the cloud service and with your business workflows."_s,
                       this);
  auto *card = new QFrame(this);
  card->setObjectName(u"card"_s);
  auto *card_layout = new QVBoxLayout(card);
  // The label is rich text so that the caption can be bold, which is why the value is escaped: a
  // "&" or "<" in it would otherwise be read as markup.
  for (const auto &[label, value] :
       {std::pair{u"Email:"_s, SUPPORT_EMAIL}, std::pair{u"Phone:"_s, SUPPORT_PHONE},
        std::pair{u"Website:"_s, WEBSITE}}) {
    auto *line = new QLabel(u"<b>"_s + label + u"</b> "_s + value.toHtmlEscaped(), card);
    line->setTextFormat(Qt::RichText);
    card_layout->addWidget(line);
  }
  auto *buttons = new QHBoxLayout;
  // Captures by reference, which holds because it is called only inside this constructor. It
  // returns the button so that two of them can be kept as members.
  auto button = [&](const QString &text, const QString &icon, const std::function<void()> &clicked) {
    auto *b = new QPushButton(IconManager::get(icon), text, card);
    buttons->addWidget(b);
    connect(b, &QPushButton::clicked, this, guarded(clicked));
    return b;
  };
  button(u"Email Support"_s, u"help"_s,
         [] { QDesktopServices::openUrl(QUrl(u"mailto:"_s + SUPPORT_EMAIL)); });
  button(u"Open Support Website"_s, u"cloud"_s, [] { QDesktopServices::openUrl(QUrl(WEBSITE)); });
  diagnostics_button = button(u"Show Safe Diagnostics"_s, u"audit"_s, [this] { show_diagnostics(); });
  update_button = button(u"Check for Updates"_s, u"refresh"_s, [this] { check_for_updates(); });
  buttons->addStretch(1);
  card_layout->addLayout(buttons);
  layout->addWidget(card);
  auto *note = new QLabel(
      u"Include the exact message and request reference shown by the application. Never send a "
      u"password, access token, refresh token, or database credential."_s,
      this);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch(1);
}

// Static and read anew at each call, so it needs no page and shows the settings as they are stored
// now. A missing, empty or non-text value falls back: without a stored theme the line reads
// "Theme: SYSTEM".
QString HelpSupportPage::diagnostics_text() {
  const Json settings = AppSettings::load();
  const QString api = settings_text_or(settings_text_of(settings, "api_base_url"), AppSettings::DEFAULT_API);
  const QString theme = settings_text_or(settings_text_of(settings, "theme"), u"SYSTEM"_s);
  return QStringList{u"Product: "_s + PRODUCT_NAME, u"Version: "_s + AppSettings::VERSION, u"API: "_s + api,
                     u"Theme: "_s + theme,
                     u"Business records and authentication secrets are not stored in desktop settings."_s}
      .join(u'\n');
}

void HelpSupportPage::show_diagnostics() { information(this, u"Safe Diagnostics"_s, diagnostics_text()); }

// Without a client this returns at once, with no message and no update_check_done, so a caller
// must not wait for the signal in that case.
void HelpSupportPage::check_for_updates() {
  if (!client_) return;
  // The base URL is copied into the job, so the work does not touch the page or its client. The
  // job's answer is an empty list when there is no manifest, else the version followed by "newer"
  // or "same".
  run_worker(
      this, workers,
      [base = client_->base_url()] {
        const std::optional<UpdateManifest> manifest = UpdateService(base).check();
        if (!manifest) return QStringList{};
        const QString v = settings_text_of(*manifest, "latest_version");
        return QStringList{v, UpdateService::newer(v) ? u"newer"_s : u"same"_s};
      },
      [this](const QVariant &result) {
        const QStringList answer = result.toStringList();
        information(
            this, u"Check for Updates"_s,
            answer.isEmpty() ? u"No update is currently published."_s
            : answer.value(1) == u"newer"_s
                ? u"Version "_s + answer[0] + u" is available."_s
                : u"This workstation already runs the latest published version ("_s + answer[0] + u")."_s);
        // Emitted after the message call, here and in the failure branch.
        Q_EMIT update_check_done();
      },
      [this](const QString &message) {
        warning(this, u"Check for Updates"_s, message);
        Q_EMIT update_check_done();
      });
}
