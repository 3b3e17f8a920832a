/*
 * Points PELNORA_HOME at a fresh folder for the lifetime of an object, resetting the registry
 * store around each switch, and then restores the earlier environment.
 */
#include "support/TestRegistry.h"

#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <cstdlib>

namespace testsupport {

ScopedRegistryHome::ScopedRegistryHome(const std::string& tag) : dir_(freshDir(tag))
{
    if (const char* old = std::getenv("PELNORA_HOME")) {
        previous_ = old;
        // Tells a variable set to an empty string from an unset one.
        hadPrevious_ = true;
    }
    ::setenv("PELNORA_HOME", dir_.c_str(), 1);
    regResetStore();
}

ScopedRegistryHome::~ScopedRegistryHome()
{
    regResetStore(); // writes what the test left into its own folder
    if (hadPrevious_)
        ::setenv("PELNORA_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("PELNORA_HOME");
    regResetStore();
}

void ScopedRegistryHome::reopen() { regResetStore(); }

} // namespace testsupport
