/*
 * Shows what an update manifest offers and mirrors a download that runs elsewhere. The constructor
 * reads the manifest once into labels and leaves the bar, the progress text and the cancel button
 * hidden. Pressing the update button just emits update_requested; the owner of the download then
 * reports back through set_state and set_progress. Those two write the same label, so the later
 * call decides what it says.
 */
#include "ui/dialogs/update_dialog.h"

#include "config/app_settings.h"
#include "config/branding.h"
#include "core/whole_numbers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

// 1024 × 1024 bytes, so 1572864 bytes read as "1.5".
constexpr qint64 kMegabyte = 1048576;

// A manifest that is no object, a missing member and a member that is not text give an empty
// string, so the constructor needs no checks of its own.
QString manifest_text_of(const Json &manifest, const char *key) {
  const Json value = manifest.is_object() ? manifest.value(key, Json()) : Json();
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A missing, unreadable or negative size becomes 0, which the dialog shows as "0.0 MB".
qint64 size_of(const Json &manifest) {
  const Json value = manifest.is_object() ? manifest.value("file_size", Json()) : Json();
  return std::max<qint64>(0, json_whole<qint64>(value).value_or(0));
}

}  // namespace

UpdateDialog::UpdateDialog(const Json &manifest, QWidget *parent) : QDialog(parent) {
  setWindowTitle(PRODUCT_NAME + u" Update Available"_s);
  setModal(false);
  setMinimumWidth(460);

  // Needs the JSON value true; a text such as "true" leaves the update optional.
  const bool mandatory = manifest.is_object() && manifest.value("mandatory", Json()) == Json(true);
  QString notes = manifest_text_of(manifest, "release_notes").trimmed();
  // Tested after trimming, so notes made of blanks also get the placeholder.
  if (notes.isEmpty()) notes = u"No release notes."_s;

  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  form->addRow(u"Current Version"_s, value_label(AppSettings::VERSION));
  form->addRow(u"Available Version"_s, value_label(manifest_text_of(manifest, "latest_version")));
  form->addRow(u"Download Size"_s, value_label(megabytes(size_of(manifest)) + u" MB"_s));
  form->addRow(u"Status"_s, value_label(mandatory ? u"Mandatory"_s : u"Optional"_s));
  auto *notes_view = new QPlainTextEdit(notes, this);
  notes_view->setReadOnly(true);
  notes_view->setObjectName(u"release_notes"_s);
  notes_view->setMaximumHeight(140);
  notes_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  form->addRow(u"Release Notes"_s, notes_view);
  layout->addLayout(form);

  progress_bar = new QProgressBar(this);
  progress_bar->setTextVisible(false);
  progress_bar->hide();
  layout->addWidget(progress_bar);
  progress_label = new QLabel(this);
  progress_label->setTextFormat(Qt::PlainText);
  progress_label->setWordWrap(true);
  progress_label->hide();
  layout->addWidget(progress_label);

  auto *actions = new QHBoxLayout;
  update = new QPushButton(u"Update Now"_s, this);
  update->setDefault(true);
  cancel = new QPushButton(u"Cancel Download"_s, this);
  // This class connects no slot to the cancel button. The member is public so that the owner of
  // the download can listen to it.
  cancel->hide();
  actions->addWidget(update);
  actions->addWidget(cancel);
  actions->addStretch(1);
  layout->addLayout(actions);

  auto *buttons = new QDialogButtonBox(this);
  // Both captions carry the reject role, so the button does no more than reject the dialog;
  // leaving the application on a mandatory update is up to whoever handles that.
  close_button =
      buttons->addButton(mandatory ? u"Exit Application"_s : u"Later"_s, QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);

  connect(update, &QPushButton::clicked, this, &UpdateDialog::update_requested);
  // Closing only hides the dialog: a running download goes on and still reports its end.
  connect(buttons, &QDialogButtonBox::rejected, this, &UpdateDialog::reject);
}

QLabel *UpdateDialog::value_label(const QString &text) {
  auto *label = new QLabel(text, this);
  // Manifest values pass through here: as plain text, any markup in them is shown literally
  // instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QString UpdateDialog::megabytes(qint64 bytes) {
  return QString::number(static_cast<double>(bytes) / static_cast<double>(kMegabyte), 'f', 1);
}

QString UpdateDialog::progress_text(qint64 received, qint64 total) {
  if (total > 0) {
    // Whole-number division rounds down, so 100% appears only when everything has arrived. 5242880
    // of 20971520 bytes gives "25% — 5.0 MB / 20.0 MB".
    const qint64 percent = received * 100 / total;
    return u"%1% \u2014 %2 MB / %3 MB"_s.arg(percent).arg(megabytes(received), megabytes(total));
  }
  return u"%1 MB downloaded"_s.arg(megabytes(received));
}

void UpdateDialog::set_progress(qint64 received, qint64 total) {
  progress_bar->show();
  progress_label->show();
  if (total > 0) {
    // The bar counts in int: scale large files down so both ends fit.
    int shift = 0;
    while ((total >> shift) > INT_MAX) ++shift;
    // A total of 6442450944 is still above INT_MAX after one shift (3221225472) and fits after two
    // (1610612736). Received bytes are shifted by the same count, which keeps the proportion.
    const int maximum = static_cast<int>(total >> shift);
    progress_bar->setRange(0, maximum);
    // Capped at the maximum, because a value outside its range would be ignored by the bar.
    progress_bar->setValue(static_cast<int>(std::min<qint64>(received >> shift, maximum)));
  } else {
    // An empty range is how QProgressBar is told to show a busy indicator. The next call with a
    // known total sets a real range again.
    progress_bar->setRange(0, 0);
  }
  progress_label->setText(progress_text(received, total));
}

// Leaves the progress bar as it stands and touches just the text and the two buttons.
void UpdateDialog::set_state(const QString &text, bool downloading) {
  progress_label->setText(text);
  progress_label->show();
  // Cancel and update are opposites: while a download runs it can be cancelled but not started a
  // second time.
  cancel->setVisible(downloading);
  update->setEnabled(!downloading);
}
