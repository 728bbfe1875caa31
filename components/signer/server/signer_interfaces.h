// The signer's COM contract: its class, the signer interface and the certificate-information
// interface, with every function-table slot where callers expect it. Callers call the named
// members through the table; the slots between them hold members this component does not
// offer, which answer E_NOTIMPL.
#pragma once

#include "ole.h"

// {AA8655A7-73CC-4567-8263-4BFAAACC0A24}
inline constexpr CLSID CLSID_CLSigner = {
    0xAA8655A7, 0x73CC, 0x4567, {0x82, 0x63, 0x4B, 0xFA, 0xAA, 0xCC, 0x0A, 0x24}};
// {75EC12D2-2823-4AFE-A57D-A8BE44EF698E}
inline constexpr CLSID CLSID_CLCertificateInfo = {
    0x75EC12D2, 0x2823, 0x4AFE, {0xA5, 0x7D, 0xA8, 0xBE, 0x44, 0xEF, 0x69, 0x8E}};
// {5B2E864E-D8CC-49ED-9E6A-83643086F3B3}
inline constexpr IID IID_CLISignature2 = {
    0x5B2E864E, 0xD8CC, 0x49ED, {0x9E, 0x6A, 0x83, 0x64, 0x30, 0x86, 0xF3, 0xB3}};
// {C1667B6D-5A57-41C7-93FF-8E465FAA2E1D}
inline constexpr IID IID_CLICertificateInfo2 = {
    0xC1667B6D, 0x5A57, 0x41C7, {0x93, 0xFF, 0x8E, 0x46, 0x5F, 0xAA, 0x2E, 0x1D}};

// The trailing numbers are function-table slots. IUnknown's three and IDispatch's four members
// fill slots 0 to 6, so the first member declared here is slot 7. Each Reserved member holds a
// slot, keeping the named getters at the offsets callers use. Removing, adding or reordering any
// member moves every member after it.
struct CLICertificateInfo2 : IDispatch {
  STDMETHOD(Reserved7)() = 0;
  STDMETHOD(Reserved8)() = 0;
  STDMETHOD(Get_SerialNumber)(BSTR* value) = 0;  // 9
  STDMETHOD(Reserved10)() = 0;
  STDMETHOD(Reserved11)() = 0;
  STDMETHOD(Reserved12)() = 0;
  STDMETHOD(Get_IssuerName)(BSTR* value) = 0;  // 13
  STDMETHOD(Reserved14)() = 0;
  STDMETHOD(Reserved15)() = 0;
  STDMETHOD(Reserved16)() = 0;
  STDMETHOD(Reserved17)() = 0;
  STDMETHOD(Reserved18)() = 0;
  STDMETHOD(Get_SubjectName)(BSTR* value) = 0;  // 19
  STDMETHOD(Reserved20)() = 0;
  STDMETHOD(Reserved21)() = 0;
  STDMETHOD(Reserved22)() = 0;
  STDMETHOD(Reserved23)() = 0;
  // Each time comes as a pair of getters: Low at slot 24, High at 25.
  STDMETHOD(Get_NotBeforeLow)(LONG* value) = 0;   // 24
  STDMETHOD(Get_NotBeforeHigh)(LONG* value) = 0;  // 25
  STDMETHOD(Reserved26)() = 0;
  STDMETHOD(Reserved27)() = 0;
  STDMETHOD(Reserved28)() = 0;
  STDMETHOD(Reserved29)() = 0;
  STDMETHOD(Reserved30)() = 0;
  // Same pairing for the end of validity, slots 31 and 32.
  STDMETHOD(Get_NotAfterLow)(LONG* value) = 0;   // 31
  STDMETHOD(Get_NotAfterHigh)(LONG* value) = 0;  // 32
  STDMETHOD(Reserved33)() = 0;
  STDMETHOD(Reserved34)() = 0;
  STDMETHOD(Reserved35)() = 0;
  STDMETHOD(Reserved36)() = 0;
  // The last slot; answers in a VARIANT rather than a LONG.
  STDMETHOD(Get_IsValid)(VARIANT* value) = 0;  // 37
};

// Slots 7 to 11 open a certificate or sign a file, slots 12 to 25 are reserved, and slots 26 to 28
// sign data held in memory.
struct CLISignature2 : IDispatch {
  // On success `info` receives a new certificate-information object whose reference the caller
  // owns.
  STDMETHOD(OpenCertificateFile)(BSTR path, BSTR password, CLICertificateInfo2** info) = 0;  // 7
  // SignerObject ignores `reserved`.
  STDMETHOD(OpenCertificateCsp)(BSTR provider, VARIANT reserved,
                                CLICertificateInfo2** info) = 0;  // 8
  STDMETHOD(SignCertRegistFile)(BSTR source, BSTR destination, LONG kind, BSTR option,
                                BSTR id) = 0;  // 9
  STDMETHOD(SignXtxFile)(BSTR source, BSTR destination, BSTR option, BSTR id) = 0;       // 10
  STDMETHOD(SignAttorneyFile)(BSTR source, BSTR destination, BSTR option, BSTR id) = 0;  // 11
  STDMETHOD(Reserved12)() = 0;
  STDMETHOD(Reserved13)() = 0;
  STDMETHOD(Reserved14)() = 0;
  STDMETHOD(Reserved15)() = 0;
  STDMETHOD(Reserved16)() = 0;
  STDMETHOD(Reserved17)() = 0;
  STDMETHOD(Reserved18)() = 0;
  STDMETHOD(Reserved19)() = 0;
  STDMETHOD(Reserved20)() = 0;
  STDMETHOD(Reserved21)() = 0;
  STDMETHOD(Reserved22)() = 0;
  STDMETHOD(Reserved23)() = 0;
  STDMETHOD(Reserved24)() = 0;
  STDMETHOD(Reserved25)() = 0;
  // `data` must hold a one-dimensional byte array. On success `signed_data` receives a new
  // VT_ARRAY | VT_UI1 array.
  STDMETHOD(SignCertRegistData)(VARIANT data, VARIANT* signed_data, LONG kind, BSTR option,
                                BSTR id) = 0;                                                // 26
  STDMETHOD(SignXtxData)(VARIANT data, VARIANT* signed_data, BSTR option, BSTR id) = 0;       // 27
  STDMETHOD(SignAttorneyData)(VARIANT data, VARIANT* signed_data, BSTR option, BSTR id) = 0;  // 28
};
