// The packaged-chain mode: one chain, defined beside the launcher, for as long as its node runs.
#pragma once

#include "launcher/dashboard_url.h"

namespace lanvex {

// Builds the chain's runtime, serves its dashboard and supervises its engines; returns once the
// chain has stopped and the dashboard server is closed. A set-up failure is fatal. `browser`
// says whether its dashboard, or a running launcher's, is shown in the browser.
void runPackagedChain(BrowserChoice browser);

}  // namespace lanvex
