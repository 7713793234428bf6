/*
 * Gives a check macro that prints the place, the condition's text and a message to stderr, then
 * aborts.
 */
#pragma once
// Programmer mistakes stop the program with a message; expected failures are returned as values (result.h).
#include <cstdio>
#include <cstdlib>

// The check doesn't depend on NDEBUG, so it stays in release builds. The do/while makes it one
// statement, usable in an unbraced if/else.
#define WB_ASSERT(cond, msg)                                                                   \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", __FILE__, __LINE__, #cond, \
                         msg);                                                                 \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
