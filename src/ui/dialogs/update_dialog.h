#pragma once
// Offers a published update: what it is, the download's progress and state. Not modal; the window
// owns the download and tells the dialog what happens.
#include "core/json.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  // `manifest` is a validated update manifest.
  explicit UpdateDialog(const Json &manifest, QWidget *parent = nullptr);

  // A byte count in MB with one decimal ("12.3").
  static QString megabytes(qint64 bytes);
  // "{percent}% — {received} MB / {total} MB", or "{received} MB downloaded" without a total.
  static QString progress_text(qint64 received, qint64 total);

  // Shows the bar and the text; a total of 0 makes the bar busy.
  void set_progress(qint64 received, qint64 total);
  // Shows `text`; while downloading "Cancel Download" is shown and "Update Now" disabled.
  void set_state(const QString &text, bool downloading = false);

  QPushButton *update = nullptr;        // "Update Now"
  QPushButton *cancel = nullptr;        // "Cancel Download"
  QPushButton *close_button = nullptr;  // "Later", or "Exit Application" for a mandatory update
  QProgressBar *progress_bar = nullptr;
  QLabel *progress_label = nullptr;

 Q_SIGNALS:
  void update_requested();

 private:
  QLabel *value_label(const QString &text);
};
