#pragma once
// The ways a write's answer goes wrong on its way, as one table shared by the tests of every write road:
// each road's test runs its presses under each of them and checks that the server ends with one record
// holding the user's values, and that the screen says what the server holds.
#include "support/sandbox_fixture.h"

#include <QString>
#include <QTest>

#include <string>

namespace write_faults {

enum class Fault { DroppedBefore, DroppedAfter, Cut, Unreadable, AnotherBody, TooLarge };

// One row per fault, under the column "fault", each name prefixed with `road`.
inline void add_rows(const char *road) {
  QTest::addColumn<int>("fault");
  const struct {
    Fault fault;
    const char *name;
  } rows[] = {{Fault::DroppedBefore, "dropped before it reached the server"},
              {Fault::DroppedAfter, "dropped after the server stored it"},
              {Fault::Cut, "answer cut short"},
              {Fault::Unreadable, "an unreadable 2xx"},
              {Fault::AnotherBody, "a 2xx that is another body"},
              {Fault::TooLarge, "an answer too large"}};
  for (const auto &row : rows)
    QTest::newRow(
        qPrintable(QString::fromLatin1(road) + QStringLiteral(", ") + QString::fromLatin1(row.name)))
        << int(row.fault);
}

// Sets the fault on every `method` request to `route` until removed; returns the rule.
inline int apply(Faults &faults, const std::string &method, const std::string &route, Fault fault) {
  switch (fault) {
    case Fault::DroppedBefore:
      return faults.drop(method, route, Faults::kAlways);
    case Fault::DroppedAfter:
      return faults.drop_answer(method, route, Faults::kAlways);
    case Fault::Cut:
      return faults.replace_answer(method, route, 200, "{\"reference\": \"r", "application/json",
                                   Faults::kAlways);
    case Fault::Unreadable:
      return faults.replace_answer(method, route, 200, "<html><body>Saved</body></html>", "text/html",
                                   Faults::kAlways);
    case Fault::AnotherBody:
      return faults.replace_answer(method, route, 200, "{\"detail\": \"accepted\"}", "application/json",
                                   Faults::kAlways);
    case Fault::TooLarge:
      // Longer than the client reads (64 MiB): the work is done, the answer cannot be taken.
      return faults.replace_answer(method, route, 200, std::string(64 * 1024 * 1024 + 16, ' ') + "{}",
                                   "application/json", Faults::kAlways);
  }
  return -1;
}

}  // namespace write_faults
