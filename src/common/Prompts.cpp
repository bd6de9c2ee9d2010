/*
 * Holds the single installed Prompts pointer; prompts() stops the program with qFatal rather than
 * dereference null.
 */
#include "common/Prompts.h"

#include <QtGlobal>

namespace {
Prompts* installed = nullptr;
} // namespace

Prompts& prompts() {
    if (!installed) {
        qFatal("No prompts installed: the program or test must call setPrompts first");
    }
    return *installed;
}

void setPrompts(Prompts* replacement) {
    installed = replacement;
}
