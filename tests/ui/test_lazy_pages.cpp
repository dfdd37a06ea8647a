/*
 * Tests the swapping of cheap placeholder widgets for real pages on first use. A placeholder sits
 * in a QStackedWidget and in a hash under the page's name; realize_page calls the factory, puts
 * the result in both and makes it current. The stack and the hash must agree after each call,
 * including one whose factory throws.
 */
#include "support/test_main.h"
#include "ui/widgets/lazy_pages.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

namespace test_lazy_pages {

class TestLazyPages : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void placeholder_names_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    // Each character that is not kept becomes one underscore without merging, so blank, slash,
    // blank gives three in a row.
    QTest::newRow("blank, slash, blank") << "catalog"
                                         << "Batch / Expiry Inquiry"
                                         << "lazy_catalog_batch___expiry_inquiry";
    QTest::newRow("one word") << "shell"
                              << "Dashboard"
                              << "lazy_shell_dashboard";
  }
  void placeholder_names() {
    QFETCH(QString, prefix);
    QFETCH(QString, page);
    // The placeholder has no parent here, so the test must own it; in the tests below the stack
    // does.
    std::unique_ptr<QWidget> placeholder(lazy_placeholder(prefix, page));
    QTEST(placeholder->objectName(), "name");
  }

  void realizes_once_in_place() {
    QStackedWidget stack;
    QHash<QString, QWidget *> pages;
    const QStringList names{QStringLiteral("Units"), QStringLiteral("Brands"), QStringLiteral("Categories")};
    for (const QString &name : names) {
      QWidget *placeholder = lazy_placeholder(QStringLiteral("catalog"), name);
      stack.addWidget(placeholder);
      pages.insert(name, placeholder);
    }
    QWidget *first = pages.value(names[0]);
    // Guarded because this placeholder is about to be deleted: the pointer turns null, where a
    // plain one would dangle.
    QPointer<QWidget> second = pages.value(names[1]);
    QWidget *third = pages.value(names[2]);
    int built = 0;
    auto factory = [&]() -> QWidget * {
      ++built;
      auto *page = new QLabel(QStringLiteral("Brands page"));
      page->setObjectName(QStringLiteral("brands"));
      return page;
    };

    // The middle page is taken so that a neighbour on either side can be seen to survive.
    const auto [page, created] = realize_page(&stack, pages, names[1], factory);
    QVERIFY(created);
    QCOMPARE(stack.currentWidget(), page);
    QCOMPARE(pages.value(names[1]), page);
    QCOMPARE(stack.count(), 3);
    QVERIFY(stack.indexOf(first) >= 0 && stack.indexOf(third) >= 0 && stack.indexOf(second) < 0);
    // Deferred deletion needs the event loop, which the retry keeps running.
    QTRY_VERIFY(second.isNull());  // deleted later

    // Leaves the page first, so the second call has to make it current again and not merely find
    // it so.
    stack.setCurrentWidget(first);
    const auto [again, created_again] = realize_page(&stack, pages, names[1], factory);
    QVERIFY(!created_again);
    QCOMPARE(again, page);
    QCOMPARE(stack.currentWidget(), page);
    QCOMPARE(built, 1);
  }

  void failing_factory_changes_nothing() {
    QStackedWidget stack;
    QHash<QString, QWidget *> pages;
    QWidget *placeholder = lazy_placeholder(QStringLiteral("sales"), QStringLiteral("Returns"));
    stack.addWidget(placeholder);
    pages.insert(QStringLiteral("Returns"), placeholder);
    // The factory's exception must reach the caller before the stack or the hash is touched; the
    // checks below find the placeholder still in both.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             realize_page(&stack, pages, QStringLiteral("Returns"),
                                          []() -> QWidget * { throw std::runtime_error("no service"); }));
    QCOMPARE(pages.value(QStringLiteral("Returns")), placeholder);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.currentWidget(), placeholder);
    // The same placeholder serves a second attempt, so a page that failed once can still be opened
    // later.
    const auto [page, created] = realize_page(&stack, pages, QStringLiteral("Returns"),
                                              [] { return new QLabel(QStringLiteral("ok")); });
    QVERIFY(created);
    QCOMPARE(stack.currentWidget(), page);
  }
};

POS_TEST_WIDGETS_MAIN(TestLazyPages)
}  // namespace test_lazy_pages
#include "test_lazy_pages.moc"
