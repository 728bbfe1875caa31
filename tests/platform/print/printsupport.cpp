/*
 * Implements the shared print-test helpers. Enumerate and Bins call EnumPrintersA and
 * DeviceCapabilitiesA twice, first for a size and then to fill, and check the sizes, a guard byte
 * past the buffer and that every returned string lies inside it. LayerCall runs one call on a
 * thread started with _beginthread and shares a State with that thread, so its owner can wait
 * until the thread has left the call. ListPrinters, AnswersAgain and NothingWaits poll the
 * facility until the server answers or its jobs settle. The two fixtures start a private cupsd,
 * either with a TCP listener or behind a relay.
 */
#include "printsupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "waituntil.h"
#include "windows.h"

namespace printtest {

std::vector<Listed> Enumerate(DWORD flags, DWORD level) {
  std::vector<Listed> out;
  DWORD needed = 0, returned = 0;
  // With no buffer and a size of 0, the call only reports the bytes it needs.
  BOOL ok = EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &returned);
  // A needed size of 0 means there are no printers, and the call must then succeed.
  if (needed == 0) {
    EXPECT_TRUE(ok) << "no printers is a success";
    EXPECT_EQ(returned, 0u);
    return out;
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // One byte short is still too small.
  std::vector<BYTE> buf(needed + 64, 0xCC);
  DWORD again = 0;
  EXPECT_FALSE(EnumPrintersA(flags, nullptr, level, buf.data(), needed - 1, &again, &returned));
  EXPECT_EQ(again, needed);

  EXPECT_TRUE(EnumPrintersA(flags, nullptr, level, buf.data(), needed, &again, &returned));
  EXPECT_EQ(again, needed);
  EXPECT_EQ(buf[needed], 0xCC) << "wrote past the size it asked for";
  auto inside = [&](const char* p) {
    if (!p) return true;
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    // The string's terminating zero must also fall before `needed`, so the end pointer is compared
    // with `<`.
    return b >= buf.data() && b + std::strlen(p) < buf.data() + needed;
  };
  for (DWORD i = 0; i < returned; ++i) {
    Listed l;
    if (level == 4) {
      // The fixed-size records sit at the start of the buffer and are indexed by i; their strings
      // point further in.
      const auto* r = reinterpret_cast<const PRINTER_INFO_4A*>(buf.data()) + i;
      EXPECT_TRUE(inside(r->pPrinterName) && inside(r->pServerName));
      l.name = r->pPrinterName;
      l.server = r->pServerName ? r->pServerName : "";
      l.attributes = r->Attributes;
    } else {
      const auto* r = reinterpret_cast<const PRINTER_INFO_5A*>(buf.data()) + i;
      EXPECT_TRUE(inside(r->pPrinterName) && inside(r->pPortName));
      l.name = r->pPrinterName;
      l.port = r->pPortName;
      l.attributes = r->Attributes;
    }
    out.push_back(l);
  }
  return out;
}

BinList Bins(const std::string& printer) {
  BinList out;
  // A null output buffer asks only for the count of bins.
  int count = DeviceCapabilitiesA(printer.c_str(), "", DC_BINS, nullptr, nullptr);
  EXPECT_GE(count, 0) << printer;
  if (count <= 0) return out;
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINNAMES, nullptr, nullptr), count);
  // One extra byte holding 0x5A is checked after the fill, to catch a write past count entries.
  std::vector<char> numbers(count * sizeof(WORD) + 1, '\x5A');
  std::vector<char> names(count * CCHBINNAME + 1, '\x5A');
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINS, numbers.data(), nullptr), count);
  EXPECT_EQ(DeviceCapabilitiesA(printer.c_str(), "", DC_BINNAMES, names.data(), nullptr), count);
  EXPECT_EQ(numbers.back(), '\x5A');
  EXPECT_EQ(names.back(), '\x5A');
  for (int k = 0; k < count; ++k) {
    WORD n;
    std::memcpy(&n, numbers.data() + k * sizeof(WORD), sizeof n);
    out.numbers.push_back(n);
    // Each field keeps all CCHBINNAME bytes, padding zeros included, because a name that fills the
    // field has no terminator.
    out.fields.emplace_back(names.data() + k * CCHBINNAME, CCHBINNAME);
  }
  return out;
}

LayerCall::LayerCall(std::function<int()> call) : state_(std::make_shared<State>()) {
  state_->call = std::move(call);
  // The thread receives a heap copy of the shared_ptr and deletes it after copying, so State
  // outlives the LayerCall for as long as the thread still touches it.
  auto* keep = new std::shared_ptr<State>(state_);
  handle_ = reinterpret_cast<HANDLE>(_beginthread(
      [](void* p) {
        std::shared_ptr<State> s = *static_cast<std::shared_ptr<State>*>(p);
        delete static_cast<std::shared_ptr<State>*>(p);
        // Also on the way out of a kill, which unwinds the call.
        struct Left {
          State& s;
          // This runs both on a normal return and during the unwinding of a kill, so `left` is set
          // on either path.
          ~Left() {
            std::lock_guard<std::mutex> guard(s.lock);
            s.left = true;
            s.changed.notify_all();
          }
        } left{*s};
        s->result = s->call();
        // This is reached only when the call returned, so `done` stays false after a kill.
        s->done = true;
      },
      0, keep));
}

LayerCall::~LayerCall() { Finish(0); }

DWORD LayerCall::Finish(DWORD start) {
  std::unique_lock<std::mutex> guard(state_->lock);
  // The wait is on the shared flag, not on the thread handle, which the thread may already have
  // closed.
  state_->changed.wait(guard, [this] { return state_->left; });
  return GetTickCount() - start;
}

int ListPrinters() {
  DWORD needed = 0, returned = 0;
  // The expression parses as (ok || needed) ? 0 : -1, so a call that only reports a size also
  // counts as read.
  return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned) || needed ? 0 : -1;
}

bool AnswersAgain() {
  return vstest::WaitUntil([] { return ListPrinters() == 0; });
}

bool NothingWaits(const vstest::PrivateCups& cups, std::string* waiting) {
  std::vector<std::string> unfinished;
  bool settled = vstest::WaitUntil([&] {
    // Each poll makes one facility call, because those calls are what settle the jobs left on the
    // server.
    ListPrinters();
    return cups.Unfinished(&unfinished) && unfinished.empty();
  });
  *waiting = unfinished.empty() ? "" : unfinished[0];
  return settled;
}

void CupsWithTcp::SetUp() {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  port_ = vstest::PrivateCups::FreePort();
  ASSERT_GT(port_, 0);
  ASSERT_EQ(cups_.Start({"Plain"}, {}, "Listen " + tcp()), "");
}

void RelayedCups::SetUp() {
  std::string missing = vstest::PrivateCups::Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  ASSERT_EQ(cups_.Start({"Plain"}), "");
  relay_.emplace(cups_.socket());
  ASSERT_EQ(relay_->Start(), "");
  server_.emplace("CUPS_SERVER", relay_->socket());
}

void RelayedCups::TearDown() {
  // Resumes the server in case the test paused it, so a stopped server never outlives the test.
  if (relay_) cups_.Resume();
}

}  // namespace printtest
