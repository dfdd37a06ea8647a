/*
 * Lets the user choose one image by browsing or dropping it, checks it, reads it into memory and
 * previews it. Both ways end in load_file, which sets content, name and media type together and
 * then emits changed; clear empties the same three and emits it too. The image given to
 * show_current is stored apart from them, so it can fill the preview while content() stays empty.
 */
#include "ui/widgets/upload_card.h"

#include "core/guarded.h"
#include "ui/icons/icon_manager.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Both .jpg and .jpeg give image/jpeg. The file dialog filter, the hint in the empty preview and
// the refusal text spell the formats out by hand, so a new entry here needs a change in those
// three as well.
const QHash<QString, QString> UploadCard::ALLOWED{{QStringLiteral(".png"), QStringLiteral("image/png")},
                                                  {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},
                                                  {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
                                                  {QStringLiteral(".webp"), QStringLiteral("image/webp")}};

namespace {

// Gives a path for exactly one local file. Null data, no URL, two files dragged together or a web
// link give nullopt. Both drag handlers ask it, so entering and dropping are judged by the same
// rule.
std::optional<QString> local_file_of(const QMimeData *mime) {
  if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return std::nullopt;
  const QUrl url = mime->urls().constFirst();
  if (!url.isLocalFile()) return std::nullopt;
  return url.toLocalFile();
}

}  // namespace

UploadCard::UploadCard(const QString &title, QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("card"));
  setAcceptDrops(true);
  auto *layout = new QVBoxLayout(this);

  auto *heading = new QLabel(title, this);
  // Plain text shows markup characters in a title as they are; the preview and the file name label
  // are set the same way.
  heading->setTextFormat(Qt::PlainText);
  // Through the style sheet: the application's font rule would override setFont.
  heading->setStyleSheet(QStringLiteral("font-size: 12pt; font-weight: 600;"));
  layout->addWidget(heading);

  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("upload_preview"));
  preview_->setMinimumHeight(110);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setTextFormat(Qt::PlainText);
  preview_->setStyleSheet(QStringLiteral(
      "QLabel#upload_preview { border: 2px dashed #94a3b8; border-radius: 8px; padding: 16px; }"));
  layout->addWidget(preview_);

  // Has no parent until addLayout hands it to the card's layout, which then owns it.
  auto *row = new QHBoxLayout;
  browse_button_ =
      new QPushButton(IconManager::get(QStringLiteral("search")), QStringLiteral("Browse"), this);
  remove_button_ =
      new QPushButton(IconManager::get(QStringLiteral("remove")), QStringLiteral("Remove"), this);
  file_label_ = new QLabel(QStringLiteral("No file selected"), this);
  file_label_->setTextFormat(Qt::PlainText);
  row->addWidget(browse_button_);
  row->addWidget(remove_button_);
  row->addStretch(1);
  row->addWidget(file_label_);
  layout->addLayout(row);

  connect(browse_button_, &QPushButton::clicked, this, &UploadCard::browse);
  connect(remove_button_, &QPushButton::clicked, this, &UploadCard::clear);
  show_empty_preview();
}

void UploadCard::show_empty_preview() {
  // A QLabel holds either a picture or text, so the text has to come last: setting the pixmap
  // afterwards would wipe it.
  preview_->setPixmap(QPixmap());
  preview_->setText(QStringLiteral("Drop an image here or browse\nPNG, JPG, JPEG, WEBP \u2022 maximum 2 MB"));
}

void UploadCard::browse() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select image"), QString(),
                                                    QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)"));
  // A cancelled dialog gives an empty path, and the present choice stays.
  if (!path.isEmpty()) load_file(path);
}

bool UploadCard::load_file(const QString &path) {
  const QFileInfo info(path);
  // "Logo.PNG" becomes ".png", the form of the keys in ALLOWED. Only the part after the last dot
  // counts.
  const QString suffix = u'.' + info.suffix().toLower();
  const auto type = ALLOWED.constFind(suffix);
  if (info.suffix().isEmpty() || type == ALLOWED.constEnd()) {
    QMessageBox::warning(this, QStringLiteral("Unsupported image"),
                         QStringLiteral("Choose PNG, JPG, JPEG or WEBP."));
    return false;
  }
  // A file of exactly MAX_BYTES passes. A path that does not exist has size 0 here and is refused
  // by open below.
  if (info.size() > MAX_BYTES) {
    QMessageBox::warning(this, QStringLiteral("Image too large"),
                         QStringLiteral("The maximum image size is 2 MB."));
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    QMessageBox::warning(this, QStringLiteral("Unable to read image"), file.errorString());
    return false;
  }
  // Read one byte past the limit: a file that grew after the size check is still refused.
  QByteArray bytes = file.read(MAX_BYTES + 1);
  if (bytes.size() > MAX_BYTES) {
    QMessageBox::warning(this, QStringLiteral("Image too large"),
                         QStringLiteral("The maximum image size is 2 MB."));
    return false;
  }
  // Nothing is stored before the last check has passed, which is what leaves an earlier choice
  // intact after a refusal. All three fields are set before changed goes out, so a listener reads
  // a matching set.
  content_ = std::move(bytes);
  filename_ = info.fileName();
  mime_type_ = *type;

  show_image(*content_, *filename_);
  Q_EMIT changed();
  return true;
}

void UploadCard::show_image(const QByteArray &bytes, const QString &name) {
  QPixmap image;
  // Cleared first, so bytes that do not decode leave an empty preview instead of the previous
  // picture.
  preview_->clear();
  if (image.loadFromData(bytes))
    preview_->setPixmap(image.scaled(180, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  file_label_->setText(name);
}

void UploadCard::show_current(const QByteArray &bytes, const QString &name) {
  // Stored even while a chosen file is in view, since clear falls back to it later. An empty name
  // is replaced here once, so clear shows the same label.
  current_.emplace(bytes, name.isEmpty() ? QStringLiteral("Current image") : name);
  if (!content_) show_image(current_->first, current_->second);
}

// Leaves current_ alone. The signal is emitted even when no file had been chosen.
void UploadCard::clear() {
  filename_.reset();
  mime_type_.reset();
  content_.reset();
  if (current_) {
    show_image(current_->first, current_->second);
  } else {
    show_empty_preview();
    file_label_->setText(QStringLiteral("No file selected"));
  }
  Q_EMIT changed();
}

void UploadCard::dragEnterEvent(QDragEnterEvent *event) {
  // Qt delivers a drop only to a widget that accepted the drag, so an unsuitable drag is turned
  // away here already.
  if (local_file_of(event->mimeData())) event->acceptProposedAction();
}

void UploadCard::dropEvent(QDropEvent *event) {
  const auto path = local_file_of(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  guarded([this, p = *path] { load_file(p); })();
}
