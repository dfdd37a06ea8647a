#pragma once
// Document numbering: the list of document sequences, which are listed, viewed, exported and added
// here but never edited; its Add opens a SequenceForm.
#include "ui/pages/administration/administration_list_page.h"

class LovService;

class SequencePage : public AdministrationListPage {
  Q_OBJECT
 public:
  SequencePage(LovService *lov, AdminService *service, QWidget *parent = nullptr);
};
