#pragma once
// A framed picker for one image file (a logo): checks type and size, previews it and keeps its bytes,
// name and media type for the owning form to send. Sends nothing itself.
#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;

class UploadCard : public QFrame {
  Q_OBJECT
 public:
  // Lower-case suffix (with the dot) -> media type.
  static const QHash<QString, QString> ALLOWED;
  static constexpr qint64 MAX_BYTES = 2097152;

  explicit UploadCard(const QString &title = QStringLiteral("Image"), QWidget *parent = nullptr);

  // True when the file was taken; a refused file leaves the card as it was.
  bool load_file(const QString &path);
  // Shows the image the record already has (named `name`); it is shown, not kept for sending. A file
  // chosen meanwhile stays in view, and Remove comes back to this image.
  void show_current(const QByteArray &bytes, const QString &name);

  const std::optional<QString> &filename() const { return filename_; }
  const std::optional<QString> &mime_type() const { return mime_type_; }
  const std::optional<QByteArray> &content() const { return content_; }

  QLabel *preview() const { return preview_; }
  QLabel *file_label() const { return file_label_; }
  QPushButton *browse_button() const { return browse_button_; }
  QPushButton *remove_button() const { return remove_button_; }

 public Q_SLOTS:
  void browse();
  void clear();

 Q_SIGNALS:
  void changed();

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void show_empty_preview();
  void show_image(const QByteArray &bytes, const QString &name);

  std::optional<QString> filename_;
  std::optional<QString> mime_type_;
  std::optional<QByteArray> content_;
  std::optional<std::pair<QByteArray, QString>> current_;  // the record's own image and its name
  QLabel *preview_ = nullptr;
  QLabel *file_label_ = nullptr;
  QPushButton *browse_button_ = nullptr;
  QPushButton *remove_button_ = nullptr;
};
