#pragma once
// The process-wide handler for errors that no code caught: it logs a fresh crash reference with the
// error on "brisklane.desktop" and shows a critical box that names only the reference and the
// support address. It never ends the process.
#include <QString>
#include <exception>
#include <functional>

// "DESK-" and the first ten hexadecimal digits of a new random UUID, in upper case.
QString make_crash_reference();
// The box text for a reference.
QString unhandled_error_text(const QString &reference);

// Shows the box (title, text). The default is a parentless critical QMessageBox; tests put in their own
// so that nothing blocks on a modal box. Returns the previous one.
using ErrorBoxPresenter = std::function<void(const QString &title, const QString &text)>;
ErrorBoxPresenter set_error_box_presenter(ErrorBoxPresenter presenter);

// Logs and shows one error; returns its reference.
QString handle_unhandled_error(std::exception_ptr error);

// Logs and shows a start-up setting the program cannot work with (an unusable API address): the box
// gives the sentence itself, since the user can mend it.
void show_start_up_error(const QString &sentence);

// Makes handle_unhandled_error the target of guarded(...) and of Application::notify, and logs an
// error that would end the process (std::terminate) before it does.
void install_exception_handler();
