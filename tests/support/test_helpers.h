#pragma once
// Small helpers several test programs share.
#include "core/validation_error.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <utility>

namespace test_support {

// Sets an environment variable (a null value unsets it) for one scope and puts the old state back.
class EnvScope {
 public:
  EnvScope(const char *name, const QByteArray &value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvScope() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvScope(const EnvScope &) = delete;
  EnvScope &operator=(const EnvScope &) = delete;

 private:
  const char *name_;
  bool had_;
  QByteArray old_;
};

// Writes `bytes` as the file at `path`, replacing what it held; false when it cannot be written whole.
inline bool write_file(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Writes `bytes` as the file `name` in `dir`: its path, or an empty text when it cannot be written whole.
inline QString write_file(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
  const QString path = dir.filePath(name);
  return write_file(path, bytes) ? path : QString();
}

// The sentence of the ValidationError that `call` raises, or an empty text when it raises none.
template <typename F>
QString validation_failure(F &&call) {
  try {
    std::forward<F>(call)();
  } catch (const ValidationError &error) {
    return error.message();
  }
  return {};
}

}  // namespace test_support
