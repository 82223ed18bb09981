#pragma once

#include <functional>

/** The program's quit: every modal component is dismissed (result 0, the oldest first); when
    none was modal, quit runs now, otherwise askAgain runs 100 ms later on the message thread. */
void quitOnceNothingIsModal (const std::function<void()>& quit, std::function<void()> askAgain);
