#pragma once
// The frame every operational document dialog shares: heading, a form of fields and pickers, a grid
// of source lines, a message line and "Save Draft" / "Cancel". A dialog picks its source document,
// the user fills quantities or amounts, and one new document is posted; the server validates and
// posts it, the client keeps nothing. Requests run on the UI thread through the opener's service.
#include "core/decimal.h"
#include "core/json.h"
#include "services/list_helpers.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class AreaService;
class LovLineEdit;
class LovService;
class QDate;
class QDateEdit;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class WorkflowDialog : public QDialog {
  Q_OBJECT
 public:
  WorkflowDialog(const QString &title, LovService &lov, AreaService &service, QWidget *parent = nullptr);

  // "get" or "post" through the service's client: for "get" the payload is the query, for "post" the
  // body. Returns the decoded answer; raises ApiRequestError.
  Json request(const QString &verb, const QString &path, const std::optional<Json> &payload = std::nullopt);
  // A warning box with the title and text, and the same text on the message line.
  void fail(const QString &title, const QString &error);

  // "Save Draft": the dialog's own checks, its payload and one post.
  virtual void save() = 0;

  // Field factories.
  static QDateEdit *_date(QWidget *parent = nullptr);
  static QDoubleSpinBox *_money(double maximum = 999999999.99, QWidget *parent = nullptr);
  // A few lines of free text (a reason, remarks).
  static QPlainTextEdit *_notes(QWidget *parent = nullptr);

  // A number field's value as the JSON number of its two-decimal text ("12.50" -> 12.5).
  static Json number_of(const QDoubleSpinBox *field);
  // The same two-decimal text as an exact decimal.
  static Decimal decimal_of(const QDoubleSpinBox *field);
  // A JSON value (text or number) as a field value; 0 when it is no number.
  static double field_value(const Json &value);
  // "{path}/{reference}" with the reference as one percent-encoded segment.
  static QString member_path(const QString &path, const QString &reference);
  // A read-only grid cell with the value as text ("0" when absent).
  static QTableWidgetItem *value_item(const Json &value);
  // The member `key` of a record; null when it is absent, null or an empty text.
  static Json member_or_null(const Json &record, const char *key);
  // The array member `key` of an answer; an empty array when it holds none.
  static Json array_member(const Json &answer, const char *key);
  // A picked key or code as JSON text; null when nothing is picked.
  static Json picked_or_null(const std::optional<QString> &picked);
  // An entered text (already trimmed) as JSON text; null when it is empty.
  static Json text_or_null(const QString &text);
  // A date as the payloads write it ("2026-12-17").
  static std::string iso_date(const QDate &date);

  // Each choice in `picker` goes to `load` (the picked item, or null when the choice is cleared).
  void follow_source(LovLineEdit *picker, std::function<void(const Json &)> load);
  // The key of a picked item; empty when nothing is picked.
  static QString picked_key(const Json &item);
  // The grid's headings and widths from its columns; `stretch_key` names the column taking spare width.
  void set_columns(const ColumnPairs &columns, const std::optional<QString> &stretch_key = std::nullopt);
  // A new grid row for a source line: the line's `shown` fields as read-only cells from the first
  // column on, the whole line kept in the first cell for the payload. Returns the row.
  int add_source_line(const Json &line, std::initializer_list<const char *> shown);
  // The source line kept in the row's first cell.
  Json source_line(int row) const;
  // GET `path` of a newly picked source, an object (empty when the answer is none). When it fails, the
  // failure is shown with `title` and the source key cleared: what stays on screen belongs to the
  // source loaded before and is never posted under the new choice.
  std::optional<Json> read_source(const QString &path, const QString &title);
  // False, and the user told to select the source document, when none is loaded.
  bool source_chosen();

  bool posting() const { return posting_; }
  // Whether a post's answer was lost on a dialog without a source to read again (see run_post).
  bool in_doubt() const { return in_doubt_; }
  static inline const QString IN_DOUBT_TEXT =
      QStringLiteral("Saving again is stopped here: close this window and check the list.");

  LovService &lov;
  AreaService &service;
  QFormLayout *form = nullptr;
  QTableWidget *table = nullptr;
  QLabel *message = nullptr;
  QPushButton *save_button = nullptr;

 protected:
  // The source document loaded (none until one is) and its key; the key is empty while none is loaded
  // and once a newer choice could not be read.
  std::optional<Json> source_;
  QString source_key_;
  // Forgets the loaded source and empties the grid.
  virtual void clear_source();

  // Runs one post: refused while another runs or once one succeeded; "Save Draft" stays disabled
  // until it ends. When `post` returns, the document is posted and the dialog closes as accepted;
  // when it raises ApiRequestError or ValidationError, the failure is shown with `title` and every
  // entry stays. Save Draft comes back only after the warning is answered, so clicks queued while
  // the request blocked the window go nowhere.
  // A post whose answer was lost on a dialog without a source to read again keeps Save Draft disabled
  // for as long as the dialog is open, and the message line says so (IN_DOUBT_TEXT).
  void run_post(const QString &title, const std::function<void()> &post);
  // For a dialog whose grid holds what is still open on its source document: after a post whose answer
  // was lost (the warning answered) the source is loaded again through the picker's loader given to
  // follow_source, so the grid takes the remaining quantities afresh and a second press cannot post
  // what the first one may have stored. When a line's remaining quantity (in `remaining_column`, the
  // source line kept in the first column) went down or the line is no longer open, the user is told
  // `found_text`.
  void reread_after_unknown_outcome(int remaining_column, const QString &found_text);

 private:
  void reread_source();

  struct OpenSource {
    int remaining_column = 0;
    QString found_text;
  };

  bool posting_ = false;
  bool posted_ = false;
  bool in_doubt_ = false;
  std::optional<OpenSource> open_source_;
  std::function<void(const Json &)> load_source_;
};
