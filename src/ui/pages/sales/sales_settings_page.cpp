/*
 * Builds the settings form from the CARDS table and moves its values between the editors and the
 * service. A field's label drives the rest: is_switch picks the editor type from it, key_of
 * derives the JSON key, and `values` finds the editor by it. The constructor ends with load(),
 * which fills the editors and sets loaded_ on success. save() returns at once until then, and
 * afterwards sends what settings_document() collects.
 */
#include "ui/pages/sales/sales_settings_page.h"

#include "api/api_client.h"
#include "core/text_repair.h"
#include "services/sales_pos_service.h"
#include "ui/pages/common/form_helpers.h"
#include "ui/pages/sales/sales_screens.h"
#include "ui/widgets/plain_message.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/record_export.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Changing a label also changes the key its value is read and stored under, and can swap its
// editor between check box and text field.
const QList<std::pair<QString, QStringList>> SalesSettingsPage::CARDS = {
    {u"Customer & Credit"_s,
     {u"Allow Walk-in Customer"_s, u"Allow Walk-in Credit"_s, u"Credit Enforcement"_s,
      u"Overdue Enforcement"_s, u"Default Payment Terms"_s}},
    {u"Stock & Pricing"_s,
     {u"Negative Stock Policy"_s, u"Auto-merge Cart Lines"_s, u"Price Override Threshold"_s,
      u"Discount Approval Threshold"_s, u"Tax Default"_s}},
    {u"Session Controls"_s,
     {u"Opening Required"_s, u"Closing Required"_s, u"Denomination Capture"_s,
      u"Variance Approval Threshold"_s, u"Auto-open Drawer"_s}},
    {u"Receipts & Display"_s,
     {u"Receipt Format"_s, u"Print Copies"_s, u"Duplicate Label"_s, u"Customer Display"_s,
      u"Hold Expiry Hours"_s}}};

// The match is case-sensitive and works anywhere in the label: "Auto-merge Cart Lines" is a switch
// through its lower-case "merge", while "Tax Default" matches no word and gets a text field.
bool SalesSettingsPage::is_switch(const QString &label) {
  for (const QString &word :
       {u"Allow"_s, u"Enforcement"_s, u"Required"_s, u"Capture"_s, u"Drawer"_s, u"Display"_s, u"merge"_s})
    if (label.contains(word)) return true;
  return false;
}

QString SalesSettingsPage::key_of(const QString &label) {
  return label.toLower().replace(u' ', u'_').replace(u'-', u'_');
}

SalesSettingsPage::SalesSettingsPage(SalesPosService *service, bool pos, QWidget *parent)
    : QWidget(parent), service_(service) {
  auto *layout = new QVBoxLayout(this);
  auto *title = plain_label(pos ? u"POS Settings"_s : u"Sales Settings"_s, this);
  title->setStyleSheet(u"font-size:16pt;font-weight:700;"_s);
  layout->addWidget(title);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget;
  auto *grid = new QGridLayout(body);
  for (int n = 0; n < CARDS.size(); ++n) {
    auto *card = new QFrame(body);
    card->setObjectName(u"card"_s);
    auto *form = new QFormLayout(card);
    auto *heading = plain_label(CARDS[n].first, card);
    heading->setStyleSheet(u"font-weight:700;"_s);
    form->addRow(heading);
    for (const QString &label : CARDS[n].second) {
      QWidget *editor = nullptr;
      if (is_switch(label)) {
        editor = new QCheckBox(card);
      } else {
        auto *line = new QLineEdit(card);
        line->setMaxLength(100);
        editor = line;
      }
      values.insert(label, editor);
      form->addRow(label, editor);
    }
    // Two cards to a row: n = 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
    grid->addWidget(card, n / 2, n % 2);
  }
  // Row 2 lies below both card rows and takes the spare height, so the cards stay at the top.
  grid->setRowStretch(2, 1);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  auto *footer = new QHBoxLayout;
  message = plain_label(QString(), this);
  message->setWordWrap(true);
  footer->addWidget(message, 1);
  save_button = sales::button(
      u"Save Settings"_s, u"save"_s, [this] { save(); }, true, this);
  save_button->setEnabled(false);
  footer->addWidget(save_button);
  layout->addLayout(footer);
  // Comes last because load() writes to the message label and the save button, which must exist by
  // then.
  load();
}

void SalesSettingsPage::load() {
  if (loaded_) return;
  Json answer;
  try {
    answer = service_->get(u"sales-settings"_s);
    // Caught just below, so an answer of the wrong shape ends like a failed request: loaded_ stays
    // false and a later load() asks again.
    if (!answer.is_object()) throw std::runtime_error("The server's settings answer is not an object.");
  } catch (const std::exception &error) {
    message->setText(u"Unable to load the stored settings: "_s + failure_text(error));
    return;
  }
  show_settings(answer);
  loaded_ = true;
  message->clear();
  save_button->setEnabled(true);
}

void SalesSettingsPage::show_settings(const Json &answer) {
  // The stored value of a key, else its default; neither leaves the editor empty.
  auto stored = [&answer](const std::string &key) -> Json {
    // A null counts as missing: with "print_copies" null in "settings" and 1 in "defaults", the
    // field shows 1.
    for (const char *part : {"settings", "defaults"}) {
      auto it = answer.find(part);
      if (it != answer.end() && it->is_object() && it->contains(key) && !(*it)[key].is_null())
        return (*it)[key];
    }
    return Json();
  };
  for (auto it = values.begin(); it != values.end(); ++it) {
    const Json value = stored(key_of(it.key()).toStdString());
    if (auto *check = qobject_cast<QCheckBox *>(it.value())) {
      // Besides a real boolean, just the exact text "true" ticks the box; a number, "True" or a
      // missing value clears it.
      check->setChecked(value.is_boolean() ? value.get<bool>()
                                           : (value.is_string() && value.get<std::string>() == "true"));
    } else if (auto *line = qobject_cast<QLineEdit *>(it.value())) {
      line->setText(value_text(value));
    }
  }
}

Json SalesSettingsPage::settings_document() const {
  Json doc = Json::object();
  // Walks CARDS and not `values`, because a QHash has no fixed order.
  for (const auto &card : CARDS)
    for (const QString &label : card.second) {
      const std::string key = key_of(label).toStdString();
      if (auto *check = qobject_cast<QCheckBox *>(values.value(label)))
        doc[key] = check->isChecked();
      else
        doc[key] = qobject_cast<QLineEdit *>(values.value(label))->text().toStdString();
    }
  return doc;
}

void SalesSettingsPage::save() {
  if (!loaded_) return;
  const Json doc = settings_document();
  // The document was built before this call, so the request sends the form as it stood when save
  // began.
  if (!post_with(this, {save_button}, u"Settings"_s,
                 [&] { service_->client.request(u"PUT"_s, u"sales-settings"_s, doc); }))
    return;
  information(this, u"Settings"_s, u"Settings saved."_s);
}
