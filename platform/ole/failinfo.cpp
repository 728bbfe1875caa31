/*
 * Records source and description as the calling thread's error object and hands hr back unchanged;
 * if the object cannot be created, hr is still returned and nothing is recorded.
 */
#include "comobj.h"

namespace plat {

HRESULT FailWithErrorInfo(HRESULT hr, const std::u16string& source, const std::u16string& description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || create == nullptr) return hr;
  std::u16string src = source, text = description;  // the setters take writable strings
  create->SetSource(src.data());
  create->SetDescription(text.data());
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return hr;
}

}  // namespace plat
