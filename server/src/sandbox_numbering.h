#pragma once
// Document numbers drawn from the tenant's Document Numbering sequences: "{prefix}-{date}-{number}"
// with the sequence's date pattern and padding, the current value moved on by each document, and the
// count restarted when its reset period (year, month, day) has passed.
#include "sandbox.h"

#include <functional>
#include <string>

namespace numbering {

// The number the next document of the type gets from its active sequence, else `fallback()`.
std::string next(const Json &doc, const AuthContext &who, const std::string &document_type,
                 const std::function<std::string()> &fallback);
// Moves the sequence on past `number` when the number is the one it gave.
void take(Json &doc, const AuthContext &who, const std::string &document_type, const std::string &number);
// next() and take() together, for documents that cannot be refused after their number is drawn.
std::string draw(Json &doc, const AuthContext &who, const std::string &document_type,
                 const std::function<std::string()> &fallback);

}  // namespace numbering
