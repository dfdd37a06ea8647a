#include "ui/pages/administration/sequence_page.h"

#include "ui/pages/administration/master_form.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SequencePage::SequencePage(LovService *lov, AdminService *service, QWidget *parent)
    : EntityListPage(u"Document Sequences"_s, u"document-sequences"_s,
                     {{u"code"_s, u"Sequence Code"_s},
                      {u"document_type"_s, u"Document Type"_s},
                      {u"prefix"_s, u"Prefix"_s},
                      {u"date_pattern"_s, u"Date Pattern"_s},
                      {u"current_number"_s, u"Current Value"_s},
                      {u"reset_frequency"_s, u"Reset Frequency"_s},
                      {u"status"_s, u"Status"_s}},
                     service, parent) {
  auto *note = new QLabel(u"Controls automatic numbering for business documents such as sales, invoices and "
                          u"purchasing documents. Change current values only when an authorized numbering policy "
                          u"requires it."_s,
                          this);
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  note->setObjectName(u"secondary"_s);
  // Between the heading row and the toolbar.
  page_layout()->insertWidget(1, note);
  toolbar_buttons().value(u"Edit"_s)->hide();
  form_factory = [this, lov, service](const std::optional<Json> &) -> QWidget * {
    return new SequenceForm(lov, service, this);
  };
}
