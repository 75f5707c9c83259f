/*
 * Keeps one set of hooks per process, created empty on first call and shared by every caller.
 */
#include "EngineHooks.h"

EngineHooks& engineHooks()
{
    static EngineHooks hooks;
    return hooks;
}
