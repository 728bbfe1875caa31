// Connection points and their enumerators.
#include <atomic>

#include "comobj.h"

namespace plat {

namespace {

// Serves both the sink enumerator and the connection-point enumerator. It owns its own copy of the
// items and holds a reference on each one, so later Advise or Unadvise calls on the source neither
// change it nor free what it lists.
template <class Iface, class Item>
class VectorEnum final : public Iface {
 public:
  VectorEnum(const IID& iid, std::vector<Item> items, size_t pos = 0)
      : iid_(iid), items_(std::move(items)), pos_(pos) {
    // The destructor releases these references, and Clone relies on them: its copy of items_ takes
    // its own references here.
    for (auto& it : items_) Ref(it)->AddRef();
  }
  ~VectorEnum() {
    for (auto& it : items_) Ref(it)->Release();
  }
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
  STDMETHOD_(ULONG, Release)() override {
    ULONG r = --refs_;
    if (!r) delete this;
    return r;
  }
  // Each item handed out carries an extra reference, which the caller must release. fetched may be
  // null only when count is 0 or 1. Example: with 3 items and pos_ 2, Next(2) copies one item,
  // sets *fetched to 1 and returns S_FALSE.
  STDMETHOD(Next)(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      out[n] = items_[pos_++];
      Ref(out[n])->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Skipping past the end clamps to the end. With 3 items and pos_ 1, Skip(5) leaves pos_ at 3 and
  // returns S_FALSE.
  STDMETHOD(Skip)(ULONG count) override {
    pos_ += count;
    if (pos_ > items_.size()) {
      pos_ = items_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  STDMETHOD(Reset)() override {
    pos_ = 0;
    return S_OK;
  }
  // The clone starts at the current position, not at the start.
  STDMETHOD(Clone)(Iface** out) override {
    if (!out) return E_POINTER;
    *out = new VectorEnum(iid_, items_, pos_);
    return S_OK;
  }

 private:
  // These overloads pick which object carries the reference count: the sink for a CONNECTDATA, the
  // point itself for an IConnectionPoint*.
  static IUnknown* Ref(const CONNECTDATA& d) { return d.pUnk; }
  static IUnknown* Ref(IConnectionPoint* p) { return p; }
  IID iid_;
  std::vector<Item> items_;
  size_t pos_;
  // Starts at 1, for the reference its creator hands out.
  std::atomic<ULONG> refs_{1};
};

}  // namespace

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

// Each sink comes back with an extra reference, which the caller must release.
std::vector<IUnknown*> ConnectionPoint::Sinks() const {
  std::vector<IUnknown*> out;
  for (auto& d : sinks_) {
    d.pUnk->AddRef();
    out.push_back(d.pUnk);
  }
  return out;
}

// The list is moved out and cleared before any Release, so a sink that calls back into Advise or
// Unadvise while being released changes sinks_ and not the vector being walked. The clear is there
// because a moved-from vector is not guaranteed to be empty.
void ConnectionPoint::UnadviseAll() {
  auto sinks = std::move(sinks_);
  sinks_.clear();
  for (auto& d : sinks) d.pUnk->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

// The container gets a reference for the caller.
HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  container_->AddRef();
  *out = container_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  IUnknown* typed = nullptr;
  // What is stored is the sink's iid_ interface, together with the reference its QueryInterface
  // added. The caller's pointer itself is not kept.
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&typed)))) return CONNECT_E_CANNOTCONNECT;
  *cookie = next_cookie_++;
  sinks_.push_back(CONNECTDATA{typed, *cookie});
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->dwCookie == cookie) {
      IUnknown* sink = it->pUnk;
      // The entry is erased before the Release, so a reentrant call during the Release no longer
      // finds it.
      sinks_.erase(it);
      sink->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = new VectorEnum<IEnumConnections, CONNECTDATA>(IID_IEnumConnections, sinks_);
  return S_OK;
}

HRESULT CreateConnectionPointEnum(IConnectionPoint* const* points, size_t count,
                                  IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = new VectorEnum<IEnumConnectionPoints, IConnectionPoint*>(
      IID_IEnumConnectionPoints, std::vector<IConnectionPoint*>(points, points + count));
  return S_OK;
}

}  // namespace plat
