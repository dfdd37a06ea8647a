#include "ui/layouts/application_header.h"

#include "config/branding.h"
#include "ui/icons/icon_manager.h"
#include "ui/widgets/eliding_text.h"
#include "ui/widgets/plain_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QPushButton *header_icon_button(const QString &icon, const QString &tooltip, QWidget *parent) {
  auto *button = new QPushButton(parent);
  button->setIcon(IconManager::get(icon));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  return button;
}

// Where the row has room the tenant name is 120 to 260 px wide and the search 180 px. A row short of
// room for the page title takes it from them first: the search narrows to 100 px, and a tenant name
// wider than 72 px elides down to that (its tool tip holds it whole).
class TenantLabel : public ElidingLabel {
 public:
  using ElidingLabel::ElidingLabel;
  QSize sizeHint() const override { return ElidingLabel::sizeHint().expandedTo({120, 0}); }
  QSize minimumSizeHint() const override {
    const QSize whole = ElidingLabel::sizeHint();
    return {qMin(whole.width(), 72), whole.height()};
  }
};

class HeaderSearch : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  QSize sizeHint() const override { return {180, QLineEdit::sizeHint().height()}; }
};

}  // namespace

ApplicationHeader::ApplicationHeader(const QString &user_name, const QString &tenant_name, QWidget *parent)
    : QFrame(parent) {
  setObjectName(u"topbar"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(18, 12, 18, 12);
  outer->setSpacing(10);

  auto *first = first_row_ = new QHBoxLayout;
  first->setSpacing(10);

  auto *titles = new QVBoxLayout;
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(2);
  // A long title ends in "…" when the row is short of room; the breadcrumb below shows it whole.
  // Where there is room the title's minimum is its whole width (fit_title).
  title = new ElidingLabel(u"Dashboard"_s, this);
  title->setObjectName(u"pageTitle"_s);
  title->setTextFormat(Qt::PlainText);
  // The application style sheet sets every widget's font size, which a plain setFont would lose to.
  title->setStyleSheet(u"font-size: 18pt; font-weight: 700;"_s);
  // The breadcrumb of a long name goes onto two lines before the row would cut it.
  auto *path = new ElidingLabel(u"Home / Dashboard"_s, this);
  path->set_wrapping(true);
  breadcrumb = path;
  breadcrumb->setObjectName(u"secondary"_s);
  breadcrumb->setTextFormat(Qt::PlainText);
  titles->addWidget(title);
  titles->addWidget(breadcrumb);
  first->addLayout(titles);

  // The title's minimum is its whole width, so the row takes room from the tenant and the search first.
  const QString tenant_text = tenant_name.isEmpty() ? u"Business account"_s : tenant_name;
  tenant = new TenantLabel(tenant_text, this);
  tenant->setObjectName(u"tenantContext"_s);
  tenant->setTextFormat(Qt::PlainText);
  tenant->setToolTip(tenant_text);
  tenant->setMaximumWidth(260);
  first->addWidget(tenant);
  first->addStretch(1);

  search = new HeaderSearch(this);
  search->setPlaceholderText(u"Find an authorized module"_s);
  search->setClearButtonEnabled(true);
  search->setMinimumWidth(100);
  search->setMaximumWidth(290);
  first->addWidget(search);

  connection_button = new QPushButton(this);
  connection_button->setFlat(true);
  connection_button->setIcon(IconManager::get(u"cloud_connected"_s));
  connection_button->setIconSize(QSize(18, 18));
  connection_button->setToolTip(u"Connected to "_s + PRODUCT_NAME);
  first->addWidget(connection_button);

  connection_label = new QLabel(u"Connected"_s, this);
  connection_label->setObjectName(u"connectionStatus"_s);
  first->addWidget(connection_label);

  settings_button = header_icon_button(u"settings"_s, u"Settings and theme"_s, this);
  support_button = header_icon_button(u"help"_s, u"Help and support"_s, this);
  notifications_button = header_icon_button(u"notifications"_s, u"Notifications"_s, this);
  first->addWidget(settings_button);
  first->addWidget(support_button);
  first->addWidget(notifications_button);

  user_button = new ElidingPushButton(literal_ampersands(user_name), this);
  user_button->setSizePolicy(QSizePolicy::Preferred, user_button->sizePolicy().verticalPolicy());
  user_button->setIcon(IconManager::get(u"user"_s));
  user_button->setToolTip(u"Signed in as "_s + user_name);
  first->addWidget(user_button);

  outer->addLayout(first);
  context_row = new QHBoxLayout;
  context_row->setSpacing(10);
  outer->addLayout(context_row);
}

void ApplicationHeader::set_page(const QString &page_title) {
  title->setText(page_title);
  breadcrumb->setText(u"Home / "_s + page_title);
  fit_title();
}

void ApplicationHeader::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  fit_title();
}

void ApplicationHeader::fit_title() {
  title->setMinimumWidth(0);
  user_button->setMinimumWidth(user_button->sizeHint().width());
  const int whole = title->minimumSizeHint().width();
  const int spare = width() - row_least_width();
  if (spare >= 0) return;
  // The name gives way too, down to "…" beside its icon: its tool tip names the user whole.
  const QFontMetrics metrics = user_button->fontMetrics();
  user_button->setMinimumWidth(user_button->sizeHint().width() -
                               metrics.size(Qt::TextShowMnemonic, user_button->text()).width() +
                               metrics.horizontalAdvance(QChar(0x2026)));
  // The title takes what the others leave at their least, down to the breadcrumb's least width.
  const int least = qMin(whole, breadcrumb->minimumSizeHint().width());
  title->setMinimumWidth(qMax(1, least));
  title->setMinimumWidth(qMax(1, qMin(whole, least + qMax(0, width() - row_least_width()))));
}

int ApplicationHeader::row_least_width() {
  // Its layouts measure anew now, where Qt would only on its next pass.
  for (int n = 0; n < first_row_->count(); ++n) first_row_->itemAt(n)->invalidate();
  first_row_->invalidate();
  const QMargins margins = layout()->contentsMargins();
  return first_row_->minimumSize().width() + margins.left() + margins.right();
}
