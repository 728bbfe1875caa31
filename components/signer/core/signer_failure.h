// How the core reports a failure: the HRESULT the COM face hands back, and a description for
// its error information. Descriptions never carry a password or PIN.
#pragma once

#include <stdexcept>
#include <string>

#include "hresult_codes.h"

namespace signer {

class SignerFailure : public std::runtime_error {
 public:
  SignerFailure(Hresult hr, const std::string& description)
      : std::runtime_error(description), hr_(hr) {}
  Hresult hr() const { return hr_; }

 private:
  Hresult hr_;
};

}  // namespace signer
