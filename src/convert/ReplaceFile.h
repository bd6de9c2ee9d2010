#pragma once

#include <QString>

// Replaces the target with a copy of the source, all or nothing: the copy is
// written beside the target and renamed over it, so a failed copy leaves the
// old target in place. Throws AppError when the copy cannot be made.
void ReplaceWithCopy(const QString& source, const QString& target);
