// Per-thread apartment state shared by the runtime's files.
#pragma once

namespace plat::ole {

// True while the calling thread has an open CoInitialize(Ex).
bool ThreadInitialized();

}  // namespace plat::ole
