// Every tool tip the program shows is plain text: server texts that look like markup (an image, bold,
// a link) show as written wherever they are hovered, and a very long one is cut.
#include "api/api_client.h"
#include "app/application.h"
#include "services/admin_service.h"
#include "services/lov_service.h"
#include "services/purchasing_service.h"
#include "services/sales_pos_service.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/goods_receipt_dialog.h"
#include "ui/dialogs/supplier_payment_dialog.h"
#include "ui/layouts/application_header.h"
#include "ui/modal_answers.h"
#include "ui/pages/administration/access_assignment_pages.h"
#include "ui/pages/administration/administration_dashboard.h"
#include "ui/pages/administration/permission_matrix_page.h"
#include "ui/pages/sales/pos_checkout.h"
#include "ui/pos_checkout_support.h"
#include "ui/widgets/plain_tool_tips.h"
#include "ui/widgets/popup_lov.h"
#include "ui/widgets/table_helpers.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolTip>

#include <memory>

namespace test_plain_tool_tips {

using namespace Qt::StringLiterals;

namespace {

// Keys of existing sandbox records. pick() turns them into the selection a screen would get from
// its picker.
const char *kAdminUser = "ra268c52c2c3a93f15dfea6f3";
// The goods receipt screen uses this key twice, in the path of its canned open-lines answer and in
// the selection. Both must stay the same or the canned answer is never asked for.
const char *kOrder = "r337b199bdf2b66178db6c5ab";
const char *kSupplier = "r7a6fd4ba9ceeaa5ab7955fb9";

// Builds a picker selection by hand. The code doubles as the display value, so the markup under
// test never comes in through the selection, only through the server's answers.
Json pick(const char *key, const char *code) {
  return Json{{"key", key}, {"code", code}, {"display_value", code}};
}

// What the tool tip label shows for the text it holds: a text that might be rich text is rendered.
QString rendered(const QString &label_text) {
  // The tool tip label makes the same choice. An unescaped "<b>x</b>" would be taken as rich text
  // and read back here as "x", which differs from the held text and fails the comparison.
  if (!Qt::mightBeRichText(label_text)) return label_text;
  QTextDocument document;
  document.setHtml(label_text);
  return document.toPlainText();
}

// The text a tip is expected to show. A text of exactly kToolTipCharacters stays whole; a longer
// one keeps that many characters and gains one ellipsis, so it ends up one character over the
// limit.
QString cut(const QString &text) {
  return text.size() <= kToolTipCharacters ? text : text.left(kToolTipCharacters) + u'\u2026';
}

// One hovered place. The test compares `shown` with the cut form of `held`; `where` only serves
// the failure message.
struct Probe {
  QString where;
  QString held;   // the text the widget, item or section holds
  QString shown;  // what the tool tip showed
};

// Hovers `widget` at `pos` and records what the tip shows for `held`.
void hover(QWidget *widget, const QPoint &pos, const QString &held, const QString &where, QList<Probe> &out) {
  // A place without a tool tip text has nothing to show, so it leaves no probe.
  if (held.isEmpty()) return;
  // The event is sent straight to the widget and handled before sendEvent returns, so the tip can
  // be read on the next line without moving the mouse or waiting for the hover delay.
  QHelpEvent event(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
  QCoreApplication::sendEvent(widget, &event);
  // When no tip is visible an empty text is recorded. `held` is not empty here, so such a probe
  // cannot pass the comparison.
  out << Probe{where, held, QToolTip::isVisible() ? rendered(QToolTip::text()) : QString()};
}

// Walks the model below `parent` row by row and goes down into child rows, so a tree is covered as
// well as a flat table. The first call passes an invalid index, which stands for the top level.
void hover_items(QAbstractItemView *view, const QModelIndex &parent, QList<Probe> &out) {
  const QAbstractItemModel *model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    for (int column = 0; column < model->columnCount(parent); ++column) {
      const QModelIndex index = model->index(row, column, parent);
      // A cell outside the visible part has to be scrolled in first, or the hover position would
      // lie outside the viewport.
      view->scrollTo(index);
      const QRect rect = view->visualRect(index);
      // Hidden rows and columns, and children of a collapsed branch, have no rectangle and cannot
      // be hovered.
      if (rect.isEmpty()) continue;
      // visualRect gives viewport coordinates, so the event goes to the viewport and not to the
      // view around it.
      hover(view->viewport(), rect.center(), index.data(Qt::ToolTipRole).toString(),
            u"%1 cell %2,%3"_s.arg(view->objectName()).arg(row).arg(column), out);
    }
    // Children hang on column 0 by the usual Qt model convention, so asking one column per row is
    // enough.
    if (model->hasChildren(model->index(row, 0, parent)))
      hover_items(view, model->index(row, 0, parent), out);
  }
}

// Hovers every place of `root` that can show a tool tip: widgets, item cells, header sections, tabs.
QList<Probe> hover_everything(QWidget *root) {
  QList<Probe> out;
  // The search goes through all levels but leaves out `root` itself, which is added in front.
  QList<QWidget *> widgets = root->findChildren<QWidget *>();
  widgets.prepend(root);
  for (QWidget *widget : widgets) {
    // A widget counts as visible only when its ancestors are shown too, so the screen must be
    // shown before this runs; otherwise nothing would be hovered.
    if (!widget->isVisible()) continue;
    // Headers are tested first because QHeaderView is itself a QAbstractItemView and would
    // otherwise be walked as a table of cells.
    if (auto *header = qobject_cast<QHeaderView *>(widget)) {
      for (int s = 0; header->model() && s < header->count(); ++s) {
        // The middle of the section in viewport coordinates: a section that starts at 100 and is
        // 80 wide is hovered at 140. The orientation decides whether this is the x or the y value.
        const int at = header->sectionViewportPosition(s) + header->sectionSize(s) / 2;
        const QPoint pos = header->orientation() == Qt::Horizontal ? QPoint(at, header->height() / 2)
                                                                   : QPoint(header->width() / 2, at);
        hover(header->viewport(), pos,
              header->model()->headerData(s, header->orientation(), Qt::ToolTipRole).toString(),
              u"header section %1"_s.arg(s), out);
      }
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
      hover_items(view, QModelIndex(), out);
    } else if (auto *bar = qobject_cast<QTabBar *>(widget)) {
      // Each tab holds its own text, which is separate from the tool tip of the bar as a whole.
      for (int t = 0; t < bar->count(); ++t)
        hover(bar, bar->tabRect(t).center(), bar->tabToolTip(t), u"tab %1"_s.arg(t), out);
      continue;
    }
    // Headers and item views come here too, since they can carry a tool tip of their own besides
    // those of their sections and cells.
    hover(widget, widget->rect().center(), widget->toolTip(),
          QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName(), out);
  }
  // The tip is shared by the whole program and is not part of `root`, so it could outlast the
  // screen it belongs to.
  QToolTip::hideText();
  return out;
}

}  // namespace

// Each data row gets its own server, signed-in client and services. A row feeds one text into one
// screen through canned answers, hovers the whole screen and compares every shown tip with the
// text held behind it.
class TestPlainToolTips : public QObject {
  Q_OBJECT
  std::unique_ptr<SandboxFixture> server_;
  std::unique_ptr<ApiClient> client_;
  std::unique_ptr<AdminService> admin_;
  std::unique_ptr<LovService> lov_;
  std::unique_ptr<PurchasingService> purchasing_;
  std::unique_ptr<SalesPosService> sales_;

  // Wraps the items as the one and only page of a list answer. With one item total_records is 1
  // and total_pages is 1, so no second page is announced.
  Json list_of(const Json &items) {
    return Json{{"items", items},
                {"page", 1},
                {"page_size", 100},
                {"total_records", items.size()},
                {"total_pages", 1}};
  }

  // Builds the named screen from answers whose texts are `text`, loaded and shown.
  std::unique_ptr<QWidget> open_screen(const QString &screen, const QString &text) {
    const std::string t = text.toStdString();
    Faults &faults = server_->faults();
    // Stays null for a name no branch knows, which the caller's QVERIFY reports.
    std::unique_ptr<QWidget> out;
    if (screen == u"header"_s) {
      out = std::make_unique<ApplicationHeader>(text, text);
    } else if (screen == u"table cell"_s) {
      auto table = std::make_unique<QTableWidget>(1, 1);
      auto *item = new QTableWidgetItem;
      format_table_item(item, u"name"_s, Json(t), std::nullopt);
      table->setItem(0, 0, item);
      out = std::move(table);
    } else if (screen == u"administration overview"_s) {
      // A fault with status 200 works as a canned answer: the screen gets this body as a success
      // in place of the server's own data.
      faults.fail("GET", "admin/dashboard", 200,
                  Json{{"recent_changes", Json::array({{{"action", t},
                                                        {"record_type", t},
                                                        {"business_code", t},
                                                        {"timestamp", "2026-03-02T09:15:00+05:00"},
                                                        {"actor", t}}})}});
      out = std::make_unique<AdministrationDashboard>(client_.get());
    } else if (screen == u"user companies"_s || screen == u"user branches"_s || screen == u"user roles"_s) {
      // One record has the fields for all three assignment pages, so they can share the canned
      // answers below.
      const Json record{{"reference", "x1"}, {"name", t}, {"code", t}, {"company_name", t}, {"status", t}};
      const bool roles = screen == u"user roles"_s;
      faults.fail("GET",
                  roles                           ? "admin/roles"
                  : screen == u"user companies"_s ? "admin/companies"
                                                  : "admin/branches",
                  200, Json::array({record}), Faults::kAlways);
      // The assignment carries the same reference as the record above, "x1", so the listed record
      // is also an assigned one. The pattern accepts whichever user key is in the path.
      faults.fail("GET", roles ? "admin/user-roles/.*" : "admin/user-(companies|branches)/.*", 200,
                  Json::array({{{"reference", "x1"}, {"status", t}, {"is_default", true}}}), Faults::kAlways);
      if (roles) {
        auto page = std::make_unique<UserRoleAssignmentPage>(lov_.get(), admin_.get());
        page->user()->set_selection(pick(kAdminUser, "admin"));
        out = std::move(page);
      } else {
        // The company page relies on the constructor's default title and endpoint names; the
        // branch page passes its own.
        auto page =
            screen == u"user companies"_s
                ? std::make_unique<DualAssignmentPage>(lov_.get(), admin_.get())
                : std::make_unique<DualAssignmentPage>(lov_.get(), admin_.get(), u"User Branch Access"_s,
                                                       u"branches"_s, u"user-branches"_s);
        page->user()->set_selection(pick(kAdminUser, "admin"));
        out = std::move(page);
      }
    } else if (screen == u"permission matrix"_s) {
      // Only the names carry the markup. Codes and references stay ordinary values.
      faults.fail("GET", "admin/permissions", 200,
                  Json::array({{{"code", "POS.SELL"}, {"reference", "p-sell"}, {"name", t}},
                               {{"code", "ADMIN.SETTINGS.VIEW"}, {"reference", "p-view"}, {"name", t}}}),
                  Faults::kAlways);
      auto page = std::make_unique<PermissionMatrixPage>(lov_.get(), admin_.get());
      page->load();
      out = std::move(page);
    } else if (screen == u"goods receipt"_s) {
      faults.fail("GET", std::string("purchasing/purchase-orders/") + kOrder + "/open-lines", 200,
                  list_of(Json::array({{{"reference", "l1"},
                                        {"product", t},
                                        {"ordered_quantity", "5"},
                                        {"received_quantity", "0"},
                                        {"remaining_quantity", "5"}}})),
                  Faults::kAlways);
      auto dialog = std::make_unique<GoodsReceiptDialog>(*lov_, *purchasing_);
      dialog->purchase_order->set_selection(pick(kOrder, "DM-PO-00002"));
      out = std::move(dialog);
    } else if (screen == u"supplier payment"_s) {
      faults.fail("GET", "payables/outstanding", 200,
                  list_of(Json::array({{{"reference", "i1"},
                                        {"document_number", t},
                                        {"due_date", t},
                                        {"outstanding_amount", "10.00"}}})),
                  Faults::kAlways);
      // The selection follows the canned answer, so the outstanding documents the dialog asks for
      // are the ones above.
      auto dialog = std::make_unique<SupplierPaymentDialog>(*lov_, *purchasing_);
      dialog->supplier->set_selection(pick(kSupplier, "SUP-0001"));
      out = std::move(dialog);
    } else if (screen == u"checkout products"_s) {
      faults.fail("GET", "catalog/products", 200,
                  list_of(Json::array({{{"reference", "p1"},
                                        {"code", t},
                                        {"name", t},
                                        {"primary_barcode", t},
                                        {"status", "ACTIVE"},
                                        {"default_sales_price", "10.00"},
                                        {"product_type", "SERVICE"}}})),
                  Faults::kAlways);
      auto checkout = std::make_unique<ScriptedCheckout>(sales_.get(), lov_.get());
      PosCheckout *pos = checkout.get();
      // The size is set before the first show, and at 1366 wide the checkout is left alone by the
      // resize further down.
      checkout->resize(1366, 768);
      checkout->show();
      // The products arrive after the checkout is shown, so the grid is polled for up to ten
      // seconds. On a timeout the null result fails the test instead of hovering an empty grid.
      if (!test_support::wait_for([pos] { return pos->product_grid->rowCount() > 0; }, 10000)) return nullptr;
      out = std::move(checkout);
    }
    if (out) {
      // A narrow screen is enlarged to give its cells room to be hovered.
      if (out->size().width() < 400) out->resize(1024, 700);
      out->show();
      QCoreApplication::processEvents();
    }
    return out;
  }

 private Q_SLOTS:
  // Company and branch are chosen before any service or screen exists, so no screen loads without
  // them.
  void init() {
    server_ = std::make_unique<SandboxFixture>();
    client_ = test_support::signed_in_client(*server_, demo::admin);
    client_->set_current_company(u"r64c5d69e034d2c3315aad32b"_s, u"DEMO-CO"_s);
    client_->set_current_branch(u"r46a528fb377271b0f4b7bfbc"_s, u"DEMO-MAIN"_s);
    admin_ = std::make_unique<AdminService>(*client_);
    lov_ = std::make_unique<LovService>(*client_);
    purchasing_ = std::make_unique<PurchasingService>(*client_);
    sales_ = std::make_unique<SalesPosService>(*client_);
  }
  void cleanup() {
    // Pool tasks may still be using the client or the services, so they finish first, and the
    // events they queued for this thread are handled while those objects still exist.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Taken down in the reverse order of init(): services before the client they were built on,
    // the client before its server.
    sales_.reset();
    purchasing_.reset();
    lov_.reset();
    admin_.reset();
    client_.reset();
    server_.reset();
  }

  // Each screen loaded from answers whose texts are markup: every tip it can show reads as written.
  void every_tip_is_plain_text_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("text");
    const QString image = u"<img src=\"/tmp/tarvello-tool-tip.png\">"_s;
    const QString bold = u"<b>x</b>"_s;
    // Ten screens with two texts each give twenty rows; the five rows after the loop test the text
    // handling on simple screens.
    for (const QString &screen :
         {u"header"_s, u"table cell"_s, u"administration overview"_s, u"user companies"_s, u"user branches"_s,
          u"user roles"_s, u"permission matrix"_s, u"goods receipt"_s, u"supplier payment"_s,
          u"checkout products"_s}) {
      QTest::newRow(qPrintable(screen + u": image"_s)) << screen << image;
      QTest::newRow(qPrintable(screen + u": bold"_s)) << screen << bold;
    }
    QTest::newRow("header: link") << u"header"_s << u"<a href=\"https://evil.example\">Update now</a>"_s;
    QTest::newRow("header: bold among plain") << u"header"_s << u"<b>Acme</b> & Sons"_s;
    // There is no tag in this text. Both & and < must come out as written, not as entities.
    QTest::newRow("header: plain with brackets") << u"header"_s << u"Acme & Sons < Co"_s;
    // HTML turns a line break into a space, so this row fails if the break is lost when the tags
    // are made harmless.
    QTest::newRow("header: two lines") << u"header"_s << u"<b>a</b>\nb"_s;
    // The text has 5003 characters and an unclosed tag. cut() counts characters as written, so
    // escaping first and cutting afterwards, with "<" grown to "&lt;", would give a different
    // result.
    QTest::newRow("table cell: long markup is cut") << u"table cell"_s << u"<b>"_s + QString(5000, u'x');
  }
  void every_tip_is_plain_text() {
    QFETCH(QString, screen);
    QFETCH(QString, text);
    ModalAnswers answers;  // a failed load's box must not hold the test
    answers.then_accept_box().then_accept_box();
    const std::unique_ptr<QWidget> shown = open_screen(screen, text);
    QVERIFY(shown);
    // A box here means a load failed, and the screen would then be checked without its data.
    QCOMPARE(answers.seen, QStringList());
    const QList<Probe> probes = hover_everything(shown.get());
    bool reached = false;
    for (const Probe &probe : probes) {
      // Keeps the test from passing on nothing: at least one tip must hold the server's text. A
      // tip may add words around it, so containing it is enough.
      reached = reached || probe.held.contains(text);
      QVERIFY2(probe.shown == cut(probe.held),
               qPrintable(probe.where + u": held \""_s + probe.held.left(200) + u"\", shown \""_s +
                          probe.shown.left(200) + u'"'));
    }
    QVERIFY2(reached, "no tool tip held the server's text");
  }

  // The application puts the rule on itself once: a second call adds no second filter.
  void installed_by_the_application() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(qobject_cast<Application *>(app));
    // Counts the filters by object name among the direct children of the application, where the
    // rule attaches itself.
    const auto rules = [app] {
      return app->findChildren<QObject *>(u"plain_tool_tips"_s, Qt::FindDirectChildrenOnly).size();
    };
    QCOMPARE(rules(), 1);
    install_plain_tool_tips(*app);
    QCOMPARE(rules(), 1);
  }
};

// Runs under the program's own Application class, which puts the tool tip rule in place; the tests
// above do not install it themselves.
POS_TEST_APPLICATION_MAIN(Application, TestPlainToolTips)
}  // namespace test_plain_tool_tips
#include "test_plain_tool_tips.moc"
