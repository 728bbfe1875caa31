// A request whose thread may be ended by force: the thread unwinds from its next wait, past the
// request's own close, so its descriptor's and reply's buffers are given back on the way out.
// SvrRequest_Close leaves nothing to free behind it, so the close at the end of the scope costs
// nothing after the request's own.
#pragma once

#include "svrrequest.h"

struct SvrRequestScope {
  SvrRequest* rq;
  ~SvrRequestScope() { SvrRequest_Close(rq); }
};
