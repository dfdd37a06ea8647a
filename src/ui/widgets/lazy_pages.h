#pragma once
// Workspaces build a page on its first opening. Until then an empty placeholder, named "lazy_...",
// stands in the stack and in the workspace's page dictionary; only that name prefix marks it.
#include <QHash>
#include <QString>
#include <functional>
#include <utility>

class QStackedWidget;
class QWidget;

// An empty widget named "lazy_{prefix}_{slug}", the slug being the page name in small letters with
// every blank and "/" turned into "_". The caller owns it (usually by adding it to the stack).
QWidget *lazy_placeholder(const QString &prefix, const QString &page_name);

// Shows the page of that name, building it first when the dictionary still holds a placeholder (or
// nothing). Returns the page and whether it was built now. The new page is added and shown before the
// placeholder leaves the stack, so no neighbour flashes; address pages by widget, never by index.
// A factory that throws leaves everything as it was.
std::pair<QWidget *, bool> realize_page(QStackedWidget *stack, QHash<QString, QWidget *> &pages,
                                        const QString &name, const std::function<QWidget *()> &factory);
