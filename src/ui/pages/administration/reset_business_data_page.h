#pragma once
// The workspace's "Reset Business Data" page. Until the reset dialog is installed it is a titled page
// that says so; it has no load, so the shell's reload after a context change passes it by.
class ApiClient;
class QWidget;

QWidget *make_reset_business_data_page(ApiClient *client, QWidget *parent);
