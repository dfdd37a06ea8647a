/*
 * Checks which picture a BrandLogo shows and at what size. The choice depends on the compact flag,
 * the application's theme property and a tenant logo in the cache folder. All tests share one
 * client, handed to BrandLogo at the start; before each one the cache, the tenant branding and the
 * theme are cleared, and the test sets what it needs before its logo is polished or shown. The
 * tests write the tenant files themselves, so no server has to answer. The built-in artwork is
 * also checked from a copy of the program run elsewhere.
 */
#include "api/api_client.h"
#include "config/branding.h"
#include "services/tenant_logo_cache.h"
#include "support/test_main.h"
#include "ui/widgets/brand_logo.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace test_brand_logo {

using namespace Qt::StringLiterals;

namespace {

// The same object goes to the client and to file_name(), so a logo looks for exactly the file a
// test has written.
const Json TENANT = {{"reference", "T1"}, {"cache_version", 5}, {"logo_url", "/api/v1/branding/logo.png"}};

QString tenant_file() {
  return QDir(TenantLogoCache::cache_dir()).filePath(TenantLogoCache::file_name(TENANT));
}

// A null image stands for a zero-byte file, which save() could not write; opening for writing
// creates it empty. The format is passed on because save() would otherwise follow the file's
// suffix. A failed QVERIFY marks the test as failed but returns only from this helper.
void write_tenant_logo(const QImage &img, const char *format = "PNG") {
  if (img.isNull()) {
    QFile f(tenant_file());
    QVERIFY(f.open(QIODevice::WriteOnly));
    return;
  }
  QVERIFY(img.save(tenant_file(), format));
}

// Twice as wide as high, so the sizes in scales_with_the_label_data() are easy to work out.
QImage tenant_picture() {
  QImage img(200, 100, QImage::Format_ARGB32);
  img.fill(QColor(u"#C9364B"_s));
  return img;
}

}  // namespace

class TestBrandLogo : public QObject {
  Q_OBJECT
  std::unique_ptr<ApiClient> client_;

 private Q_SLOTS:
  void initTestCase() {
    client_ = std::make_unique<ApiClient>(u"http://127.0.0.1:9/api/v1"_s);
    BrandLogo::set_client(client_.get());
    // The expected paths below come from this artwork, so without it the run stops here with a
    // clear reason.
    QVERIFY2(!official_assets_dir().isEmpty(), "official artwork folder not found");
  }
  // BrandLogo holds a plain pointer, so it is cleared before client_ goes away with this object.
  void cleanupTestCase() { BrandLogo::set_client(nullptr); }
  // Runs before each data row too, so a logo file or theme from one row cannot decide the next. An
  // invalid QVariant removes the property, which is the unmarked theme.
  void init() {
    QDir(TenantLogoCache::cache_dir()).removeRecursively();
    client_->set_tenant_branding(Json::object());
    qApp->setProperty("tarvello_theme", QVariant());
  }

  void chooses_the_picture_data() {
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("theme");
    // 0 no logo_url, 1 valid cached logo, 2 zero-byte cached file, 3 a JPEG under the cached .png name
    QTest::addColumn<int>("tenant");
    QTest::addColumn<QString>("role");  // empty: the tenant logo
    QTest::newRow("full, light, no tenant logo") << false << u"LIGHT"_s << 0 << u"screen_light"_s;
    // Lower case on purpose: the theme name is matched without regard to case.
    QTest::newRow("full, dark, no tenant logo") << false << u"dark"_s << 0 << u"screen_dark"_s;
    // A null text leaves the property unset, and the light artwork is then used.
    QTest::newRow("full, unmarked theme") << false << QString() << 0 << u"screen_light"_s;
    QTest::newRow("compact, light") << true << u"LIGHT"_s << 0 << u"header"_s;
    QTest::newRow("compact, dark stays header") << true << u"DARK"_s << 0 << u"header"_s;
    QTest::newRow("tenant logo, light") << false << u"LIGHT"_s << 1 << QString();
    QTest::newRow("tenant logo, dark") << false << u"DARK"_s << 1 << QString();
    QTest::newRow("tenant logo, compact") << true << u"DARK"_s << 1 << QString();
    // An unreadable cached file must not leave the logo blank, so the artwork for the theme steps
    // in.
    QTest::newRow("zero-byte tenant file falls back") << false << u"DARK"_s << 2 << u"screen_dark"_s;
    // The file holds JPEG data under a .png name, so it can be shown only if its content decides
    // the format, not its suffix.
    QTest::newRow("tenant logo not in its suffix's format") << false << u"LIGHT"_s << 3 << QString();
  }
  void chooses_the_picture() {
    QFETCH(bool, compact);
    QFETCH(QString, theme);
    QFETCH(int, tenant);
    QFETCH(QString, role);
    if (tenant > 0) {
      client_->set_tenant_branding(TENANT);
      if (tenant == 3)
        write_tenant_logo(tenant_picture(), "JPG");
      else
        write_tenant_logo(tenant == 1 ? tenant_picture() : QImage());
    }
    // Set before the logo exists, as the theme is read when the picture is chosen.
    qApp->setProperty("tarvello_theme", theme.isNull() ? QVariant() : QVariant(theme));

    BrandLogo logo(compact);
    logo.resize(300, 100);
    QVERIFY(logo.pixmap().isNull());  // nothing until first shown
    logo.show();
    const QString expected = role.isEmpty() ? tenant_file() : official_asset_path(role);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(logo.source_path(), expected);
    QVERIFY(!logo.pixmap().isNull());
    // The unusable file is also removed from the cache, not merely passed over.
    if (tenant == 2) QVERIFY(!QFile::exists(tenant_file()));
  }

  // Both logos start on the light theme; after the switch the full one moves to the dark artwork,
  // while the compact one keeps "header", which it uses on both themes.
  void theme_switch_changes_only_full_size_logos() {
    qApp->setProperty("tarvello_theme", u"LIGHT"_s);
    BrandLogo full(false), compact(true);
    full.show();
    compact.show();
    qApp->setProperty("tarvello_theme", u"DARK"_s);
    full.refresh();
    compact.refresh();
    QCOMPARE(full.source_path(), official_asset_path(u"screen_dark"_s));
    QCOMPARE(compact.source_path(), official_asset_path(u"header"_s));
  }

  // A picture read ahead is shown only by a logo that would show that file: one whose theme changed
  // in between reads its own, and either way the logo looks as one shown without reading ahead.
  void read_ahead_shows_the_right_picture_data() {
    QTest::addColumn<QString>("theme_after");
    QTest::newRow("same file") << u"LIGHT"_s;
    QTest::newRow("theme changed in between") << u"DARK"_s;
  }
  void read_ahead_shows_the_right_picture() {
    QFETCH(QString, theme_after);
    // Sets the theme, then builds and shows a logo at a fixed size, so two results can be compared
    // pixel by pixel. It returns a pointer because a QObject can be neither copied nor moved.
    const auto shown = [](const QString &theme) {
      qApp->setProperty("tarvello_theme", theme);
      auto logo = std::make_unique<BrandLogo>(false);
      logo->resize(320, 150);
      logo->show();
      return logo;
    };
    // Made before read_ahead(), so it cannot use a picture read ahead and can serve as the
    // reference.
    const auto plain = shown(theme_after);
    qApp->setProperty("tarvello_theme", u"LIGHT"_s);
    // Reads ahead under the light theme. In the second row the logo is then shown on dark and must
    // not use this picture.
    BrandLogo::read_ahead(false);
    const auto logo = shown(theme_after);
    QCOMPARE(logo->source_path(),
             official_asset_path(theme_after == u"DARK"_s ? u"screen_dark"_s : u"screen_light"_s));
    QVERIFY(!logo->pixmap().isNull());
    QCOMPARE(logo->pixmap().toImage(), plain->pixmap().toImage());
  }

  // The picture is chosen at polish, so the first layout already has its size, and it is drawn once
  // shown, at the size it is shown at; a later show chooses it again.
  void picture_is_chosen_before_the_first_layout() {
    qApp->setProperty("tarvello_theme", u"LIGHT"_s);
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *logo = new BrandLogo(false, &host);
    layout->addWidget(logo);
    // Polishing the host polishes its children as well, without showing anything, so the logo has
    // chosen its file but drawn nothing yet.
    host.ensurePolished();
    QCOMPARE(logo->source_path(), official_asset_path(u"screen_light"_s));
    QVERIFY(logo->sizeHint().width() > 2 * logo->sizeHint().height());  // the artwork is wide
    QVERIFY(logo->pixmap().isNull());
    host.resize(500, 300);
    host.show();
    const QSize artwork = QImageReader(official_asset_path(u"screen_light"_s)).size();
    // The expected size is the artwork fitted into the label with its proportions kept.
    // Device-independent sizes make the comparison hold on scaled screens too.
    QCOMPARE(logo->pixmap().deviceIndependentSize().toSize(),
             artwork.scaled(logo->size(), Qt::KeepAspectRatio));

    // A widget is polished only once, so the second show itself has to bring the new choice.
    host.hide();
    qApp->setProperty("tarvello_theme", u"DARK"_s);
    host.show();
    QCOMPARE(logo->source_path(), official_asset_path(u"screen_dark"_s));
  }

  void scales_with_the_label_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("picture");  // empty: cleared
    // The picture is 200 x 100. A height of 50 halves it to 100 x 50, which fits into the width of
    // 300.
    QTest::newRow("wide label: height decides") << QSize(300, 50) << QSize(100, 50);
    // A width of 120 allows a factor of 0.6, so the height becomes 60 of the 200 available.
    QTest::newRow("tall label: width decides") << QSize(120, 200) << QSize(120, 60);
    QTest::newRow("zero width clears") << QSize(0, 80) << QSize();
    // The picture may grow beyond its own size: factor 2 gives 400 x 200.
    QTest::newRow("grown again") << QSize(400, 400) << QSize(400, 200);
  }
  void scales_with_the_label() {
    QFETCH(QSize, size);
    QFETCH(QSize, picture);
    client_->set_tenant_branding(TENANT);
    write_tenant_logo(tenant_picture());
    QWidget host;
    BrandLogo logo(false, &host);
    // resize() never goes below the minimum size, so without this the zero-width row would not
    // reach zero.
    logo.setMinimumSize(0, 0);
    host.show();
    logo.resize(size);
    QCOMPARE(logo.pixmap().isNull(), picture.isEmpty());
    if (!picture.isEmpty()) QCOMPARE(logo.pixmap().deviceIndependentSize().toSize(), picture);
  }

  // The artwork is part of the program: every role reads from the compiled-in resources.
  void artwork_is_compiled_in() {
    QCOMPARE(official_assets_dir(), u":/branding/official"_s);
    for (const auto &[role, file] : OFFICIAL_ASSETS) {
      const QString path = official_asset_path(role);
      QVERIFY2(path.startsWith(u":/"_s), qPrintable(role));
      // "icon" is excused from loading as a pixmap and is held only to the QIcon check below.
      QVERIFY2(!QPixmap(path).isNull() || role == u"icon"_s, qPrintable(role));
      QVERIFY2(!QIcon(path).isNull(), qPrintable(role));
    }
  }

  // A copy of this program in a folder far from any source tree still finds every picture.
  void whole_outside_the_source_tree() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(u"brand_logo_copy"_s);
    // QFile::copy() carries the permissions over, so the copy can be run.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The temporary folder is also the working directory, so a relative path cannot lead back to
    // the sources.
    run.setWorkingDirectory(dir.path());
    // Naming the function makes the copy run that one test alone; a full run would reach this test
    // again and start yet another copy.
    run.start(copy, {test_support::current_test_name(), u"artwork_is_compiled_in"_s});
    // Waits at most 60 seconds; a copy that cannot start or hangs fails here.
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
  }

  void grab_for_review() {
    // Writes the logos as they look on both themes when POS_GRAB_DIR names a folder.
    const QString dir = qEnvironmentVariable("POS_GRAB_DIR");
    if (dir.isEmpty()) QSKIP("POS_GRAB_DIR not set");
    for (const QString &theme : {u"LIGHT"_s, u"DARK"_s}) {
      qApp->setProperty("tarvello_theme", theme);
      QWidget host;
      host.setStyleSheet(theme == u"DARK"_s ? u"background: #111C27;"_s : u"background: #F4F7FA;"_s);
      auto *row = new QHBoxLayout(&host);
      // Made without a parent; adding it to the layout gives it to the host, which deletes it at
      // the end of each round.
      auto *full = new BrandLogo(false);
      full->setFixedSize(340, 100);
      auto *compact = new BrandLogo(true);
      compact->setFixedSize(160, 40);
      row->addWidget(full);
      row->addWidget(compact);
      host.show();
      // The theme name goes into the file name, so the two rounds give brand_logo_light.png and
      // brand_logo_dark.png.
      host.grab().save(dir + u"/brand_logo_"_s + theme.toLower() + u".png"_s);
    }
  }
};

POS_TEST_WIDGETS_MAIN(TestBrandLogo)
}  // namespace test_brand_logo
#include "test_brand_logo.moc"
