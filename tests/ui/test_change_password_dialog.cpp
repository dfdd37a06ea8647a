/*
 * Checks the change password dialog through its widgets and its signals, with no service behind
 * it. Submitting emits a request carrying the current and new password, or shows a sentence in the
 * dialog and emits nothing. After a request the form stays locked until a refusal is passed back
 * in. Each test builds its own dialog, so the application style sheet is the state they share.
 */
#include "support/test_main.h"
#include "ui/dialogs/change_password_dialog.h"
#include "ui/themes/theme_manager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace test_change_password_dialog {

using namespace Qt::StringLiterals;

class TestChangePasswordDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The application style sheet sets one font size for every widget: the heading must still stand out.
  void the_heading_stands_out_under_the_application_style() {
    ThemeManager themes(qApp);
    themes.apply(u"LIGHT"_s, false);
    ChangePasswordDialog dialog;
    auto *heading = dialog.findChild<QLabel *>(u"dialogHeading"_s);
    QVERIFY(heading);
    QCOMPARE(heading->text(), u"Create your permanent password"_s);
    // The dialog is never shown, so polishing is forced here; otherwise the style sheet might not
    // yet be reflected in the font.
    heading->ensurePolished();
    const QFont font = heading->font();
    // The font is copied first and the sheet cleared before comparing: a failing QCOMPARE returns
    // at once and would leave the sheet set for later tests.
    qApp->setStyleSheet(QString());
    QCOMPARE(font.pointSizeF(), 14.0);
    QCOMPARE(font.weight(), QFont::Bold);
  }

  void submit_checks_only_presence_and_match_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("error");  // empty: the pair is requested
    const QString missing = u"Enter the temporary password and a new password."_s;
    const QString mismatch = u"New password and confirmation do not match."_s;
    QTest::newRow("current empty") << QString() << u"Perm#2026abcd"_s << u"Perm#2026abcd"_s << missing;
    QTest::newRow("new empty") << u"Welcome#2026"_s << QString() << QString() << missing;
    QTest::newRow("confirmation empty") << u"Welcome#2026"_s << u"Perm#2026abcd"_s << QString() << mismatch;
    // The trailing blank counts as a difference, so the comparison must not trim its input.
    QTest::newRow("confirmation differs by a blank")
        << u"Welcome#2026"_s << u"Perm#2026abcd"_s << u"Perm#2026abcd "_s << mismatch;
    // A single blank is not empty, so it passes the presence check and must arrive in the signal
    // unchanged.
    QTest::newRow("blanks only are sent as typed") << u" "_s << u"   "_s << u"   "_s << QString();
    QTest::newRow("matching pair") << u"Welcome#2026"_s << u" Perm#2026abcd"_s << u" Perm#2026abcd"_s
                                   << QString();
  }
  void submit_checks_only_presence_and_match() {
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(QString, confirm);
    QFETCH(QString, error);
    ChangePasswordDialog dialog;
    QSignalSpy requested(&dialog, &ChangePasswordDialog::change_requested);
    dialog.current_password->setText(current);
    dialog.new_password->setText(next);
    dialog.confirm_password->setText(confirm);
    dialog.submit_button->click();
    // A refused form emits nothing and keeps its button enabled, so the user can correct the input
    // and retry.
    if (!error.isEmpty()) {
      QCOMPARE(requested.count(), 0);
      QCOMPARE(dialog.error->text(), error);
      QVERIFY(dialog.submit_button->isEnabled());
      return;
    }
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), current);
    QCOMPARE(requested.at(0).at(1).toString(), next);
    // Nothing answers the request in this test, so the button is still locked against a second
    // submission.
    QVERIFY(!dialog.submit_button->isEnabled());
    QCOMPARE(dialog.submit_button->text(), u"Changing Password\u2026"_s);
  }

  void refusal_reopens_the_form_with_the_sentence() {
    ChangePasswordDialog dialog;
    dialog.current_password->setText(u"Welcome#2026"_s);
    dialog.new_password->setText(u"short"_s);
    dialog.confirm_password->setText(u"short"_s);
    // Five characters pass here because the dialog does not check length; submitting locks the
    // form, which gives show_error a state to undo.
    dialog.submit();
    dialog.show_error(u"The new password must have at least 12 characters."_s);
    QVERIFY(dialog.submit_button->isEnabled());
    QCOMPARE(dialog.submit_button->text(), u"Change Password"_s);
    QCOMPARE(dialog.error->text(), u"The new password must have at least 12 characters."_s);
    QCOMPARE(dialog.new_password->text(), u"short"_s);
  }

  void escape_rejects() {
    ChangePasswordDialog dialog;
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestChangePasswordDialog)
}  // namespace test_change_password_dialog
#include "test_change_password_dialog.moc"
