/*
 * Checks the reason dialog by itself, then run_workflow, which asks for confirmation, sends the
 * transition to the service, refreshes and reports in a box. RecordingActions takes the service's
 * place and logs each request before it answers or throws. Handlers are queued on ModalAnswers
 * before the call, in the order the windows will appear, because the windows are answered while
 * run_workflow is still running.
 */
#include "api/api_request_error.h"
#include "modal_answers.h"
#include "support/test_main.h"
#include "ui/widgets/workflow_reason_dialog.h"
#include "ui/widgets/workflow_runner.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace test_workflow_runner {

namespace {

// An area service that keeps each transition it is asked for, and can be told to refuse.
class RecordingActions : public WorkflowActions {
 public:
  // Logs before anything can fail, so a refused request still counts as sent. `failure` wins over
  // `answer`; with neither set, the reply is a record carrying the requested reference.
  Json action(const QString &path, const QString &reference, const QString &action,
              const Json &values) override {
    log << QStringLiteral("POST %1/%2/%3 %4")
               .arg(path, reference, action, QString::fromStdString(values.dump()));
    if (failure) throw ApiRequestError(*failure, 409);
    if (answer) return *answer;
    return Json{{"reference", reference.toStdString()}, {"status", "DONE"}};
  }
  QStringList log;
  // Message of the error thrown with status 409; unset means the request succeeds.
  std::optional<QString> failure;
  std::optional<Json> answer;  // in place of the record
};

// The dialog must hold a button box with the requested button. click() runs the connected slots
// before returning, so a box opened by the press is answered inside this call.
void press(QWidget *dialog, QDialogButtonBox::StandardButton which) {
  dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

// Replaces the text instead of adding to it, so a second try on the same dialog starts afresh.
void type_and_ok(QWidget *dialog, const QString &text) {
  dialog->findChild<QPlainTextEdit *>()->setPlainText(text);
  press(dialog, QDialogButtonBox::Ok);
}

}  // namespace

class TestWorkflowRunner : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void dialog_texts_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("cancel, required") << "cancel" << true << "Confirm Cancel"
                                      << "Confirm cancel for the selected record."
                                      << "Reason (required)";
    // The title keeps the underscore and capitalises both parts, while the sentence turns the
    // underscore into a space and stays in lower case.
    QTest::newRow("two words") << "stock_adjust" << false << "Confirm Stock_Adjust"
                               << "Confirm stock adjust for the selected record."
                               << "Reason (optional)";
  }
  void dialog_texts() {
    QFETCH(QString, action);
    QFETCH(bool, required);
    WorkflowReasonDialog dialog(action, required);
    // QTEST compares with the named column of the current row, so the expected texts need no
    // QFETCH.
    QTEST(dialog.windowTitle(), "title");
    QVERIFY(dialog.findChild<QLabel *>()->wordWrap());
    QTEST(dialog.findChild<QLabel *>()->text(), "line");
    QTEST(dialog.reason_edit()->placeholderText(), "placeholder");
    QCOMPARE(dialog.size(), QSize(470, 240));
  }

  // Payloads are compared as dumped text, so the expected strings must be compact JSON without
  // spaces. A blank reason keeps its key with a null value instead of being left out.
  void reason_payload_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("payload");
    QTest::newRow("trimmed") << "  broken seal \n"
                             << R"({"reason":"broken seal"})";
    QTest::newRow("blank is null") << " \n\t "
                                   << R"({"reason":null})";
  }
  void reason_payload() {
    QFETCH(QString, typed);
    QFETCH(QString, payload);
    WorkflowReasonDialog dialog(QStringLiteral("approve"));
    dialog.reason_edit()->setPlainText(typed);
    QCOMPARE(QString::fromStdString(dialog.values().dump()), payload);
  }

  void required_reason_keeps_the_dialog_open() {
    WorkflowReasonDialog dialog(QStringLiteral("reject"), true);
    // Shown without exec() so the test keeps control; isVisible() below could not hold for a
    // dialog that was never shown.
    dialog.show();
    ModalAnswers answers;
    answers.then_accept_box();
    dialog.reason_edit()->setPlainText(QStringLiteral("   "));
    dialog.accept();
    QCOMPARE(answers.seen, QStringList{QStringLiteral("Reason required: Enter a reason to continue.")});
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that has not finished, so together with the
    // visibility check it shows that accept() was turned down.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.focusWidget(), dialog.reason_edit());
  }

  void runs_a_transition() {
    QWidget screen;
    RecordingActions service;
    QStringList events;
    ModalAnswers answers;
    // Four answers for four steps: the dialog with a blank reason, the box refusing it, the same
    // dialog again with a real reason, and the closing box. Only the two boxes appear in `seen`.
    answers
        .then([](QWidget *w) { type_and_ok(w, QStringLiteral("   ")); })  // refused: blank
        .then_accept_box()
        .then([](QWidget *w) { type_and_ok(w, QStringLiteral("  customer changed mind ")); })
        .then([&](QWidget *w) {
          events << QStringLiteral("box");
          qobject_cast<QMessageBox *>(w)->accept();
        });
    // The last argument makes the reason required; the tests that leave it out can press OK on an
    // empty reason.
    const bool done = run_workflow(
        &screen, service, QStringLiteral("sales/orders"), QStringLiteral("SO-9"), QStringLiteral("cancel"),
        [&] { events << QStringLiteral("refresh"); }, true);
    QVERIFY(done);
    // One entry only: the blank attempt never reached the service, and the reason arrives trimmed.
    QCOMPARE(
        service.log,
        QStringList{QStringLiteral(R"(POST sales/orders/SO-9/cancel {"reason":"customer changed mind"})")});
    // The list is refreshed before the success box opens, so what lies behind the box is already
    // current.
    QCOMPARE(events, QStringList({QStringLiteral("refresh"), QStringLiteral("box")}));
    QCOMPARE(answers.seen,
             QStringList({QStringLiteral("Reason required: Enter a reason to continue."),
                          QStringLiteral("Completed: The record was cancelled successfully.")}));
  }

  // Every confirmation names what was done in the past participle.
  void actions_are_told_in_the_past_participle_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("told");
    // Includes forms that adding "ed" would get wrong: "cancel" doubles its l, "pay" becomes
    // "paid", and "mark_paid" changes only its first word and loses the underscore.
    const std::pair<const char *, const char *> rows[] = {
        {"submit", "submitted"},     {"post", "posted"},       {"confirm", "confirmed"},
        {"approve", "approved"},     {"reject", "rejected"},   {"reverse", "reversed"},
        {"cancel", "cancelled"},     {"pay", "paid"},          {"close", "closed"},
        {"activate", "activated"},   {"unblock", "unblocked"}, {"apply", "applied"},
        {"mark_paid", "marked paid"}};
    for (const auto &[action, told] : rows)
      QTest::newRow(action) << QString::fromLatin1(action) << QString::fromLatin1(told);
  }
  void actions_are_told_in_the_past_participle() {
    QFETCH(QString, action);
    QFETCH(QString, told);
    QCOMPARE(past_participle(action), told);
  }

  // A 2xx that is not the record (a gateway's "accepted") is no step done: the user is told it is not
  // confirmed and the list is read again, never "successfully".
  void an_answer_that_is_not_the_record_is_not_confirmed() {
    QWidget screen;
    RecordingActions service;
    // Valid JSON but without the reference that the default reply carries.
    service.answer = Json{{"detail", "accepted"}};
    int refreshed = 0;
    ModalAnswers answers;
    answers.then([](QWidget *w) { press(w, QDialogButtonBox::Ok); }).then_accept_box();
    QVERIFY(!run_workflow(&screen, service, QStringLiteral("payables/payments"), QStringLiteral("PAY-1"),
                          QStringLiteral("post"), [&] { ++refreshed; }));
    // The refresh still runs although the result is false, unlike a refusal by the server, which
    // leaves the count at 0 in refusals().
    QCOMPARE(refreshed, 1);
    // Must come before the indexing below: a failed QCOMPARE leaves the test, so seen[0] is read
    // only when it exists.
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY2(answers.seen[0].startsWith(QStringLiteral("Not confirmed: ")), qPrintable(answers.seen[0]));
  }

  void optional_reason_posts_null() {
    QWidget screen;
    RecordingActions service;
    ModalAnswers answers;
    answers.then([](QWidget *w) { press(w, QDialogButtonBox::Ok); }).then_accept_box();
    QVERIFY(run_workflow(&screen, service, QStringLiteral("purchasing/orders"), QStringLiteral("PO-1"),
                         QStringLiteral("approve"), [] {}));
    QCOMPARE(service.log,
             QStringList{QStringLiteral(R"(POST purchasing/orders/PO-1/approve {"reason":null})")});
  }

  void refusals_data() {
    QTest::addColumn<QString>("reference");  // "<none>" for no value
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("posts");
    QTest::newRow("no reference") << "<none>" << false << QString()
                                  << QStringList{QStringLiteral("Select a record: Select a record first.")}
                                  << 0;
    QTest::newRow("empty reference") << "" << false << QString()
                                     << QStringList{QStringLiteral("Select a record: Select a record first.")}
                                     << 0;
    // Cancelling is silent: no box, no request.
    QTest::newRow("cancelled confirmation") << "PO-1" << false << QString() << QStringList{} << 0;
    // The service's own message is appended after a blank line, under a title built from the
    // action; the request counts as one post because it was logged before the throw.
    QTest::newRow("server refuses")
        << "PO-1" << true << "Only a draft can be approved."
        << QStringList{QStringLiteral(
               "Approve failed: The server did not complete the action.\n\nOnly a draft can be approved.")}
        << 1;
  }
  void refusals() {
    QFETCH(QString, reference);
    QFETCH(bool, confirm);
    QFETCH(QString, failure);
    QWidget screen;
    RecordingActions service;
    if (!failure.isEmpty()) service.failure = failure;
    int refreshed = 0;
    ModalAnswers answers;
    // The queue has to match the windows of each row: a missing reference brings a box in place of
    // the dialog, a confirmed one the dialog and then the failure box, a cancelled one the dialog
    // alone.
    if (reference.isEmpty() || reference == QStringLiteral("<none>"))
      answers.then_accept_box();
    else if (confirm)
      answers.then([](QWidget *w) { press(w, QDialogButtonBox::Ok); }).then_accept_box();
    else
      answers.then([](QWidget *w) { press(w, QDialogButtonBox::Cancel); });
    const bool done =
        run_workflow(&screen, service, QStringLiteral("purchasing/orders"),
                     reference == QStringLiteral("<none>") ? std::nullopt : std::optional<QString>(reference),
                     QStringLiteral("approve"), [&] { ++refreshed; });
    QVERIFY(!done);
    QCOMPARE(refreshed, 0);
    QFETCH(int, posts);
    QCOMPARE(service.log.size(), posts);
    QTEST(answers.seen, "boxes");
  }
};

POS_TEST_WIDGETS_MAIN(TestWorkflowRunner)
}  // namespace test_workflow_runner
#include "test_workflow_runner.moc"
