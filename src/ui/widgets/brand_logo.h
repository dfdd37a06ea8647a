#pragma once
// The tenant's logo where the tenant has one (from the logo cache), else the product's official
// artwork: "header" for compact logos, "screen_light"/"screen_dark" by the resolved theme otherwise.
// The label scales its picture itself, keeping the aspect ratio, and never stretches it.
#include "core/json.h"

#include <QLabel>
#include <QPixmap>
#include <optional>

class ApiClient;
class QBoxLayout;
class QHBoxLayout;

class BrandLogo : public QLabel {
  Q_OBJECT
 public:
  // A client given here becomes the one shared by every logo.
  explicit BrandLogo(bool compact = false, QWidget *parent = nullptr, ApiClient *client = nullptr);

  static void set_client(ApiClient *client);
  static std::optional<QString> active_logo_path();
  static std::optional<QString> cache_active_logo(ApiClient &client, const Json &branding);

  // Starts reading the picture a logo of that kind would show now on a worker thread, so that the
  // first logo shown takes it instead of decoding it while its window waits to paint. A logo that
  // would show another file reads its own.
  static void read_ahead(bool compact);

  // Chooses the picture again (branding or theme changed) and shows it.
  void refresh();

  bool compact() const { return compact_; }
  // The file the picture was last taken from; empty when none was found.
  QString source_path() const { return source_path_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void render();

  bool compact_;
  QPixmap source_;
  QString source_path_;
  // The picture was chosen at polish and the logo not shown since.
  bool polish_read_ = false;
};

// A heading row put into `layout`: the title in bold over a grey subtitle, then (with a size) the
// compact logo at the far end. Returned so a caller may add buttons after it.
QHBoxLayout *add_brand_heading(QBoxLayout *layout, QWidget *parent, const QString &title,
                               const QString &subtitle, std::optional<QSize> logo_size, int title_points = 16,
                               ApiClient *client = nullptr);
