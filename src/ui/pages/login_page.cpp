/*
 * Builds the sign-in page and reports the user's wishes as signals, without contacting the server
 * itself. Pressing the button or Enter checks the three fields, switches the page to busy and
 * emits the credentials. The receiver must end that state through set_busy(false) or show_error,
 * or further attempts are ignored. Status text and connection dot get their colours from widget
 * properties that the style sheet matches, so a property change must be followed by a repolish.
 * The sheet is generated from the active theme and compared with the last one applied each time
 * the page is shown.
 */
#include "ui/pages/login_page.h"

#include "config/app_settings.h"
#include "config/branding.h"
#include "core/guarded.h"
#include "platform_gui/caps_lock.h"
#include "ui/icons/icon_manager.h"
#include "ui/themes/theme_tokens.h"
#include "ui/widgets/brand_logo.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Fills the colour placeholders of the sheet from the theme's fields. The selectors match the
// object names set in this file, so renaming a widget means changing both places. A placeholder
// without a field of that name would stay in the sheet as written.
QString page_style(const ThemeTokens &t) {
  QString css =
      uR"(
QWidget#loginPage { background: @background; }
BrandLogo { background: transparent; }
QFrame#loginBrandPanel {
  background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 @surface, stop:0.52 @surface_alt, stop:1 @background);
  border: 1px solid @card_border; border-radius: 22px;
}
QLabel#loginBrandTitle { color: @text_primary; font-size: 29pt; font-weight: 800; background: transparent; }
QLabel#loginTagline { color: @text_secondary; font-size: 15pt; font-weight: 600; background: transparent; }
QLabel#loginFeature { color: @text_primary; font-size: 11.5pt; font-weight: 600; background: transparent; }
QLabel#loginFeatureMark {
  color: white; background: @accent; border-radius: 12px; font-size: 11pt; font-weight: 800;
}
QLabel#loginBrandFootnote { color: @text_secondary; font-size: 9.5pt; background: transparent; }
QFrame#loginCard { background: @surface; border: 1px solid @card_border; border-radius: 18px; }
QLabel#loginHeading { color: @text_primary; font-size: 25pt; font-weight: 800; background: transparent; }
QLabel#loginSupporting, QLabel#loginMeta { color: @text_secondary; background: transparent; }
QLabel#loginFieldLabel { color: @text_primary; font-weight: 700; background: transparent; }
QLineEdit#loginInput, QLineEdit#loginPassword {
  color: @input_text; background: @input_background; border: 1px solid @border; border-radius: 9px;
  padding: 9px 12px; font-size: 10.5pt; selection-color: @selected_text; selection-background-color: @selected_row;
}
QLineEdit#loginInput:focus, QLineEdit#loginPassword:focus { border: 2px solid @focus_ring; }
QLineEdit#loginPassword { border-top-right-radius: 0px; border-bottom-right-radius: 0px; }
QPushButton#passwordToggle {
  color: @text_primary; background: @surface_alt; border: 1px solid @border; border-left: none;
  border-top-left-radius: 0px; border-bottom-left-radius: 0px;
  border-top-right-radius: 9px; border-bottom-right-radius: 9px; padding: 0px;
}
QPushButton#passwordToggle:hover { background: @hover_surface; }
QPushButton#loginPrimary {
  color: white; background: @primary; border: none; border-radius: 9px; font-size: 11pt; font-weight: 750;
  padding: 11px 16px;
}
QPushButton#loginPrimary:hover { background: @primary_hover; }
QPushButton#loginPrimary:pressed { background: @primary_pressed; }
QPushButton#loginPrimary:disabled { background: @disabled; }
QPushButton#loginUtility {
  color: @text_secondary; background: transparent; border: none; padding: 4px 2px; text-align: left;
}
QPushButton#loginUtility:hover { color: @info; }
QLabel#loginStatus { color: @text_secondary; background: transparent; }
QLabel#loginStatus[state="connected"] { color: @success; }
QLabel#loginStatus[state="working"] { color: @info; }
QLabel#loginStatus[state="error"] { color: @danger; }
QFrame#connectionDot { background: @disabled; border-radius: 4px; }
QFrame#connectionDot[connected="true"] { background: @success; }
QLabel#capsWarning { color: @warning; background: @surface_alt; border-radius: 6px; padding: 5px 8px; font-size: 9pt; }
)"_s;
  // Longest names first, so "@surface_alt" is not taken for "@surface" followed by "_alt".
  auto fields = t.fields();
  std::sort(fields.begin(), fields.end(),
            [](const auto &a, const auto &b) { return qstrlen(a.first) > qstrlen(b.first); });
  // Each field gives its name and a pointer to its value. The "@" is part of the searched text, so
  // property names such as "background" in the sheet are left alone.
  for (const auto &[name, value] : fields) css.replace(u'@' + QString::fromLatin1(name), *value);
  return css;
}

// Plain text format keeps Qt from guessing rich text. This matters for the status label, which can
// show a message from elsewhere that contains markup characters.
QLabel *named_label(const QString &text, const QString &name, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The field's caption goes into `form`; the caller places the input.
QLineEdit *login_input(QVBoxLayout *form, const QString &caption, const QString &placeholder,
                       const QString &name, QWidget *parent) {
  // Only the caption is added because the password field does not go into the form directly: it
  // shares a row with its show button.
  form->addWidget(named_label(caption, u"loginFieldLabel"_s, parent));
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  edit->setMinimumHeight(46);
  return edit;
}

// Qt evaluates property selectors when a widget is polished. Setting a property alone would leave
// the old colours, so the style is removed and applied again.
void repolish(QWidget *w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
  w->update();
}

}  // namespace

LoginPage::LoginPage(QWidget *parent) : QWidget(parent) {
  setObjectName(u"loginPage"_s);
  // A QWidget subclass does not paint a style sheet background by itself. Without this attribute
  // the page background from the sheet would not appear.
  setAttribute(Qt::WA_StyledBackground, true);
  setMinimumSize(1000, 650);

  auto *root = new QHBoxLayout(this);
  root->setContentsMargins(42, 34, 42, 34);
  root->setSpacing(28);

  // Identity panel.
  auto *brand = new QFrame(this);
  brand->setObjectName(u"loginBrandPanel"_s);
  brand->setMinimumWidth(470);
  brand->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto *brand_layout = new QVBoxLayout(brand);
  brand_layout->setContentsMargins(52, 46, 52, 38);
  brand_layout->setSpacing(13);
  logo = new BrandLogo(false, brand);
  logo->setMinimumSize(240, 116);
  logo->setMaximumSize(320, 150);
  logo->setToolTip(u"Official Tarvello identity"_s);
  brand_layout->addWidget(logo);
  brand_layout->addSpacing(10);
  brand_layout->addWidget(named_label(PRODUCT_NAME, u"loginBrandTitle"_s, brand));
  auto *tagline = named_label(u"Cloud Point of Sale for Modern Businesses"_s, u"loginTagline"_s, brand);
  tagline->setWordWrap(true);
  brand_layout->addWidget(tagline);
  brand_layout->addSpacing(18);
  for (const QString &feature :
       {u"Secure Cloud POS"_s, u"Inventory & Purchasing"_s, u"Simple & Advanced Modes"_s}) {
    auto *row = new QHBoxLayout();
    row->setSpacing(11);
    auto *mark = named_label(u"\u2713"_s, u"loginFeatureMark"_s, brand);
    mark->setFixedSize(24, 24);
    mark->setAlignment(Qt::AlignCenter);
    row->addWidget(mark);
    row->addWidget(named_label(feature, u"loginFeature"_s, brand));
    row->addStretch(1);
    brand_layout->addLayout(row);
  }
  brand_layout->addStretch(1);
  brand_layout->addWidget(
      named_label(u"Secure tenant-isolated cloud access"_s, u"loginBrandFootnote"_s, brand));
  brand_layout->addWidget(named_label(COPYRIGHT, u"loginBrandFootnote"_s, brand));
  // Stretch 11 here against 9 for the form column gives this panel 55 percent of the shared width,
  // as far as the size limits allow.
  root->addWidget(brand, 11);

  // Form column: the card centred vertically between two equal stretches.
  auto *column = new QVBoxLayout();
  column->setContentsMargins(0, 10, 0, 10);
  column->addStretch(1);
  auto *card = new QFrame(this);
  card->setObjectName(u"loginCard"_s);
  card->setMinimumWidth(420);
  card->setMaximumWidth(500);
  auto *form = new QVBoxLayout(card);
  form->setContentsMargins(38, 34, 38, 28);
  form->setSpacing(11);

  form->addWidget(named_label(u"Welcome Back"_s, u"loginHeading"_s, card));
  form->addWidget(named_label(u"Sign in to continue to Tarvello POS."_s, u"loginSupporting"_s, card));
  form->addSpacing(9);

  tenant = login_input(form, u"Business Code"_s, u"Enter your business code"_s, u"loginInput"_s, card);
  form->addWidget(tenant);
  username = login_input(form, u"Username"_s, u"Enter your username"_s, u"loginInput"_s, card);
  form->addWidget(username);

  password = login_input(form, u"Password"_s, u"Enter your password"_s, u"loginPassword"_s, card);
  auto *password_row = new QHBoxLayout();
  // No gap: the field has square corners on the right and the button on the left, so the two look
  // like one control.
  password_row->setSpacing(0);
  password_row->addWidget(password, 1);
  show_password = new QPushButton(card);
  show_password->setObjectName(u"passwordToggle"_s);
  show_password->setCheckable(true);
  // The height equals the input's minimum of 46, which keeps the joined borders level.
  show_password->setFixedSize(48, 46);
  // A click leaves the focus in the password field, so typing can go on, and Tab skips the button.
  show_password->setFocusPolicy(Qt::NoFocus);
  // Called directly because the toggled signal is not connected yet. It hides the password, which
  // a new line edit would show, and gives the button its first label. Both widgets must exist by
  // now.
  toggle_password(false);
  password_row->addWidget(show_password);
  form->addLayout(password_row);

  caps_warning = named_label(u"Caps Lock is on"_s, u"capsWarning"_s, card);
  form->addWidget(caps_warning);

  // The box is checked, hidden and in no layout, so login_requested carries true unless other code
  // unchecks it.
  remember = new QCheckBox(card);
  remember->setChecked(true);
  remember->setVisible(false);

  login = new QPushButton(IconManager::get(u"cloud_connected"_s, u"light"_s, u"white"_s), u"Sign In"_s, card);
  login->setObjectName(u"loginPrimary"_s);
  login->setMinimumHeight(48);
  form->addWidget(login);
  form->addSpacing(3);

  auto *status_row = new QHBoxLayout();
  status_row->setSpacing(8);
  connection_dot = new QFrame(card);
  connection_dot->setObjectName(u"connectionDot"_s);
  connection_dot->setFixedSize(9, 9);
  // Set before the first polish, so the dot starts in the disabled colour and turns green only
  // when the property becomes true.
  connection_dot->setProperty("connected", false);
  status_row->addWidget(connection_dot, 0, Qt::AlignVCenter);
  // No state property is set yet, so the label starts in the neutral secondary colour.
  status = named_label(u"Checking cloud connection\u2026"_s, u"loginStatus"_s, card);
  status->setWordWrap(true);
  status_row->addWidget(status, 1);
  form->addLayout(status_row);

  auto *utility_row = new QHBoxLayout();
  utility_row->setSpacing(8);
  connection_settings = new QPushButton(u"Connection Settings"_s, card);
  connection_settings->setObjectName(u"loginUtility"_s);
  connection_settings->setFlat(true);
  utility_row->addWidget(connection_settings);
  utility_row->addStretch(1);
  utility_row->addWidget(named_label(u"Version %1"_s.arg(AppSettings::VERSION), u"loginMeta"_s, card));
  form->addLayout(utility_row);

  auto *help = named_label(u"Need help? %1"_s.arg(SUPPORT_EMAIL), u"loginMeta"_s, card);
  help->setAlignment(Qt::AlignCenter);
  form->addWidget(help);

  // The card is at most 500 wide, so the alignment centres it when the column is wider.
  column->addWidget(card, 0, Qt::AlignHCenter);
  column->addStretch(1);
  root->addLayout(column, 9);

  // Built once with the theme in force now; a later theme change does not restyle the page.
  apply_theme();

  connect(login, &QPushButton::clicked, this, guarded([this] { submit(); }));
  // Enter in any of the three fields takes the same path as the button, including the check for
  // empty fields.
  for (QLineEdit *edit : {tenant, username, password})
    connect(edit, &QLineEdit::returnPressed, this, guarded([this] { submit(); }));
  connect(show_password, &QPushButton::toggled, this, guarded([this](bool on) { toggle_password(on); }));
  connect(connection_settings, &QPushButton::clicked, this,
          guarded([this] { Q_EMIT server_settings_requested(); }));

  // Reads the state once so that the warning is right before the first key press. The filter below
  // then keeps it current.
  _caps_lock_on = platform_gui::caps_lock_on();
  caps_warning->setVisible(_caps_lock_on);
  password->installEventFilter(this);
}

// Restyles only when the generated sheet differs from the last one, since setting a sheet makes Qt
// style all child widgets again. The two icons are renewed with it because their colour comes from
// the theme and not from the sheet. Both buttons must exist before the first call.
void LoginPage::apply_theme() {
  const ThemeTokens tokens = active_tokens(qApp);
  const QString sheet = page_style(tokens);
  if (sheet == styled_for_) return;
  styled_for_ = sheet;
  setStyleSheet(sheet);
  show_password->setIcon(IconManager::get(u"password_show"_s, u"light"_s, tokens.text_secondary));
  connection_settings->setIcon(IconManager::get(u"server"_s, u"light"_s, tokens.text_secondary));
}

void LoginPage::showEvent(QShowEvent *event) {
  // Runs before the base handler, so a theme changed while the page was hidden is in place when
  // the page appears.
  apply_theme();
  QWidget::showEvent(event);
}

void LoginPage::submit() {
  // Enter in a field does not pass through the disabled button, so the flag is what stops a second
  // request during sign-in.
  if (_submitting) return;
  // The fields are checked in screen order and the first empty one gets the focus. Spaces alone
  // count as empty, for the password too.
  for (QLineEdit *edit : {tenant, username, password}) {
    if (edit->text().trimmed().isEmpty()) {
      set_status(u"error"_s, u"Enter your business code, username, and password."_s);
      edit->setFocus();
      return;
    }
  }
  // Busy must be set before the signal. A receiver that answers at once with show_error would
  // otherwise have its reset overwritten, and the page would stay locked.
  set_busy(true);
  // Business code and username are trimmed, but the password goes out exactly as typed, because
  // spaces can be part of it.
  Q_EMIT login_requested(tenant->text().trimmed(), username->text().trimmed(), password->text(),
                         remember->isChecked());
}

// Leaving the busy state restores the controls but not the status text, so the caller must set a
// new one, as show_error does.
void LoginPage::set_busy(bool busy) {
  _submitting = busy;
  login->setEnabled(!busy);
  login->setText(busy ? u"Signing in\u2026"_s : u"Sign In"_s);
  // The session being opened belongs to the current address: no server change until it is settled.
  connection_settings->setEnabled(!busy);
  if (busy) set_status(u"working"_s, u"Signing in securely\u2026"_s);
}

// Replaces technical messages by two plain ones, chosen by fragments found anywhere in the text.
// The message is case-folded first, so the fragments must be lower case: "SSL handshake failed"
// matches "ssl" and reads as unavailable. A message with no known fragment is shown unchanged.
QString LoginPage::failure_text(const QString &message) {
  const QString folded = message.toCaseFolded();
  static const QStringList credentials = {u"session has expired"_s, u"invalid credentials"_s, u"incorrect"_s,
                                          u"unauthorized"_s};
  static const QStringList unavailable = {u"temporarily unavailable"_s,
                                          u"server unavailable"_s,
                                          u"no internet"_s,
                                          u"did not respond"_s,
                                          u"connection"_s,
                                          u"dns"_s,
                                          u"certificate"_s,
                                          u"ssl"_s};
  // Credentials are tested first, so a message such as "Unauthorized connection" is reported as a
  // wrong login and not as an unavailable server.
  for (const QString &m : credentials)
    if (folded.contains(m)) return u"Business code, username, or password is incorrect."_s;
  for (const QString &m : unavailable)
    if (folded.contains(m))
      return u"Tarvello cloud is currently unavailable. Please check your connection and try again."_s;
  return message;
}

void LoginPage::show_error(const QString &message) {
  // Unlocks the controls first, then replaces the "Signing in" text with the reason.
  set_busy(false);
  set_status(u"error"_s, failure_text(message));
  set_dot(false);
}

// Only the label and the dot change. The busy state is left alone, so a connection result that
// arrives during sign-in does not unlock the controls.
void LoginPage::show_connection(const QString &, bool connected) {
  set_status(connected ? u"connected"_s : u"error"_s,
             connected ? u"Cloud Connected"_s : u"Connection unavailable"_s);
  set_dot(connected);
}

// The state must be "connected", "working" or "error" to get a colour of its own. Any other value
// falls back to the secondary text colour.
void LoginPage::set_status(const QString &state, const QString &text) {
  status->setText(text);
  status->setProperty("state", state);
  repolish(status);
}

void LoginPage::set_dot(bool connected) {
  // The style sheet compares the boolean as the text "true".
  connection_dot->setProperty("connected", connected);
  repolish(connection_dot);
}

// The label names what the next click will do, not the current state. The button shows only an
// icon, so screen readers depend on the accessible name.
void LoginPage::toggle_password(bool visible) {
  password->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
  const QString label = visible ? u"Hide password"_s : u"Show password"_s;
  show_password->setAccessibleName(label);
  show_password->setToolTip(label);
}

// Watches the password field without consuming its events, so typing works as usual. The system
// state is read again when the field gains focus, since Caps Lock may have changed elsewhere, and
// on each ordinary key press.
bool LoginPage::eventFilter(QObject *watched, QEvent *event) {
  const bool key_press = event->type() == QEvent::KeyPress;
  if (watched == password && (key_press || event->type() == QEvent::FocusIn)) {
    // The system has not yet counted the Caps Lock press itself: flip rather than read.
    const bool caps_key = key_press && static_cast<QKeyEvent *>(event)->key() == Qt::Key_CapsLock;
    // With Caps Lock off, pressing it flips the flag to on and shows the warning. The next letter
    // reads the real state, which also corrects a flip that was wrong.
    _caps_lock_on = caps_key ? !_caps_lock_on : platform_gui::caps_lock_on();
    caps_warning->setVisible(_caps_lock_on);
  }
  return QWidget::eventFilter(watched, event);
}
