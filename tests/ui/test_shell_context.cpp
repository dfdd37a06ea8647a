// The shell's company and branch context against the substitute server: the starting context, the
// pickers, the page reload on a change and the branding refresh.
#include "services/lov_service.h"
#include "shell_fakes.h"
#include "support/sandbox_fixture.h"
#include "support/signed_in_client.h"
#include "support/test_main.h"
#include "ui/layouts/application_header.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

namespace test_shell_context {

using namespace Qt::StringLiterals;

namespace {

// Items in the shape the pickers take. The key becomes the client's company or branch reference
// and the code its company or branch code, so both must match the server's seed.
const Json kTrading{{"key", "r8f92c19e6b3d111f00025f37"},
                    {"code", "DEMO-TRD"},
                    {"display_value", "DEMO-TRD \u2014 Demo Trading Co"}};
const Json kRetail{{"key", "r64c5d69e034d2c3315aad32b"},
                   {"code", "DEMO-CO"},
                   {"display_value", "DEMO-CO \u2014 Demo Retail (Pvt) Ltd"}};
// The one branch the seed gives to DEMO-TRD; it is not offered under DEMO-CO.
const Json kLahore{{"key", "r4751e3ea8a678ccc3007add7"},
                   {"code", "DEMO-LHR"},
                   {"display_value", "DEMO-LHR \u2014 Lahore Gulberg"}};

// Keeps the order of the answer, so a comparison checks the order as well as the content.
QStringList codes_of(const Json &answer) {
  QStringList codes;
  for (const Json &item : answer["items"]) codes << QString::fromStdString(item["code"].get<std::string>());
  return codes;
}

}  // namespace

// The base class holds the server and the signed-in client. The shell works on a plain pointer to
// that client, so the client must outlive the shell and the look-ups it has put on the pool.
class TestShellContext : public QObject, test_support::SignedInClient {
  Q_OBJECT

  std::unique_ptr<MainShell> shell_;

  // The admin's shell once its starting context and the branding refreshes it started are done.
  MainShell &settled_admin_shell() {
    use_client(test_support::signed_in_client(*server_, demo::admin, test_support::SignIn::full_login));
    shell_ = std::make_unique<MainShell>(client_.get());
    // The order of the two waits matters. The branch is applied last, so its key shows that the
    // company is settled too; only then does "no refresh running" mean finished rather than not
    // yet begun.
    const bool settled =
        test_support::wait_for([this] { return shell_->branch_picker()->selected_key().has_value(); }) &&
        test_support::wait_for([this] { return !shell_->branding_refresh_running(); });
    // A time-out only warns, because a helper that returns a reference cannot end the case; the
    // caller's own checks have to catch it.
    if (!settled) qWarning("the starting context did not settle");
    return *shell_;
  }

 private Q_SLOTS:
  // One server serves all the cases, so each must leave it without faults or recorded requests.
  void initTestCase() { server_ = std::make_unique<SandboxFixture>(); }
  void cleanup() {
    // The shell goes first, since it still points to the client that is dropped next.
    shell_.reset();
    drop_client();  // once the shell's look-ups on the pool are done with it
    // A delay or failure that a case did not use up would otherwise hit the next case.
    server_->faults().clear();
    server_->clear_requests();
  }

  void starting_context_is_the_users_company_and_branch() {
    client_ = test_support::signed_in_client(*server_, demo::admin, test_support::SignIn::full_login);
    // Forgets the sign-in's own requests, so the counts below cover the shell alone.
    server_->clear_requests();
    shell_ = std::make_unique<MainShell>(client_.get());
    QSignalSpy status_requests(shell_.get(), &ShellInterface::runtime_status_requested);
    MainShell &shell = *shell_;

    // Waits for the branch, which is applied last; the company and the labels can then be compared
    // without waiting.
    QTRY_COMPARE(shell.branch_picker()->selected_code(), std::optional<QString>(u"DEMO-MAIN"_s));
    QCOMPARE(shell.company_picker()->selected_code(), std::optional<QString>(u"DEMO-CO"_s));
    QCOMPARE(client_->current_company_ref(), std::optional<QString>(u"r64c5d69e034d2c3315aad32b"_s));
    QCOMPARE(client_->current_branch_code(), std::optional<QString>(u"DEMO-MAIN"_s));
    QCOMPARE(shell.status_context_label()->text(),
             u"API: OK  |  Company: DEMO-CO  |  Branch: DEMO-MAIN  |  User: Ayesha Malik"_s);
    QCOMPARE(shell.context_hint()->text(), u"Current context: DEMO-CO / DEMO-MAIN"_s);
    // One change of context, which the runtime status does not depend on: the sign-in's status stands.
    QCOMPARE(status_requests.count(), 0);

    // One look-up, narrowed to the user's own branch code and company, is enough for the start;
    // the whole list is not fetched.
    const auto branches = server_->requests().matching("GET", "lov/branches");
    QCOMPARE(branches.size(), std::size_t(1));
    const auto &params = branches.front().params;
    QCOMPARE(params.find("search")->second, std::string("DEMO-MAIN"));
    QCOMPARE(params.find("page_size")->second, std::string("10"));
    QCOMPARE(params.find("company_code")->second, std::string("DEMO-CO"));
  }

  void starting_company_needs_an_exact_code_data() {
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("chosen");
    // A search for C1 also finds C10, which is listed first here. Taking the first hit would
    // choose the wrong company, so only an equal code counts; with C10 and C11 alone, nothing is
    // chosen.
    QTest::newRow("C1 after C10") << QStringList{u"C10"_s, u"C1"_s} << u"C1"_s;
    QTest::newRow("only longer codes") << QStringList{u"C10"_s, u"C11"_s} << QString();
  }

  void starting_company_needs_an_exact_code() {
    QFETCH(QStringList, listed);
    QFETCH(QString, chosen);

    // Works on a copy of the demo data whose company list holds just the codes of this row, in the
    // row's order.
    Json seed = SandboxFixture::demo_seed();
    Json companies = Json::array();
    for (const QString &code : listed)
      companies.push_back(Json{{"tenant_code", "DEMO"},
                               {"key", "ref-" + code.toStdString()},
                               {"code", code.toStdString()},
                               {"display_value", code.toStdString()},
                               {"columns", Json::object()},
                               {"status", "ACTIVE"}});
    seed["lov"]["companies"] = companies;
    // The pickers read the administration collections when they exist; these cases use the lists alone.
    seed.erase("admin/companies");
    seed.erase("admin/branches");
    // Present in both rows, so there is a branch to wait for even where no company is chosen.
    seed["lov"]["branches"].push_back(Json{{"tenant_code", "DEMO"},
                                           {"key", "ref-B1"},
                                           {"code", "B1"},
                                           {"display_value", "B1"},
                                           {"columns", Json::object()},
                                           {"filters", {{"company_code", "C1"}}},
                                           {"status", "ACTIVE"}});
    // Gives the admin C1 and B1 as own company and branch, which are the codes the starting
    // look-ups then search for.
    for (Json &user : seed["users"])
      if (user["username"] == "admin") {
        user["company_code"] = "C1";
        user["branch_code"] = "B1";
      }
    // A server of its own, because the shared one was started with the unchanged seed.
    SandboxFixture server(seed);
    auto client = test_support::signed_in_client(server, demo::admin, test_support::SignIn::full_login);
    auto shell_owner = std::make_unique<MainShell>(client.get());
    MainShell &shell = *shell_owner;
    // Declared last and so run first, also when a check returns early: the shell goes, then its
    // work on the pool ends, and only after that are the client and the server destroyed.
    auto finish = qScopeGuard([&shell_owner] {
      shell_owner.reset();
      QThreadPool::globalInstance()->waitForDone();
    });

    // The branch is applied after the company, so once it is there the look-up has been applied.
    QTRY_COMPARE(shell.branch_picker()->selected_code(), std::optional<QString>(u"B1"_s));
    // An unset code reads as an empty string here, which is what the row without a match expects.
    QCOMPARE(shell.company_picker()->selected_code().value_or(QString()), chosen);
    // The seed builds the key from the code, so C1 gives "ref-C1".
    QCOMPARE(client->current_company_ref().value_or(QString()),
             chosen.isEmpty() ? QString() : u"ref-"_s + chosen);
  }

  void a_choice_made_during_the_look_up_is_kept() {
    client_ = test_support::signed_in_client(*server_, demo::admin, test_support::SignIn::full_login);
    // Holds back the company look-up so that the choice below is made before its answer is there.
    server_->faults().delay("GET", "lov/companies", 400, 1);
    shell_ = std::make_unique<MainShell>(client_.get());
    MainShell &shell = *shell_;
    shell.company_picker()->set_selection(kTrading);

    // The company looked up is not applied; the branch is, since its picker is still empty.
    QTRY_COMPARE(shell.branch_picker()->selected_code(), std::optional<QString>(u"DEMO-MAIN"_s));
    QCOMPARE(shell.company_picker()->selected_code(), std::optional<QString>(u"DEMO-TRD"_s));
    // The client must agree with the picker; a late answer that changed only one of them would
    // show here.
    QCOMPARE(client_->current_company_code(), std::optional<QString>(u"DEMO-TRD"_s));
  }

  void choosing_a_company_clears_the_branch() {
    MainShell &shell = settled_admin_shell();
    // Makes sure there is a branch to lose, or the checks after the change would prove nothing.
    QVERIFY(shell.branch_picker()->selected_key());
    // Attached after the start has settled, so it counts the changes made by this case alone.
    QSignalSpy status_requests(&shell, &ShellInterface::runtime_status_requested);

    // The change takes effect within this call, so the checks below need no waiting.
    shell.company_picker()->set_selection(kTrading);
    QVERIFY(!shell.branch_picker()->selected_key());
    QVERIFY(!client_->current_branch_ref());
    QVERIFY(!client_->current_branch_code());
    QCOMPARE(client_->current_company_code(), std::optional<QString>(u"DEMO-TRD"_s));
    QCOMPARE(shell.context_hint()->text(), u"Select company and branch before posting transactions."_s);
    QCOMPARE(shell.status_context_label()->text(),
             u"API: OK  |  Company: DEMO-TRD  |  Branch: select  |  User: Ayesha Malik"_s);
    // Dropping the branch along with the company counts as one change of context, not two.
    QCOMPARE(status_requests.count(), 1);

    // The branch list now offers that company's branches only.
    LovService lov(*client_);
    // Searches with the picker's own context, so the answer is what the picker itself would offer.
    QCOMPARE(codes_of(lov.search(u"branches"_s, QString(), 1, 20, shell.branch_picker()->context())),
             QStringList{u"DEMO-LHR"_s});

    shell.branch_picker()->set_selection(kLahore);
    QCOMPARE(shell.context_hint()->text(), u"Current context: DEMO-TRD / DEMO-LHR"_s);
    // The count runs on: one for the company and one for the branch.
    QCOMPARE(status_requests.count(), 2);
  }

  void a_change_reloads_the_current_page_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("page_loads");
    QTest::addColumn<int>("screen_loads");
    // The two numbers are the loads expected on the fake page and on the workspace's own screen,
    // counted from their creation to the end of the change.
    QTest::newRow("page with load") << u"page"_s << 1 << 0;
    QTest::newRow("workspace: its current screen") << u"workspace"_s << 0 << 1;
    QTest::newRow("workspace whose screen has no load") << u"bare workspace"_s << 0 << 0;
    QTest::newRow("page with neither") << u"plain"_s << 0 << 0;
  }

  void a_change_reloads_the_current_page() {
    QFETCH(QString, kind);
    QFETCH(int, page_loads);
    QFETCH(int, screen_loads);

    MainShell &shell = settled_admin_shell();
    // Both fakes exist in every row, so the one that is not opened can be checked for having no
    // loads.
    auto *page = new FakeLoadPage;
    auto *workspace = new FakeWorkspace;
    QWidget *built = kind == u"page"_s ? static_cast<QWidget *>(page) : workspace;
    // Adds a plain widget and makes it current. The workspace's loadable screen is still there but
    // no longer in front, so it must not be loaded.
    if (kind == u"bare workspace"_s)
      workspace->inner->setCurrentIndex(workspace->inner->addWidget(new QWidget));
    if (kind == u"plain"_s) built = new QWidget;
    // Must be set before the page is opened. The factory hands out the widget made above, which
    // lets the case keep its pointer to it.
    shell.set_page_factory(u"Reports"_s, [built] { return built; });
    QVERIFY(shell.open_page(9));

    shell.company_picker()->set_selection(kTrading);
    // The count includes the opening, so a 1 also says that opening the page did not load it
    // through this call.
    QCOMPARE(page->loads, page_loads);
    QCOMPARE(workspace->screen->loads, screen_loads);
    // The opened widget now belongs to the shell, and deleting it here would free it twice. In the
    // "plain" row neither fake was handed over, so both are deleted.
    if (built != page) delete page;
    if (built != workspace) delete workspace;
  }

  void branding_follows_the_latest_context() {
    MainShell &shell = settled_admin_shell();
    server_->clear_requests();
    // Slows the first fetch only, so that the second change falls into it.
    server_->faults().delay("GET", "branding/current", 300, 1);

    // The second change arrives while the first one's branding is still being fetched.
    shell.company_picker()->set_selection(kRetail);
    // The refresh counts as running as soon as the company is set, before the event loop turns.
    QVERIFY(shell.branding_refresh_running());
    shell.company_picker()->set_selection(kTrading);

    // Waits for the second request before looking at the running state, so that the end of the
    // first fetch cannot be taken for the end of both.
    QTRY_COMPARE(server_->requests().matching("GET", "branding/current").size(), std::size_t(2));
    QTRY_VERIFY(!shell.branding_refresh_running());
    const auto requests = server_->requests().matching("GET", "branding/current");
    // The last request must carry the later company's key; the header and the client's branding
    // below must then show that company and not the slower first answer.
    QCOMPARE(requests.back().params.find("company_reference")->second, kTrading["key"].get<std::string>());
    QCOMPARE(shell.header()->tenant->text(), u"Demo Trading Co"_s);
    QCOMPARE(shell.header()->tenant->toolTip(), u"Demo Trading Co"_s);
    QCOMPARE(client_->tenant_branding()["business_display_name"], Json("Demo Trading Co"));
  }

  void a_failed_branding_refresh_changes_nothing() {
    MainShell &shell = settled_admin_shell();
    const QString before = shell.header()->tenant->text();
    server_->faults().fail("GET", "branding/current", 503);
    shell.company_picker()->set_selection(kTrading);
    // A failed refresh has to end the running state too, or this wait would time out.
    QTRY_VERIFY(!shell.branding_refresh_running());
    QCOMPARE(shell.header()->tenant->text(), before);
  }

  void simple_defaults_set_the_context_at_once_data() {
    QTest::addColumn<Json>("defaults");
    QTest::addColumn<bool>("company_hidden");
    QTest::addColumn<bool>("branch_hidden");
    // The defaults name their key "reference" and their text "name", unlike the picker items
    // above.
    const Json company{{"reference", "rc-1"}, {"code", "QM-CO"}, {"name", "QuickMart Stores"}};
    const Json branch{{"reference", "rb-1"}, {"code", "QM-MAIN"}, {"name", "Blue Area"}};
    QTest::newRow("company and branch") << Json{{"company", company}, {"branch", branch}} << true << true;
    QTest::newRow("company only") << Json{{"company", company}} << true << false;
  }

  void simple_defaults_set_the_context_at_once() {
    QFETCH(Json, defaults);
    QFETCH(bool, company_hidden);
    QFETCH(bool, branch_hidden);

    client_ = prepared_client(server_->base_url(), profile(true, false, QStringList{}, QString(), defaults));
    // The user's own codes differ from the defaults, so a context of QM-CO can only come from the
    // defaults.
    client_->set_current_user(
        Json{{"username", "owner"}, {"company_code", "OTHER"}, {"branch_code", "OTHER-B"}});
    server_->clear_requests();
    shell_ = std::make_unique<MainShell>(client_.get());
    MainShell &shell = *shell_;

    // Read straight after the constructor, with no event loop in between: the defaults need no
    // look-up.
    QCOMPARE(client_->current_company_code(), std::optional<QString>(u"QM-CO"_s));
    QCOMPARE(client_->current_company_ref(), std::optional<QString>(u"rc-1"_s));
    // With a company default alone the branch stays unset; the user's OTHER-B does not fill the
    // gap.
    QCOMPARE(client_->current_branch_code(),
             branch_hidden ? std::optional<QString>(u"QM-MAIN"_s) : std::optional<QString>());
    // The shell is not shown in this case, so isVisible() would be false for everything;
    // isHidden() tells what was hidden on purpose.
    QCOMPARE(shell.company_picker()->isHidden(), company_hidden);
    QCOMPARE(shell.company_caption()->isHidden(), company_hidden);
    QCOMPARE(shell.branch_picker()->isHidden(), branch_hidden);
    QCOMPARE(shell.branch_caption()->isHidden(), branch_hidden);
    // Where the branch picker stays in view, it must be empty for the user to choose.
    QVERIFY(!shell.branch_picker()->selected_key() || branch_hidden);
    QTRY_VERIFY(!shell.branding_refresh_running());
    // The pattern covers every list, and it is checked after the refresh has ended, so an early
    // look-up would have been recorded.
    QVERIFY(server_->requests().matching("GET", "lov/.*").empty());
  }

  void a_new_shell_starts_without_context() {
    client_ = test_support::signed_in_client(*server_, demo::admin, test_support::SignIn::full_login);
    // Stands for the context an earlier shell left on the same client.
    client_->set_current_company(u"old-ref"_s, u"OLD"_s);
    client_->set_current_branch(u"old-branch"_s, u"OLD-B"_s);
    // Keeps the starting look-up from filling the context in before the checks below.
    server_->faults().delay("GET", "lov/companies", 300, 1);
    shell_ = std::make_unique<MainShell>(client_.get());
    QVERIFY(!client_->current_company_ref());
    QVERIFY(!client_->current_company_code());
    QVERIFY(!client_->current_branch_ref());
    QVERIFY(!client_->current_branch_code());
    QCOMPARE(shell_->status_context_label()->text(),
             u"API: OK  |  Company: select  |  Branch: select  |  User: Ayesha Malik"_s);
  }
};

POS_TEST_WIDGETS_MAIN(TestShellContext)
}  // namespace test_shell_context
#include "test_shell_context.moc"
