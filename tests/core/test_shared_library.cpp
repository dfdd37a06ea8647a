#include "platform/shared_library.h"
#include "support/test_main.h"

#include <QTest>

namespace test_shared_library {

class TestSharedLibrary : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A library or function that is not there leaves the entry null and says which, in the first
  // failure met; what is there is found. (zlib is on every machine the client runs on.)
  void resolve_data() {
    QTest::addColumn<QString>("soname");
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("failure");
    QTest::newRow("found") << "libz.so.1"
                           << "zlibVersion" << true << "";
    QTest::newRow("no function") << "libz.so.1"
                                 << "no_such_function" << false
                                 << "libz.so.1 has no function no_such_function";
    QTest::newRow("no library") << "libno-such-library.so.7"
                                << "zlibVersion" << false << "libno-such-library.so.7";
  }
  void resolve() {
    QFETCH(QString, soname);
    QFETCH(QString, function);
    QFETCH(bool, found);
    QFETCH(QString, failure);
    platform::SharedLibrary library(soname.toStdString().c_str());
    const char *(*entry)() = nullptr;
    library.resolve(function.toStdString().c_str(), entry);
    QCOMPARE(entry != nullptr, found);
    QCOMPARE(library.ok(), found);
    QVERIFY2(QString::fromStdString(library.failure()).startsWith(failure), library.failure().c_str());
    if (found) QVERIFY(entry()[0] != '\0');
    // A later failure does not hide the first.
    void (*other)() = nullptr;
    library.resolve("another_missing_function", other);
    QVERIFY(!other);
    QVERIFY(!library.ok());
    if (!found) QVERIFY(QString::fromStdString(library.failure()).startsWith(failure));
  }
};

POS_TEST_GUILESS_MAIN(TestSharedLibrary)
}  // namespace test_shared_library
#include "test_shared_library.moc"
