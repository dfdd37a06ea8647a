/*
 * Lays out a fixed-size box of logo, product name, contacts and three lines on the tenant
 * branding. The constructor and refresh_branding() both build those lines with branding_text(),
 * which falls back to defaults for absent fields, and both put them in the one label branding_.
 * That label also shows the message of a failed refresh.
 */
#include "ui/dialogs/about_dialog.h"

#include "api/api_client.h"
#include "config/app_settings.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "ui/widgets/brand_logo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives "0" for a non-object, a missing key or a null. A string is taken as it is because dump()
// would keep its quotes: the string "7" and the number 7 both read 7.
QString version_number(const Json &branding, const char *key) {
  if (!branding.is_object() || !branding.contains(key) || branding[key].is_null()) return u"0"_s;
  const Json &value = branding[key];
  return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

}  // namespace

AboutDialog::AboutDialog(QWidget *parent, ApiClient *client) : QDialog(parent), client_(client) {
  setWindowTitle(u"About "_s + PRODUCT_NAME);
  setFixedSize(560, 500);
  auto *layout = new QVBoxLayout(this);

  logo_ = new BrandLogo(true, this);
  logo_->setFixedSize(240, 96);
  layout->addWidget(logo_);

  auto *name = new QLabel(u"<h1>"_s + PRODUCT_NAME.toHtmlEscaped() + u"</h1>"_s, this);
  name->setTextFormat(Qt::RichText);
  layout->addWidget(name);
  auto *tagline = new QLabel(u"<b>"_s + COMPANY_MEANING.toHtmlEscaped() + u"</b>"_s, this);
  tagline->setTextFormat(Qt::RichText);
  layout->addWidget(tagline);
  auto *description = new QLabel(PRODUCT_DESCRIPTION, this);
  description->setTextFormat(Qt::PlainText);
  description->setWordWrap(true);
  layout->addWidget(description);

  const QStringList contact = {u"Version "_s + AppSettings::VERSION, u"Support: "_s + SUPPORT_EMAIL,
                               u"Secondary: "_s + SECONDARY_EMAIL, u"Phone: "_s + SUPPORT_PHONE,
                               u"Website: "_s + WEBSITE};
  // Each line is escaped before the join, so a < or & in a contact stays text while the <br>
  // between lines still works as markup.
  QStringList escaped;
  for (const QString &line : contact) escaped << line.toHtmlEscaped();
  auto *contacts = new QLabel(escaped.join(u"<br>"_s), this);
  contacts->setTextFormat(Qt::RichText);
  layout->addWidget(contacts);

  auto *footnote = new QLabel(COPYRIGHT, this);
  footnote->setTextFormat(Qt::PlainText);
  layout->addWidget(footnote);

  // Without a client the empty object gives the source "Official Product Fallback" and version 0
  // twice.
  branding_ = new QLabel(branding_text(client_ ? client_->tenant_branding() : Json::object()), this);
  branding_->setTextFormat(Qt::PlainText);
  branding_->setWordWrap(true);
  layout->addWidget(branding_);
  layout->addStretch(1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Without a client refresh_ stays null, and so does what refresh_button() returns.
  if (client_) {
    refresh_ = new QPushButton(u"Refresh Branding"_s, this);
    connect(refresh_, &QPushButton::clicked, this, guarded([this] { refresh_branding(); }));
    buttons->addWidget(refresh_);
  }
  auto *close = new QPushButton(u"Close"_s, this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close);
  layout->addLayout(buttons);
}

// A missing or non-string logo_source keeps the fallback. Doubled underscores leave no gap:
// "my__LOGO" splits into "my" and "LOGO" and gives "My Logo".
QString AboutDialog::source_text(const Json &branding) {
  QString source = u"OFFICIAL_PRODUCT_FALLBACK"_s;
  if (branding.is_object() && branding.contains("logo_source") && branding["logo_source"].is_string())
    source = QString::fromStdString(branding["logo_source"].get<std::string>());
  QStringList words;
  for (const QString &word : source.split(u'_', Qt::SkipEmptyParts))
    words << word.left(1).toUpper() + word.mid(1).toLower();
  return words.join(u' ');
}

QString AboutDialog::branding_text(const Json &branding) {
  return u"Branding source: "_s + source_text(branding) + u"\nTenant branding version: "_s +
         version_number(branding, "tenant_branding_version") + u"\nCompany branding version: "_s +
         version_number(branding, "company_branding_version");
}

// The fetch comes first, so when it throws no logo is redrawn and the label shows the reason.
void AboutDialog::refresh_branding() {
  if (!client_) return;
  try {
    const Json branding = client_->refresh_branding();
    QWidget *owner = parentWidget();
    QList<BrandLogo *> logos = owner ? owner->findChildren<BrandLogo *>() : QList<BrandLogo *>{};
    // The search under the parent is recursive and normally finds this dialog's own logo too. It
    // is added when absent, as with no parent, and is not refreshed twice.
    if (!logos.contains(logo_)) logos << logo_;
    for (BrandLogo *logo : logos) logo->refresh();
    branding_->setText(branding_text(branding));
  } catch (const std::exception &error) {
    branding_->setText(u"Branding refresh unavailable: "_s + QString::fromUtf8(error.what()));
  }
}
