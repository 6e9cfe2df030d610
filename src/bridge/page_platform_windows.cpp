/*
 * Makes the Windows value set the target's, fixed at build time.
 */
#include "bridge/page_platform.h"

namespace torvanel::bridge {

const PagePlatform& target_page_platform() {
    return windows_page_platform;
}

}  // namespace torvanel::bridge
