/*
 * Exercises the style sheet built from theme tokens, the look it gives real widgets, and the way a
 * theme mode is stored, cycled and resolved to light or dark. State passes between a test and
 * ThemeManager through the settings file, the application's "tarvello_theme" property, its style
 * sheet and palette, and three environment variables. All of that outlives a single test, so
 * init() resets it before each test function and data row. Tests that need a stored mode, a dark
 * palette or an environment value must set it before they build the manager, and then compare what
 * the manager left in the application and on disk.
 */
#include "core/json.h"
#include "platform/folders.h"
#include "support/test_main.h"
#include "ui/themes/theme_manager.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace test_theme_manager {

using namespace Qt::StringLiterals;

namespace {

// Has to name the same file that ThemeManager reads and writes. If the two differed,
// stored_preference would see SYSTEM in its dark and light rows.
QString settings_path() { return platform::local_app_data_dir() + u"/Tarvello POS/settings.json"_s; }

// A failed open is recorded as a test failure, but QVERIFY leaves only this helper and the calling
// test goes on. The file is closed on return, so a manager built afterwards reads the whole text.
void write_settings(const Json &values) {
  // QFile::open does not create missing folders, so the folder has to exist first.
  QDir().mkpath(QFileInfo(settings_path()).absolutePath());
  QFile f(settings_path());
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::fromStdString(values.dump(2)));
}

// A file that cannot be opened gives a default Json instead of a failure here.
Json read_settings() {
  QFile f(settings_path());
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return Json::parse(f.readAll().toStdString());
}

// Kept outside the class because a Qt message handler is a plain function pointer and cannot carry
// state. A test that installs collect has to clear the list first.
QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  if (type == QtWarningMsg || type == QtCriticalMsg) warnings << msg;
}

// Each name becomes one data row that is checked against both themes. A name styled in the sheet
// but not listed here goes unchecked.
const QStringList OBJECT_NAMES = {
    u"secondary"_s,
    u"card"_s,
    u"topbar"_s,
    u"primary"_s,
    u"danger"_s,
    u"sidebar"_s,
    u"focusTopBar"_s,
    u"focusTitle"_s,
    u"focusContext"_s,
    u"focusCloud"_s,
    u"focusSecondary"_s,
    u"focusBack"_s,
    u"posProductPanel"_s,
    u"posCartPanel"_s,
    u"posBillingPanel"_s,
    u"posActionsDrawer"_s,
    u"posActionReturnBar"_s,
    u"posActionsTitle"_s,
    u"posActionReturnTitle"_s,
    u"posActionsToggle"_s,
    u"posActionReturn"_s,
    u"posDrawerAction"_s,
    u"posCompactTitle"_s,
    u"posSectionTitle"_s,
    u"restaurantTitle"_s,
    u"restaurantCardTitle"_s,
    u"posProductSearch"_s,
    u"posCategoryFilter"_s,
    u"posProductGrid"_s,
    u"posCartTable"_s,
    u"posProductMessage"_s,
    u"posEmptyCart"_s,
    u"posSummaryLabel"_s,
    u"posSummaryValue"_s,
    u"posMajorTotalLabel"_s,
    u"posNetPayable"_s,
    u"restaurantTotal"_s,
    u"posChange"_s,
    u"restaurantStatus"_s,
    u"restaurantOrderType"_s,
    u"restaurantSend"_s,
    u"tableTileAvailable"_s,
    u"tableTileOccupied"_s,
    u"kitchenTicket"_s,
};

// Changes only the Window colour, for all colour groups, and keeps the rest of the current
// palette. The lightness of that colour is what the SYSTEM tests vary.
QPalette palette_with_window(const QColor &c) {
  QPalette p = QApplication::palette();
  p.setColor(QPalette::Window, c);
  return p;
}

}  // namespace

class TestThemeManager : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() {
    QFile::remove(settings_path());
    // Setting an invalid QVariant removes the dynamic property, so isValid() is false until a
    // theme is applied.
    qApp->setProperty("tarvello_theme", QVariant());
    qApp->setStyleSheet(QString());
    // Lightness 240, so SYSTEM resolves to LIGHT unless a test sets a darker palette.
    QApplication::setPalette(palette_with_window(QColor(u"#F0F0F0"_s)));
    // With the loopback variable set the manager writes no file, as the last test shows, so the
    // tests on persisted settings need it gone even if the shell had set it.
    qunsetenv("TARVELLO_LOOPBACK_ONLY");
    qunsetenv("TARVELLO_TEST_THEME");
    qunsetenv("API_BASE_URL");
  }

  void sheet_styles_every_object_name_data() {
    QTest::addColumn<QString>("name");
    for (const QString &name : OBJECT_NAMES) QTest::newRow(qPrintable(name)) << name;
  }
  void sheet_styles_every_object_name() {
    QFETCH(QString, name);
    // The character after the name must end the selector. Without that, "#posActionReturnBar"
    // would satisfy the row for "posActionReturn".
    const QRegularExpression selector(u"#"_s + name + u"[\\s,:{]"_s);
    QVERIFY(stylesheet(LIGHT_TOKENS).contains(selector));
    QVERIFY(stylesheet(DARK_TOKENS).contains(selector));
  }

  void sheet_fills_every_token() {
    // Works on a copy in which each token gets a colour of its own: the first field becomes
    // #a00000, the second #a00001 and so on. A token that never reaches the sheet is then missing
    // by its exact text and cannot hide behind another token of equal colour.
    ThemeTokens marked = LIGHT_TOKENS;
    int i = 0;
    // The pointers from fields() lead into marked itself, so writing through them changes the
    // tokens given to stylesheet(). The cast is allowed because marked is not a const object.
    for (const auto &[field, value] : marked.fields()) {
      *const_cast<QString *>(value) = u"#%1"_s.arg(0xA00000 + i++, 6, 16, QLatin1Char('0'));
    }
    const QString sheet = stylesheet(marked);
    QVERIFY2(!sheet.contains(u'@'), "a placeholder was left unfilled");
    for (const auto &[field, value] : marked.fields()) {
      // The token named placeholder is the one exception and may be absent from the sheet. The
      // field name serves as the failure message, so a failure tells which token is unused.
      if (value != &marked.placeholder) QVERIFY2(sheet.contains(*value), field);
    }
    QVERIFY(sheet.contains(u"font-family: \"Arial\""_s));
    QVERIFY(sheet.contains(u"url(:/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png)"_s));
  }

  // Qt reports a style sheet it cannot parse as a warning and not as a return value, so the test
  // catches messages while the widgets are polished and painted.
  void sheet_parses_and_styles_widgets() {
    warnings.clear();
    const auto previous = qInstallMessageHandler(collect);
    ThemeManager manager;
    manager.apply(u"DARK"_s, false);
    QWidget host;
    // Adding the widgets to this layout makes host their parent, so they are destroyed with it and
    // need no delete.
    auto *layout = new QVBoxLayout(&host);
    auto *card = new QFrame;
    card->setObjectName(u"card"_s);
    auto *primary = new QPushButton(u"Save"_s);
    primary->setObjectName(u"primary"_s);
    auto *edit = new QLineEdit;
    // Set before the grab, because a selector on a property is matched when the widget is polished
    // and not again when the property changes.
    edit->setProperty("validationError", u"true"_s);
    layout->addWidget(card);
    layout->addWidget(primary);
    layout->addWidget(edit);
    layout->addWidget(new QCheckBox(u"Tick"_s));
    layout->addWidget(new QTableWidget(2, 2));
    host.resize(300, 300);
    host.grab();
    // Restored before the first check, since a failing QVERIFY2 returns at once and would leave
    // collect installed for later tests.
    qInstallMessageHandler(previous);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    // The dark primary token reached the named button.
    QCOMPARE(primary->palette().color(QPalette::Button).name().toUpper(), DARK_TOKENS.primary);
  }

  // A number box shows both its arrows, also the one that cannot step at a limit (faint, never an
  // empty button), in both themes.
  void number_box_arrows_show_at_the_limits_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<double>("value");
    // The box runs from 0 to 10, so at 0 the down arrow cannot step and at 10 the up arrow cannot.
    // The row at 5 covers the case where both can.
    QTest::newRow("light, at the minimum") << u"LIGHT"_s << 0.0;
    QTest::newRow("light, at the maximum") << u"LIGHT"_s << 10.0;
    QTest::newRow("dark, at the minimum") << u"DARK"_s << 0.0;
    QTest::newRow("dark, between") << u"DARK"_s << 5.0;
  }
  void number_box_arrows_show_at_the_limits() {
    QFETCH(QString, theme);
    QFETCH(double, value);
    ThemeManager manager;
    manager.apply(theme, false);
    QDoubleSpinBox box;
    box.setRange(0, 10);
    box.setValue(value);
    box.resize(160, 34);
    const QImage look = box.grab().toImage();
    // Filled by hand because the spin box's own initStyleOption is protected. The frame flag and
    // the rectangle matter, as the style works out the button places from them.
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = box.rect();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.frame = true;
    const QColor field(theme == u"DARK"_s ? DARK_TOKENS.input_background : LIGHT_TOKENS.input_background);
    for (const QStyle::SubControl part : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
      // Trims 3 pixels at each side and 2 at top and bottom, so button borders are not counted as
      // an arrow. A button of 20 by 16 leaves 14 by 12.
      const QRect button =
          box.style()->subControlRect(QStyle::CC_SpinBox, &option, part, &box).adjusted(3, 2, -3, -2);
      QVERIFY(button.isValid());
      // The arrow is the button's middle marked off from the field around it.
      int marked = 0;
      for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x) {
          const QColor c = look.pixelColor(x, y);
          // Only a lightness difference above 20 on the 0 to 255 scale counts, so slight shading
          // is ignored while a faint arrow still registers.
          if (std::abs(c.lightness() - field.lightness()) > 20) ++marked;
        }
      QVERIFY2(marked >= 4, part == QStyle::SC_SpinBoxUp ? "no up arrow" : "no down arrow");
    }
  }

  // The file dialogs (logo upload, report export) keep their own look: the shell's dark side panel
  // rule reaches the shell's sidebar only, never the dialog's side panel of places.
  void file_dialog_side_panel_keeps_its_own_look_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << u"LIGHT"_s;
    QTest::newRow("dark") << u"DARK"_s;
  }
  void file_dialog_side_panel_keeps_its_own_look() {
    QFETCH(QString, theme);
    ThemeManager manager;
    manager.apply(theme, false);
    const QColor panel(theme == u"DARK"_s ? DARK_TOKENS.sidebar : LIGHT_TOKENS.sidebar);
    QFrame shell_sidebar;
    shell_sidebar.setObjectName(u"sidebar"_s);
    shell_sidebar.resize(100, 100);
    // Proves first that the rule does paint a widget named "sidebar". Without this, the last check
    // would also pass if the rule had vanished from the sheet.
    QCOMPARE(shell_sidebar.grab().toImage().pixelColor(50, 50), panel);

    QFileDialog dialog(nullptr, u"Select image"_s);
    // A native dialog has no Qt child widgets, so the search for the side panel below would find
    // nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(800, 500);
    // Qt gives its panel of places the same object name as the shell's sidebar, which is why a
    // rule on the name alone would reach both.
    auto *places = dialog.findChild<QAbstractScrollArea *>(u"sidebar"_s);
    QVERIFY(places);
    const QPixmap whole = dialog.grab();
    // With POS_SHOTS naming a folder, a picture is saved there for viewing by eye. It has no part
    // in the result.
    if (const QString shots = qEnvironmentVariable("POS_SHOTS"); !shots.isEmpty())
      whole.save(QDir(shots).filePath(u"file-dialog-%1.png"_s.arg(theme.toLower())));
    const QImage look = places->viewport()->grab().toImage();
    QVERIFY(!look.isNull());
    // Samples a point three pixels in from the bottom right corner, away from the entries, which
    // are laid out from the top.
    QVERIFY2(look.pixelColor(look.width() - 3, look.height() - 3) != panel,
             "the side panel is painted in the sidebar colour");
  }

  void stored_preference_data() {
    QTest::addColumn<QString>("stored");  // null: no theme key
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("marker");
    QTest::newRow("absent") << QString() << u"SYSTEM"_s << u"LIGHT"_s;
    QTest::newRow("lower-case dark") << u"dark"_s << u"DARK"_s << u"DARK"_s;
    QTest::newRow("mixed-case light") << u"Light"_s << u"LIGHT"_s << u"LIGHT"_s;
    // Text that is no mode counts as SYSTEM, and the light palette from init() then gives the
    // LIGHT marker.
    QTest::newRow("not a mode") << u"blue"_s << u"SYSTEM"_s << u"LIGHT"_s;
  }
  void stored_preference() {
    QFETCH(QString, stored);
    QFETCH(QString, preference);
    QFETCH(QString, marker);
    Json settings = {{"api_base_url", "https://api.example.test/api/v1"}};
    if (!stored.isNull()) settings["theme"] = stored.toStdString();
    write_settings(settings);

    ThemeManager manager;
    QCOMPARE(manager.preference(), preference);
    QVERIFY(!qApp->property("tarvello_theme").isValid());  // the constructor applies nothing
    // Without a mode, apply() uses the stored preference. The false keeps it from writing the
    // file.
    manager.apply(std::nullopt, false);
    QCOMPARE(qApp->property("tarvello_theme").toString(), marker);
    QCOMPARE(qApp->styleSheet(), stylesheet(marker == u"DARK"_s ? DARK_TOKENS : LIGHT_TOKENS));
    // Not persisting leaves the stored text as it was.
    QCOMPARE(QString::fromStdString(read_settings().value("theme", std::string("SYSTEM"))),
             stored.isNull() ? u"SYSTEM"_s : stored);
  }

  void persisting_apply_merges_into_settings() {
    write_settings({{"api_base_url", "https://api.example.test/api/v1"},
                    {"theme", "dark"},
                    {"preferred_printer", "Counter 1"},
                    {"receipt_copies", 2}});
    ThemeManager manager;
    // Connected before apply(), since a spy records only signals sent after it exists.
    QSignalSpy changed(&manager, &ThemeManager::changed);
    // The stored "dark" comes back and is saved as "DARK", while the other keys must survive the
    // write unchanged.
    QCOMPARE(manager.apply(), u"DARK"_s);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), u"DARK"_s);
    const Json after = read_settings();
    QCOMPARE(after.at("theme").get<std::string>(), std::string("DARK"));
    QCOMPARE(after.at("preferred_printer").get<std::string>(), std::string("Counter 1"));
    QCOMPARE(after.at("receipt_copies").get<int>(), 2);
    QCOMPARE(after.at("api_base_url").get<std::string>(), std::string("https://api.example.test/api/v1"));
  }

  void cycle_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("sequence");
    // The list holds the result of each successive call, not the starting mode. The order is
    // LIGHT, DARK, SYSTEM and round again.
    QTest::newRow("from LIGHT") << u"LIGHT"_s << QStringList{u"DARK"_s, u"SYSTEM"_s, u"LIGHT"_s, u"DARK"_s};
    QTest::newRow("from SYSTEM wraps") << u"SYSTEM"_s << QStringList{u"LIGHT"_s, u"DARK"_s};
    // Treated as SYSTEM, so the next step is LIGHT.
    QTest::newRow("from a text that is no mode") << u"sepia"_s << QStringList{u"LIGHT"_s};
  }
  void cycle() {
    QFETCH(QString, stored);
    QFETCH(QStringList, sequence);
    write_settings({{"theme", stored.toStdString()}});
    ThemeManager manager;
    for (const QString &expected : sequence) {
      QCOMPARE(manager.cycle(), expected);
      QCOMPARE(QString::fromStdString(read_settings().at("theme").get<std::string>()), expected);
      // The marker holds the resolved mode. At the SYSTEM step the file says SYSTEM while the
      // marker says LIGHT under the palette from init().
      QCOMPARE(qApp->property("tarvello_theme").toString(), manager.resolved_mode());
    }
  }

  void system_follows_a_dark_palette() {
    QApplication::setPalette(palette_with_window(QColor(u"#202020"_s)));
    ThemeManager manager;
    // Returns the preference in upper case, not the theme it led to, so SYSTEM comes back although
    // the dark tokens are applied.
    QCOMPARE(manager.apply(u"system"_s), u"SYSTEM"_s);
    QCOMPARE(qApp->property("tarvello_theme").toString(), u"DARK"_s);
    QCOMPARE(qApp->styleSheet(), stylesheet(DARK_TOKENS));
    QCOMPARE(read_settings().at("theme").get<std::string>(), std::string("SYSTEM"));
    QCOMPARE(manager.tokens(), DARK_TOKENS);
    // Asking for the tokens of a named mode does not switch to it, as the next line confirms.
    QCOMPARE(manager.tokens(u"LIGHT"_s), LIGHT_TOKENS);
    QVERIFY(::active_tokens() == DARK_TOKENS);
  }

  void active_tokens_follow_marker_then_palette_data() {
    QTest::addColumn<QVariant>("marker");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("dark");
    QTest::newRow("marked dark, light palette") << QVariant(u"dark"_s) << u"#F0F0F0"_s << true;
    QTest::newRow("marked LIGHT, dark palette") << QVariant(u"LIGHT"_s) << u"#101010"_s << false;
    QTest::newRow("unmarked, dark palette") << QVariant() << u"#101010"_s << true;
    // #808080 has lightness 128, the border value, and this row pins it to the light side.
    QTest::newRow("unmarked, lightness 128 is light") << QVariant() << u"#808080"_s << false;
  }
  void active_tokens_follow_marker_then_palette() {
    QFETCH(QVariant, marker);
    QFETCH(QString, window);
    QFETCH(bool, dark);
    // The unmarked rows pass an invalid QVariant, which leaves the property absent so that the
    // palette decides.
    qApp->setProperty("tarvello_theme", marker);
    QApplication::setPalette(palette_with_window(QColor(window)));
    QVERIFY(::active_tokens() == (dark ? DARK_TOKENS : LIGHT_TOKENS));
  }

  void loopback_mode_takes_the_test_theme_and_writes_nothing() {
    qputenv("TARVELLO_LOOPBACK_ONLY", "yes");
    qputenv("TARVELLO_TEST_THEME", "dark");
    qputenv("API_BASE_URL", "http://127.0.0.1:8000/api/v1");
    ThemeManager manager;
    QCOMPARE(manager.preference(), u"DARK"_s);
    // A cycle() normally saves its result. As init() removed the file, finding one here would mean
    // that this call or the constructor wrote it.
    manager.cycle();
    QVERIFY(!QFile::exists(settings_path()));
  }
};

// Stands inside the namespace, where the class name can be seen without a prefix.
POS_TEST_WIDGETS_MAIN(TestThemeManager)
}  // namespace test_theme_manager
#include "test_theme_manager.moc"
