// Critical sections inside the kernel facility: what the thread start needs of them.
#pragma once

namespace plat::detail {

// Leaves every critical section that the calling thread still holds. A thread that a kill
// unwinds may have been waiting inside one; leaving them keeps the locks usable for the
// threads that carry on (on Windows they would stay owned by the dead thread forever).
void LeaveHeldCriticalSections();

}  // namespace plat::detail
