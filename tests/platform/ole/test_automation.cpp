// BSTR, VARIANT conversion, DATE and SAFEARRAY: the automation types the libraries pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ole.h"

namespace {

TEST(Bstr, CarriesItsLengthAndEmbeddedNuls) {
  // The length is passed, so the embedded NUL is kept: 3 characters make 6 bytes, and a terminator
  // still follows them.
  BSTR s = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[3], 0);  // terminated
  SysFreeString(s);
  // Three bytes are stored as given. The character length is the byte length halved and rounded
  // down, so 3 / 2 = 1.
  BSTR b = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  EXPECT_EQ(SysStringLen(b), 1u);
  SysFreeString(b);
  // A null BSTR counts as empty, and allocating from a null source gives null.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

struct ChangeCase {
  VARTYPE from;
  const char16_t* text;  // source for VT_BSTR
  double number;         // source for numeric types
  VARTYPE to;
  HRESULT hr;
  const char16_t* expect;  // result as text (through VT_BSTR) when hr is S_OK
};

// Only the field matching from is filled. VT_EMPTY and VT_NULL carry only their type, VT_I4
// truncates the number, and any nonzero number becomes VARIANT_TRUE.
VARIANT Make(const ChangeCase& c) {
  VARIANT v;
  VariantInit(&v);
  v.vt = c.from;
  switch (c.from) {
    case VT_BSTR: v.bstrVal = SysAllocString(c.text); break;
    case VT_I4: v.lVal = LONG(c.number); break;
    case VT_R8: v.dblVal = c.number; break;
    case VT_BOOL: v.boolVal = c.number ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_DATE: v.date = c.number; break;
    default: break;
  }
  return v;
}

TEST(Variant, ChangeTypeFollowsAutomationRules) {
  // Surrounding blanks are tolerated, but hex text and empty text are not. Overflow follows the
  // target's range: 70000 exceeds VT_I2's 32767, 3000000000 exceeds VT_I4's 2147483647, and -1 is
  // below VT_UI1's 0. Doubles round half to even, so 2.5 gives 2 and 3.5 gives 4. True is -1 both
  // as a number and as text. The .5 in 45000.5 is noon.
  const ChangeCase cases[] = {
      {VT_BSTR, u" 42", 0, VT_I4, S_OK, u"42"},
      {VT_BSTR, u"-7", 0, VT_I2, S_OK, u"-7"},
      {VT_BSTR, u"4x", 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {VT_BSTR, u"", 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {VT_BSTR, u"0x10", 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {VT_BSTR, u"70000", 0, VT_I2, DISP_E_OVERFLOW, nullptr},
      {VT_BSTR, u"3000000000", 0, VT_I4, DISP_E_OVERFLOW, nullptr},
      {VT_R8, nullptr, 2.5, VT_I4, S_OK, u"2"},   // halves round to even
      {VT_R8, nullptr, 3.5, VT_I4, S_OK, u"4"},
      {VT_R8, nullptr, -1, VT_UI1, DISP_E_OVERFLOW, nullptr},
      {VT_R8, nullptr, 0.1, VT_BSTR, S_OK, u"0.1"},
      {VT_I4, nullptr, -5, VT_BSTR, S_OK, u"-5"},
      {VT_BOOL, nullptr, 1, VT_BSTR, S_OK, u"-1"},
      {VT_BOOL, nullptr, 1, VT_I4, S_OK, u"-1"},
      {VT_BSTR, u"True", 0, VT_BOOL, S_OK, u"-1"},
      {VT_BSTR, u"0", 0, VT_BOOL, S_OK, u"0"},
      {VT_BSTR, u"maybe", 0, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
      {VT_EMPTY, nullptr, 0, VT_I4, S_OK, u"0"},
      {VT_EMPTY, nullptr, 0, VT_BSTR, S_OK, u""},
      {VT_NULL, nullptr, 0, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
      {VT_DATE, nullptr, 45000.5, VT_BSTR, S_OK, u"2023/03/15 12:00:00"},
      {VT_BSTR, u"2023/03/15 12:00", 0, VT_DATE, S_OK, u"2023/03/15 12:00:00"},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
    VARIANT src = Make(c);
    VARIANT dst;
    VariantInit(&dst);
    HRESULT hr = VariantChangeType(&dst, &src, 0, c.to);
    EXPECT_EQ(hr, c.hr);
    // The result is checked by turning it back into text, so each expected string is the target
    // type's own text form; a VT_BOOL from "True" reads "-1".
    if (hr == S_OK) {
      EXPECT_EQ(dst.vt, c.to);
      VARIANT text;
      VariantInit(&text);
      ASSERT_EQ(VariantChangeType(&text, &dst, 0, VT_BSTR), S_OK);
      EXPECT_EQ(std::u16string(text.bstrVal), std::u16string(c.expect));
      VariantClear(&text);
    }
    VariantClear(&dst);
    VariantClear(&src);
  }
}

TEST(Variant, ChangeInPlaceAndCopyOwnTheirValues) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12");
  // Source and destination are the same variant, so the conversion itself must release the old
  // string.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // frees the old text itself
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
  VARIANT s, copy;
  VariantInit(&s);
  VariantInit(&copy);
  s.vt = VT_BSTR;
  s.bstrVal = SysAllocString(u"abc");
  ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
  // The copy owns a separate string, which is why it still reads "abc" after the source is
  // cleared.
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  VariantClear(&s);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"abc");
  VariantClear(&copy);
  // A reference gives its value.
  LONG target = 9;
  VARIANT ref;
  VariantInit(&ref);
  // With VT_BYREF the conversion reads the value through the pointer.
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &target;
  ASSERT_EQ(VariantChangeType(&copy, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"9");
  VariantClear(&copy);
}

TEST(Date, ConvertsBothWaysAroundTheEpoch) {
  struct {
    WORD y, m, d, h, mi, s;
    double date;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},   {1900, 1, 1, 0, 0, 0, 2.0},    {2000, 1, 1, 6, 0, 0, 36526.25},
      {1899, 12, 29, 6, 0, 0, -1.25}, {9999, 12, 31, 0, 0, 0, 2958465.0}, {100, 1, 1, 0, 0, 0, -657434.0},
  };
  for (auto& c : cases) {
    // The third field is the day of the week, left at 0; milliseconds are the last.
    SYSTEMTIME st{c.y, c.m, 0, c.d, c.h, c.mi, c.s, 0};
    double d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    EXPECT_DOUBLE_EQ(d, c.date);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back));
    EXPECT_EQ(back.wYear, c.y);
    EXPECT_EQ(back.wMonth, c.m);
    EXPECT_EQ(back.wDay, c.d);
    EXPECT_EQ(back.wHour, c.h);
  }
  // Year 99 lies before the earliest year accepted, and 3e6 lies beyond 2958465, which is
  // 9999-12-31. NaN is refused.
  SYSTEMTIME bad{99, 1, 0, 1, 0, 0, 0, 0};
  double d;
  EXPECT_FALSE(SystemTimeToVariantTime(&bad, &d));
  SYSTEMTIME out;
  EXPECT_FALSE(VariantTimeToSystemTime(3e6, &out));
  EXPECT_FALSE(VariantTimeToSystemTime(NAN, &out));
}

TEST(SafeArray, LeftmostIndexVariesFastestAndBoundsAreChecked) {
  // Each bound is an element count and a lower bound. The first dimension covers 1..2 and the
  // second 0..2. Dimensions are numbered from 1, so asking for dimension 3 fails.
  SAFEARRAYBOUND b[2] = {{2, 1}, {3, 0}};  // [1..2][0..2]
  SAFEARRAY* sa = SafeArrayCreate(VT_I4, 2, b);
  ASSERT_NE(sa, nullptr);
  LONG lo, hi;
  EXPECT_EQ(SafeArrayGetLBound(sa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(sa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(SafeArrayGetUBound(sa, 2, &hi), S_OK);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(SafeArrayGetUBound(sa, 3, &hi), DISP_E_BADINDEX);
  LONG idx[2] = {2, 1};
  LONG val = 77;
  ASSERT_EQ(SafeArrayPutElement(sa, idx, &val), S_OK);
  LONG* data;
  ASSERT_EQ(SafeArrayAccessData(sa, reinterpret_cast<void**>(&data)), S_OK);
  // Index {2, 1} lies at (2 - 1) + 1 * 2 = 3 elements from the start, because the leftmost index
  // varies fastest.
  EXPECT_EQ(data[1 + 1 * 2], 77);  // (2-1) + 1*2
  // While the data is accessed the array is locked and cannot be destroyed; after
  // SafeArrayUnaccessData it can.
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  SafeArrayUnaccessData(sa);
  LONG out_of_range[2] = {3, 0};
  EXPECT_EQ(SafeArrayPutElement(sa, out_of_range, &val), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
}

TEST(SafeArray, StringElementsAreCopiedInAndOut) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(sa, nullptr);
  BSTR s = SysAllocString(u"one");
  LONG i = 1;
  // The array keeps its own copy of the string, so s can be freed at once. Each get returns a
  // fresh copy that the caller must free.
  ASSERT_EQ(SafeArrayPutElement(sa, &i, s), S_OK);
  SysFreeString(s);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(sa, &i, &got), S_OK);
  EXPECT_EQ(std::u16string(got), u"one");
  SysFreeString(got);
  SAFEARRAY* copy = nullptr;
  // The copy owns its strings and outlives the destroyed original.
  ASSERT_EQ(SafeArrayCopy(sa, &copy), S_OK);
  SafeArrayDestroy(sa);
  ASSERT_EQ(SafeArrayGetElement(copy, &i, &got), S_OK);
  EXPECT_EQ(std::u16string(got), u"one");
  SysFreeString(got);
  VARTYPE vt;
  SafeArrayGetVartype(copy, &vt);
  EXPECT_EQ(vt, VT_BSTR);
  SAFEARRAYBOUND nb{1, 0};
  // After shrinking to one element from 0, index 1 is out of range.
  ASSERT_EQ(SafeArrayRedim(copy, &nb), S_OK);  // releases the string past the end
  LONG hi;
  SafeArrayGetUBound(copy, 1, &hi);
  EXPECT_EQ(hi, 0);
  EXPECT_EQ(SafeArrayGetElement(copy, &i, &got), DISP_E_BADINDEX);
  SafeArrayDestroy(copy);
}

}  // namespace
