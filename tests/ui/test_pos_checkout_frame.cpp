// The checkout's frame: its keys, the POS actions drawer (docked and floating), focus mode and the
// context strip.
#include "core/operating_profile.h"
#include "pos_checkout_support.h"
#include "support/test_main.h"
#include "ui/widgets/popup_lov.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>

namespace test_pos_checkout_frame {

using namespace Qt::StringLiterals;

namespace {

// Records which action each key reached.
class KeyCheckout : public ScriptedCheckout {
 public:
  using ScriptedCheckout::ScriptedCheckout;
  // Holds the calls in order, repeats included, so comparing with a one-entry list also proves
  // that the action ran once and that no other recorded one ran with it.
  QStringList reached;
  // None of these overrides calls its base, so a key press leaves only a word in the list: no
  // focus moves, no dialog opens and no sale is touched. Tests that need the real effect use
  // ScriptedCheckout directly.
  void focus_product_search() override { reached << u"focus_product_search"_s; }
  void open_customer_lookup() override { reached << u"open_customer_lookup"_s; }
  void hold_sale() override { reached << u"hold_sale"_s; }
  void resume_sale() override { reached << u"resume_sale"_s; }
  void payment() override { reached << u"payment"_s; }
  void edit_discount() override { reached << u"edit_discount"_s; }
  void edit_quantity() override { reached << u"edit_quantity"_s; }
  void edit_price() override { reached << u"edit_price"_s; }
  void checkout() override { reached << u"checkout"_s; }
  void reprint() override { reached << u"reprint"_s; }
  // Records the shorter word new_sale, which is what the F12 row expects.
  void start_new_sale() override { reached << u"new_sale"_s; }
  void cancel_sale() override { reached << u"cancel_sale"_s; }
  // The exclamation mark keeps a forced refresh apart from an ordinary one, so a test can tell
  // which of the two was asked for.
  void refresh_counter_status(bool force) override { reached << (force ? u"counter!"_s : u"counter"_s); }
};

const Json kTerminal{{"key", "T-1"}, {"code", "T-01"}, {"display_value", "T-01 — Front Counter 1"}};
const Json kSession{{"key", "S-1"}, {"code", "SES-0001"}, {"display_value", "SES-0001"}};

QMargins margins_of(QLayout *layout) { return layout->contentsMargins(); }

}  // namespace

// One bench serves the whole class, so permissions and the operating profile set on its client
// outlast the test that set them. A test that changes either has to put it back, or the next
// checkout is built under it.
class TestPosCheckoutFrame : public QObject {
  Q_OBJECT
  std::unique_ptr<CheckoutBench> bench_;

  // Builds a checkout on the shared bench; the caller owns it and must drop it before the bench
  // goes. The codes are set on each call, before construction, so the default empty list also
  // wipes what an earlier test left and allows everything.
  std::unique_ptr<KeyCheckout> make(const QStringList &codes = {}) {
    bench_->client->set_permissions(codes);
    auto pos = std::make_unique<KeyCheckout>(bench_->service.get(), bench_->lov.get());
    QCoreApplication::processEvents();  // the first loads
    // Building the screen and its first loads may already have recorded calls. Emptying the list
    // here lets a test compare it with exactly what its own steps caused.
    pos->reached.clear();
    return pos;
  }

 private Q_SLOTS:
  void initTestCase() { bench_ = std::make_unique<CheckoutBench>(); }
  void cleanupTestCase() { bench_.reset(); }
  // Runs after each test and each data row, when the test's own checkout is already destroyed.
  // Workers still in the pool use the shared bench, so they are waited for first, and then the
  // events they queued are delivered here and not in the middle of the next test.
  void cleanup() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  void built_as_a_cashier_sees_it() {
    auto pos = make();
    QCOMPARE(pos->workspace_splitter, pos->checkout_splitter);
    QCOMPARE(pos->workspace_splitter->count(), 3);
    QCOMPARE(pos->workspace_splitter->sizes().size(), 3);
    QVERIFY(!pos->workspace_splitter->childrenCollapsible());
    // The recording override of refresh_counter_status does no work, so that call cannot replace
    // this starting text.
    QCOMPARE(pos->counter_context->text(), u"Counter: checking..."_s);
    QCOMPARE(pos->cart_stack->currentWidget(), pos->cart_empty);
    QCOMPARE(pos->checkout_button->objectName(), u"primary"_s);
    QCOMPARE(pos->checkout_button->text(), u"Complete Sale (F10)"_s);
    QCOMPARE(pos->hold_button->toolTip(), u"Hold Sale (F4)"_s);
    // The screen is not shown in this test, and isVisible() would be false for every child of it.
    // isHidden() asks about the widget's own state and so still tells a hidden button from a
    // usable one.
    QVERIFY(pos->batch_button->isHidden());
    QVERIFY(pos->serial_button->isHidden());
    QVERIFY(pos->split_payments->isHidden());
    QVERIFY(pos->receipt_print->isChecked());
    QCOMPARE(pos->summary_name_labels[u"Net Payable"_s]->text(), u"NET PAYABLE"_s);
    QCOMPARE(pos->summary_name_labels[u"Gross"_s]->text(), u"Subtotal"_s);
    QVERIFY(pos->actions_drawer->isHidden());
    // 46 is the collapsed width; the expanded drawer is 184 wide. The drawer is already collapsed
    // while it is still hidden outside focus mode.
    QCOMPARE(pos->actions_drawer->width(), 46);
    QVERIFY(pos->add_terminal_button == nullptr);  // ADVANCED mode
    // One for each row of every_key_reaches_its_action_data: F2 to F12 make eleven, and Esc is the
    // twelfth.
    QCOMPARE(pos->shortcuts.size(), 12);
    // The first loads start after construction: the grid fills from the server.
    QVERIFY(test_support::wait_for([&] { return pos->product_grid->rowCount() > 0; }, 10000));
    // Either text is right here: the count of products found, or the name of a product once a row
    // is selected.
    QVERIFY(pos->product_message->text().endsWith(u"sellable product(s)"_s) ||
            pos->product_message->text().startsWith(u"Selected product: "_s));
  }

  // The key travels as a plain int because QFETCH must name exactly the column's type; the test
  // casts it back to Qt::Key.
  void every_key_reaches_its_action_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("F2") << int(Qt::Key_F2) << u"focus_product_search"_s;
    QTest::newRow("F3") << int(Qt::Key_F3) << u"open_customer_lookup"_s;
    QTest::newRow("F4") << int(Qt::Key_F4) << u"hold_sale"_s;
    QTest::newRow("F5") << int(Qt::Key_F5) << u"resume_sale"_s;
    QTest::newRow("F6") << int(Qt::Key_F6) << u"payment"_s;
    QTest::newRow("F7") << int(Qt::Key_F7) << u"edit_discount"_s;
    QTest::newRow("F8") << int(Qt::Key_F8) << u"edit_quantity"_s;
    QTest::newRow("F9") << int(Qt::Key_F9) << u"edit_price"_s;
    QTest::newRow("F10") << int(Qt::Key_F10) << u"checkout"_s;
    QTest::newRow("F11") << int(Qt::Key_F11) << u"reprint"_s;
    QTest::newRow("F12") << int(Qt::Key_F12) << u"new_sale"_s;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << u"cancel_sale"_s;
  }
  // The checkout is one page of a stack inside another window, and the key goes to that window
  // rather than to the checkout. This shows both that the shortcut works from the surrounding
  // window and that it stops when another page is in front.
  void every_key_reaches_its_action() {
    QFETCH(int, key);
    QFETCH(QString, action);
    QWidget window;
    auto *stack = new QStackedWidget(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(stack);
    auto pos = make();
    auto *other = new QWidget;
    stack->addWidget(pos.get());
    stack->addWidget(other);
    window.resize(1300, 800);
    window.show();
    window.activateWindow();
    // Shortcuts fire only in the active window, so a key sent before this point could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Showing and activating the window can record calls of its own, which must not count as the
    // key's.
    pos->reached.clear();

    QTest::keyClick(&window, Qt::Key(key));
    QCOMPARE(pos->reached, QStringList{action});

    // While another screen of the workspace is shown the key does nothing.
    stack->setCurrentWidget(other);
    QTest::keyClick(&window, Qt::Key(key));
    // Still the single entry of the first press: the second press added nothing.
    QCOMPARE(pos->reached, QStringList{action});
    // removeWidget() leaves the stack as the parent, so the parent is cleared as well and the
    // unique_ptr is the only owner. If a check returns early, the checkout, declared after the
    // window, is still destroyed first and detaches itself.
    stack->removeWidget(pos.get());
    pos->setParent(nullptr);
  }

  // Uses ScriptedCheckout without the recording overrides, so the keys run the real actions. The
  // effects are read from the focus and from the messages in told, where title and text are joined
  // by a colon.
  void the_real_keys_act_on_the_screen() {
    auto pos = std::make_unique<ScriptedCheckout>(bench_->service.get(), bench_->lov.get());
    pos->resize(1300, 800);
    pos->show();
    pos->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pos.get()));
    QTest::keyClick(pos.get(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), pos->tendered);
    QTest::keyClick(pos.get(), Qt::Key_F2);
    QCOMPARE(QApplication::focusWidget(), pos->product_search);
    QTest::keyClick(pos.get(), Qt::Key_F8);
    // The cart is empty, so F8 has no line to edit and ends in a message.
    QCOMPARE(pos->told, QStringList{u"Quantity: Select a cart line first."_s});
  }

  // Esc with a drop-down list open closes the list and leaves the sale alone; the next Esc cancels.
  void esc_closes_an_open_list_before_the_sale() {
    auto pos = make();
    pos->resize(1300, 800);
    pos->show();
    pos->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(pos.get()));
    pos->payment_method->setFocus();
    pos->payment_method->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    // Sent to whichever widget has the focus while the list is open; the second Esc goes to the
    // checkout itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(pos->reached, QStringList{});
    QTest::keyClick(pos.get(), Qt::Key_Escape);
    QCOMPARE(pos->reached, QStringList{u"cancel_sale"_s});
  }

  // The expected titles stand in the order the test collects them: the entries of action_buttons
  // in the container's order, then Counter, which has a button of its own.
  void drawer_entries_follow_the_permissions_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("shown");  // entries visible when expanded, counter entry as "Counter"
    QTest::newRow("empty list allows all")
        << QStringList{} << QStringList{u"Held Sales"_s,    u"Refund Processing"_s, u"Reprint History"_s,
                                        u"Sales History"_s, u"Sales Return"_s,      u"Counter"_s};
    // Three codes give only two entries, so selling, resuming and viewing sales are not enough for
    // refunds, returns, reprints or the counter entry.
    QTest::newRow("no reprint, no session codes")
        << QStringList{u"POS.SELL"_s, u"POS.RESUME"_s, u"SALES.VIEW"_s}
        << QStringList{u"Held Sales"_s, u"Sales History"_s};
    QTest::newRow("either session code shows the counter entry")
        << QStringList{u"POS.SESSION.CLOSE"_s, u"SALES.REPRINT"_s}
        << QStringList{u"Reprint History"_s, u"Counter"_s};
  }
  // isVisible() needs every parent to be shown too, so the screen is shown, put in focus mode and
  // its drawer expanded before the entries are read.
  void drawer_entries_follow_the_permissions() {
    QFETCH(QStringList, codes);
    QFETCH(QStringList, shown);
    auto pos = make(codes);
    pos->resize(1300, 800);
    pos->show();
    pos->set_focus_mode(true);
    pos->toggle_pos_actions_drawer(true);
    QStringList visible;
    for (auto it = pos->action_buttons.cbegin(); it != pos->action_buttons.cend(); ++it)
      if (it.value()->isVisible()) visible << it.key();
    if (pos->counter_action_button->isVisible()) visible << u"Counter"_s;
    QCOMPARE(visible, shown);
    // The client is shared: a checkout built without make() would otherwise still run under this
    // row's codes.
    bench_->client->set_permissions({});
  }

  void drawer_entries_ask_the_host() {
    auto pos = make();
    pos->action_buttons[u"Held Sales"_s]->click();  // no callback yet: nothing happens
    QStringList asked;
    pos->pos_action_callback = [&asked](const QString &title) {
      asked << title;
      return true;
    };
    pos->action_buttons[u"Held Sales"_s]->click();
    pos->action_buttons[u"Reprint History"_s]->click();
    QCOMPARE(asked, (QStringList{u"Held Sales"_s, u"Reprint History"_s}));
  }

  // Walks one screen through four states: expanded at 1100 it floats, at 1300 it docks, back at
  // 1100 it floats again, and collapsed it is docked at 46. The panels' minimum widths change
  // along with these states.
  void drawer_floats_on_narrow_screens_and_docks_on_wide() {
    auto pos = make();
    pos->resize(1100, 800);
    pos->show();
    pos->set_focus_mode(true);
    QVERIFY(QTest::qWaitForWindowExposed(pos.get()));
    QVERIFY(pos->actions_drawer->isVisible());

    pos->actions_toggle->click();
    QVERIFY(pos->_actions_overlay_mode);
    QCOMPARE(pos->actions_drawer->width(), 184);
    QCOMPARE(pos->actions_toggle->text(), u"Close ×"_s);
    QCOMPARE(pos->actions_toggle->toolTip(), u"Collapse POS Actions"_s);
    // The floating drawer lies over the panels, so they keep their wide minimums: 350 + 320 + 340
    // = 1010, which fits in 1100. With 184 for a docked drawer it would be 1194, which does not.
    QCOMPARE(pos->product_panel->minimumWidth(), 350);
    QCOMPARE(pos->cart_panel->minimumWidth(), 320);
    QCOMPARE(pos->billing_panel->minimumWidth(), 340);
    // Lets the layout settle, since the positions below are read from real geometry.
    QCoreApplication::processEvents();
    const int billing_left = pos->billing_panel->mapTo(pos->workspace_panel, QPoint(0, 0)).x();
    // QRect::right() is the last column inside the rectangle, hence the + 1. With the billing
    // panel at x 700, a drawer 184 wide starts at 510, right() is 693, and 694 is 700 less the gap
    // of 6.
    QCOMPARE(pos->actions_drawer->geometry().right() + 1, billing_left - 6);
    QCOMPARE(pos->actions_drawer->geometry().top(), pos->workspace_scroll->geometry().top());

    pos->resize(1300, 800);
    QVERIFY(test_support::wait_for([&] { return !pos->_actions_overlay_mode; }, 2000));
    // The window's minimum follows the narrowed panels once the layout has settled; a narrower size
    // asked for before then is held at the old minimum (a slow build gets there late).
    QTRY_VERIFY2(pos->minimumWidth() <= 1100, qPrintable(u"minimum %1"_s.arg(pos->minimumWidth())));
    QCOMPARE(pos->actions_drawer->width(), 184);
    // Docked and expanded, the drawer takes its 184 from the row, and the panels give way: 285 +
    // 270 + 310 = 865, or 1049 with the drawer.
    QCOMPARE(pos->product_panel->minimumWidth(), 285);
    QCOMPARE(pos->cart_panel->minimumWidth(), 270);
    QCOMPARE(pos->billing_panel->minimumWidth(), 310);

    pos->resize(1100, 800);
    QVERIFY2(test_support::wait_for([&] { return pos->_actions_overlay_mode; }, 2000),
             qPrintable(u"width %1, minimum %2"_s.arg(pos->width()).arg(pos->minimumSizeHint().width())));
    pos->toggle_pos_actions_drawer();  // collapsing a floating drawer docks it again
    QVERIFY(!pos->_actions_overlay_mode);
    QCOMPARE(pos->actions_drawer->width(), 46);
    QCOMPARE(pos->actions_toggle->text(), u"☰"_s);
    QVERIFY(pos->actions_drawer->isVisible());
    // Collapsed, the drawer needs only 46, so the wide minimums are back.
    QCOMPARE(pos->product_panel->minimumWidth(), 350);
    QVERIFY(pos->actions_title->isHidden());
  }

  void focus_mode_values_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QList<int>>("values");
    // root spacing, strip margins (l t r b), workspace spacing, billing spacing, net/change height,
    // other summary height, payment field height, add payment height, radio height
    QTest::newRow("focus") << true << QList<int>{3, 8, 3, 8, 3, 4, 1, 32, 18, 31, 27, 22};
    QTest::newRow("normal") << false << QList<int>{8, 10, 6, 10, 6, 7, 3, 38, 21, 36, 30, 26};
  }
  // Sets the opposite mode first, so each row sees the values change on the switch and cannot pass
  // on what the constructor left.
  void focus_mode_values() {
    QFETCH(bool, on);
    QFETCH(QList<int>, values);
    auto pos = make();
    pos->show();
    pos->set_focus_mode(!on);
    pos->set_focus_mode(on);
    const QMargins m = margins_of(pos->context_layout);
    QCOMPARE((QList<int>{pos->root_layout->spacing(), m.left(), m.top(), m.right(), m.bottom(),
                         pos->workspace_layout->spacing(), pos->billing_layout->spacing(),
                         pos->summary_labels[u"Net Payable"_s]->minimumHeight(),
                         pos->summary_labels[u"Tax"_s]->minimumHeight(), pos->tendered->minimumHeight(),
                         pos->add_payment_button->minimumHeight(), pos->receipt_none->minimumHeight()}),
             values);
    // The indexes follow the order of the data row: 7 is the height of the net and change figures,
    // 8 that of the other summary rows, 9 that of the payment fields. A value inserted earlier in
    // the rows shifts all three.
    QCOMPARE(pos->summary_name_labels[u"Change"_s]->minimumHeight(), values[7]);
    QCOMPARE(pos->summary_name_labels[u"Gross"_s]->minimumHeight(), values[8]);
    QCOMPARE(pos->payment_method->minimumHeight(), values[9]);
    QCOMPARE(pos->summary_heading->isHidden(), on);
    QCOMPARE(pos->actions_drawer->isHidden(), !on);
  }

  void focus_mode_drawer_and_counter_refresh() {
    auto pos = make();
    pos->resize(1300, 800);
    pos->show();
    pos->set_focus_mode(true);
    QCoreApplication::processEvents();
    QCOMPARE(pos->reached, QStringList{u"counter"_s});  // not forced: the throttle applies
    // Expanded on purpose before leaving: coming back must show the drawer at 46, not at the 184
    // it had.
    pos->toggle_pos_actions_drawer(true);
    pos->set_focus_mode(false);  // leaving collapses and hides it
    QVERIFY(!pos->actions_drawer_expanded);
    QVERIFY(pos->actions_drawer->isHidden());
    pos->set_focus_mode(true);
    QVERIFY(pos->actions_drawer->isVisible());
    QCOMPARE(pos->actions_drawer->width(), 46);
  }

  // The strip hides only when focus mode is on and both a terminal and a session are chosen. The
  // steps take away one condition at a time: no session yet, session cleared, focus mode left.
  void context_strip_hides_in_focus_once_counter_is_chosen() {
    auto pos = make();
    pos->show();
    pos->set_focus_mode(true);
    QVERIFY(pos->context_strip->isVisible());
    pos->terminal->set_selection(kTerminal);
    QVERIFY(pos->context_strip->isVisible());
    pos->session->set_selection(kSession);
    QVERIFY(pos->context_strip->isHidden());
    pos->session->clear();
    QVERIFY(pos->context_strip->isVisible());
    pos->session->set_selection(kSession);
    pos->set_focus_mode(false);
    QVERIFY(pos->context_strip->isVisible());
  }

  void simple_mode_adds_the_counter_buttons() {
    bench_->client->set_operating_profile(
        std::make_shared<OperatingProfile>(Json{{"operating_profile", {{"operating_mode", "SIMPLE"}}}}));
    auto pos = make();
    // Taken back straight after construction and before the first check, so a failed check cannot
    // leave the shared client in SIMPLE mode. The checks below show that the checkout keeps the
    // mode it was built with.
    bench_->client->set_operating_profile(nullptr);
    QVERIFY(pos->simple_mode);
    QVERIFY(pos->add_terminal_button != nullptr);
    QCOMPARE(pos->add_terminal_button->text(), u"+ Add Terminal"_s);
    QVERIFY(pos->open_counter_button != nullptr);
    // The button exists from the start in this mode but stays hidden at first, unlike the add
    // terminal button, which is only checked to exist.
    QVERIFY(pos->open_counter_button->isHidden());
    QCOMPARE(pos->open_counter_button->objectName(), u"primary"_s);
  }
};

POS_TEST_WIDGETS_MAIN(TestPosCheckoutFrame)
}  // namespace test_pos_checkout_frame
#include "test_pos_checkout_frame.moc"
