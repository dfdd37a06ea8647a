// The import dialog against the substitute server: validation with the error workbook beside the file,
// the job road with its progress window, the direct commit, a job start whose answer is lost, and a
// dialog opened while a job runs.
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/sales_pos_service.h"
#include "services/xlsx_reader.h"
#include "support/import_files.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/pages/page_contract.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace test_spreadsheet_import_dialog {

using namespace Qt::StringLiterals;

namespace {

// The dialog with its file windows and message boxes replaced.
class Dialog : public SpreadsheetImportDialog {
 public:
  using SpreadsheetImportDialog::SpreadsheetImportDialog;
  // A test sets these before it calls the method under test. An empty string plays the part of a
  // cancelled file window.
  QString next_open, next_save;
  // Warnings and information messages go into the same list in the order shown, so boxes.last() is
  // the newest of either kind and boxes.size() counts both.
  QStringList boxes;  // "title: message"

 protected:
  QString choose_open_file(const QString &) override { return next_open; }
  QString choose_save_file(const QString &proposed) override {
    // The offered name is kept apart from the answer, so a test can check the suggestion while the
    // file goes to a folder of its own choosing.
    proposed_save = proposed;
    return next_save;
  }
  void show_warning(const QString &title, const QString &message) override {
    boxes << title + u": "_s + message;
  }
  void show_information(const QString &title, const QString &message) override {
    boxes << title + u": "_s + message;
  }

 public:
  QString proposed_save;
};

// A page that opens imports: keeps the progress window and counts its reloads.
class Page : public QWidget, public ReloadablePage, public ImportProgressHost {
 public:
  int loads = 0;
  void load() override { ++loads; }
};

// The size check turns a short write into a failure. The file is opened without the Text flag, so
// the \r\n line ends in the test data reach the disk unchanged on every platform, and QFile closes
// the file on return, before a dialog reads it.
bool write(const QString &path, const QByteArray &text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// QTableWidget returns null for a cell that was never filled. Giving back an empty string makes
// the comparison in the test fail with a message instead of crashing the run.
QString table_cell(QTableWidget *table, int row, int column) {
  QTableWidgetItem *item = table->item(row, column);
  return item ? item->text() : QString();
}

// Asks the server itself, past the client and its services, so the count shows what was really
// saved. One record a page is enough because only the total is read, and -1 for an absent total
// keeps an error answer from passing as "nothing saved".
long long list_total(SandboxFixture &server, const QString &token, const std::string &path,
                     const std::string &search) {
  return server.send("GET", path, Json(), token, "search=" + search + "&page_size=1")
      .json()
      .value("total", -1LL);
}

// Counts jobs in the server's store, not requests: one import may take several POSTs when answers
// are lost, and the tests need to know how many jobs came of them.
std::size_t jobs_with_key(SandboxFixture &server, const QString &key) {
  std::size_t n = 0;
  for (const Json &job : server.store().get("import-jobs"))
    if (job.value("idempotency_key", "") == key.toStdString()) ++n;
  return n;
}

// Saves a picture of a window when POS_SCREENSHOT_DIR names a folder (used to look at the windows).
void screenshot(QWidget *window, const QString &name) {
  // Without the variable this returns before anything is drawn, so normal runs write no pictures.
  // The result of save is ignored: a picture that can't be written fails no test.
  const QString folder = qEnvironmentVariable("POS_SCREENSHOT_DIR");
  if (folder.isEmpty()) return;
  window->grab().save(folder + u'/' + name);
}

}  // namespace

// Qt Test runs init before each slot and cleanup after it, so every test has its own page and
// folder. The dialogs are locals of the slots and are gone before cleanup runs.
class TestSpreadsheetImportDialog : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<CatalogService> catalog_;
  std::unique_ptr<QTemporaryDir> dir_;
  // Passed to the dialogs as their parent. Progress windows hang on this page and not on the
  // dialog, so they live on after the dialog that opened them has closed.
  std::unique_ptr<Page> page_;
  QString token_;

  QString file(const QString &name) const { return dir_->filePath(name); }

 private Q_SLOTS:
  void init() {
    // Has to come first: the lines below use the server and the client, and the token is
    // dereferenced unchecked, which needs a signed-in client.
    start();
    server_->store().set("import-job-settings", Json{{"polls", 2}});
    make_services(catalog_);
    token_ = *client_->access_token();
    dir_ = std::make_unique<QTemporaryDir>();
    page_ = std::make_unique<Page>();
  }
  void cleanup() {
    page_.reset();  // the progress windows first: they poll through the client
    stop();
    dir_.reset();
  }

  void modes_by_entity() {
    Dialog brands(*catalog_, u"brands"_s, u"Brands"_s);
    // Brands offer three modes with the create-only one chosen at first. The item data holds the
    // code, such as STRICT, while the text is what the user reads.
    QCOMPARE(brands.mode_box()->count(), 3);
    QCOMPARE(brands.mode_box()->currentText(), u"Create New Only"_s);
    QCOMPARE(brands.mode_box()->itemData(2).toString(), u"STRICT"_s);
    QVERIFY(brands.mode_box()->isEnabled());
    Dialog stock(*catalog_, u"opening-stock"_s, u"Opening Stock"_s);
    // Opening stock has a single mode, so the box is disabled: it shows the rule but leaves
    // nothing to choose.
    QCOMPARE(stock.mode_box()->count(), 1);
    QCOMPARE(stock.mode_box()->currentText(), u"Strict / All or Nothing"_s);
    QVERIFY(!stock.mode_box()->isEnabled());
    QCOMPARE(stock.details_table()->horizontalHeaderItem(1)->text(), u"Opening Stock"_s);
    QCOMPARE(stock.windowTitle(), u"Import Opening Stock"_s);
  }

  // 10,000 rows, 37 of them bad: every bad row is listed by number, the error workbook beside the file
  // holds them with their error text, and nothing is saved. The corrected file imports as a job.
  void large_file_with_bad_rows_then_fixed() {
    const int rows = 10000;
    const std::set<int> bad = test_support::bad_product_lines(rows, 37);
    // A set drops duplicates, so this proves there are 37 different bad rows. The summary below
    // depends on it: 10000 - 37 = 9963 new.
    QCOMPARE(bad.size(), std::size_t(37));
    const QString path = file(u"products.csv"_s);
    QVERIFY(test_support::write_product_csv(path, rows, bad));

    Dialog dialog(*catalog_, u"products"_s, u"Products"_s, path, page_.get());
    dialog.show();
    // Showing the dialog with a path already given starts the validation by itself, so no button
    // is pressed here. The long limit is for reading and checking ten thousand rows.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.has_validation(), 30000);
    QCOMPARE(dialog.summary_label()->text(),
             u"Total Rows: 10000   New: 9963   Existing: 0   Will Update: 0   Will Skip: 0   Errors: 37"_s);
    const QString workbook = file(u"products-errors.xlsx"_s);
    QCOMPARE(dialog.status_label()->text(),
             u"Validation found 37 issue(s). Correct the rows and validate again. Error workbook: %1"_s.arg(
                 workbook));
    QVERIFY(!dialog.import_button()->isEnabled());
    std::set<int> expected, listed;
    for (int line : bad) expected.insert(line + 1);
    // The table must list every bad row, not just a first page of them. Comparing sets leaves the
    // order of the rows open.
    for (int r = 0; r < dialog.details_table()->rowCount(); ++r)
      listed.insert(table_cell(dialog.details_table(), r, 0).toInt());
    QCOMPARE(listed, expected);
    screenshot(&dialog, u"import-validation.png"_s);

    // Every source row is in the workbook; exactly the bad ones carry text in the last column.
    std::set<int> flagged;
    qint64 lines = 0;
    xlsx_reader::read_sheet(workbook, [&](qint64 number, std::vector<Json> &cells) {
      ++lines;
      // The heading has text in the last column too and would be taken for a bad row. A row with
      // fewer than six cells has no error text at all, and cells[5] would be out of range.
      if (number == 1 || cells.size() < 6) return;
      const Json &text = cells[5];
      if (text.is_string() && !text.get<std::string>().empty())
        flagged.insert(static_cast<int>(cells[0].get<double>()));
    });
    // The heading is counted as well, so 10000 products make 10001 lines.
    QCOMPARE(lines, qint64(rows + 1));
    QCOMPARE(flagged, expected);
    // One bad row is enough to hold back the whole file: the 9963 good products are not on the
    // server either, and no job was asked for.
    QCOMPARE(list_total(*server_, token_, "catalog/products", "IMP-"), 0LL);
    QVERIFY(server_->requests().matching("POST", "import-jobs").empty());

    const QString fixed = file(u"products-fixed.csv"_s);
    QVERIFY(test_support::write_product_csv(fixed, rows, {}));
    dialog.next_open = fixed;
    dialog.choose_file();
    // Choosing another file throws the old result away but starts no validation, unlike opening
    // the dialog with a path. It has to be asked for.
    QVERIFY(!dialog.has_validation());
    // The result is there when validate() returns, so the checks below compare at once without
    // waiting.
    dialog.validate();
    QCOMPARE(dialog.status_label()->text(),
             u"Validation complete. Review the planned actions, then click Import."_s);
    QVERIFY(dialog.import_button()->isEnabled());
    dialog.import_button()->click();
    QVERIFY(dialog.job_started());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    ImportProgressDialog *progress = page_->_import_progress_dialog;
    QVERIFY(progress);
    // The page must be the parent: the dialog has already closed with Accepted, and a window
    // belonging to it would vanish with it.
    QCOMPARE(progress->parentWidget(), static_cast<QWidget *>(page_.get()));
    QVERIFY(progress->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(progress->progress_bar()->value() > 0, 10000);
    screenshot(progress, u"import-progress.png"_s);
    // Ten thousand rows on a server under a sanitizer take a while; the wait ends when the job does.
    QTRY_VERIFY_WITH_TIMEOUT(progress->final_state(), 120000);
    QCOMPARE(progress->stage_label()->text(), u"Import completed successfully."_s);
    QCOMPARE(progress->counters_label()->text(),
             u"Processed: 10,000 / 10,000\nCreated: 10,000\nExisting / Skipped: 0\nFailed: 0"_s);
    // The page reloads once, when the job has ended, and not on each step of the progress.
    QCOMPARE(page_->loads, 1);
    screenshot(progress, u"import-progress-done.png"_s);
    QCOMPARE(list_total(*server_, token_, "catalog/products", "IMP-"), 10000LL);
    // The refused file and its validation add nothing here: the only job request of the whole test
    // is the one from the corrected file.
    QCOMPARE(server_->requests().matching("POST", "import-jobs").size(), std::size_t(1));
  }

  // The server made the job but its answer was lost: the dialog finds the job and follows it.
  void lost_start_answer_imports_once() {
    const QString path = file(u"brands.csv"_s);
    QVERIFY(write(path, "code,name\r\nHILAL,Hilal Foods\r\nMITCHELLS,Mitchell's\r\n"));
    Dialog dialog(*catalog_, u"brands"_s, u"Brands"_s, path, page_.get());
    dialog.show();
    // The import button turns on only after a clean validation, so waiting for it also waits for
    // the key read below.
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    // The look-up for a running job on opening runs on a worker: let it reach the server first.
    QTRY_COMPARE(server_->requests().matching("GET", "import-jobs/active").size(), std::size_t(1));
    // Read before the click, so the jobs can be counted by the key the first request carried.
    const QString key = dialog.validation_key();
    // Every answer is lost (the transport's own repeat of the request too) until the job is found.
    const int lost = server_->faults().drop_answer("POST", "import-jobs", Faults::kAlways);
    // The start and the look-up after it both run inside the click. That is why the fault can be
    // removed straight afterwards and job_started read without waiting.
    dialog.import_button()->click();
    server_->faults().remove(lost);

    QVERIFY(dialog.job_started());
    QCOMPARE(server_->requests().matching("GET", "import-jobs/active").size(),
             std::size_t(2));  // open + recovery
    // Each repeat carried the same key, and the server made one job for all of them.
    QCOMPARE(jobs_with_key(*server_, key), std::size_t(1));
    ImportProgressDialog *progress = page_->_import_progress_dialog;
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(progress->final_state(), 15000);
    QCOMPARE(list_total(*server_, token_, "catalog/brands", "HILAL"), 1LL);
    QCOMPARE(list_total(*server_, token_, "catalog/brands", "MITCHELLS"), 1LL);
  }

  // No answer twice and no job made: the key is kept, so the next press still starts one import only.
  void unanswered_start_keeps_the_key() {
    const QString path = file(u"brands.csv"_s);
    QVERIFY(write(path, "code,name\r\nSHAHI,Shahi Foods\r\n"));
    Dialog dialog(*catalog_, u"brands"_s, u"Brands"_s, path, page_.get());
    dialog.show();
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    QTRY_COMPARE(server_->requests().matching("GET", "import-jobs/active").size(), std::size_t(1));
    const QString key = dialog.validation_key();
    // In contrast to drop_answer in the test above, the request itself comes to nothing, so the
    // look-up that follows finds no job to follow.
    const int dropped = server_->faults().drop("POST", "import-jobs", Faults::kAlways);
    dialog.import_button()->click();
    server_->faults().remove(dropped);
    QVERIFY(!dialog.job_started());
    // Only the end is compared, because the text before it tells of the failed request and is not
    // this test's concern.
    QVERIFY(dialog.status_label()->text().endsWith(
        u"The import may already have started. Press Import to check again; this file will not be imported twice."_s));
    QVERIFY(dialog.import_button()->isEnabled());
    // The key is what makes a second press harmless: had the first request made a job after all,
    // the server would know the key again. A new key here could import the file twice.
    QCOMPARE(dialog.validation_key(), key);
    QCOMPARE(server_->requests().matching("GET", "import-jobs/active").size(),
             std::size_t(2));  // open + recovery

    dialog.import_button()->click();
    QVERIFY(dialog.job_started());
    QCOMPARE(jobs_with_key(*server_, key), std::size_t(1));
    const auto starts = server_->requests().matching("POST", "import-jobs");
    // A lower bound, since the transport may repeat a request on its own and the exact number is
    // not fixed.
    QVERIFY(starts.size() >= 3);  // the first press, its recovery, the second press
    for (const auto &start : starts)
      QCOMPARE(start.json()["idempotency_key"].get<std::string>(), key.toStdString());
  }

  // A refused start shows the server's message; a new import needs a new validation.
  void refused_start_needs_a_new_validation() {
    const QString path = file(u"brands.csv"_s);
    QVERIFY(write(path, "code,name\r\nPEEK,Peek Freans\r\n"));
    Dialog dialog(*catalog_, u"brands"_s, u"Brands"_s, path, page_.get());
    dialog.show();
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    // A refusal is a definite answer, so there is no doubt whether a job was made. The dialog
    // shows it and turns Import off, where a lost answer leaves the button on.
    server_->faults().fail("POST", "import-jobs", 422,
                           Json{{"detail",
                                 {{"message", "Import jobs are paused <b>for maintenance</b>."},
                                  {"errors", Json::array({{{"row", 2}, {"problem", "Busy"}}})}}}});
    dialog.import_button()->click();
    QVERIFY(!dialog.job_started());
    QCOMPARE(dialog.status_label()->text(), u"Import jobs are paused <b>for maintenance</b>."_s);
    // As plain text the label shows the tags of a server message as they were typed and gives them
    // no effect.
    QCOMPARE(dialog.status_label()->textFormat(), Qt::PlainText);
    // The errors in the refusal fill the same table as validation errors do, with the problem text
    // in column 3.
    QCOMPARE(table_cell(dialog.details_table(), 0, 3), u"Busy"_s);
    QVERIFY(!dialog.import_button()->isEnabled());
    const QString old_key = dialog.validation_key();
    dialog.validate();
    QVERIFY(dialog.import_button()->isEnabled());
    // Every validation brings its own key, so the new attempt is not taken for a repeat of the
    // refused one.
    QVERIFY(dialog.validation_key() != old_key);
  }

  void reopened_dialog_finds_the_running_job() {
    const Json rows = Json::array({{{"code", "RUN-1"}, {"name", "Running Brand"}}});
    // Started through the service before any dialog exists, as if an earlier dialog had begun the
    // import and been closed.
    const ImportJob job = catalog_->start_import_job(u"brands"_s, rows, u"STRICT"_s, u"key-running"_s);
    catalog_->import_job_status(
        QString::fromStdString(job["job_reference"].get<std::string>()));  // now RUNNING

    Dialog dialog(*catalog_, u"brands"_s, u"Brands"_s, QString(), page_.get());
    dialog.show();
    // There is no file to validate, so whatever the dialog shows comes from its look-up for a
    // running job on opening.
    QTRY_VERIFY(dialog.view_progress_button()->isVisible());
    QCOMPARE(dialog.status_label()->text(), u"An import is currently running. Processed: 0 / 1 (0%)."_s);
    QVERIFY(!dialog.import_button()->isEnabled());
    dialog.view_progress_button()->click();
    ImportProgressDialog *progress = page_->_import_progress_dialog;
    QVERIFY(progress);
    // Proves that the window follows the job found on the server and has not started another.
    QCOMPARE(progress->job_reference(), QString::fromStdString(job["job_reference"].get<std::string>()));
    QTRY_VERIFY_WITH_TIMEOUT(progress->final_state(), 15000);
    QCOMPARE(list_total(*server_, token_, "catalog/brands", "RUN-1"), 1LL);
  }

  void id_column_stops_before_any_request() {
    const QString path = file(u"ids.csv"_s);
    QVERIFY(write(path, "Product_ID,code,name\r\n7,A,B\r\n"));
    Dialog dialog(*catalog_, u"products"_s, u"Products"_s, path);
    dialog.show();
    // The validation runs some time after show(), so the box is waited for. Its text names the
    // heading as it is spelled in the file.
    QTRY_COMPARE(dialog.boxes.size(), 1);
    QCOMPARE(dialog.boxes.first(), u"Import validation failed: Numeric ID column is forbidden: Product_ID"_s);
    // The path stays and Validate stays on, so the user can correct the same file and try again.
    QCOMPARE(dialog.file_path(), path);
    QVERIFY(dialog.validate_button()->isEnabled());
    QVERIFY(server_->requests().matching("POST", ".*validate").empty());
  }

  // Customer groups have no job support: a direct commit, the counts, and job_started stays false.
  void direct_commit_reports_counts() {
    // Passed to the dialog without the job proxy, so the dialog finds no job support and does not
    // look for a running job either.
    SalesPosService sales(*client_);
    const QString path = file(u"groups.csv"_s);
    QVERIFY(
        write(path, "code,name,status\r\nVIP,VIP Customers,ACTIVE\r\nRETAIL,Retail Customers,ACTIVE\r\n"));
    Dialog dialog(sales, u"customer-groups"_s, u"Customer Groups"_s, path, page_.get());
    dialog.show();
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    QVERIFY(server_->requests().matching("GET", "import-jobs/active").empty());
    dialog.import_button()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.job_started());
    // One of the two codes is new and the other is already on the server, hence one created and
    // one updated. The box title and the first line of its message are the same words, so they
    // appear twice.
    QCOMPARE(dialog.boxes.last(),
             u"Import Complete: Import Complete\n\nCreated: 1\nUpdated: 1\nSkipped: 0\nFailed: 0"_s);
    QCOMPARE(dialog.status_label()->text(), u"Import Complete  Created: 1 Updated: 1 Skipped: 0 Failed: 0"_s);
    QCOMPARE(list_total(*server_, token_, "customer-groups", "VIP"), 1LL);
  }

  // Customers get job support through the proxy.
  void customers_import_as_a_job_through_the_proxy() {
    SalesPosService sales(*client_);
    // Locals are destroyed in reverse order, so the dialog goes before the proxy and the proxy
    // before the service it was built on.
    ImportJobServiceProxy proxy(sales, u"customers"_s);
    const QString path = file(u"customers.csv"_s);
    QVERIFY(write(path, "customer_code,customer_name,city\r\nCUS-7001,Hamza Sheikh,Karachi\r\n"));
    Dialog dialog(proxy, u"customers"_s, u"Customers"_s, path, page_.get());
    dialog.show();
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    dialog.import_button()->click();
    QVERIFY(dialog.job_started());
    // The condition is evaluated again and again. The pointer is tested first so that
    // final_state() is never called without a window.
    QTRY_VERIFY_WITH_TIMEOUT(page_->_import_progress_dialog && page_->_import_progress_dialog->final_state(),
                             15000);
    QCOMPARE(list_total(*server_, token_, "customers", "CUS-7001"), 1LL);
  }

  void other_file_clears_the_validation_but_not_the_summary() {
    const QString path = file(u"brands.csv"_s);
    QVERIFY(write(path, "code,name\r\nA1,One\r\nA2,Two\r\n"));
    Dialog dialog(*catalog_, u"brands"_s, u"Brands"_s, path);
    dialog.show();
    QTRY_VERIFY(dialog.import_button()->isEnabled());
    const QString summary = dialog.summary_label()->text();
    QVERIFY(summary.startsWith(u"Total Rows: 2   New: 2"_s));
    // This file is never written. Choosing it works all the same, because the file is read only on
    // validation.
    dialog.next_open = file(u"other.csv"_s);
    dialog.choose_file();
    QVERIFY(!dialog.import_button()->isEnabled());
    // The counts of the former file stay on view until the next validation. Only the permission to
    // import is withdrawn.
    QCOMPARE(dialog.summary_label()->text(), summary);
    QCOMPARE(dialog.file_path(), file(u"other.csv"_s));
    dialog.next_open.clear();
    dialog.choose_file();  // cancelled: nothing changes
    QCOMPARE(dialog.file_path(), file(u"other.csv"_s));
    dialog.validate();
    QVERIFY(!dialog.import_button()->isEnabled());  // other.csv does not exist
    // The one box comes from the file that could not be read: neither choosing it nor cancelling
    // the file window showed a message.
    QCOMPARE(dialog.boxes.size(), 1);
  }

  void template_download() {
    Dialog dialog(*catalog_, u"products"_s, u"Products"_s);
    // Nothing here makes the "out" folder, so the file can exist only if the download creates the
    // folder as well.
    dialog.next_save = file(u"out/products-template.xlsx"_s);
    dialog.download_template();
    QCOMPARE(dialog.proposed_save, u"products-import-template.xlsx"_s);
    QVERIFY(QFile::exists(dialog.next_save));
    QCOMPARE(dialog.status_label()->text(), u"Template saved to %1"_s.arg(dialog.next_save));
    server_->faults().fail("GET", "catalog/templates/products", 500);
    dialog.download_template();
    // The server's error gives a general sentence for the user, under the title of the action that
    // failed.
    QCOMPARE(dialog.boxes.last(),
             u"Template failed: The server could not save this record. Please try again."_s);
  }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc file is included below, after the
// class is complete.
POS_TEST_WIDGETS_MAIN(TestSpreadsheetImportDialog)
}  // namespace test_spreadsheet_import_dialog
#include "test_spreadsheet_import_dialog.moc"
