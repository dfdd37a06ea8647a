// Pool work a screen starts holds nothing a sign-out deletes: the screen and the service its page
// owned can go while the work still waits behind slow requests, and the work then runs against the
// window's client alone (the sanitizer build sees any use of what went).
#include "api/api_client.h"
#include "services/catalog_service.h"
#include "services/lov_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/import_progress_dialog.h"
#include "ui/dialogs/spreadsheet_import_dialog.h"
#include "ui/pages/catalog/product_form.h"

#include <QApplication>
#include <QThreadPool>

#include <memory>

namespace test_pool_work_after_sign_out {

using namespace Qt::StringLiterals;

namespace {
constexpr const char *kShirt = "r5dd877142e885feb5dd92281";
}  // namespace

class TestPoolWorkAfterSignOut : public QObject, test_support::SignedInClient {
  Q_OBJECT
  std::unique_ptr<LovService> lov_;

  // Every pool thread waits on a request the server holds for `ms`.
  void occupy_pool(int ms) {
    server_->faults().delay("GET", "auth/me", ms);
    QThreadPool *pool = QThreadPool::globalInstance();
    ApiClient *client = client_.get();
    for (int i = 0; i < pool->maxThreadCount(); ++i)
      pool->start([client] {
        try {
          client->get(u"auth/me"_s);
        } catch (const std::exception &) {
        }
      });
  }

 private Q_SLOTS:
  void init() {
    start();
    make_services(lov_);
  }
  void cleanup() { stop(); }

  void work_queued_behind_slow_requests_outlives_its_page_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("route");  // what the queued work asks for once the pool is free
    const QString product = u"catalog/products/"_s + QString::fromLatin1(kShirt);
    QTest::newRow("product form: details") << u"details"_s << product;
    QTest::newRow("product form: variants") << u"variants"_s << product + u"/variant-editor-data"_s;
    QTest::newRow("product form: image") << u"image"_s << product + u"/image"_s;
    QTest::newRow("import progress: status poll") << u"progress"_s << u"import-jobs/job-1"_s;
    QTest::newRow("import dialog: running job look-up") << u"import"_s << u"import-jobs/active"_s;
  }
  void work_queued_behind_slow_requests_outlives_its_page() {
    QFETCH(QString, screen);
    QFETCH(QString, route);
    auto service = std::make_unique<CatalogService>(*client_);  // the catalog page's own
    const QString shirt = QString::fromLatin1(kShirt);
    const Json record{{"reference", kShirt}, {"has_image", true}};
    occupy_pool(1500);
    std::unique_ptr<QWidget> shown;
    if (screen == u"details"_s) {
      auto form = std::make_unique<ProductForm>(lov_.get(), service.get(), shirt);
      QCoreApplication::processEvents();  // the details load starts on the next turn
      QVERIFY(form->_workers.contains(u"base"_s));
      shown = std::move(form);
    } else if (screen == u"variants"_s || screen == u"image"_s) {
      auto form = std::make_unique<ProductForm>(lov_.get(), service.get(), shirt, record);
      form->_detail_record = record;
      if (screen == u"variants"_s)
        form->_load_variants();
      else
        form->_load_image_section();
      QVERIFY(form->_workers.contains(screen));
      shown = std::move(form);
    } else if (screen == u"progress"_s) {
      shown = std::make_unique<ImportProgressDialog>(*service, u"Brands"_s, u"job-1"_s);
      QCoreApplication::processEvents();  // the first poll starts on the next turn
    } else {
      shown = std::make_unique<SpreadsheetImportDialog>(*service, u"brands"_s, u"Brands"_s);
      QCoreApplication::processEvents();
    }
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(),
             QThreadPool::globalInstance()->maxThreadCount());
    // Sign-out: the screen and the page's service go while the work waits.
    shown.reset();
    service.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(server_->requests().matching("GET", route.toStdString()).size(), size_t(1));
  }
};

POS_TEST_WIDGETS_MAIN(TestPoolWorkAfterSignOut)
}  // namespace test_pool_work_after_sign_out
#include "test_pool_work_after_sign_out.moc"
