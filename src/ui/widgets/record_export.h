#pragma once
// What the list screens share once a request failed or the export reads its pages: the
// user's sentence for a failure, and the road from records to a CSV file the user picked.
#include "core/json.h"
#include "services/list_helpers.h"

#include <QString>
#include <exception>
#include <functional>

class QLabel;
class QWidget;

// The sentence for the user: the server's or the validation's own message, else the error's text.
// The title of a box telling `error`: "Not confirmed" when the server may have done what was asked
// (its answer was lost), `title` otherwise.
QString failure_title(const std::exception &error, const QString &title);
QString failure_text(const std::exception &error);

// Stands in for the save-file dialog in tests: (parent, title, proposed name, filter) -> path or "".
using SavePathChooser = std::function<QString(QWidget *parent, const QString &title, const QString &proposed,
                                              const QString &filter)>;

// `records` that sets `reading` while a batch is read, so a failure tells a read from a write. Both are
// kept by reference: they must outlive what is returned.
RecordSource marked_reads(const RecordSource &records, bool &reading);

// Reads the first batch of `records`; none: "Nothing to export". Else asks for the path (through `choose`
// when set), writes that batch and each one after it as CSV, one at a time, and says in `message` how many
// went where. A failed read or write is a warning box and leaves no file behind.
void save_records_csv(QWidget *parent, const RecordSource &records, const ColumnPairs &columns,
                      const QString &proposed, const QString &filter, const SavePathChooser &choose,
                      QLabel *message);
