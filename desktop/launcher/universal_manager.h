// The launcher without a chain beside it: the library of signed chains, served until the user
// quits or a signal arrives. The chains it opens and closes never end the process themselves.
#pragma once

#include "launcher/dashboard_url.h"

namespace lanvex {

// Prepares the manager data root (owner-only), serves the manager's routes with the first
// catalogue refresh already under way, and returns once the open chain and the server have
// stopped. A root that cannot be determined or made is fatal, before anything is served.
// `browser` says whether its dashboard, or a running launcher's, is shown in the browser.
void runUniversalManager(BrowserChoice browser);

}  // namespace lanvex
