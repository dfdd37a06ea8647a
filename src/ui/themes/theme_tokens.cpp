/*
 * Holds the light and the dark colour set and writes either one into a single style sheet
 * template. A colour reaches the sheet by name: fields() pairs each token with its name, and
 * stylesheet() replaces that name between @ signs. Code that needs colours outside the sheet gets
 * a set from active_tokens(), which goes by the mode marked on the application and falls back on
 * the palette. One lightness limit serves both the choice of set and the choice of arrow pictures.
 */
#include "ui/themes/theme_tokens.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QVariant>

using namespace Qt::StringLiterals;

// The values are matched to the members of ThemeTokens by position alone, seven to a row: the
// second row starts at text_primary, the third at disabled, the fourth at card_border. All are
// strings, so two swapped values still compile, and a missing one shifts those after it and leaves
// hover_surface empty. Both sets are built during start-up, so a static object in another source
// file must not read them in its own initialiser.
const ThemeTokens LIGHT_TOKENS{
    u"#123A63"_s, u"#174E83"_s, u"#0D2B4A"_s, u"#00A6C7"_s, u"#F4F7FA"_s, u"#FFFFFF"_s, u"#EDF3F8"_s,
    u"#172B3A"_s, u"#526575"_s, u"#CBD7E2"_s, u"#198754"_s, u"#B76E00"_s, u"#C9364B"_s, u"#1479B8"_s,
    u"#94A3B0"_s, u"#00A6C7"_s, u"#DDEAF3"_s, u"#CDECF4"_s, u"#F8FAFC"_s, u"#0E2945"_s, u"#FFFFFF"_s,
    u"#D9E3EC"_s, u"#FFFFFF"_s, u"#172B3A"_s, u"#6B7F90"_s, u"#102F50"_s, u"#EDF3F8"_s, u"#E7F2F8"_s,
};

// Same order as the light set. Some text colours are fixed in the template and shared by both
// sets, which limits what may be changed here: filled buttons write #FFFFFF on primary and danger,
// and sidebar entries write near-white text on sidebar. That is why sidebar is dark in the light
// set too (#0E2945 there, #0B2035 here).
const ThemeTokens DARK_TOKENS{
    u"#4EA3E3"_s, u"#6BB5EC"_s, u"#2E7FBD"_s, u"#27C2D8"_s, u"#111C27"_s, u"#192938"_s, u"#213548"_s,
    u"#EDF5FA"_s, u"#B6C5D0"_s, u"#3A5062"_s, u"#4DB783"_s, u"#F0A83A"_s, u"#F06B7C"_s, u"#68B7E8"_s,
    u"#718392"_s, u"#27C2D8"_s, u"#243B4E"_s, u"#20566A"_s, u"#1D3041"_s, u"#0B2035"_s, u"#162737"_s,
    u"#354B5D"_s, u"#213548"_s, u"#F4F8FB"_s, u"#9DB0BF"_s, u"#FFFFFF"_s, u"#263B4D"_s, u"#2A4358"_s,
};

// Gives pointers into this object, not copies, so the result must not outlive the tokens it was
// asked of; calling it on a temporary and keeping the array leaves dangling pointers. The size is
// fixed at 28: with fewer rows the rest would be null pairs, which stylesheet() would dereference.
// A new token therefore needs a member, a value at the same position in both sets, a row here and
// the larger count in the declaration and the definition.
std::array<std::pair<const char *, const QString *>, 28> ThemeTokens::fields() const {
  // Each name must be spelled exactly as between the @ signs in the template; a placeholder
  // without a row here stays in the sheet as plain text.
  return {{{"primary", &primary},
           {"primary_hover", &primary_hover},
           {"primary_pressed", &primary_pressed},
           {"accent", &accent},
           {"background", &background},
           {"surface", &surface},
           {"surface_alt", &surface_alt},
           {"text_primary", &text_primary},
           {"text_secondary", &text_secondary},
           {"border", &border},
           {"success", &success},
           {"warning", &warning},
           {"danger", &danger},
           {"info", &info},
           {"disabled", &disabled},
           {"focus_ring", &focus_ring},
           {"table_header", &table_header},
           {"selected_row", &selected_row},
           {"alternate_row", &alternate_row},
           {"sidebar", &sidebar},
           {"topbar", &topbar},
           {"card_border", &card_border},
           {"input_background", &input_background},
           {"input_text", &input_text},
           {"placeholder", &placeholder},
           {"selected_text", &selected_text},
           {"readonly_background", &readonly_background},
           {"hover_surface", &hover_surface}}};
}

// Takes HSL lightness as QColor gives it, 0 for black to 255 for white, so 127 is dark and 128 is
// light. ThemeManager::resolved_mode(), active_tokens() and stylesheet() all ask here; moving the
// limit moves the system theme, the fallback set and the arrow pictures together.
bool is_dark_window_lightness(int lightness) { return lightness < 128; }

ThemeTokens active_tokens(const QApplication *app) {
  // The cast also yields null when the running instance is a plain QCoreApplication, which has no
  // palette to go by.
  if (!app) app = qobject_cast<const QApplication *>(QCoreApplication::instance());
  if (!app) return LIGHT_TOKENS;
  // ThemeManager::apply() writes the resolved mode here, LIGHT or DARK and not SYSTEM. While the
  // mark stands the palette is not asked, so the colours given out keep matching the applied sheet
  // even if the system's palette has changed since. An unset property reads as an empty text and
  // matches neither name.
  const QString marked = app->property("tarvello_theme").toString().toUpper();
  if (marked == u"DARK"_s) return DARK_TOKENS;
  if (marked == u"LIGHT"_s) return LIGHT_TOKENS;
  // Reached before the first apply(), for instance; it uses the same test as SYSTEM does in
  // ThemeManager, so both come to the same set for the same palette.
  return is_dark_window_lightness(QApplication::palette().color(QPalette::Window).lightness()) ? DARK_TOKENS
                                                                                               : LIGHT_TOKENS;
}

namespace {

// One template for both themes; @name@ is the token of that name.
const char16_t TEMPLATE[] =
    uR"QSS(
QWidget {
  font-family: "Arial";
  font-size: 10pt;
  color: @text_primary@;
  background-color: @background@;
}
QMainWindow, QDialog {
  background-color: @background@;
}
QLabel {
  background: transparent;
}
QLineEdit, QComboBox, QDateEdit, QTimeEdit, QDateTimeEdit, QSpinBox, QDoubleSpinBox, QTextEdit, QPlainTextEdit {
  background-color: @input_background@;
  color: @input_text@;
  border: 1px solid @border@;
  border-radius: 6px;
  padding: 7px;
  selection-background-color: @selected_row@;
  selection-color: @selected_text@;
}
QLineEdit:hover, QComboBox:hover, QDateEdit:hover, QTimeEdit:hover, QDateTimeEdit:hover, QSpinBox:hover,
QDoubleSpinBox:hover, QTextEdit:hover, QPlainTextEdit:hover {
  border-color: @accent@;
}
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QTimeEdit:focus, QDateTimeEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QTextEdit:focus, QPlainTextEdit:focus {
  border: 2px solid @focus_ring@;
}
/* Number boxes carry their arrows; every date field opens a calendar instead. */
QSpinBox::up-button, QDoubleSpinBox::up-button {
  subcontrol-origin: border;
  subcontrol-position: top right;
  width: 18px;
  border-left: 1px solid @border@;
  border-top-right-radius: 6px;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
  subcontrol-origin: border;
  subcontrol-position: bottom right;
  width: 18px;
  border-left: 1px solid @border@;
  border-bottom-right-radius: 6px;
}
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,
QDoubleSpinBox::down-button:hover {
  background-color: @hover_surface@;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
  image: url(:/ui/spin-up-@arrow_ink@.png);
  width: 10px;
  height: 6px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
  image: url(:/ui/spin-down-@arrow_ink@.png);
  width: 10px;
  height: 6px;
}
/* An arrow that cannot step (at the limit, or the box disabled) stays in sight, faint. */
QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:disabled, QSpinBox::up-arrow:off,
QDoubleSpinBox::up-arrow:off {
  image: url(:/ui/spin-up-@arrow_ink@-faint.png);
}
QSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:disabled,
QSpinBox::down-arrow:off, QDoubleSpinBox::down-arrow:off {
  image: url(:/ui/spin-down-@arrow_ink@-faint.png);
}
QLineEdit:read-only, QTextEdit:read-only, QPlainTextEdit:read-only {
  background-color: @readonly_background@;
  color: @text_secondary@;
}
QLineEdit:disabled, QComboBox:disabled, QDateEdit:disabled, QTimeEdit:disabled, QDateTimeEdit:disabled,
QSpinBox:disabled, QDoubleSpinBox:disabled, QTextEdit:disabled, QPlainTextEdit:disabled {
  background-color: @readonly_background@;
  color: @disabled@;
  border-color: @border@;
}
QLineEdit[validationError="true"], QComboBox[validationError="true"], QDateEdit[validationError="true"],
QSpinBox[validationError="true"], QDoubleSpinBox[validationError="true"], QTextEdit[validationError="true"] {
  border: 2px solid @danger@;
}
QComboBox QAbstractItemView {
  background-color: @surface@;
  color: @text_primary@;
  border: 1px solid @border@;
  selection-background-color: @selected_row@;
  selection-color: @selected_text@;
}
QCheckBox {
  spacing: 9px;
  background: transparent;
  padding: 3px;
}
QCheckBox::indicator {
  width: 18px;
  height: 18px;
  border-radius: 4px;
  border: 2px solid @border@;
  background-color: @surface@;
}
QCheckBox::indicator:hover {
  border-color: @accent@;
}
QCheckBox::indicator:checked {
  border-color: @primary@;
  background-color: @primary@;
  image: url(:/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png);
}
QCheckBox::indicator:focus {
  border: 2px solid @focus_ring@;
}
QCheckBox::indicator:disabled {
  border-color: @disabled@;
  background-color: @surface_alt@;
}
QCheckBox:disabled {
  color: @disabled@;
}
QPushButton {
  background-color: @surface@;
  color: @text_primary@;
  border: 1px solid @border@;
  border-radius: 6px;
  padding: 7px 12px;
}
QPushButton:hover {
  background-color: @surface_alt@;
  border-color: @accent@;
}
QPushButton:pressed {
  background-color: @selected_row@;
}
QPushButton:disabled {
  color: @disabled@;
  border-color: @border@;
}
QHeaderView::section {
  background-color: @table_header@;
  color: @text_primary@;
  padding: 8px;
  border: none;
  border-right: 1px solid @border@;
  font-weight: 600;
}
QTableView, QTableWidget, QListView, QListWidget, QTreeView, QTreeWidget {
  background-color: @surface@;
  alternate-background-color: @alternate_row@;
  color: @text_primary@;
  border: 1px solid @border@;
  gridline-color: @border@;
  selection-background-color: @selected_row@;
  selection-color: @selected_text@;
}
QTableView::item:selected, QTableWidget::item:selected, QListView::item:selected, QListWidget::item:selected,
QTreeView::item:selected, QTreeWidget::item:selected {
  background-color: @selected_row@;
  color: @selected_text@;
}
QMenu {
  background-color: @surface@;
  color: @text_primary@;
  border: 1px solid @border@;
  padding: 5px;
}
QMenu::item:selected {
  background-color: @selected_row@;
  color: @selected_text@;
}
QRadioButton {
  background: transparent;
  color: @text_primary@;
  spacing: 7px;
}
QRadioButton:disabled {
  color: @disabled@;
}
QRadioButton::indicator {
  width: 12px;
  height: 12px;
  border-radius: 8px;
  border: 2px solid @border@;
  background-color: @surface@;
}
QRadioButton::indicator:checked {
  border: 2px solid @primary@;
  background-color: @primary@;
}
QScrollBar {
  background: @surface_alt@;
  border: none;
  margin: 0px;
}
QScrollBar::handle {
  background: @border@;
  border-radius: 4px;
  min-width: 24px;
  min-height: 24px;
}
QScrollBar::handle:hover {
  background: @accent@;
}
QScrollBar::add-line, QScrollBar::sub-line {
  width: 0px;
  height: 0px;
  border: none;
  background: none;
}
QTabWidget::pane {
  border: 1px solid @border@;
  background: @surface@;
}
QTabBar::tab {
  padding: 9px 15px;
  background: @surface_alt@;
}
QTabBar::tab:selected {
  color: @primary@;
  border-bottom: 2px solid @accent@;
}
QToolTip {
  background-color: @surface@;
  color: @text_primary@;
  border: 1px solid @border@;
}
QStatusBar {
  background-color: @surface@;
  color: @text_secondary@;
}

QLabel#secondary, QLabel#mutedText {
  color: @text_secondary@;
}
QFrame#card {
  background-color: @surface@;
  border: 1px solid @card_border@;
  border-radius: 10px;
}
QFrame#topbar {
  background-color: @topbar@;
  border: none;
  border-bottom: 1px solid @border@;
}
QPushButton#primary, QPushButton#primaryButton {
  color: #FFFFFF;
  background-color: @primary@;
  border: none;
  font-weight: 600;
}
QPushButton#primary:hover, QPushButton#primaryButton:hover {
  background-color: @primary_hover@;
}
QPushButton#primary:pressed, QPushButton#primaryButton:pressed {
  background-color: @primary_pressed@;
}
/* The keyboard's place on a filled button: a ring of the accent round the fill. */
QPushButton#primary:focus, QPushButton#primaryButton:focus, QPushButton#danger:focus {
  border: 3px solid @accent@;
  padding: 4px 9px;
}
QPushButton#danger {
  color: #FFFFFF;
  background-color: @danger@;
  border: none;
}
/* Exactly a QFrame: the file dialog's side panel of places is a list view of the same name. */
.QFrame#sidebar {
  background-color: @sidebar@;
  border: none;
}
.QFrame#sidebar QLabel {
  color: #F1F7FB;
  background: transparent;
}
.QFrame#sidebar QPushButton {
  color: #DCEAF4;
  background: transparent;
  border: none;
  text-align: left;
  padding: 10px;
}
.QFrame#sidebar QPushButton:hover, .QFrame#sidebar QPushButton:checked {
  background-color: @primary_hover@;
  border-left: 3px solid @accent@;
}
/* The keyboard's place in the sidebar is a frame, never the fill of the open entry. */
.QFrame#sidebar QPushButton:focus {
  border: 2px dashed @accent@;
  padding: 8px;
}
.QFrame#sidebar QPushButton:checked:focus {
  border: 2px dashed @accent@;
  border-left: 3px solid @accent@;
  padding: 8px 8px 8px 7px;
}
QFrame#focusTopBar {
  background-color: @surface@;
  border: none;
  border-bottom: 1px solid @border@;
}
QLabel#focusTitle {
  color: @text_primary@;
  font-size: 14pt;
  font-weight: 800;
}
QLabel#focusContext {
  color: @text_secondary@;
  font-size: 9pt;
  font-weight: 600;
}
QLabel#focusCloud {
  color: @success@;
  font-weight: 700;
  padding: 4px 8px;
  background-color: @surface_alt@;
  border-radius: 6px;
}
QPushButton#focusSecondary {
  color: @text_primary@;
  background-color: @surface_alt@;
  border: 1px solid @border@;
  min-height: 28px;
  padding: 4px 10px;
}
QPushButton#focusBack {
  color: #FFFFFF;
  background-color: @primary@;
  border: none;
  min-height: 30px;
  padding: 5px 14px;
  font-weight: 700;
}
QPushButton#focusBack:hover {
  background-color: @primary_hover@;
}
QFrame#posProductPanel, QFrame#posCartPanel, QFrame#posBillingPanel {
  background-color: @surface@;
  border: 1px solid @card_border@;
  border-radius: 10px;
}
QFrame#posActionsDrawer, QFrame#posActionReturnBar {
  background-color: @surface@;
  border: 1px solid @card_border@;
  border-radius: 9px;
}
QLabel#posActionsTitle, QLabel#posActionReturnTitle {
  color: @text_primary@;
  font-weight: 800;
  font-size: 10pt;
}
QPushButton#posActionsToggle, QPushButton#posActionReturn {
  color: @text_primary@;
  background-color: @surface_alt@;
  border: 1px solid @border@;
  min-height: 30px;
  padding: 4px 8px;
  font-weight: 700;
}
QPushButton#posActionsToggle:hover, QPushButton#posActionReturn:hover {
  border: 1px solid @focus_ring@;
  background-color: @hover_surface@;
}
QPushButton#posDrawerAction {
  color: @text_primary@;
  background-color: @surface_alt@;
  border: 1px solid @border@;
  min-height: 34px;
  padding: 5px 9px;
  text-align: left;
}
QPushButton#posDrawerAction:hover {
  color: @selected_text@;
  background-color: @selected_row@;
  border: 1px solid @focus_ring@;
}
QLabel#posCompactTitle, QLabel#posSectionTitle, QLabel#restaurantTitle, QLabel#restaurantCardTitle {
  color: @text_primary@;
}
QLineEdit#posProductSearch {
  background-color: @input_background@;
  color: @input_text@;
  border: 2px solid @border@;
  selection-color: @selected_text@;
}
QLineEdit#posProductSearch:focus {
  background-color: @input_background@;
  border: 2px solid @focus_ring@;
}
QComboBox#posCategoryFilter {
  background-color: @input_background@;
  color: @input_text@;
  border-color: @border@;
}
QTableWidget#posProductGrid::item:selected, QTableWidget#posCartTable::item:selected {
  background-color: @selected_row@;
  color: @selected_text@;
  border-top: 2px solid @focus_ring@;
  border-bottom: 2px solid @focus_ring@;
}
QLabel#posProductMessage {
  background-color: @surface_alt@;
  color: @info@;
  border: 1px solid @border@;
}
QLabel#posEmptyCart {
  color: @text_secondary@;
  background-color: @surface_alt@;
  border: 1px dashed @border@;
}
QLabel#posSummaryLabel {
  color: @text_secondary@;
}
QLabel#posSummaryValue, QLabel#posMajorTotalLabel {
  color: @text_primary@;
}
QLabel#posNetPayable, QLabel#restaurantTotal {
  color: @primary@;
}
QLabel#posChange {
  color: @success@;
}
QLabel#restaurantStatus {
  color: @info@;
  font-weight: 700;
}
QPushButton#restaurantOrderType:checked {
  color: @selected_text@;
  background-color: @selected_row@;
  border: 2px solid @focus_ring@;
  font-weight: 700;
}
QPushButton#restaurantSend {
  color: #FFFFFF;
  background-color: @primary@;
  border: none;
  font-weight: 700;
}
QPushButton#restaurantSend:hover {
  background-color: @primary_hover@;
}
QPushButton#tableTileAvailable, QPushButton#tableTileOccupied {
  background-color: @surface@;
  color: @text_primary@;
  border: 3px solid @success@;
  border-radius: 12px;
  font-size: 12pt;
  font-weight: 700;
  padding: 10px;
}
QPushButton#tableTileOccupied {
  background-color: @surface_alt@;
  border: 3px solid @warning@;
}
QPushButton#tableTileAvailable:hover, QPushButton#tableTileOccupied:hover {
  background-color: @hover_surface@;
}
QFrame#kitchenTicket {
  background-color: @surface@;
  color: @text_primary@;
  border: 2px solid @accent@;
  border-radius: 12px;
}
QFrame#kitchenTicket QLabel {
  background: transparent;
}
)QSS";

}  // namespace

// The arrow pictures are compiled into this static library; the resource must be registered by hand.
static void init_theme_images() { Q_INIT_RESOURCE(theme_images); }

// Builds the sheet anew on each call and applies nothing; the caller sets it. Some sizes in the
// template belong together. A filled button has no border and 7px 12px padding; focused it has a
// 3px border and 4px 9px padding, and 3 + 4 = 7, 3 + 9 = 12, so it does not grow. A sidebar entry
// goes from 10px padding to 2 + 8. A radio indicator is 12 + 2 + 2 = 16px wide, so its 8px radius
// makes a circle.
QString stylesheet(const ThemeTokens &tokens) {
  // A static local runs its initialiser once, at the first call, so the pictures are registered
  // before any sheet naming them is returned. The comma expression only gives the call a value to
  // store.
  static const bool registered = (init_theme_images(), true);
  Q_UNUSED(registered);
  // Works on a fresh copy, with the line breaks around the raw literal reduced to one at the end.
  // The order of the rules carries meaning: of two equally specific rules the later wins. The
  // validationError rule follows the :focus rule, so a focused field in error keeps its danger
  // border, and the tableTileOccupied rule follows the one it shares with tableTileAvailable, so
  // its border turns from success to warning.
  QString sheet = QString::fromUtf16(TEMPLATE).trimmed() + u'\n';
  for (const auto &[name, value] : tokens.fields()) {
    // The closing @ is part of the match: without it, primary would also hit @primary_hover@ and
    // leave "#123A63_hover@" behind. As the colours contain no @, the order of the fields does not
    // matter. In the light set "2px solid @focus_ring@" becomes "2px solid #00A6C7".
    sheet.replace(u'@' + QLatin1String(name) + u'@', *value);
  }
  // Arrows drawn in the ink of the theme's text: dark on a light field, light on a dark one.
  const bool dark_fields = is_dark_window_lightness(QColor(tokens.input_background).lightness());
  // The word names the arrow, not the field. The dark set's #213548 has a lightness of about 52,
  // below 128, so the sheet asks for spin-up-light.png; the light set's #FFFFFF has 255 and gets
  // spin-up-dark.png. The test looks at input_background because the arrows sit inside the number
  // boxes. The same word goes into the "-faint" names, so the resource needs up and down pictures
  // in both inks, plain and faint: eight in all.
  sheet.replace(u"@arrow_ink@"_s, dark_fields ? u"light"_s : u"dark"_s);
  return sheet;
}
