// The about box: product identity and the branding in use, refreshed against the substitute server.
#include "api/api_client.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/widgets/brand_logo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace test_main_shell_about {

using namespace Qt::StringLiterals;

// Checks the text the about box builds from branding JSON, first through the static formatter
// alone and then through whole dialogs. The refresh tests sign a real client in to a substitute
// server, open a dialog on that client and compare both the label and the client's stored branding
// afterwards. Each test builds its own server, client and dialog, so no state passes between them.
class TestAboutDialog : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void branding_lines_data() {
    QTest::addColumn<Json>("branding");
    QTest::addColumn<QString>("lines");
    QTest::newRow("empty branding")
        << Json::object()
        << u"Branding source: Official Product Fallback\nTenant branding version: 0\nCompany branding version: 0"_s;
    // An explicit null reads like an absent key: the source falls back and the version becomes 0.
    QTest::newRow("null members")
        << Json{{"logo_source", nullptr}, {"tenant_branding_version", nullptr}}
        << u"Branding source: Official Product Fallback\nTenant branding version: 0\nCompany branding version: 0"_s;
    QTest::newRow("two words and versions")
        << Json{{"logo_source", "TENANT_UPLOAD"},
                {"tenant_branding_version", 4},
                {"company_branding_version", 2}}
        << u"Branding source: Tenant Upload\nTenant branding version: 4\nCompany branding version: 2"_s;
    // Words are split at the underscore and recased, so "company_LOGO" becomes "Company Logo".
    QTest::newRow("mixed case source")
        << Json{{"logo_source", "company_LOGO"}}
        << u"Branding source: Company Logo\nTenant branding version: 0\nCompany branding version: 0"_s;
  }

  void branding_lines() {
    QFETCH(Json, branding);
    QFETCH(QString, lines);
    QCOMPARE(AboutDialog::branding_text(branding), lines);
  }

  void without_a_client_nothing_to_refresh() {
    AboutDialog dialog;
    // The button accessor returns null when the dialog has no client.
    QVERIFY(!dialog.refresh_button());
    QCOMPARE(dialog.windowTitle(), u"About Tarvello - POS"_s);
    QCOMPARE(dialog.size(), QSize(560, 500));
    QVERIFY(dialog.branding_label()->text().startsWith(u"Branding source: Official Product Fallback"_s));
  }

  void refresh_fetches_the_branding_again() {
    SandboxFixture server;
    ApiClient client(server.base_url());
    QVERIFY(test_support::sign_in_as(client, server, demo::admin, test_support::SignIn::full_login));
    // Emptying the client's copy makes the dialog open at version 0, so the 1 expected later must
    // come from the refresh.
    client.set_tenant_branding(Json::object());
    // Declared before the dialog so that it is destroyed after it; a parent going first would
    // delete a child that lives on the stack.
    QWidget owner;
    AboutDialog dialog(&owner, &client);
    QVERIFY(dialog.branding_label()->text().contains(u"Tenant branding version: 0"_s));

    dialog.refresh_button()->click();
    // Read straight after the click with no event loop wait, so the refresh has to finish inside
    // click().
    QCOMPARE(
        dialog.branding_label()->text(),
        u"Branding source: Official Product Fallback\nTenant branding version: 1\nCompany branding version: 0"_s);
    QCOMPARE(client.tenant_branding()["business_display_name"], Json("Demo Retail"));
  }

  void refresh_failure_is_shown_in_the_dialog() {
    SandboxFixture server;
    ApiClient client(server.base_url());
    QVERIFY(test_support::sign_in_as(client, server, demo::admin, test_support::SignIn::full_login));
    const Json before = client.tenant_branding();
    // Set after sign-in and the snapshot, so the 503 affects neither.
    server.faults().fail("GET", "branding/current", 503);
    QWidget owner;
    AboutDialog dialog(&owner, &client);
    dialog.refresh_branding();
    QVERIFY(dialog.branding_label()->text().startsWith(u"Branding refresh unavailable: "_s));
    // A longer text than the bare prefix proves that a reason follows it.
    QVERIFY(dialog.branding_label()->text().size() > QStringLiteral("Branding refresh unavailable: ").size());
    // A failed refresh must leave the client's stored branding untouched.
    QCOMPARE(client.tenant_branding(), before);
  }
};

POS_TEST_WIDGETS_MAIN(TestAboutDialog)
}  // namespace test_main_shell_about
#include "test_main_shell_about.moc"
