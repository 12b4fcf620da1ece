#pragma once

#include <functional>

// Runs check without the right to write where the user may not, and returns what it returned.
// Tests run as root in CI, and root may write into any folder; there the check runs in a child
// process that has dropped to the user "nobody". The check must report through its result, not
// through test assertions, which a child process cannot hand back. Whatever it touches must be
// readable by everyone.
bool RunUnprivileged(const std::function<bool()>& check);
