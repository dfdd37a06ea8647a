#pragma once
// The two failures that reach a page: a request that failed (ApiRequestError, in api/) and a local
// validation with a sentence for the user.
#include <QString>
#include <stdexcept>

class ValidationError : public std::runtime_error {
 public:
  explicit ValidationError(const QString &message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString &message() const noexcept { return message_; }

 private:
  QString message_;
};
