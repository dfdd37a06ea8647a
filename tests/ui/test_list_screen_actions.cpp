// A list screen's toolbar buttons are told apart by what they do: the caption is display text only, so
// a renamed button keeps its behaviour and two buttons that read alike stay two.
#include "support/test_main.h"
#include "ui/pages/common/list_screen.h"

#include <QPushButton>

namespace test_list_screen_actions {

using namespace Qt::StringLiterals;

namespace {

// A screen of no server: a page is always empty, and the test may run a step.
class CaptionedScreen : public ListScreen {
 public:
  explicit CaptionedScreen(const OwnActions &own)
      : ListScreen(u"Things"_s, u"things"_s, QString(), {{u"name"_s, u"Name"_s}}, nullptr, nullptr,
                   ListLook{.first_load = false}) {
    QList<Action> actions;
    for (const ListActionId id : {ListActionId::Refresh, ListActionId::Approve, ListActionId::Reject})
      actions << toolbar_action(id, own);
    build(actions);
  }
  using ListScreen::post_then_reload;
  int loads = 0;

 protected:
  Json fetch_page(const QString &, int, int) override {
    ++loads;
    return Json{{"items", Json::array()}, {"page", 1}, {"total_pages", 1}};
  }
};

}  // namespace

class TestListScreenActions : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void a_step_holds_its_own_button_whatever_it_reads_data() {
    QTest::addColumn<QString>("approve");
    QTest::addColumn<QString>("refresh");
    QTest::newRow("as usual") << u"Approve"_s << QString();
    QTest::newRow("renamed") << u"Sign Off"_s << u"Reload"_s;
    QTest::newRow("reading like another button") << u"Reject"_s << u"Approve"_s;
  }
  void a_step_holds_its_own_button_whatever_it_reads() {
    QFETCH(QString, approve);
    QFETCH(QString, refresh);
    int approved = 0;
    ListScreen::OwnActions own = {
        {ListActionId::Approve, {approve, u"approval"_s, [&approved] { ++approved; }}},
        {ListActionId::Reject, {u"Reject"_s, u"danger"_s, {}}}};
    if (!refresh.isEmpty()) own.insert(ListActionId::Refresh, {refresh, u"refresh"_s, {}});
    CaptionedScreen screen(own);
    const auto &buttons = screen.toolbar_buttons();
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons[ListActionId::Approve]->text(), approve);

    bool held = false, others_free = false;
    QVERIFY(screen.post_then_reload(
        ListActionId::Approve, u"Approval failed"_s,
        [&] {
          held = !buttons[ListActionId::Approve]->isEnabled();
          others_free =
              buttons[ListActionId::Reject]->isEnabled() && buttons[ListActionId::Refresh]->isEnabled();
        },
        false));
    QVERIFY(held);
    QVERIFY(others_free);
    QCOMPARE(screen.loads, 1);  // the reload after the step

    buttons[ListActionId::Approve]->click();
    QCOMPARE(approved, 1);
    // Every workspace's Refresh reloads, unless the workspace gave its own.
    buttons[ListActionId::Refresh]->click();
    QCOMPARE(screen.loads, refresh.isEmpty() ? 2 : 1);
  }
};

POS_TEST_WIDGETS_MAIN(TestListScreenActions)
}  // namespace test_list_screen_actions
#include "test_list_screen_actions.moc"
