// The exception classes the library raises and catches: a message (ANSI code page) and the
// class name that the "doSign:" box shows; the OLE exception adds the error information that a
// failing automation call carries.
#pragma once

#include <string>

#include "ole.h"

class Exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  virtual ~Exception() = default;
  virtual std::string ClassName() const { return "Exception"; }
  std::string Message;
};

class EOleException : public Exception {
 public:
  EOleException(std::string message, HRESULT error_code, std::string source,
                std::string help_file, int help_context)
      : Exception(std::move(message)), ErrorCode(error_code), Source(std::move(source)),
        HelpFile(std::move(help_file)), HelpContext(help_context) {}
  std::string ClassName() const override { return "EOleException"; }
  HRESULT ErrorCode;
  std::string Source;
  std::string HelpFile;
  int HelpContext;
};
