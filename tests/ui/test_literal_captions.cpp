// Names with "&" on buttons and tabs: shown as written, never taken for a shortcut marker.
#include "api/api_client.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/application_header.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/restaurant/table_hall_page.h"
#include "ui/pages/sales/sales_screens.h"

#include <QKeySequence>
#include <QPushButton>

#include <memory>

namespace test_literal_captions {

using namespace Qt::StringLiterals;

namespace {

// The caption as Qt draws it: "&&" is one "&", a lone "&" marks the next letter and is not drawn.
QString drawn(const QString &caption) {
  // Walks the caption once and skips each "&" that has a character after it, so the next character
  // is copied whatever it is. "A && B" gives "A & B". An unescaped "Patio & Garden" loses its "&"
  // and comes out with two spaces in a row, which fails the prefix check below. A "&" at the very
  // end has nothing to mark and is copied.
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

}  // namespace

class TestLiteralCaptions : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void names_show_as_written_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("table hall tile") << u"hall"_s;
    QTest::newRow("signed-in user") << u"user"_s;
    QTest::newRow("sales toolbar") << u"sales"_s;
    QTest::newRow("catalog toolbar") << u"catalog"_s;
  }
  void names_show_as_written() {
    QFETCH(QString, where);
    const QString name = u"Patio & Garden"_s;
    // Locals are destroyed in reverse order: the widget goes first, then the client it points to,
    // then the server. Keep this declaration order.
    std::unique_ptr<SandboxFixture> server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<QWidget> owner;
    QPushButton *button = nullptr;
    if (where == u"hall"_s) {
      server = std::make_unique<SandboxFixture>();
      client = test_support::signed_in_client(*server, demo::admin, test_support::SignIn::full_login);
      // The fault hook also serves a plain 200 answer. Here it feeds the hall exactly one table,
      // so the page has one tile to find.
      server->faults().fail("GET", "restaurant/table-hall", 200,
                            Json{{"items", Json::array({Json{{"reference", "t-1"},
                                                             {"code", "PG-1"},
                                                             {"name", name.toStdString()},
                                                             {"area", "Lawn"},
                                                             {"display_status", "AVAILABLE"}}})}},
                            Faults::kAlways);
      auto page = std::make_unique<TableHallPage>(client.get());
      auto *hall = page.get();
      owner = std::move(page);
      // The tiles come from an asynchronous answer, so the buttons are looked up after the first
      // render.
      QVERIFY(test_support::wait_for([&] { return hall->renders >= 1; }));
      for (QPushButton *b : hall->findChildren<QPushButton *>())
        if (b != hall->refresh_button) button = b;
    } else if (where == u"user"_s) {
      auto header = std::make_unique<ApplicationHeader>(name, u"Tenant"_s);
      button = header->user_button;
      owner = std::move(header);
    } else if (where == u"sales"_s) {
      owner = std::make_unique<QWidget>();
      button = sales::button(name, u"add"_s, {}, false, owner.get());
    } else {
      owner = std::make_unique<QWidget>();
      button = icon_button(name, u"add"_s, owner.get());
    }
    QVERIFY(button);
    // A prefix check, because a caption may carry more text after the name.
    QVERIFY2(drawn(button->text()).startsWith(name), qPrintable(button->text()));
    // Fails if a single "&" is still active and would bind Alt with the character after it.
    QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
  }
};

POS_TEST_WIDGETS_MAIN(TestLiteralCaptions)
}  // namespace test_literal_captions
#include "test_literal_captions.moc"
