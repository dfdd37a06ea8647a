#include "ui/widgets/brand_logo.h"

#include "config/branding.h"
#include "services/tenant_logo_cache.h"

#include "ui/widgets/plain_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QResizeEvent>
#include <QShowEvent>

#include <future>

using namespace Qt::StringLiterals;

namespace {

// The picture in the format its suffix names, read without asking each image plugin whether it knows
// the file: that question loads every plugin, and the official artwork needs only the built-in PNG
// reader. A picture with alpha comes premultiplied, as a pixmap keeps it, converted in place where it
// is read. Any thread may read.
QImage read_image(const QString &path) {
  QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  if (image.format() == QImage::Format_ARGB32)
    image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

// A picture being read ahead on a worker thread; only the GUI thread starts or takes it.
struct ReadAhead {
  QString path;
  std::future<QImage> image;
};

ReadAhead &pending_read() {
  static ReadAhead instance;
  return instance;
}

// The picture of a file, taken from the read ahead of that file when there is one. A file whose
// contents do not match its suffix is read by its contents.
QPixmap read_picture(const QString &path) {
  ReadAhead &ahead = pending_read();
  QImage image = ahead.image.valid() && ahead.path == path ? ahead.image.get() : read_image(path);
  // Moved: the pixmap takes the picture's pixels instead of a copy.
  return image.isNull() ? QPixmap(path) : QPixmap::fromImage(std::move(image));
}

QString picture_path(bool compact) {
  const bool dark = qApp && qApp->property("tarvello_theme").toString().toUpper() == u"DARK"_s;
  const QString role = compact ? u"header"_s : (dark ? u"screen_dark"_s : u"screen_light"_s);
  const std::optional<QString> tenant = BrandLogo::active_logo_path();
  const QString path = tenant ? *tenant : official_asset_path(role);
  return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

}  // namespace

BrandLogo::BrandLogo(bool compact, QWidget *parent, ApiClient *client) : QLabel(parent), compact_(compact) {
  if (client) set_client(client);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setMinimumSize(24, 24);
  setScaledContents(false);
  // The picture follows the label's size, not the other way round.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void BrandLogo::set_client(ApiClient *client) { TenantLogoCache::set_client(client); }

std::optional<QString> BrandLogo::active_logo_path() { return TenantLogoCache::active_logo_path(); }

std::optional<QString> BrandLogo::cache_active_logo(ApiClient &client, const Json &branding) {
  return TenantLogoCache::cache_active_logo(client, branding);
}

void BrandLogo::read_ahead(bool compact) {
  ReadAhead &ahead = pending_read();
  if (ahead.image.valid()) return;
  ahead.path = picture_path(compact);
  if (ahead.path.isEmpty()) return;
  ahead.image = std::async(std::launch::async, [path = ahead.path] { return read_image(path); });
}

void BrandLogo::refresh() {
  source_path_ = picture_path(compact_);
  source_ = source_path_.isEmpty() ? QPixmap() : read_picture(source_path_);
  // A label of bounded size never shows the picture larger than that size (on the densest screen):
  // the official artwork is several times larger, so only what can be shown is kept.
  if (maximumWidth() < QWIDGETSIZE_MAX && maximumHeight() < QWIDGETSIZE_MAX) {
    const QSize most = maximumSize() * qMax(devicePixelRatioF(), qApp ? qApp->devicePixelRatio() : 1.0);
    if (source_.width() > most.width() || source_.height() > most.height())
      source_ = source_.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  updateGeometry();
  render();
}

void BrandLogo::render() {
  // A hidden logo is drawn when it is shown, at the size it is shown at.
  if (!isVisible()) return;
  if (source_.isNull() || width() < 1 || height() < 1) {
    clear();
    return;
  }
  const qreal ratio = devicePixelRatioF();
  QPixmap scaled = source_.scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  setPixmap(scaled);
}

QSize BrandLogo::sizeHint() const {
  const int height = compact_ ? 40 : 96;
  if (source_.isNull() || source_.height() <= 0) return QSize(24, 24).expandedTo(QSize(height, height));
  return QSize(qMax(24, source_.width() * height / source_.height()), height);
}

QSize BrandLogo::minimumSizeHint() const { return QSize(24, 24); }

bool BrandLogo::event(QEvent *event) {
  const bool handled = QLabel::event(event);
  // Polished before the first layout: the picture's size is known when the layout first asks.
  if (event->type() == QEvent::Polish) {
    refresh();
    polish_read_ = true;
  }
  return handled;
}

void BrandLogo::showEvent(QShowEvent *event) {
  // The picture read at polish serves the first show; each later show chooses it again.
  if (polish_read_)
    render();
  else
    refresh();
  polish_read_ = false;
  QLabel::showEvent(event);
}

void BrandLogo::resizeEvent(QResizeEvent *event) {
  render();
  QLabel::resizeEvent(event);
}

QHBoxLayout *add_brand_heading(QBoxLayout *layout, QWidget *parent, const QString &title,
                               const QString &subtitle, std::optional<QSize> logo_size, int title_points,
                               ApiClient *client) {
  auto *row = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  auto *heading = plain_label(title, parent);
  heading->setStyleSheet(QStringLiteral("font-size:%1pt;font-weight:700;").arg(title_points));
  auto *under = plain_label(subtitle, parent);
  under->setStyleSheet(QStringLiteral("color:#526575;"));
  titles->addWidget(heading);
  titles->addWidget(under);
  row->addLayout(titles);
  row->addStretch();
  if (logo_size) {
    auto *logo = new BrandLogo(true, parent, client);
    logo->setFixedSize(*logo_size);
    row->addWidget(logo);
  }
  layout->addLayout(row);
  return row;
}
