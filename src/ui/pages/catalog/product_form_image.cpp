// The product editor's Image tab and its drop target: the stored picture, one local PNG or JPEG
// checked before it is sent, upload and removal. Both answers carry the product's new version.
#include "api/api_request_error.h"
#include "core/guarded.h"
#include "services/catalog_service.h"
#include "ui/pages/catalog/catalog_form_helpers.h"
#include "ui/pages/catalog/product_form.h"
#include "ui/pages/catalog/product_rules.h"
#include "ui/widgets/busy_buttons.h"
#include "ui/widgets/filled_button.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using catalog::product_label;

// ---- drop area ----

ProductImageDropArea::ProductImageDropArea(QWidget *parent) : QLabel(parent) {
  // Plain text keeps the label from guessing at rich text, so whatever message the tab later puts
  // here shows its characters literally.
  setTextFormat(Qt::PlainText);
  setObjectName(u"productImageDropArea"_s);
  setText(QString::fromUtf8(kEmptyText));
  setAlignment(Qt::AlignCenter);
  setMinimumHeight(230);
  // Qt sends drag and drop events only to a widget that accepts drops, so the three handlers below
  // depend on this call.
  setAcceptDrops(true);
  setStyleSheet(
      u"QLabel#productImageDropArea { border: 2px dashed palette(mid); border-radius: 10px; padding: 14px; }"_s);
}

bool ProductImageDropArea::accepts(const QMimeData *data) {
  return data && data->hasUrls() && data->urls().size() == 1;
}

// An entering drag is judged as a moving one.
void ProductImageDropArea::dragEnterEvent(QDragEnterEvent *event) { dragMoveEvent(event); }

void ProductImageDropArea::dragMoveEvent(QDragMoveEvent *event) {
  if (accepts(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void ProductImageDropArea::dropEvent(QDropEvent *event) {
  // accepts() counts URLs but does not look at their kind, and this is where the kind matters:
  // toLocalFile() gives an empty string for a URL that is not a local file. A dragged web link
  // therefore passes while it hovers and is ignored when it is dropped, without file_dropped being
  // emitted.
  const QString path =
      accepts(event->mimeData()) ? event->mimeData()->urls().first().toLocalFile() : QString();
  if (path.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  Q_EMIT file_dropped(path);
}

// ---- tab ----

void ProductForm::build_image_tab(QVBoxLayout *content) {
  auto [card, v] = catalog::section_card(
      u"Product Image"_s,
      u"PNG or JPEG, maximum 5 MB. Images are stored securely with the product and never as a local-only path."_s,
      image_content);
  image_drop = new ProductImageDropArea(card);
  v->addWidget(image_drop, 1);
  image_status = product_label(u"No image uploaded."_s, card, u"mutedText"_s);
  image_status->setWordWrap(true);
  v->addWidget(image_status);
  browse_button = icon_button(u"Browse…"_s, u"import"_s, card, [this] {
    const QString path = choose_image_file();
    // A cancelled chooser returns an empty path, which leaves the current selection alone.
    // Browsing and dropping both end in _select_image(), so the same checks apply to either.
    if (!path.isEmpty()) _select_image(path);
  });
  upload_button = icon_button(u"Upload Image"_s, u"cloud_access"_s, card, [this] { _upload_image(); });
  make_filled_button(upload_button, u"primaryButton"_s);
  remove_button = icon_button(u"Remove Image"_s, u"remove"_s, card, [this] { _remove_image(); });
  // Upload opens only once _select_image() has taken a file, and Remove only once a stored image
  // has been shown or an upload has succeeded.
  upload_button->setEnabled(false);
  remove_button->setEnabled(false);
  catalog::add_button_row(v, {browse_button, upload_button, remove_button});
  content->addWidget(card, 1);

  connect(image_drop, &ProductImageDropArea::file_dropped, this,
          guarded([this](const QString &path) { _select_image(path); }));
}

QString ProductForm::choose_image_file() {
  return QFileDialog::getOpenFileName(this, u"Choose Product Image"_s, QString(),
                                      u"Images (*.png *.jpg *.jpeg)"_s);
}

void ProductForm::show_image(const QByteArray &bytes) {
  // The bytes must already be known to decode, as both callers check before they come here. The
  // picture is fitted into 420 by 250 with its proportions kept: one of 840 by 400 is halved to
  // 420 by 200, because the width is the tighter limit. A smaller picture is enlarged by the same
  // rule.
  const QPixmap picture = QPixmap::fromImage(product_rules::read_image(bytes));
  image_drop->setPixmap(picture.scaled(420, 250, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void ProductForm::clear_image() {
  // A QLabel holds either a picture or text, and setting one drops the other, so the text has to
  // come last.
  image_drop->setPixmap(QPixmap());
  image_drop->setText(QString::fromUtf8(ProductImageDropArea::kEmptyText));
  image_status->setText(u"No image uploaded."_s);
  remove_button->setEnabled(false);
}

void ProductForm::_load_image_section() {
  if (_loaded_sections.contains(u"image"_s) || !reference || !service) return;
  // Only a JSON true counts as having an image. A missing member, null or any other value goes to
  // the empty state below without a request.
  if (_detail_record.is_object() && _detail_record.value("has_image", Json(false)) == Json(true)) {
    image_status->setText(u"Loading product image…"_s);
    ApiClient *client = &service->client;  // not the service: see _load_base
    // The reference is copied so that the worker thread does not read the form's own member.
    const QString ref = *reference;
    const auto failed = [this](const QString &message) {
      image_drop->setPixmap(QPixmap());
      image_drop->setText(u"Image unavailable"_s);
      image_status->setText(message);
      remove_button->setEnabled(false);
    };
    _run_worker(
        u"image"_s, [client, ref] { return QVariant::fromValue(CatalogService(*client).product_image(ref)); },
        [this, failed](const QVariant &result) {
          const QByteArray bytes = result.toByteArray();
          // An answer can arrive and still not be a readable picture. It then takes the same path
          // as a failed request.
          if (product_rules::read_image(bytes).isNull())
            return failed(u"The stored image could not be displayed."_s);
          show_image(bytes);
          image_status->setText(u"Current product image"_s);
          remove_button->setEnabled(true);
          // The section is marked as loaded only here and in the branch without an image, so after
          // a failure the next call tries again.
          _loaded_sections.insert(u"image"_s);
        },
        failed);
    return;
  }
  clear_image();
  _loaded_sections.insert(u"image"_s);
}

bool ProductForm::_select_image(const QString &path) {
  QFile file(path);
  // One byte past the limit is enough to refuse the file; nothing larger is held. A file that does
  // not open reads nothing and keeps the open's error.
  const QByteArray bytes =
      file.open(QIODevice::ReadOnly) ? file.read(product_rules::MAX_IMAGE_BYTES + 1) : QByteArray();
  // This covers a failed open as well as a failed read, and reports the system's own reason before
  // the content is judged.
  if (file.error() != QFileDevice::NoError) {
    warn(u"Invalid image"_s, file.errorString());
    return false;
  }
  const QString name = QFileInfo(path).fileName();
  const std::optional<QString> type = product_rules::image_type_of(name);
  // The suffix chooses the type and the bytes must then agree with it: a JPEG renamed to photo.png
  // is refused because it lacks the PNG signature.
  if (!type || !product_rules::image_bytes_acceptable(bytes, *type)) {
    warn(u"Invalid image"_s, u"Image must be PNG or JPEG and under the allowed size (5 MB)."_s);
    return false;
  }
  // The selection is replaced only after every check has passed, so a refused file leaves the
  // earlier selection and its preview in place.
  _selected_image = SelectedImage{name, bytes, *type};
  show_image(bytes);
  image_status->setText(
      u"Ready to upload: %1 (%2 KB)"_s.arg(name).arg(std::llround(double(bytes.size()) / 1024.0)));
  upload_button->setEnabled(true);
  return true;
}

void ProductForm::_upload_image() {
  if (!_selected_image || !reference || !service) return;
  BusyButtons busy({upload_button}, {}, BusyButtons::Ready::Later);
  Json answer;
  try {
    answer = service->upload_product_image(*reference, _selected_image->file_name, _selected_image->bytes,
                                           _selected_image->mime_type);
  } catch (const ApiRequestError &error) {
    // The selection survives a failed upload, so the same bytes can be sent again without choosing
    // the file anew.
    warn(u"Image upload failed"_s, error.message());
    return;
  }
  take_version(answer);
  // The name is copied first because the reset destroys the selection that holds it. The preview
  // needs no redraw, since _select_image() already shows these bytes.
  const QString name = _selected_image->file_name;
  _selected_image.reset();
  busy.stay_disabled();  // nothing left to upload
  remove_button->setEnabled(true);
  image_status->setText(u"Uploaded: %1"_s.arg(name));
}

void ProductForm::_remove_image() {
  if (!reference || !service) return;
  if (!ask(u"Remove image"_s, u"Remove this product image?"_s)) return;
  BusyButtons busy({remove_button}, {}, BusyButtons::Ready::Later);
  Json answer;
  try {
    answer = service->remove_product_image(*reference);
  } catch (const ApiRequestError &error) {
    warn(u"Image removal failed"_s, error.message());
    return;
  }
  take_version(answer);
  busy.stay_disabled();  // no image left to remove
  clear_image();
}
